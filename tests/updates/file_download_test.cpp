// Downloads into files, driven through the scripted client: the file appears whole or not at all.

#include "updates/file_download.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "platform/doubles/faulty_file_system.h"
#include "platform/doubles/scripted_http_client.h"
#include "support/temp_dir.h"

namespace tn {
namespace {

namespace fs = std::filesystem;
using Reply = ScriptedHttpClient::Reply;

// Lists the bare file names in folder, so a test can see that no temporary file was left next to
// the target.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Each test gets a fresh temporary folder, a file system double that can be told to fail chosen
// calls, and a scripted client that does nothing until it is stepped.
class FileDownloadTest : public ::testing::Test {
protected:
    // Runs one download of url into target; the transfer's result.
    HttpResult download(const std::string& url, std::int64_t max_bytes = 1 << 20) {
        HttpResult out;
        HttpEvents events;
        events.done = [&](const HttpResult& result) { out = result; };
        // fileDownloadRequest builds a request that writes the body to target through files,
        // capped at max_bytes; only the done callback is listened to here.
        client.start(fileDownloadRequest(url, target, max_bytes, files), events);
        client.runAll();
        return out;
    }

    test::TempDir dir;
    // target is built from dir, so dir must be declared first for the member initialisers to run
    // in the right order.
    std::string target = dir.file("newexe.bin");
    FaultyFileSystem files;
    ScriptedHttpClient client;
};

TEST_F(FileDownloadTest, AWholeBodyReplacesTheFile) {
    dir.write("newexe.bin", "old");
    const std::string body(10000, 'b');
    client.replyText("http://s/tumblenest.exe", body);
    const HttpResult result = download("http://s/tumblenest.exe");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(dir.read("newexe.bin"), body);
    // Only the target is left, so whatever temporary file the download wrote is gone.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"newexe.bin"});

    // An empty body is a file too.
    client.replyText("http://s/empty", "");
    ASSERT_TRUE(download("http://s/empty").ok());
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(FileDownloadTest, AFailedDownloadLeavesTheOldFileAndNoTemporary) {
    struct Case {
        const char* what;
        Reply reply;
        std::int64_t max_bytes = 1 << 20;
    };
    // The fourth field of Reply is the announced length: 9000 against a 5000 byte body is cut
    // short, and -1 announces nothing, so only the cap of 20000 stops the 50000 bytes.
    const std::vector<Case> cases = {
        {"not found", Reply{404, "missing", {}, -2, {}}},
        {"cut short", Reply{200, std::string(5000, 'c'), {}, 9000, {}}},
        {"over the cap, unannounced", Reply{200, std::string(50000, 'o'), {}, -1, {}}, 20000},
        {"no answer", Reply{0, "", {}, -2, "connection refused"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same old file, so every kind of failure is shown to leave it
        // unchanged.
        dir.write("newexe.bin", "old");
        client.reply("http://s/x", c.reply);
        EXPECT_FALSE(download("http://s/x", c.max_bytes).ok());
        EXPECT_EQ(dir.read("newexe.bin"), "old");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"newexe.bin"});
    }
}

TEST_F(FileDownloadTest, AFileThatCannotBeStoredFailsTheTransfer) {
    dir.write("newexe.bin", "old");
    client.replyText("http://s/x", std::string(10000, 'x'));
    // The first rename fails with EIO; the error text must say the file could not be stored, and
    // the old file must survive.
    files.failCall(FaultyFileSystem::Call::Rename, 1, EIO);
    const HttpResult result = download("http://s/x");
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("could not be stored"), std::string::npos) << result.error;
    EXPECT_EQ(dir.read("newexe.bin"), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"newexe.bin"});

    // From the first write on, every write fails with ENOSPC, so the body never reaches the disk.
    files.failFrom(FaultyFileSystem::Call::Write, 1, ENOSPC);
    EXPECT_FALSE(download("http://s/x").ok());
    EXPECT_EQ(dir.read("newexe.bin"), "old");
}

TEST_F(FileDownloadTest, ACancelledDownloadTouchesNothingAndReportsNothing) {
    dir.write("newexe.bin", "old");
    client.replyText("http://s/x", "new");
    bool heard = false;
    HttpEvents events;
    events.begin = [&](std::int64_t) { heard = true; };
    events.done = [&](const HttpResult&) { heard = true; };
    const auto id = client.start(fileDownloadRequest("http://s/x", target, 100, files), events);
    // Cancelled before the client is stepped: neither begin nor done is called, and the old file
    // stays.
    client.cancel(id);
    client.runAll();
    EXPECT_FALSE(heard);
    EXPECT_EQ(dir.read("newexe.bin"), "old");
}

// The double keeps the real client's contract, so the engine's tests can rely on it.
TEST(ScriptedHttpClient, RecordsSettingsAndReportsInTheClientsOrder) {
    ScriptedHttpClient client;
    client.reply("http://s/a", Reply{200, std::string(10000, 'a'), {}, -2, {}});
    client.setProxy("proxy.lan", 3128);
    ASSERT_TRUE(client.setHeader("Cache-Control", "no-store"));
    EXPECT_FALSE(client.setHeader("Bad", "x\r\ny"));
    std::vector<std::string> events;
    HttpEvents e;
    e.begin = [&](std::int64_t announced) { events.push_back("begin " + std::to_string(announced)); };
    e.work = [&](std::int64_t done) { events.push_back("work " + std::to_string(done)); };
    e.end = [&] { events.push_back("end"); };
    e.done = [&](const HttpResult& r) { events.push_back("done " + std::to_string(r.body.size())); };
    // piece sets how many bytes each work step adds: 10000 bytes in 4096 steps give work 4096,
    // 8192 and then the remaining 10000.
    client.piece = 4096;
    client.start(HttpRequest{HttpRequest::Method::Get, "http://s/a", 1 << 20, nullptr}, e);
    HttpRequest head{HttpRequest::Method::Head, "http://s/a", 1 << 20, nullptr};
    client.start(head, e);
    EXPECT_TRUE(events.empty());  // nothing before the test steps
    client.runAll();
    // The GET reports begin, work, end and done in that order; the HEAD reports only done, with an
    // empty body.
    EXPECT_EQ(events, (std::vector<std::string>{"begin 10000", "work 4096", "work 8192", "work 10000", "end",
                                                "done 10000", "done 0"}));
    ASSERT_EQ(client.calls().size(), 2u);
    const auto& call = client.calls()[0];
    // The test never set these two headers, so the client sends them by default; Cache-Control
    // came from setHeader.
    EXPECT_EQ(call.headers.at("Accept"), "text/html, */*");
    EXPECT_EQ(call.headers.at("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(call.headers.at("Cache-Control"), "no-store");
    EXPECT_EQ(call.proxy_host, "proxy.lan");
    EXPECT_EQ(call.proxy_port, 3128);
    EXPECT_EQ(client.calls()[1].method, HttpRequest::Method::Head);
}

}  // namespace
}  // namespace tn
