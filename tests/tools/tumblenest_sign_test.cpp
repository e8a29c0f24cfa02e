// The signing tool as an operator runs it: make a key, sign a server folder, check it, and notice
// when the folder changed after signing.

#ifdef TN_SIGN_TOOL

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"
#include "updates/update_manifest.h"

namespace tn {
namespace {

// Runs the signing tool through the shell with its path single-quoted and all output discarded. It
// returns the exit status, or -1 when the tool did not exit normally, for example when a signal
// killed it. Callers quote each path argument themselves.
int tool(const std::string& arguments) {
    const int status =
        std::system((std::string("'") + TN_SIGN_TOOL + "' " + arguments + " 2>/dev/null >/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SignToolTest, SignsAFolderAndNoticesEveryChangeAfterwards) {
    test::TempDir dir;
    const std::string secret = "'" + dir.file("key.secret") + "'";
    const std::string pub = "'" + dir.file("key.pub") + "'";
    const std::string server = "'" + dir.file("server") + "'";
    dir.write("server/currentversion.ini", "202612110000");
    // Two names are listed but only one of them is written, so the manifest can be checked for
    // leaving out a name the folder lacks.
    dir.write("server/additionalfiles.ini", "files/extra.txt\r\nfiles/missing.txt");
    dir.write("server/files/extra.txt", "extra");
    dir.write("server/software.ini", "Pack");
    dir.write("server/software/Pack", "zip bytes");

    ASSERT_EQ(tool("keygen " + secret + " " + pub), 0);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("key.secret").c_str(), &st), 0);
    // The secret key's permission bits must be exactly 0600: read and write for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(tool("keygen " + secret + " " + pub), 1) << "a secret key is never overwritten";
    EXPECT_EQ(tool("verify " + pub + " " + server), 1) << "nothing signed yet";

    ASSERT_EQ(tool("sign " + secret + " " + server + " --days 30"), 0);
    const auto manifest = parseManifest(dir.read("server/manifest.ini"));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, "202612110000");
    // Thirty days is 30 × 86400 = 2,592,000 seconds, the gap expected between the signing time and
    // the expiry time.
    EXPECT_EQ(manifest->expires_at - manifest->signed_at, 30 * 86400);
    ASSERT_TRUE(manifest->find("software/Pack"));
    EXPECT_EQ(manifest->find("software/Pack")->sha256, Sha256::of("zip bytes"));
    EXPECT_TRUE(manifest->find("files/extra.txt"));
    EXPECT_FALSE(manifest->find("files/missing.txt")) << "a name the folder lacks is left out";
    EXPECT_EQ(tool("verify " + pub + " " + server), 0);

    dir.write("server/files/extra.txt", "changed");
    EXPECT_EQ(tool("verify " + pub + " " + server), 1) << "a file changed after signing";
    dir.write("server/files/extra.txt", "extra");
    // Creating the listed but absent file makes the folder offer a file the manifest does not
    // cover, and verify must reject that even though no signed file changed.
    dir.write("server/files/missing.txt", "new");
    EXPECT_EQ(tool("verify " + pub + " " + server), 1) << "a file offered but not signed";

    // Zero days is refused with status 2, which differs from the status 1 of the refusals above.
    EXPECT_EQ(tool("sign " + secret + " " + server + " --days 0"), 2);
    EXPECT_EQ(tool("sign " + pub + " " + server), 1) << "a public key cannot sign";
}

}  // namespace
}  // namespace tn

#endif
