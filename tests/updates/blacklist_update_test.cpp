#include "updates/blacklist_update.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/doubles/scripted_http_client.h"
#include "platform/linux/curl_http_client.h"
#include "support/http_server.h"
#include "support/post_queue.h"
#include "update_fixture.h"

namespace tn {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* kBase = "http://updates.test/feed/";
const std::string kUrl = std::string(kBase) + "blacklist.ini";

// Settings whose line 10 is the server base address.
Settings serverSettings(const std::string& base) {
    return Settings(test::updateSettings(base, ""));
}

// Records the number of entries each merge added.
struct MergeLog final : BlacklistUpdate::Listener {
    void blockedListMerged(std::size_t added) override { merges.push_back(added); }
    std::vector<std::size_t> merges;
};

class BlacklistUpdateTest : public ::testing::Test {
protected:
    BlacklistUpdateTest() {
        blocked.assign(TextList::fromLines({"Old.Example"}));
        update = std::make_unique<BlacklistUpdate>(BlacklistUpdate::Lists{blocked, unblocked}, http, settings,
                                                   log);
    }
    Lines entries() const { return blocked.toTextList().toVector(); }

    BlockedList blocked;
    TextList unblocked = TextList::fromLines({"allowed.example"});
    ScriptedHttpClient http;
    Settings settings = serverSettings(kBase);
    MergeLog log;
    std::vector<std::size_t>& merges = log.merges;
    std::unique_ptr<BlacklistUpdate> update;
};

TEST_F(BlacklistUpdateTest, FetchesTheServersListAndMergesItWhenItHasArrived) {
    // Every line ending a list file knows; the trailing one adds no empty entry.
    http.replyText(kUrl, "a.example\r\nold.example\nALLOWED.example\rb.example\r\n");
    http.piece = 5;  // the file arrives in many pieces
    update->UpdateBlackListButtonClick();
    ASSERT_EQ(http.calls().size(), 1u);
    EXPECT_EQ(http.calls()[0].url, kUrl);
    EXPECT_EQ(http.calls()[0].method, HttpRequest::Method::Get);
    EXPECT_EQ(http.calls()[0].max_bytes, kBlacklistCap);
    EXPECT_TRUE(update->running());
    EXPECT_EQ(entries(), (Lines{"Old.Example"}));  // nothing before the file is complete

    http.runAll();
    EXPECT_FALSE(update->running());
    EXPECT_EQ(entries(), (Lines{"Old.Example", "a.example", "b.example"}));
    EXPECT_TRUE(blocked.blocks("https://B.example/"));
    EXPECT_EQ(merges, (std::vector<std::size_t>{2}));

    // The next update finds nothing new, and says so.
    update->UpdateBlackListButtonClick();
    http.runAll();
    EXPECT_EQ(entries(), (Lines{"Old.Example", "a.example", "b.example"}));
    EXPECT_EQ(merges, (std::vector<std::size_t>{2, 0}));
}

TEST_F(BlacklistUpdateTest, AFailedFetchChangesNothingAndTheNextOneTriesAgain) {
    const std::int64_t too_large = kBlacklistCap + 1;
    const ScriptedHttpClient::Reply failures[] = {
        {404, "a.example\r\n", {}, -2, {}},         // missing file: its error page is no list
        {200, "", {}, -2, "connection refused"},    // no server
        {200, "a.example\r\n", {}, too_large, {}},  // over the cap
        {200, "a.example\r\nb.exa", {}, 100, {}},   // cut short
    };
    for (const auto& failure : failures) {
        http.reply(kUrl, failure);
        update->UpdateBlackListButtonClick();
        http.runAll();
        EXPECT_FALSE(update->running());
        EXPECT_EQ(entries(), (Lines{"Old.Example"}));
        EXPECT_TRUE(merges.empty());
    }
    http.replyText(kUrl, "a.example\r\n");
    update->UpdateBlackListButtonClick();
    http.runAll();
    EXPECT_EQ(entries(), (Lines{"Old.Example", "a.example"}));
}

TEST_F(BlacklistUpdateTest, OneFetchAtATimeFromTheCurrentServerAddress) {
    http.replyText(kUrl, "a.example\r\n");
    update->UpdateBlackListButtonClick();
    update->UpdateBlackListButtonClick();  // while the first runs: nothing more
    EXPECT_EQ(http.calls().size(), 1u);
    http.runAll();
    EXPECT_EQ(merges.size(), 1u);

    // The update engine moved the clients to another server.
    settings.set(setting::kServerBaseAddress, "http://moved.test/");
    update->UpdateBlackListButtonClick();
    ASSERT_EQ(http.calls().size(), 2u);
    EXPECT_EQ(http.calls()[1].url, "http://moved.test/blacklist.ini");
}

TEST_F(BlacklistUpdateTest, GoneBeforeTheFileArrivedMergesNothing) {
    http.replyText(kUrl, "a.example\r\n");
    update->UpdateBlackListButtonClick();
    update.reset();
    EXPECT_EQ(http.pending(), 0u);  // the transfer was stopped
    http.runAll();
    EXPECT_EQ(entries(), (Lines{"Old.Example"}));
    EXPECT_TRUE(merges.empty());
}

// The real client against a real server: a list of many lines, sent without a length in small
// pieces, streams into the update and is merged once the connection has closed.
TEST(BlacklistUpdateOverHttp, StreamsTheWholeFileThenMerges) {
    test::HttpServer server;
    std::string text;
    Lines expected = {"Old.Example"};
    for (int i = 0; i < 20000; ++i) {
        const std::string entry = "host" + std::to_string(i) + ".example";
        text += entry + (i % 3 == 0 ? "\n" : "\r\n");
        expected.push_back(entry);
    }
    text += "OLD.EXAMPLE\r\n";
    server.route("/feed/blacklist.ini", test::HttpServer::Reply{200, text, {}, -1, 0});

    test::PostQueue queue;
    CurlHttpClient http(queue.poster());
    BlockedList blocked;
    blocked.assign(TextList::fromLines({"Old.Example"}));
    const TextList unblocked;
    const Settings settings = serverSettings(server.url("/feed/"));
    MergeLog log;
    BlacklistUpdate update({blocked, unblocked}, http, settings, log);
    update.UpdateBlackListButtonClick();
    ASSERT_TRUE(queue.runUntil([&] { return !update.running(); }));
    EXPECT_EQ(log.merges, (std::vector<std::size_t>{20000}));
    EXPECT_EQ(blocked.toTextList().toVector(), expected);
    EXPECT_TRUE(blocked.blocks("http://HOST19999.example/"));
}

}  // namespace
}  // namespace tn
