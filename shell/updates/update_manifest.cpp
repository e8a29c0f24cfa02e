/*
 * Reads, writes and checks the signed manifest of an update server, using libsodium for hashing,
 * signing and hex. checkManifest is the gate: it checks the signature line's shape and its
 * signer's fingerprint against the pinned key, then verifies the Ed25519 signature over the exact
 * manifest bytes, and only then parses the manifest strictly and tests its expiry and signing
 * time. parseManifest and formatManifest are inverses over the same line format, and parseUtc
 * accepts only what formatUtc would print. Sha256 hashes a body in pieces while it streams.
 * serverFileNames lists every name a server folder's lists give, for building a manifest in the
 * client's order.
 */
#include "updates/update_manifest.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <set>

#include "updates/update_texts.h"

namespace tn {
namespace {

// The header must be the manifest's first line exactly; each tag ends in a space, so the hex or
// fingerprint follows it directly.
constexpr std::string_view kManifestHeader = "tumblenest-update-manifest 1";
constexpr std::string_view kPublicKeyTag = "tumblenest-update-key ed25519 ";
constexpr std::string_view kSecretKeyTag = "tumblenest-update-secret ed25519 ";
constexpr std::string_view kSignatureTag = "ed25519 ";

// libsodium must be initialised once before use; later calls are cheap and thread-safe.
void ensureSodium() {
    // A function-local static is initialised once even with concurrent callers; sodium_init's
    // result is not looked at.
    static const int ready = sodium_init();
    (void)ready;
}

std::string toHex(const unsigned char* bytes, std::size_t size) {
    // sodium_bin2hex writes a terminating NUL, so the buffer is one longer and pop_back drops it:
    // 32 bytes give a 65-byte buffer and 64 hex digits.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

// Exactly size bytes from exactly 2 * size hex digits.
template <std::size_t N>
std::optional<std::array<unsigned char, N>> fromHex(std::string_view hex) {
    // The length test comes first, so 63 or 65 digits fail before decoding; then end must reach
    // the text's end and exactly N bytes be written, so any stray character fails too.
    if (hex.size() != 2 * N) return std::nullopt;
    std::array<unsigned char, N> out{};
    std::size_t written = 0;
    const char* end = nullptr;
    if (sodium_hex2bin(out.data(), N, hex.data(), hex.size(), nullptr, &written, &end) != 0 || written != N ||
        end != hex.data() + hex.size())
        return std::nullopt;
    return out;
}

// Upper-case digits are refused, so a manifest digest compares as a plain string with the
// lower-case output of sodium_bin2hex.
bool isLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::int64_t> parseCount(std::string_view text) {
    std::int64_t value = 0;
    // At most 18 digits keeps the value below 10^18, inside int64_t; from_chars accepts a leading
    // minus, which the value < 0 test then refuses.
    if (text.empty() || text.size() > 18) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// The one line of a key or signature file: trailing line ends and blanks are forgiven.
std::string_view oneLine(std::string_view text) {
    // Only trailing LF, CR and spaces are trimmed; leading blanks or a tab still make the line
    // fail its tag or hex check.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    return text;
}

bool hasControlByte(std::string_view text) {
    // The cast makes bytes of 0x80 and up count as non-control even where char is signed, so UTF-8
    // names pass; tab, LF and CR are refused.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

const ManifestEntry* Manifest::find(std::string_view name) const {
    // A linear scan that returns the first match; parseManifest refuses duplicate names, so a
    // parsed manifest has at most one.
    for (const ManifestEntry& entry : files)
        if (entry.name == name) return &entry;
    return nullptr;
}

std::string formatUtc(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[32];
    // Always 20 characters for a four-digit year, which fits buf; parseUtc compares against this
    // exact form.
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::optional<std::int64_t> parseUtc(std::string_view text) {
    // yyyy-mm-ddThh:mm:ssZ, nothing else.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    // Each field goes through parseCount, so a sign or a non-digit in any field gives nullopt.
    const auto field = [&](std::size_t at, std::size_t size) { return parseCount(text.substr(at, size)); };
    const auto year = field(0, 4), month = field(5, 2), day = field(8, 2), hour = field(11, 2),
               minute = field(14, 2), second = field(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    std::tm tm{};
    tm.tm_year = static_cast<int>(*year) - 1900;
    tm.tm_mon = static_cast<int>(*month) - 1;
    tm.tm_mday = static_cast<int>(*day);
    tm.tm_hour = static_cast<int>(*hour);
    tm.tm_min = static_cast<int>(*minute);
    tm.tm_sec = static_cast<int>(*second);
    // timegm takes the fields as UTC; because it normalises, a 31st day in a 30-day month comes
    // back as the 1st of the next, and the round trip below refuses it.
    const std::int64_t seconds = ::timegm(&tm);
    // timegm normalises out-of-range fields; a date it had to move was not a real one.
    if (formatUtc(seconds) != text) return std::nullopt;
    return seconds;
}

std::string formatManifest(const Manifest& manifest) {
    std::string out(kManifestHeader);
    // Every line, the last included, ends in LF, as parseManifest requires; names are written as
    // given and not checked here.
    out += "\nversion " + manifest.version + "\nsigned " + formatUtc(manifest.signed_at) + "\nexpires " +
           formatUtc(manifest.expires_at) + "\n";
    for (const ManifestEntry& entry : manifest.files)
        out += "file " + std::to_string(entry.size) + " " + entry.sha256 + " " + entry.name + "\n";
    return out;
}

std::optional<Manifest> parseManifest(std::string_view text) {
    // The views point into text, so they and the names set below are valid only as long as the
    // caller's text is.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Text that does not end in LF is refused whole; a CR before an LF stays in the line and
        // makes it fail its check.
        if (end == std::string_view::npos) return std::nullopt;  // every line ends with LF
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    // The header and the three fixed lines are needed; a manifest with no file lines is accepted.
    if (lines.size() < 4 || lines[0] != kManifestHeader) return std::nullopt;
    const auto value = [](std::string_view line, std::string_view key) -> std::optional<std::string_view> {
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ')
            return std::nullopt;
        return line.substr(key.size() + 1);
    };
    Manifest manifest;
    const auto version = value(lines[1], "version");
    const auto signed_at = value(lines[2], "signed");
    const auto expires = value(lines[3], "expires");
    if (!version || !signed_at || !expires || hasControlByte(*version)) return std::nullopt;
    manifest.version = std::string(*version);
    const auto signed_seconds = parseUtc(*signed_at);
    const auto expires_seconds = parseUtc(*expires);
    // An expiry equal to the signing time is allowed; only an earlier one is refused.
    if (!signed_seconds || !expires_seconds || *expires_seconds < *signed_seconds) return std::nullopt;
    manifest.signed_at = *signed_seconds;
    manifest.expires_at = *expires_seconds;
    std::set<std::string_view> names;
    for (std::size_t i = 4; i < lines.size(); ++i) {
        const auto rest = value(lines[i], "file");
        if (!rest) return std::nullopt;
        const std::size_t space1 = rest->find(' ');
        if (space1 == std::string_view::npos) return std::nullopt;
        const std::size_t space2 = rest->find(' ', space1 + 1);
        if (space2 == std::string_view::npos) return std::nullopt;
        const auto size = parseCount(rest->substr(0, space1));
        const std::string_view digest = rest->substr(space1 + 1, space2 - space1 - 1);
        // The name is everything after the second space, so it may itself hold spaces: "file 12
        // DIGEST websites/a b.jpg" gives the name "websites/a b.jpg".
        const std::string_view name = rest->substr(space2 + 1);
        // insert's second being false means the name came before, which refuses the whole manifest
        // rather than keeping either entry.
        if (!size || digest.size() != 64 || !isLowerHex(digest) || name.empty() || hasControlByte(name) ||
            !names.insert(name).second)
            return std::nullopt;
        manifest.files.push_back({std::string(name), *size, std::string(digest)});
    }
    return manifest;
}

Sha256::Sha256() {
    ensureSodium();
    // The state is set up once per object; hexDigest finalises it, so a second digest or further
    // updates need a new Sha256.
    crypto_hash_sha256_init(&state_);
}

void Sha256::update(std::string_view bytes) {
    crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Sha256::hexDigest() {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state_, digest.data());
    return toHex(digest.data(), digest.size());
}

std::string Sha256::of(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.hexDigest();
}

KeyPair generateKeyPair() {
    ensureSodium();
    KeyPair pair;
    crypto_sign_keypair(pair.public_key.data(), pair.secret_key.data());
    return pair;
}

std::string formatPublicKey(const PublicKey& key) {
    return std::string(kPublicKeyTag) + toHex(key.data(), key.size()) + "\n";
}

std::optional<PublicKey> parsePublicKey(std::string_view text) {
    text = oneLine(text);
    if (text.substr(0, kPublicKeyTag.size()) != kPublicKeyTag) return std::nullopt;
    return fromHex<32>(text.substr(kPublicKeyTag.size()));
}

std::string formatSecretKey(const KeyPair& pair) {
    return std::string(kSecretKeyTag) + toHex(pair.secret_key.data(), pair.secret_key.size()) + "\n";
}

std::optional<KeyPair> parseSecretKey(std::string_view text) {
    text = oneLine(text);
    if (text.substr(0, kSecretKeyTag.size()) != kSecretKeyTag) return std::nullopt;
    const auto secret = fromHex<64>(text.substr(kSecretKeyTag.size()));
    if (!secret) return std::nullopt;
    ensureSodium();
    KeyPair pair;
    pair.secret_key = *secret;
    // A libsodium Ed25519 secret key carries its public half, so the public key is derived from
    // the secret rather than stored in the file.
    crypto_sign_ed25519_sk_to_pk(pair.public_key.data(), pair.secret_key.data());
    return pair;
}

std::string keyFingerprint(const PublicKey& key) {
    // Hashes the 32 raw key bytes; the loop takes the first 32 hex digits (16 bytes) in eight
    // groups of four, 39 characters with the spaces.
    const std::string hex = Sha256::of({reinterpret_cast<const char*>(key.data()), key.size()});
    std::string out;
    for (std::size_t i = 0; i < 32; i += 4) {
        if (!out.empty()) out += ' ';
        out += hex.substr(i, 4);
    }
    return out;
}

namespace {
// The fingerprint as the signature file carries it: one word.
std::string compactFingerprint(const PublicKey& key) {
    std::string out = keyFingerprint(key);
    out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
    return out;
}
}  // namespace

std::string signManifest(std::string_view manifest_text, const KeyPair& pair) {
    ensureSodium();
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    // The detached signature is 64 bytes over the exact manifest bytes, so the result is "ed25519
    // ", 32 fingerprint digits, a space, 128 signature digits and LF.
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(manifest_text.data()), manifest_text.size(),
                         pair.secret_key.data());
    return std::string(kSignatureTag) + compactFingerprint(pair.public_key) + " " +
           toHex(signature.data(), signature.size()) + "\n";
}

ManifestCheck checkManifest(std::string_view manifest_text, std::string_view signature_text,
                            const PublicKey& pinned, std::int64_t now,
                            std::optional<std::int64_t> newest_accepted) {
    ensureSodium();
    ManifestCheck check;
    const auto refuse = [&](ManifestVerdict verdict, std::string reason) {
        check.verdict = verdict;
        check.reason = std::move(reason);
        return check;
    };
    // Each refusal leaves manifest empty and sets one reason; the checks run in order so that
    // bytes are parsed only after their signature verified.
    if (manifest_text.empty() || signature_text.empty())
        return refuse(ManifestVerdict::Missing,
                      "The server offers no signed manifest, and this computer accepts only signed updates.");
    const std::string_view line = oneLine(signature_text);
    // The search starts after the tag, so the first space found ends the fingerprint; text shorter
    // than the tag finds none and is refused as damaged.
    const std::size_t space = line.find(' ', kSignatureTag.size());
    const auto signature =
        space == std::string_view::npos ? std::nullopt : fromHex<crypto_sign_BYTES>(line.substr(space + 1));
    if (line.substr(0, kSignatureTag.size()) != kSignatureTag || !signature)
        return refuse(ManifestVerdict::Damaged, "The server's signature is damaged or cut short.");
    const std::string_view signer = line.substr(kSignatureTag.size(), space - kSignatureTag.size());
    if (signer != compactFingerprint(pinned))
        return refuse(ManifestVerdict::OtherKey, "The update is signed by another key (" +
                                                     std::string(signer.substr(0, 32)) +
                                                     "), not by the pinned key.");
    if (crypto_sign_verify_detached(signature->data(),
                                    reinterpret_cast<const unsigned char*>(manifest_text.data()),
                                    manifest_text.size(), pinned.data()) != 0)
        return refuse(ManifestVerdict::BadSignature,
                      "The server's manifest does not match its signature: it was changed after signing.");
    auto manifest = parseManifest(manifest_text);
    if (!manifest) return refuse(ManifestVerdict::Malformed, "The server's signed manifest cannot be read.");
    // The same second as the expiry still passes; only a later now refuses.
    if (now > manifest->expires_at)
        return refuse(ManifestVerdict::Expired,
                      "The server's manifest expired on " + formatUtc(manifest->expires_at) + ".");
    // A manifest signed at the same time as the newest accepted one passes, so fetching the same
    // manifest again is not a replay.
    if (newest_accepted && manifest->signed_at < *newest_accepted)
        return refuse(ManifestVerdict::Replayed,
                      "The server's manifest (signed " + formatUtc(manifest->signed_at) +
                          ") is older than one already installed (signed " + formatUtc(*newest_accepted) +
                          "): an old update was replayed.");
    check.verdict = ManifestVerdict::Accepted;
    check.manifest = std::move(*manifest);
    return check;
}

const std::array<const char*, 15>& serverTextFiles() {
    // The order is the run's fetch order; the engine's staging lists and serverFileNames depend on
    // it.
    static constexpr std::array<const char*, 15> kTextFiles = {
        "currentserver.ini", "blacklist.ini",     "currentversion.ini", "activities.ini",
        "software.ini",      "websites.ini",      "links.ini",          "sitetitles.ini",
        "summary.ini",       "SoftwarePaths.ini", "readme.txt",         "additionalconfig.ini",
        "newexe.ini",        "index.htm",         "additionalfiles.ini"};
    return kTextFiles;
}

std::array<std::string, 4> activityFileNames(const std::string& name) {
    // Each activity's picture has the same name; its folder below "activities/" tells them apart.
    return {"150x150.jpg", name + ".html", name + ".swf", name + ".txt"};
}

std::vector<std::string> serverFileNames(
    const std::function<std::optional<std::string>(const std::string&)>& read_text) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    const auto add = [&](std::string name) {
        // A name the manifest's lines cannot carry is one no client would accept either.
        if (!name.empty() && !hasControlByte(name) && seen.insert(name).second)
            names.push_back(std::move(name));
    };
    const auto lines = [&](const char* file) {
        const auto text = read_text(file);
        return text ? splitServerText(*text) : TextList{};
    };
    for (const char* file : serverTextFiles())
        if (read_text(file)) add(file);
    for (const std::string_view line : lines("additionalfiles.ini"))
        add(std::string(line));
    // Only a first line of exactly "yes" adds the executable's name.
    if (lines("newexe.ini").at_or_empty(0) == "yes") add("tumblenest.exe");
    for (const std::string_view line : lines("software.ini"))
        if (!line.empty()) add("software/" + std::string(line));
    for (const std::string_view line : lines("activities.ini")) {
        // Empty lines are skipped here because "activities//150x150.jpg" would not be empty and
        // add would keep it.
        if (line.empty()) continue;
        for (const std::string& file : activityFileNames(std::string(line)))
            add("activities/" + std::string(line) + "/" + file);
    }
    for (const std::string_view line : lines("links.ini"))
        if (!line.empty()) add("websites/" + std::string(line));
    return names;
}

}  // namespace tn
