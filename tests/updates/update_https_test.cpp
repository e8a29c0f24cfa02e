// The update engine on the real HTTP client against Debian's nginx, serving the example update server
// (as the build made and signed it) over HTTPS on a loopback port. The test makes its own certificate
// authorities with the openssl command and tells the client to trust one of them; nginx runs as a
// process of the test's own, with its configuration, logs and temporary files in a temporary folder.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "platform/linux/curl_http_client.h"
#include "support/nginx_server.h"
#include "support/post_queue.h"
#include "support/temp_dir.h"
#include "update_fixture.h"
#include "updates/update_engine.h"
#include "updates/update_manifest.h"

#ifdef TN_EXAMPLE_SERVER

namespace tn {
namespace {

std::string readText(const std::string& path) {
    std::string text;
    (void)readFile(path, text, kLargestReadableFile, defaultFileSystem());
    return text;
}

// Certificates made with the openssl command in folder: two authorities ("trusted", which the client
// is told to trust, and "other", which it is not) and server certificates signed by them.
class Pki {
public:
    explicit Pki(std::string folder) : folder_(std::move(folder)) {}

    std::string file(const std::string& name) const { return folder_ + "/" + name; }
    std::string log() const { return file("openssl.log"); }

    // NAME.key and NAME.pem, a self-signed authority.
    bool makeAuthority(const std::string& name) {
        writeText(name + ".cnf",
                  "[req]\ndistinguished_name = dn\nprompt = no\nx509_extensions = ext\n"
                  "[dn]\nCN = Test authority " +
                      name +
                      "\n[ext]\nbasicConstraints = critical,CA:TRUE\n"
                      "keyUsage = critical,keyCertSign,cRLSign\nsubjectKeyIdentifier = hash\n");
        return test::runProgram(
            {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
             "-noenc", "-days", "2", "-config", file(name + ".cnf"), "-keyout", file(name + ".key"), "-out",
             file(name + ".pem")},
            log());
    }

    // NAME.key and NAME.pem, a server certificate for subject_alt_name signed by authority.
    bool makeServer(const std::string& name, const std::string& authority,
                    const std::string& subject_alt_name) {
        writeText(name + ".cnf", "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = " + name +
                                     "\n[ext]\nbasicConstraints = CA:FALSE\nkeyUsage = digitalSignature\n"
                                     "extendedKeyUsage = serverAuth\nsubjectAltName = " +
                                     subject_alt_name + "\nauthorityKeyIdentifier = keyid\n");
        return test::runProgram({"/usr/bin/openssl", "req", "-new", "-newkey", "ec", "-pkeyopt",
                                 "ec_paramgen_curve:P-256", "-noenc", "-config", file(name + ".cnf"),
                                 "-keyout", file(name + ".key"), "-out", file(name + ".csr")},
                                log()) &&
               test::runProgram({"/usr/bin/openssl", "x509", "-req", "-in", file(name + ".csr"), "-CA",
                                 file(authority + ".pem"), "-CAkey", file(authority + ".key"), "-set_serial",
                                 std::to_string(++serial_), "-days", "2", "-extfile", file(name + ".cnf"),
                                 "-extensions", "ext", "-out", file(name + ".pem")},
                                log());
    }

private:
    void writeText(const std::string& name, const std::string& text) const {
        ASSERT_FALSE(writeFileAtomically(file(name), text, defaultFileSystem()));
    }

    std::string folder_;
    int serial_ = 0;
};

class HttpsUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NginxServer::installed())
            GTEST_SKIP() << "nginx is not installed (" << test::NginxServer::kProgram
                         << " is missing); scripts/install-deps.sh installs it";
        ASSERT_TRUE(pki.makeAuthority("trusted") && pki.makeAuthority("other")) << readText(pki.log());
    }

    struct Run {
        std::optional<RunEnd> end;
        std::vector<std::string> messages;
        UpdateDisplay display;
    };

    // One run from nginx serving the built example server with server certificate name, the example
    // key pinned and the client trusting only the "trusted" authority.
    Run runAgainst(const std::string& name) {
        nginx = std::make_unique<test::NginxServer>(work.file("nginx-" + name), TN_EXAMPLE_SERVER,
                                                    pki.file(name + ".pem"), pki.file(name + ".key"));
        EXPECT_NE(nginx->port(), 0) << "nginx did not start: " << nginx->errors();
        rig = std::make_unique<test::UpdateRig>(nginx->url());
        std::string key;
        EXPECT_FALSE(
            readFile(std::string(TN_EXAMPLE_KEY) + ".pub", key, kLargestReadableFile, defaultFileSystem()));
        rig->dir.write(kPinnedKeyFile, key);
        before = test::snapshot(rig->dir.path());

        test::PostQueue queue;
        CurlHttpClient client(queue.poster());
        CurlHttpClient pictures(queue.poster());
        client.setTrustedCertificates(pki.file("trusted.pem"));
        pictures.setTrustedCertificates(pki.file("trusted.pem"));
        rig->makeEngine(client, pictures, {}, queue.poster());
        Run out;
        rig->engine->Button14Click([&](RunEnd how) { out.end = how; });
        EXPECT_TRUE(queue.runUntil([&] { return out.end.has_value(); }, std::chrono::seconds(120)))
            << "the run hangs";
        out.messages = rig->messages;
        out.display = rig->engine->display();
        rig->engine.reset();
        return out;
    }

    test::TempDir work;
    Pki pki{work.path()};
    std::unique_ptr<test::NginxServer> nginx;
    std::unique_ptr<test::UpdateRig> rig;
    std::vector<std::pair<std::string, std::string>> before;
};

TEST_F(HttpsUpdateTest, ACertificateFromTheTrustedAuthorityInstallsTheWholeSignedExampleServer) {
    ASSERT_TRUE(pki.makeServer("good", "trusted", "IP:127.0.0.1")) << readText(pki.log());
    const Run r = runAgainst("good");
    EXPECT_EQ(r.end, RunEnd::Complete);
    EXPECT_EQ(r.messages, std::vector<std::string>{});
    EXPECT_EQ(r.display.report, "");
    for (const char* file : {"Activities/ShapeSorter/ShapeSorter.html", "Activities/ShapeSorter/150x150.jpg",
                             "Software/HelloPack/hello.sh", "files/links/starmap.jpg",
                             "files/links/animals.jpg", kAcceptedManifestFile})
        EXPECT_TRUE(rig->exists(file)) << file;
    EXPECT_EQ(rig->AppNames.toVector(), std::vector<std::string>{"HelloPack"});
    // nginx served the run: the manifest and the package went through it.
    const std::string log = nginx->accessLog();
    EXPECT_NE(log.find("GET /manifest.ini "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /software/HelloPack "), std::string::npos) << log;
}

TEST_F(HttpsUpdateTest, ACertificateTheClientCannotTrustInstallsNothingAndSaysWhy) {
    struct Case {
        const char* name;
        const char* authority;
        const char* subject_alt_name;
        const char* says;  // in the refusal on the Updates page
    };
    const Case cases[] = {
        {"signed by another authority", "other", "IP:127.0.0.1", "certificate"},
        {"for another host", "trusted", "DNS:updates.example", "127.0.0.1"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "bad" + std::to_string(index++);
        ASSERT_TRUE(pki.makeServer(name, c.authority, c.subject_alt_name)) << readText(pki.log());
        const Run r = runAgainst(name);
        EXPECT_EQ(r.end, RunEnd::Refused);
        EXPECT_NE(r.display.report.find("The connection to the update server failed"), std::string::npos)
            << r.display.report;
        EXPECT_NE(r.display.report.find(c.says), std::string::npos) << r.display.report;
        EXPECT_EQ(test::snapshot(rig->dir.path()), before);
        // The client stopped at the handshake: not one request reached the server.
        EXPECT_EQ(nginx->accessLog(), "");
    }
}

}  // namespace
}  // namespace tn

#endif
