#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tn {

// The signed manifest of an update server: every file the server offers (its name as the server's
// lists give it, its size and its SHA-256), the server's version stamp, when it was signed and until
// when it holds. It lies beside the server's files as "manifest.ini", with an Ed25519 signature over
// its exact bytes in "manifest.sig". A client that pinned the server's public key installs only
// bytes the manifest vouches for. The cryptography is libsodium's; nothing here is home-made.

inline constexpr const char* kManifestName = "manifest.ini";
inline constexpr const char* kSignatureName = "manifest.sig";
// The pinned key of a data directory, relative to it; no such file means no key is pinned.
inline constexpr const char* kPinnedKeyFile = "files/update-key.pub";
// The signing time of the newest manifest the data directory accepted (replays of older ones are
// refused), relative to it.
inline constexpr const char* kAcceptedManifestFile = "files/update-accepted.ini";

struct ManifestEntry {
    std::string name;
    std::int64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
};

struct Manifest {
    std::string version;          // the server's version stamp, as "currentversion.ini" has it
    std::int64_t signed_at = 0;   // seconds since the epoch, UTC
    std::int64_t expires_at = 0;  // seconds since the epoch, UTC; after it the manifest is refused
    std::vector<ManifestEntry> files;

    const ManifestEntry* find(std::string_view name) const;
};

// The manifest's text: a header line, "version", "signed" and "expires" lines (times as
// "yyyy-mm-ddThh:mm:ssZ"), then one "file SIZE SHA256 NAME" line per file, LF line ends.
std::string formatManifest(const Manifest& manifest);
// Strict: any line out of place, a bad number or digest, a name that is empty or holds a control
// byte, a name listed twice, or an expiry before the signing time gives nullopt.
std::optional<Manifest> parseManifest(std::string_view text);

std::string formatUtc(std::int64_t seconds);
std::optional<std::int64_t> parseUtc(std::string_view text);

// SHA-256 over bytes fed in pieces, so that a download is checked while it streams.
class Sha256 {
public:
    Sha256();
    void update(std::string_view bytes);
    std::string hexDigest();  // once, at the end
    static std::string of(std::string_view bytes);

private:
    crypto_hash_sha256_state state_{};
};

using PublicKey = std::array<unsigned char, 32>;

struct KeyPair {
    PublicKey public_key{};
    std::array<unsigned char, 64> secret_key{};
};

KeyPair generateKeyPair();
// The key files: one line "tumblenest-update-key ed25519 HEX" for the public key and
// "tumblenest-update-secret ed25519 HEX" for the secret one.
std::string formatPublicKey(const PublicKey& key);
std::optional<PublicKey> parsePublicKey(std::string_view text);
std::string formatSecretKey(const KeyPair& pair);
std::optional<KeyPair> parseSecretKey(std::string_view text);
// What a person compares: the first 16 bytes of the key's SHA-256 in groups of four hex digits.
std::string keyFingerprint(const PublicKey& key);

// "manifest.sig": "ed25519 FINGERPRINT-HEX SIGNATURE-HEX" on one line. The fingerprint names the
// signing key so that a refusal can say which key signed instead of only "bad signature".
std::string signManifest(std::string_view manifest_text, const KeyPair& pair);

// Why a manifest was or was not accepted.
enum class ManifestVerdict {
    Accepted,
    Missing,       // the server offers no manifest or no signature
    Damaged,       // the signature file is not one (cut short, garbled)
    OtherKey,      // signed by a key that is not the pinned one
    BadSignature,  // the pinned key's fingerprint, but the signature does not match the bytes
    Malformed,     // signed correctly, but not a manifest this client reads
    Expired,
    Replayed,  // signed before the newest manifest this client accepted
};

struct ManifestCheck {
    ManifestVerdict verdict = ManifestVerdict::Missing;
    Manifest manifest;   // filled when accepted
    std::string reason;  // one sentence for the parent; empty when accepted
};

// Checks a fetched manifest and signature against the pinned key, the time now and the signing time
// of the newest manifest accepted before (nullopt: none yet).
ManifestCheck checkManifest(std::string_view manifest_text, std::string_view signature_text,
                            const PublicKey& pinned, std::int64_t now,
                            std::optional<std::int64_t> newest_accepted);

// The server's text files, in the order a run fetches them.
const std::array<const char*, 15>& serverTextFiles();
// The four files of an activity, in the order a run fetches them.
std::array<std::string, 4> activityFileNames(const std::string& name);

// The names the lists of a server folder give, as the client would ask for them: the fifteen text
// files, each additional file, "tumblenest.exe" when "newexe.ini" offers it, "software/NAME",
// the four files of every activity and "websites/PICTURE". read_text returns a text file's bytes, or
// nullopt when the folder does not hold it. Names come once each, in the client's order.
std::vector<std::string> serverFileNames(
    const std::function<std::optional<std::string>(const std::string&)>& read_text);

}  // namespace tn
