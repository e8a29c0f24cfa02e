// The libcurl client against real servers on 127.0.0.1: what goes out, what comes back, and every way
// a transfer must fail rather than hand over a wrong or partial body.

#include "platform/linux/curl_http_client.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/atomic_file.h"
#include "support/http_server.h"
#include "support/post_queue.h"
#include "support/temp_dir.h"
#include "updates/file_download.h"

namespace tn {
namespace {

namespace fs = std::filesystem;
using Reply = test::HttpServer::Reply;

// Filled in by the event callbacks of one transfer. A last_work of -1 and a false done mean the
// matching callback never ran.
struct Outcome {
    HttpResult result;
    std::vector<std::string> events;  // "begin N", "end", "done"; work only as the last count
    std::int64_t last_work = -1;
    bool done = false;
};

// A request with only a URL and a body cap. Tests lower the cap below kDefaultBodyCap to reach the
// over-cap checks.
HttpRequest get(const std::string& url, std::int64_t max_bytes = kDefaultBodyCap) {
    HttpRequest request;
    request.url = url;
    request.max_bytes = max_bytes;
    return request;
}

// Used to prove that nothing but the target sits beside a downloaded file, so no temporary file
// was left.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

std::string contentOf(const std::string& path) {
    std::string out;
    (void)readFile(path, out, kLargestReadableFile, defaultFileSystem());  // none: empty
    return out;
}

class CurlHttpClientTest : public ::testing::Test {
protected:
    // The client posts its events through the queue, so callbacks run only while the test pumps
    // the queue. The client is declared after server, queue and limits, so it is destroyed before
    // them.
    CurlHttpClientTest() { client = std::make_unique<CurlHttpClient>(queue.poster(), limits); }

    // The callbacks share ownership of the outcome, so it stays alive however late they run.
    // runUntil pumps posted events until done is set, and the result is copied out.
    Outcome run(HttpRequest request) {
        auto outcome = std::make_shared<Outcome>();
        HttpEvents events;
        events.begin = [outcome](std::int64_t announced) {
            outcome->events.push_back("begin " + std::to_string(announced));
        };
        events.work = [outcome](std::int64_t done) { outcome->last_work = done; };
        events.end = [outcome] { outcome->events.push_back("end"); };
        events.done = [outcome](const HttpResult& result) {
            outcome->events.push_back("done");
            outcome->result = result;
            outcome->done = true;
        };
        client->start(std::move(request), events);
        EXPECT_TRUE(queue.runUntil([&] { return outcome->done; }));
        return *outcome;
    }

    // Returns an empty string for a request the server never got, so the find checks fail instead
    // of indexing past the end.
    std::string headOf(std::size_t request) {
        const auto heads = server.requestHeads();
        return request < heads.size() ? heads[request] : std::string();
    }

    test::HttpServer server;
    test::PostQueue queue;
    HttpLimits limits{5000, 1, 1, 3};  // a quiet second fails a transfer; three redirects at most
    std::unique_ptr<CurlHttpClient> client;
    test::TempDir dir;
};

TEST_F(CurlHttpClientTest, GetBringsTheBodyAndReportsBeginWorkEndThenDone) {
    const std::string body(300 * 1024, 'x');
    server.route("/big.bin", Reply{200, body, {{"X-Note", "kept"}}});
    const Outcome o = run(get(server.url("/big.bin")));
    ASSERT_TRUE(o.result.ok()) << o.result.error;
    EXPECT_EQ(o.result.status, 200);
    EXPECT_EQ(o.result.body, body);
    EXPECT_EQ(o.result.received, static_cast<std::int64_t>(body.size()));
    // The header is looked up by its lower-case name, so the client stores names lower-cased.
    EXPECT_EQ(o.result.headers.at("x-note"), "kept");
    // begin carries the announced length, 307200 for 300 KiB. No begin or end appears for work,
    // which is checked through its last count.
    EXPECT_EQ(o.events, (std::vector<std::string>{"begin " + std::to_string(body.size()), "end", "done"}));
    EXPECT_EQ(o.last_work, static_cast<std::int64_t>(body.size()));
}

TEST_F(CurlHttpClientTest, HeadGivesTheAnnouncedSizeWithoutBodyOrWorkEvents) {
    server.route("/software/pack", Reply{200, std::string(12345, 'z'), {}});
    HttpRequest request = get(server.url("/software/pack"));
    request.method = HttpRequest::Method::Head;
    // 12345 is far over this cap of 100, yet the HEAD still succeeds with content_length 12345.
    request.max_bytes = 100;  // a cap on bodies says nothing about asking for a size
    const Outcome o = run(request);
    ASSERT_TRUE(o.result.ok()) << o.result.error;
    EXPECT_EQ(o.result.content_length, 12345);
    EXPECT_TRUE(o.result.body.empty());
    EXPECT_EQ(o.events, std::vector<std::string>{"done"});
    // rfind at position 0 checks that the head starts with this request line.
    EXPECT_EQ(headOf(0).rfind("HEAD /software/pack HTTP/1.1\r\n", 0), 0u) << headOf(0);
}

TEST_F(CurlHttpClientTest, SendsTheUpdateHeadersAndKeepsCacheControlOnceSet) {
    server.page("/a", "a");
    run(get(server.url("/a")));
    EXPECT_NE(headOf(0).find("\r\nAccept: text/html, */*\r\n"), std::string::npos) << headOf(0);
    EXPECT_NE(headOf(0).find("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"),
              std::string::npos);
    EXPECT_EQ(headOf(0).find("Cache-Control"), std::string::npos);

    // One setHeader call applies to every later request, which the next two runs check.
    ASSERT_TRUE(client->setHeader("Cache-Control", "no-store"));
    run(get(server.url("/a")));
    run(get(server.url("/a")));
    EXPECT_NE(headOf(1).find("\r\nCache-Control: no-store\r\n"), std::string::npos) << headOf(1);
    EXPECT_NE(headOf(2).find("\r\nCache-Control: no-store\r\n"), std::string::npos) << headOf(2);

    // A header that would smuggle another one in is refused.
    EXPECT_FALSE(client->setHeader("X-A", "1\r\nX-Injected: 1"));
    EXPECT_FALSE(client->setHeader("X-A: 1", "2"));
    run(get(server.url("/a")));
    EXPECT_EQ(headOf(3).find("X-Injected"), std::string::npos);
}

TEST_F(CurlHttpClientTest, KeepsCookiesForLaterRequests) {
    server.route("/login", Reply{200, "hi", {{"Set-Cookie", "sid=42; Path=/"}}});
    server.page("/next", "next");
    // The cookie from the first transfer is sent with the second, so the client keeps cookies
    // between transfers.
    run(get(server.url("/login")));
    run(get(server.url("/next")));
    EXPECT_NE(headOf(1).find("\r\nCookie: sid=42\r\n"), std::string::npos) << headOf(1);
}

TEST_F(CurlHttpClientTest, DownloadsIntoAFileReplacingTheOldOneWithNoTemporaryLeft) {
    const std::string target = dir.path() + "/newexe.bin";
    // Returns no error on success, so ASSERT_FALSE means the old file was written.
    ASSERT_FALSE(writeFileAtomically(target, "old", defaultFileSystem()));
    const std::string body(700 * 1024, 'n');
    server.route("/tumblenest.exe", Reply{200, body, {}});
    // The cap is 1 MiB and the body is 700 KiB, so the size check passes and only the replace is
    // tested.
    HttpRequest request =
        fileDownloadRequest(server.url("/tumblenest.exe"), target, 1 << 20, defaultFileSystem());
    // Kept so that published() can be checked after the transfer.
    const auto sink = std::static_pointer_cast<FileDownload>(request.sink);
    const Outcome o = run(request);
    ASSERT_TRUE(o.result.ok()) << o.result.error;
    EXPECT_TRUE(o.result.body.empty());  // the body went to the file only
    EXPECT_TRUE(sink->published());
    EXPECT_EQ(contentOf(target), body);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"newexe.bin"});
}

// Every answer that is not a whole success fails the transfer, and a file being downloaded keeps its
// old content with no temporary left beside it.
TEST_F(CurlHttpClientTest, AnythingButAWholeSuccessFailsAndKeepsTheOldFile) {
    struct Case {
        const char* what;
        Reply reply;
    };
    const std::vector<Case> cases = {
        {"not found", Reply{404, "<html>missing</html>", {}}},
        {"server error", Reply{500, "oops", {}}},
        {"announced more than sent", Reply{200, std::string(10, 'p'), {}, 1000}},
        {"redirect loop", Reply{302, "", {{"Location", "/case"}}}},
        {"redirect to a local file", Reply{302, "", {{"Location", "file:///etc/hostname"}}}},
        {"a 300 answer with nowhere to go", Reply{300, "choose", {}}},
    };
    const std::string target = dir.path() + "/blacklist.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten for each case, so every case starts from the same old content.
        ASSERT_FALSE(writeFileAtomically(target, "old list", defaultFileSystem()));
        // Replaces the reply on the same path, so the loop case redirects back to whichever reply
        // is current.
        server.route("/case", c.reply);
        const Outcome o = run(fileDownloadRequest(server.url("/case"), target, 1 << 20, defaultFileSystem()));
        EXPECT_FALSE(o.result.ok());
        EXPECT_EQ(contentOf(target), "old list");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"blacklist.ini"});
        // Into memory as well: no partial body handed over.
        const Outcome m = run(get(server.url("/case")));
        EXPECT_FALSE(m.result.ok());
        EXPECT_TRUE(m.result.body.empty());
    }
}

TEST_F(CurlHttpClientTest, RedirectsAreFollowedUpToTheLimitOnly) {
    server.route("/moved", Reply{301, "", {{"Location", "/here"}}});
    server.page("/here", "arrived");
    const Outcome followed = run(get(server.url("/moved")));
    ASSERT_TRUE(followed.result.ok()) << followed.result.error;
    EXPECT_EQ(followed.result.body, "arrived");

    server.route("/loop", Reply{302, "", {{"Location", "/loop"}}});
    // Earlier requests are counted first, so only the loop's requests are measured.
    const std::size_t before = server.requests().size();
    const Outcome loop = run(get(server.url("/loop")));
    EXPECT_FALSE(loop.result.ok());
    EXPECT_EQ(server.requests().size() - before, 4u);  // the request and three redirects
}

TEST_F(CurlHttpClientTest, OnlyHttpAddressesAreFetched) {
    // The file scheme is refused, and no local content reaches the body.
    const Outcome o = run(get("file:///etc/hostname"));
    EXPECT_FALSE(o.result.ok());
    EXPECT_TRUE(o.result.body.empty());
}

TEST_F(CurlHttpClientTest, AServerThatGoesQuietHitsTheLowSpeedTimeOut) {
    // The headers and not one byte more (libcurl averages the speed over a few seconds, so early bytes
    // would only delay the verdict).
    server.route("/slow", Reply{200, "", {}, 100000, 15000});
    // Time is measured from the start, so the bound below shows the one-second limit ended the
    // transfer.
    const auto started = std::chrono::steady_clock::now();
    const Outcome o = run(get(server.url("/slow")));
    EXPECT_FALSE(o.result.ok());
    // Ended by the one-second limit, long before the server would have closed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(CurlHttpClientTest, ABodyOverTheCapStopsWhetherAnnouncedOrNot) {
    const std::string target = dir.path() + "/activities.ini";
    // 2 MiB with no length announced, against a 64 KiB cap: the stop must come from counting bytes
    // as they arrive.
    server.route("/unannounced", Reply{200, std::string(2 << 20, 'u'), {}, -1});
    const Outcome unannounced =
        run(fileDownloadRequest(server.url("/unannounced"), target, 64 * 1024, defaultFileSystem()));
    EXPECT_FALSE(unannounced.result.ok());
    // 64 * 1024 is 65536, the number the error text must name.
    EXPECT_NE(unannounced.result.error.find("larger than 65536"), std::string::npos)
        << unannounced.result.error;
    EXPECT_LE(unannounced.result.received, 64 * 1024);
    // The target did not exist before and must not appear, and the folder must stay empty.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(namesIn(dir.path()).empty());

    server.route("/announced", Reply{200, std::string(2 << 20, 'a'), {}});
    const Outcome announced = run(get(server.url("/announced"), 64 * 1024));
    EXPECT_FALSE(announced.result.ok());
    // The announced 2 MiB is over 65536, so the transfer is refused before any body byte is
    // accepted.
    EXPECT_EQ(announced.result.received, 0);  // refused on the announcement alone
    EXPECT_TRUE(announced.result.body.empty());
}

TEST_F(CurlHttpClientTest, TheProxyIsTheOneSetAndNeverTheEnvironments) {
    // A second server stands in as a proxy. Its page is keyed by the absolute URL, because a
    // request sent to a proxy names the full URL.
    test::HttpServer proxy;
    server.page("/currentversion.ini", "direct");
    proxy.page(server.url("/currentversion.ini"), "via proxy");

    // A proxy variable in the environment is ignored.
    ::setenv("http_proxy", proxy.url("").c_str(), 1);
    ::setenv("HTTP_PROXY", proxy.url("").c_str(), 1);
    ::setenv("all_proxy", proxy.url("").c_str(), 1);
    const Outcome direct = run(get(server.url("/currentversion.ini")));
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    ::unsetenv("all_proxy");
    EXPECT_EQ(direct.result.body, "direct");
    // The proxy saw nothing, so none of the three variables was used.
    EXPECT_TRUE(proxy.requests().empty());

    client->setProxy("127.0.0.1", proxy.port());
    const Outcome proxied = run(get(server.url("/currentversion.ini")));
    EXPECT_EQ(proxied.result.body, "via proxy");
    EXPECT_TRUE(proxy.requested(server.url("/currentversion.ini")));
    // The real server still holds only the direct request, so the proxied one went to the proxy
    // alone.
    EXPECT_EQ(server.requests().size(), 1u);

    // An empty host and port 0 clear the proxy, and the next request goes direct.
    client->setProxy("", 0);
    EXPECT_EQ(run(get(server.url("/currentversion.ini"))).result.body, "direct");
}

TEST_F(CurlHttpClientTest, ACancelledTransferReportsNothingAndKeepsTheOldFile) {
    const std::string target = dir.path() + "/index.htm";
    ASSERT_FALSE(writeFileAtomically(target, "old page", defaultFileSystem()));
    server.route("/index.htm", Reply{200, std::string(1000, 'i'), {}, 5000, 3000});
    bool heard = false;
    HttpEvents events;
    // Every callback sets the flag, so any event at all after the cancel fails the test.
    events.begin = [&](std::int64_t) { heard = true; };
    events.work = [&](std::int64_t) { heard = true; };
    events.end = [&] { heard = true; };
    events.done = [&](const HttpResult&) { heard = true; };
    const auto id = client->start(
        fileDownloadRequest(server.url("/index.htm"), target, 1 << 20, defaultFileSystem()), events);
    // Waits without running what the client posts: the events already on their way must not run
    // after the cancel either.
    for (int i = 0; i < 250 && !server.requested("/index.htm"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Gives the transfer time to get under way, so events may already be posted when cancel is
    // called.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client->cancel(id);
    // Pumps the queue after the cancel; anything posted for the cancelled transfer must be
    // dropped.
    queue.runFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(heard);
    EXPECT_EQ(contentOf(target), "old page");

    // The client goes on with later transfers.
    server.page("/after", "after");
    // A later transfer on the same client still works.
    EXPECT_EQ(run(get(server.url("/after"))).result.body, "after");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"index.htm"});
}

}  // namespace
}  // namespace tn
