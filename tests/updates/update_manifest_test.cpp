// The signed manifest: its text, its keys, and every reason a client refuses one.

#include "updates/update_manifest.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tn {
namespace {

// A fixed clock: every time passed to checkManifest below is derived from it, so expiry and replay
// are decided the same way on any day the tests run.
constexpr std::int64_t kNow = 1797000000;  // in December 2026

// A manifest that checkManifest accepts at kNow: signed a minute earlier, expiring a day later.
// Each entry's size is the byte length of the text its digest covers, "202612110000" being 12
// bytes and "zip" 3.
Manifest sampleManifest() {
    Manifest m;
    m.version = "202612110000";
    m.signed_at = kNow - 60;
    m.expires_at = kNow + 86400;
    m.files = {{"currentversion.ini", 12, Sha256::of("202612110000")},
               {"software/Pack One", 3, Sha256::of("zip")}};
    return m;
}

TEST(UpdateManifestTest, TextAndKeysRoundTrip) {
    const Manifest m = sampleManifest();
    // formatManifest and parseManifest must be inverse: every field formatted comes back equal,
    // and the file list keeps both entries in full.
    const auto parsed = parseManifest(formatManifest(m));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->version, m.version);
    EXPECT_EQ(parsed->signed_at, m.signed_at);
    EXPECT_EQ(parsed->expires_at, m.expires_at);
    ASSERT_EQ(parsed->files.size(), 2u);
    ASSERT_TRUE(parsed->find("software/Pack One"));  // a name with a blank stays whole
    EXPECT_EQ(parsed->find("software/Pack One")->size, 3);
    // find returns a pointer to the entry, or nullptr for a name the manifest does not list.
    EXPECT_EQ(parsed->find("missing"), nullptr);

    // The digest of the empty text, as every SHA-256 implementation has it.
    EXPECT_EQ(Sha256::of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Sha256 can be fed in pieces: "zi" then "p" must give the same digest as hashing "zip" at
    // once, so update calls simply concatenate.
    Sha256 pieces;
    pieces.update("zi");
    pieces.update("p");
    EXPECT_EQ(pieces.hexDigest(), Sha256::of("zip"));

    const KeyPair pair = generateKeyPair();
    // A public key survives its text form. The secret key's text holds enough to rebuild the whole
    // pair.
    EXPECT_EQ(parsePublicKey(formatPublicKey(pair.public_key)), pair.public_key);
    const auto secret = parseSecretKey(formatSecretKey(pair));
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->public_key, pair.public_key);  // the public half is derived from the secret one
    // The text of a secret key is refused where a public key is expected. A public key's text cut
    // to its first 60 characters is refused as well.
    EXPECT_FALSE(parsePublicKey(formatSecretKey(pair)));
    EXPECT_FALSE(parsePublicKey(formatPublicKey(pair.public_key).substr(0, 60)));
    // 8 groups of 4 digits make 32 characters, plus the 7 separators between the groups, giving
    // 39.
    EXPECT_EQ(keyFingerprint(pair.public_key).size(), 39u);  // eight groups of four hex digits
}

TEST(UpdateManifestTest, ParseRefusesAnythingOutOfPlace) {
    const std::string good = formatManifest(sampleManifest());
    // Each case changes one piece of an otherwise valid text, so a refusal can only come from that
    // piece.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string digest = Sha256::of("zip");
    // Dates are formatted exactly as formatManifest writes them, so replaced finds the "signed"
    // and "expires" lines.
    const std::string signed_at = formatUtc(sampleManifest().signed_at);
    const std::string expires = formatUtc(sampleManifest().expires_at);
    // Keyed by a description, so a text that parses by mistake is named in the failure message.
    const std::map<std::string, std::string> cases = {
        {"no final line end", good.substr(0, good.size() - 1)},
        {"another header", replaced("manifest 1", "manifest 2")},
        {"expiry before signing", replaced("expires " + expires, "expires 2020-01-01T00:00:00Z")},
        {"a date that does not exist", replaced("signed " + signed_at, "signed 2026-02-30T00:00:00Z")},
        {"a name listed twice", good + "file 3 " + digest + " software/Pack One\n"},
        {"a short digest", replaced(digest, digest.substr(1))},
        {"an upper-case digest", replaced(digest, std::string(64, 'A'))},
        {"a negative size", replaced("file 3 ", "file -3 ")},
        {"an empty name", good + "file 3 " + digest + " \n"},
        {"a control byte in a name", good + "file 3 " + digest + " a\tb\n"},
        {"an unknown line", good + "extra line\n"},
    };
    for (const auto& [name, text] : cases)
        EXPECT_FALSE(parseManifest(text)) << name;
}

// checkManifest takes the text, its signature, the pinned public key, the current time and the
// signing time of the newest manifest already accepted (or none). It returns a verdict, the parsed
// manifest and a reason for the user.
TEST(UpdateManifestTest, CheckSaysWhyItRefuses) {
    const KeyPair pinned = generateKeyPair();
    const KeyPair other = generateKeyPair();
    const std::string text = formatManifest(sampleManifest());
    const std::string signature = signManifest(text, pinned);

    // Passing the sample's own signing time (kNow - 60) as the newest is accepted: a manifest is
    // only replayed if it is older than that.
    const ManifestCheck ok = checkManifest(text, signature, pinned.public_key, kNow, kNow - 60);
    EXPECT_EQ(ok.verdict, ManifestVerdict::Accepted);
    EXPECT_EQ(ok.manifest.version, "202612110000");
    EXPECT_EQ(ok.reason, "");

    Manifest expired = sampleManifest();
    expired.expires_at = kNow - 1;
    const std::string expired_text = formatManifest(expired);
    // Changes the last character before the final line end, so the text still ends as a manifest
    // must, but its bytes no longer match the signature.
    const std::string tampered = text.substr(0, text.size() - 2) + "X\n";

    struct Case {
        const char* name;
        std::string manifest, signature;
        std::optional<std::int64_t> newest;
        ManifestVerdict verdict;
        const char* says;
    };
    // The "signed but not a manifest" case carries a valid signature, so text that fails to parse
    // yields Malformed rather than BadSignature. The replay case passes kNow as the newest, which
    // is later than the sample's kNow - 60.
    const Case cases[] = {
        {"nothing offered", "", "", std::nullopt, ManifestVerdict::Missing, "no signed manifest"},
        {"signature cut short", text, signature.substr(0, 100), std::nullopt, ManifestVerdict::Damaged,
         "damaged"},
        {"signature garbled", text, "ed25519 zz", std::nullopt, ManifestVerdict::Damaged, "damaged"},
        {"another key", text, signManifest(text, other), std::nullopt, ManifestVerdict::OtherKey,
         "another key"},
        {"bytes changed after signing", tampered, signature, std::nullopt, ManifestVerdict::BadSignature,
         "changed after signing"},
        {"signed but not a manifest", "hello\n", signManifest("hello\n", pinned), std::nullopt,
         ManifestVerdict::Malformed, "cannot be read"},
        {"expired", expired_text, signManifest(expired_text, pinned), std::nullopt, ManifestVerdict::Expired,
         "expired"},
        {"older than the one installed", text, signature, kNow, ManifestVerdict::Replayed, "replayed"},
    };
    for (const Case& c : cases) {
        const ManifestCheck check = checkManifest(c.manifest, c.signature, pinned.public_key, kNow, c.newest);
        EXPECT_EQ(check.verdict, c.verdict) << c.name;
        // Each verdict comes with a reason naming the cause in words the user reads.
        EXPECT_NE(check.reason.find(c.says), std::string::npos) << c.name << ": " << check.reason;
    }
}

// serverFileNames asks a lookup for each list's text (nullopt for a file the server lacks) and
// returns every name to fetch, in a fixed order.
TEST(UpdateManifestTest, ServerFileNamesFollowTheLists) {
    const std::map<std::string, std::string> folder = {
        {"currentversion.ini", "202612110000"},
        {"software.ini", "Pack\r\n\r\n"},
        {"activities.ini", "Paint"},
        {"links.ini", "zoo.jpg\r\nzoo.jpg"},
        {"newexe.ini", "yes"},
        {"additionalfiles.ini", "files/extra.txt\r\nsoftware.ini\r\nbad\x01name"},
    };
    const auto names = serverFileNames([&](const std::string& name) -> std::optional<std::string> {
        const auto it = folder.find(name);
        if (it == folder.end()) return std::nullopt;
        return it->second;
    });
    // Blank lines in software.ini give no package, the repeated zoo.jpg gives one picture, and
    // software.ini listed again among the additional files is not fetched twice. The name with a
    // control byte is dropped. "yes" in newexe.ini adds tumblenest.exe, and the activity Paint
    // expands into its four files.
    const std::vector<std::string> expected = {"currentversion.ini",
                                               "activities.ini",
                                               "software.ini",
                                               "links.ini",
                                               "newexe.ini",
                                               "additionalfiles.ini",
                                               "files/extra.txt",
                                               "tumblenest.exe",
                                               "software/Pack",
                                               "activities/Paint/150x150.jpg",
                                               "activities/Paint/Paint.html",
                                               "activities/Paint/Paint.swf",
                                               "activities/Paint/Paint.txt",
                                               "websites/zoo.jpg"};
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace tn
