// The update engine and the checks around it, on the scripted client: the run's order, its messages,
// the files it writes and what it refuses.

#include "updates/update_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/doubles/faulty_file_system.h"
#include "platform/doubles/scripted_http_client.h"
#include "support/post_queue.h"
#include "update_fixture.h"
#include "updates/byte_count.h"
#include "updates/update_check.h"
#include "updates/update_texts.h"

namespace tn {
namespace {

using Reply = ScriptedHttpClient::Reply;
// Every scripted URL is this prefix plus a server file name, and the rig is built with the same
// base.
constexpr const char* kServer = "http://s/";

// A complete server: every text file, one package, one activity, one picture, one additional file
// and a new executable.
std::map<std::string, std::string> fullServer() {
    // Keys are names relative to kServer and values are the bodies. tumblenest.exe is the test's
    // own executable, so it passes the check that it is a program for this machine. software/Pack
    // is a real zip holding one folder and one file.
    return {
        {"currentserver.ini", "http://moved/\r\n"},
        {"blacklist.ini", "bad.example\r\nworse.example"},
        {"currentversion.ini", "202612110000\r\nignored"},
        {"activities.ini", "Paint"},
        {"software.ini", "Pack"},
        {"websites.ini", "Zoo #| http://zoo/ #| zoo.jpg"},
        {"links.ini", "zoo.jpg"},
        {"sitetitles.ini", "Zoo"},
        {"summary.ini", "New things\r\nand more"},
        {"SoftwarePaths.ini", "bin/run"},
        {"readme.txt", "About text"},
        {"additionalconfig.ini", "extra one\r\nextra two"},
        {"newexe.ini", "yes"},
        {"index.htm", "<html>home</html>"},
        {"additionalfiles.ini", "files/extra.txt"},
        {"files/extra.txt", "extra"},
        {"tumblenest.exe", test::ownExecutable()},
        {"software/Pack", test::zipBytes({{"Pack/", ""}, {"Pack/bin/run", "program"}})},
        {"activities/Paint/150x150.jpg", "jpg"},
        {"activities/Paint/Paint.html", "html"},
        {"activities/Paint/Paint.swf", "swf"},
        {"activities/Paint/Paint.txt", "txt"},
        {"websites/zoo.jpg", "zoo picture"},
    };
}

class UpdateEngineTest : public ::testing::Test {
protected:
    // Each engine uses client for its main requests and pictures for the site pictures.
    void SetUp() override { rig.makeEngine(client, pictures); }

    // Both clients get the same replies, so it does not matter which client asks for a file.
    void serve(const std::map<std::string, std::string>& files) {
        for (const auto& [name, body] : files) {
            client.replyText(kServer + name, body);
            pictures.replyText(kServer + name, body);
        }
    }
    // Runs both clients until nothing waits.
    void drain() {
        // pictures is stepped only when client had nothing to do; the loop ends when neither has
        // work in the same pass.
        while (client.step() || pictures.step()) {
        }
    }
    // Starts a run and returns how it ended, or nothing if the engine never called back once both
    // clients were idle.
    std::optional<RunEnd> run() {
        std::optional<RunEnd> end;
        rig.engine->Button14Click([&](RunEnd how) { end = how; });
        drain();
        return end;
    }

    test::UpdateRig rig{kServer};
    ScriptedHttpClient client;
    ScriptedHttpClient pictures;
};

TEST_F(UpdateEngineTest, AFullRunFetchesInOrderAndWritesEveryFile) {
    rig.dir.write("newexe.bin", "old");
    serve(fullServer());
    // messages collects the boxes the engine shows; a full run shows none.
    ASSERT_EQ(run(), RunEnd::Complete);
    EXPECT_EQ(rig.messages, std::vector<std::string>{});

    // The text files first, in their fixed order, then the estimate's HEAD requests.
    const std::vector<std::string> urls = client.urls();
    // The first 15 calls are the 15 text files of fullServer in a fixed order; call 15 is the
    // first HEAD request of the size estimate.
    const std::vector<std::string> texts(urls.begin(), urls.begin() + 15);
    EXPECT_EQ(texts,
              (std::vector<std::string>{
                  "http://s/currentserver.ini", "http://s/blacklist.ini", "http://s/currentversion.ini",
                  "http://s/activities.ini", "http://s/software.ini", "http://s/websites.ini",
                  "http://s/links.ini", "http://s/sitetitles.ini", "http://s/summary.ini",
                  "http://s/SoftwarePaths.ini", "http://s/readme.txt", "http://s/additionalconfig.ini",
                  "http://s/newexe.ini", "http://s/index.htm", "http://s/additionalfiles.ini"}));
    EXPECT_EQ(client.calls()[15].method, HttpRequest::Method::Head);
    EXPECT_EQ(client.calls()[15].url, "http://s/tumblenest.exe");
    // The pictures come through their own client.
    EXPECT_EQ(pictures.urls(), std::vector<std::string>{"http://s/websites/zoo.jpg"});

    EXPECT_EQ(rig.read("files/extra.txt"), "extra");
    EXPECT_EQ(rig.read("newexe.bin"), test::ownExecutable());
    EXPECT_TRUE(rig.engine->newExecutableFlag());
    EXPECT_EQ(rig.read("Software/Pack/bin/run"), "program");
    // The archive is kept as Software/Pack.zip and unpacked beside it. The shortcut points at the
    // SoftwarePaths.ini path under the package folder, with that path's folder as its working
    // folder.
    EXPECT_TRUE(rig.exists("Software/Pack.zip"));
    ASSERT_EQ(rig.links.links.count(rig.data + "Software/Pack/Pack.lnk"), 1u);
    EXPECT_EQ(rig.links.links[rig.data + "Software/Pack/Pack.lnk"].path, rig.data + "Software/Pack/bin/run");
    EXPECT_EQ(rig.links.links[rig.data + "Software/Pack/Pack.lnk"].working_folder,
              rig.data + "Software/Pack/bin/");
    EXPECT_EQ(rig.read("files/appnames.ini"), "Pack\r\n");
    EXPECT_EQ(rig.read("files/apppaths.ini"), rig.data + "Software/Pack/Pack.lnk\r\n");
    EXPECT_EQ(rig.read("Activities/Paint/Paint.html"), "html");
    EXPECT_EQ(rig.read("files/links/zoo.jpg"), "zoo picture");
    // sites.ini gets only the built-in home entry; the suggested site goes to
    // SuggestedWebsites.ini.
    EXPECT_EQ(rig.read("files/sites.ini"), "Home #| HOMEHOMEHOME #| home.jpg\r\n");
    EXPECT_EQ(rig.read("files/AvailableActivities.ini"), "Paint\r\n");
    EXPECT_EQ(rig.read("files/Software.ini"), "Pack\r\n");
    EXPECT_EQ(rig.read("files/SuggestedWebsites.ini"), "Zoo #| http://zoo/ #| zoo.jpg\r\n");
    EXPECT_EQ(rig.read("files/Suggestedsitetitles.ini"), "Zoo\r\n");
    EXPECT_EQ(rig.read("files/summary.ini"), "New things\r\nand more\r\n");
    EXPECT_EQ(rig.read("files/readme.txt"), "About text\r\n");
    EXPECT_EQ(rig.read("files/index.htm"), "<html>home</html>\r\n");
    // The server moved: the trailing CR LF of "currentserver.ini" gave an empty second line only.
    EXPECT_EQ(rig.settings.line(setting::kServerBaseAddress), "http://moved/");
    const TextList config = TextList::fromText(rig.read("files/config.ini"));
    // config.ini ends with the two additionalconfig.ini lines as its 26th and 27th lines.
    ASSERT_EQ(config.size(), 27u);
    EXPECT_EQ(config[25], "extra one");
    EXPECT_EQ(config[26], "extra two");
    // rig.merged receives the two blacklist lines.
    EXPECT_EQ(rig.merged.toVector(), (std::vector<std::string>{"bad.example", "worse.example"}));
    EXPECT_EQ(rig.SuggestedTitles.toVector(), std::vector<std::string>{"Zoo"});
    EXPECT_EQ(rig.launcher_rebuilds, 1);
    EXPECT_EQ(rig.engine->UpdateMemo1.toVector(), (std::vector<std::string>{"202612110000", "ignored"}));

    const UpdateDisplay& d = rig.engine->display();
    EXPECT_TRUE(d.manual_enabled);
    EXPECT_FALSE(d.status_visible);
    // A finished run leaves the bar full and the status text hidden, and the progress panel was
    // shown once and hidden once.
    EXPECT_EQ(d.bar_position, d.bar_max);
    EXPECT_EQ(rig.log->starting("progress visible"),
              (std::vector<std::string>{"progress visible 1", "progress visible 0"}));
    // "No-store" from the additional files on, for every later request.
    EXPECT_EQ(client.calls().front().headers.count("Cache-Control"), 0u);
    EXPECT_EQ(client.calls().back().headers.at("Cache-Control"), "no-store");

    // A second run starts from cleared staging lists and installs nothing twice.
    rig.messages.clear();
    rig.settings.set(setting::kServerBaseAddress, kServer);
    ASSERT_EQ(run(), RunEnd::Complete);
    // The same contents as after the first run show that the lists were cleared rather than
    // appended to.
    EXPECT_EQ(rig.read("files/appnames.ini"), "Pack\r\n");
    EXPECT_EQ(rig.read("files/summary.ini"), "New things\r\nand more\r\n");
}

TEST_F(UpdateEngineTest, MissingFilesAndRefusedExecutablesAreReportedAndTheRunGoesOn) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> changes;  // an empty body removes the file from the server
        std::string report;                          // the run's report on the Updates page
        // new_executable is whether the new executable was taken: the flag is set and the first
        // line of RestartMemo reads yes.
        bool new_executable;
    };
    // Each case changes one file. Upper-case YES in newexe.ini is not taken as yes, so that case
    // gives no report and no new executable. A web page served as the executable is refused.
    const Case cases[] = {
        {"no additionalfiles.ini",
         {{"additionalfiles.ini", ""}},
         "additionalfiles.ini could not be downloaded: the server answered 404.",
         true},
        {"newexe.ini says YES", {{"newexe.ini", "YES"}}, "", false},
        {"executable is a web page",
         {{"tumblenest.exe", "<html>Not here</html>"}},
         "Refused tumblenest.exe: it is no program for this computer.",
         false},
        {"executable missing",
         {{"tumblenest.exe", ""}},
         "tumblenest.exe could not be downloaded: the server answered 404.",
         true},
        {"an activity file missing",
         {{"activities/Paint/Paint.swf", ""}},
         "activities/Paint/Paint.swf could not be downloaded: the server answered 404.",
         true},
        {"a picture missing",
         {{"websites/zoo.jpg", ""}},
         "websites/zoo.jpg could not be downloaded: the server answered 404.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own rig and clients, so nothing one case leaves on disk is seen by
        // the next.
        test::UpdateRig rig2{kServer};
        ScriptedHttpClient c1, c2;
        rig2.makeEngine(c1, c2);
        rig2.dir.write("newexe.bin", "old");
        auto files = fullServer();
        for (const auto& [name, body] : c.changes) {
            // An empty body in changes takes the file off the server, so its request is answered
            // 404, as the reports show.
            if (body.empty()) {
                files.erase(name);
            } else {
                files[name] = body;
            }
        }
        for (const auto& [name, body] : files) {
            c1.replyText(kServer + name, body);
            c2.replyText(kServer + name, body);
        }
        std::optional<RunEnd> end;
        rig2.engine->Button14Click([&](RunEnd how) { end = how; });
        while (c1.step() || c2.step()) {
        }
        EXPECT_EQ(end, RunEnd::Complete);
        EXPECT_EQ(rig2.messages, std::vector<std::string>{}) << "no box for a single file";
        EXPECT_EQ(rig2.engine->display().report, c.report);
        EXPECT_EQ(rig2.engine->newExecutableFlag(), c.new_executable);
        EXPECT_EQ(rig2.RestartMemo.at_or_empty(0) == "yes", c.new_executable);
        if (!rig2.engine->newExecutableFlag()) {
            EXPECT_EQ(rig2.read("newexe.bin"), "old");
        }
        // Even with a file missing, the run reaches the store and writes summary.ini.
        EXPECT_EQ(rig2.read("files/summary.ini"), "New things\r\nand more\r\n") << "the store ran";
    }
}

TEST_F(UpdateEngineTest, AnEmptyArchiveEndsTheRunBeforeTheStore) {
    auto files = fullServer();
    // A package body that is no zip stops the run as EmptyArchive, before any activity is fetched
    // or any list is stored.
    files["software/Pack"] = "<html>this is no archive</html>";
    serve(files);
    ASSERT_EQ(run(), RunEnd::EmptyArchive);
    EXPECT_EQ(rig.messages, std::vector<std::string>{kEmptyArchiveError});
    EXPECT_FALSE(rig.exists("Activities/Paint")) << "no activity fetched";
    EXPECT_FALSE(rig.exists("files/summary.ini")) << "nothing stored";
    EXPECT_FALSE(rig.exists("Software/Pack"));
    EXPECT_TRUE(rig.engine->display().status_visible);
    EXPECT_TRUE(rig.engine->display().manual_enabled) << "the parent can check again";
    EXPECT_FALSE(rig.engine->running());
}

TEST_F(UpdateEngineTest, InstalledThingsAreNotFetchedAgainAndExistingFilesStay) {
    // Files already on disk must keep their contents even where the server sends different ones.
    rig.dir.write("Software/Pack/keep", "mine");
    rig.dir.write("Activities/Paint/150x150.jpg", "my picture");
    rig.dir.write("Activities/Paint/Paint.html", "my page");
    rig.dir.write("Activities/Paint/Paint.txt", "my text");
    rig.dir.write("files/links/zoo.jpg", "my zoo");
    // What an extraction cut short by a crash left behind goes; a file of a similar name stays.
    rig.dir.write(".Software.unzip-Ab12Cd/Pack/half", "half");
    rig.dir.write(".Software.unzip-notes", "not a staging folder");
    serve(fullServer());
    ASSERT_EQ(run(), RunEnd::Complete);
    EXPECT_FALSE(rig.exists(".Software.unzip-Ab12Cd"));
    EXPECT_TRUE(rig.exists(".Software.unzip-notes"));
    const auto urls = client.urls();
    // Pack's folder already exists, so its package is never downloaded and appnames.ini ends up
    // empty.
    EXPECT_EQ(std::count(urls.begin(), urls.end(), "http://s/software/Pack"), 0);
    // An incomplete activity fetches all four files again; only the missing one is written.
    EXPECT_EQ(std::count(urls.begin(), urls.end(), "http://s/activities/Paint/Paint.html"), 2)
        << "HEAD and GET";
    // The existing page and picture keep the user's text; the missing swf is filled in from the
    // server.
    EXPECT_EQ(rig.read("Activities/Paint/Paint.html"), "my page");
    EXPECT_EQ(rig.read("Activities/Paint/Paint.swf"), "swf");
    EXPECT_EQ(rig.read("files/links/zoo.jpg"), "my zoo");
    EXPECT_EQ(rig.read("files/appnames.ini"), "");
}

TEST_F(UpdateEngineTest, EmptyServerAddressAndEmptyHomePageKeepWhatWasThere) {
    rig.dir.write("files/index.htm", "<html>old home</html>");
    auto files = fullServer();
    // An empty first line keeps the old server address; the second line is ignored.
    files["currentserver.ini"] = "\r\nsecond";
    // A home page whose only line is empty leaves the existing index.htm as it was.
    files["index.htm"] = "\r\n";
    serve(files);
    ASSERT_EQ(run(), RunEnd::Complete);
    EXPECT_EQ(rig.settings.line(setting::kServerBaseAddress), kServer);
    EXPECT_EQ(rig.read("files/index.htm"), "<html>old home</html>");
}

TEST_F(UpdateEngineTest, ProgressCountsBytesAfterTheEstimate) {
    // Only the version flag and the executable are served; every other file is missing.
    serve({{"newexe.ini", "yes"}, {"tumblenest.exe", test::ownExecutable()}});
    ASSERT_EQ(run(), RunEnd::Complete);
    const auto size = static_cast<std::int64_t>(test::ownExecutable().size());
    // bar_max comes from the estimate, which must at least cover the executable's size.
    EXPECT_GE(rig.engine->display().bar_max, size);
    // The bar stops at its maximum and the text shows it as the count.
    EXPECT_EQ(rig.engine->display().status_text.rfind("Downloaded ", 0), 0u);
    // FormatByteCount takes an int32, hence the cast.
    const std::string max_text = FormatByteCount(static_cast<std::int32_t>(rig.engine->display().bar_max));
    EXPECT_EQ(rig.engine->display().status_text, "Downloaded " + max_text + " of " + max_text);
}

// The checks around the engine -----------------------------------------------------------------------

class RecordingPrompts final : public IUpdatePrompts {
public:
    // Stands in for the dialogs: a box is recorded as caption|text and a question as caption?text,
    // so an empty caption gives a leading bar or question mark.
    void information(const std::string& text, const std::string& caption) override {
        shown.push_back(caption + "|" + text);
    }
    bool ask(const std::string& text, const std::string& caption) override {
        shown.push_back(caption + "?" + text);
        // Answers are used front to back; once they run out, every question is answered no.
        const bool answer = answers.empty() ? false : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return answer;
    }
    void setBusyCursor(bool busy) override { cursor.push_back(busy); }
    void restartThroughUpdater() override { ++restarts; }
    std::vector<std::string> shown;
    int restarts = 0;
    std::vector<bool> answers;
    std::vector<bool> cursor;
};

class UpdateCheckTest : public UpdateEngineTest {
protected:
    void SetUp() override {
        UpdateEngineTest::SetUp();
        // The clock returns the fixture's now string, so a test sets the current stamp by
        // assigning to now.
        check = std::make_unique<UpdateCheck>(*rig.engine, rig.settings, prompts, [this] { return now; });
    }
    RecordingPrompts prompts;
    std::unique_ptr<UpdateCheck> check;
    std::string now = "202612150930";
    // A reference into prompts, so restarts counts the calls to restartThroughUpdater.
    int& restarts = prompts.restarts;
};

TEST_F(UpdateCheckTest, EqualOrOlderServerStampsNeedNoUpdate) {
    // Both server stamps are at or below the stored one, so the check asks whether to update
    // anyway. Answering no keeps the version stamp at 202601010000 and still records the last
    // check time.
    for (const char* server : {"202601010000", "202501010000"}) {
        SCOPED_TRACE(server);
        client.replyText("http://s/currentversion.ini", server);
        prompts.shown.clear();
        prompts.answers = {false};
        check->ManualUpdateButtonClick();
        drain();
        EXPECT_EQ(prompts.shown, std::vector<std::string>{"Update Anyway??You already have the most current "
                                                          "version. Do you want to update anyway?"});
        EXPECT_EQ(rig.settings.line(setting::kLastUpdateCheck), now);
        EXPECT_EQ(rig.settings.line(setting::kVersionStamp), "202601010000");
        EXPECT_FALSE(rig.engine->display().please_wait_visible);
        // The busy cursor is set once and cleared once for each check.
        EXPECT_EQ(prompts.cursor, (std::vector<bool>{true, false}));
        prompts.cursor.clear();
    }
}

TEST_F(UpdateCheckTest, ManualChecksShowTheirMessages) {
    // No server at all.
    check->ManualUpdateButtonClick();
    drain();
    EXPECT_EQ(prompts.shown, std::vector<std::string>{"|Unable to Connect to Server"});

    // A newer version: the run, then "Update Complete"; no restart offered on this path.
    prompts.shown.clear();
    auto files = fullServer();
    serve(files);
    check->ManualUpdateButtonClick();
    drain();
    EXPECT_EQ(prompts.shown, std::vector<std::string>{"Done!|Update Complete"});
    EXPECT_EQ(rig.settings.line(setting::kVersionStamp), "202612110000");
    EXPECT_EQ(rig.engine->display().version, "202612110000");
    EXPECT_EQ(restarts, 0);

    // The same version again, updated anyway: a new executable asks for the restart.
    prompts.shown.clear();
    // Two yes answers: one to update anyway and one to restart, which calls restartThroughUpdater
    // once.
    prompts.answers = {true, true};
    rig.settings.set(setting::kServerBaseAddress, kServer);
    check->ManualUpdateButtonClick();
    drain();
    EXPECT_EQ(prompts.shown,
              (std::vector<std::string>{
                  "Update Anyway??You already have the most current version. Do you want to update anyway?",
                  "Update Complete!?Update is complete. Please restart Tumblenest so the upgrades may take "
                  "affect"}));
    EXPECT_EQ(restarts, 1);

    // Without a new executable "Update anyway" ends with one "Done!" box.
    prompts.shown.clear();
    prompts.answers = {true};
    // With newexe.ini set to no, the run brings no executable: only the Update Anyway question and
    // one Done! box appear, and restarts stays 1.
    files["newexe.ini"] = "no";
    serve(files);
    rig.settings.set(setting::kServerBaseAddress, kServer);
    check->ManualUpdateButtonClick();
    drain();
    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown.back(), "Done!|Update Complete");
    EXPECT_EQ(restarts, 1);
}

TEST_F(UpdateCheckTest, TheTimerChecksOnlyWhenOnAndDue) {
    struct Case {
        const char* name;
        const char* automatic;
        const char* last;
        const char* now;
        bool checks;
        // Every case expects no box, so a timer check that finds nothing newer stays silent.
        const char* server = "202601010000";
    };
    // automatic must be exactly yes. Read as numbers, 202612150930 minus 202612120930 is 30000 and
    // does not check, while minus 202612120929 is 30001 and does; the month case is 707655 apart.
    const Case cases[] = {
        {"off", "no", "000000000000", "202612150930", false},
        {"Yes is not yes", "Yes", "000000000000", "202612150930", false},
        {"within three days", "yes", "202612120930", "202612150930", false},
        {"just over 30000", "yes", "202612120929", "202612150930", true},
        {"across a month's end", "yes", "202611302350", "202612010005", true},
        {"line 7 no number", "yes", "garbage", "202612150930", true},
        {"server stamp no number: no box", "yes", "000000000000", "202612150930", true, "2026-12-20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.replyText("http://s/currentversion.ini", c.server);
        const std::size_t before = client.calls().size();
        rig.settings.set(setting::kAutomaticUpdates, c.automatic);
        rig.settings.set(setting::kLastUpdateCheck, c.last);
        now = c.now;
        check->UpdateTimerTimer();
        drain();
        EXPECT_EQ(client.calls().size() > before, c.checks);
        EXPECT_TRUE(prompts.shown.empty());
        // The last check time is asserted only when the server stamp parses; for 2026-12-20 it is
        // not.
        if (c.checks && parseStamp(c.server)) {
            EXPECT_EQ(rig.settings.line(setting::kLastUpdateCheck), c.now);
        }
    }
}

TEST_F(UpdateCheckTest, ASecondCheckWhileOneRunsDoesNothing) {
    serve(fullServer());
    check->ManualUpdateButtonClick();
    // One step answers the version fetch; the run it starts is still pending, so the check is
    // busy.
    ASSERT_TRUE(client.step());  // the version fetch
    ASSERT_TRUE(check->busy());
    const std::size_t started = client.calls().size();
    rig.settings.set(setting::kLastUpdateCheck, "000000000000");
    check->UpdateTimerTimer();
    // Neither the due timer nor a second click adds a request while a check is busy.
    check->ManualUpdateButtonClick();
    EXPECT_EQ(client.calls().size(), started);
    drain();
    EXPECT_FALSE(check->busy());
    // After draining, only the first check's Done! box has appeared.
    EXPECT_EQ(prompts.shown, std::vector<std::string>{"Done!|Update Complete"});
}

// An archive being unpacked does not hold the run's thread: the run waits for the worker's posted
// result, and an archive the extractor refuses is said, not skipped in silence.
TEST_F(UpdateEngineTest, PackagesUnpackOnAWorkerAndARefusedArchiveIsSaid) {
    // Forwards to the real archive but holds extractAll on a shared future until the test releases
    // it, and sets entered so the test can wait for the worker to arrive.
    struct GatedZip final : IZipArchive {
        explicit GatedZip(IZipArchive& z) : real(z) {}
        long entryCount(const std::string& path) override { return real.entryCount(path); }
        std::error_code extractAll(const std::string& path, const std::string& folder,
                                   const ZipLimits& limits) override {
            entered = true;
            gate.wait();
            return real.extractAll(path, folder, limits);
        }
        IZipArchive& real;
        std::promise<void> release;
        // gate is built from release in the member initialisers, so release must be declared
        // before it.
        std::shared_future<void> gate = release.get_future().share();
        std::atomic<bool> entered{false};
    };
    test::PostQueue queue;
    GatedZip zip(rig.zip);
    // The engine gets a post queue and the gated zip, so extraction runs on a worker and its
    // result comes back through queue.
    rig.makeEngine(client, pictures, {}, queue.poster(), &zip);
    auto server = fullServer();
    serve(server);
    std::optional<RunEnd> end;
    rig.engine->Button14Click([&](RunEnd how) { end = how; });
    drain();
    // Waits up to 30 seconds, polling every 5 ms, for the worker to enter extractAll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!zip.entered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(zip.entered);
    // The run's thread is free while the worker unpacks: nothing further was asked for.
    EXPECT_FALSE(end.has_value());
    EXPECT_EQ(rig.engine->display().please_wait_caption, "Please wait, installing Pack.");
    EXPECT_FALSE(rig.exists("Software/Pack/bin/run"));
    zip.release.set_value();
    // Each pass runs posted results for up to 20 ms and then steps the clients, because a posted
    // result can lead to new requests.
    while (!end && std::chrono::steady_clock::now() < deadline) {
        queue.runUntil([&] { return end.has_value(); }, std::chrono::milliseconds(20));
        drain();
    }
    EXPECT_EQ(end, RunEnd::Complete);
    EXPECT_EQ(rig.read("Software/Pack/bin/run"), "program");
    EXPECT_EQ(rig.AppNames.toVector(), std::vector<std::string>{"Pack"});

    // A refused archive (on the run's own thread here): said, and the run goes on.
    test::UpdateRig other(kServer);
    ScriptedHttpClient client2, pictures2;
    other.makeEngine(client2, pictures2);
    // An entry named ../escape makes the extractor refuse the whole archive; the report gives the
    // reason and no package folder is left.
    server["software/Pack"] = test::zipBytes({{"Pack/run", "x"}, {"../escape", "x"}});
    for (const auto& [name, body] : server) {
        client2.replyText(kServer + name, body);
        pictures2.replyText(kServer + name, body);
    }
    end.reset();
    other.engine->Button14Click([&](RunEnd how) { end = how; });
    while (client2.step() || pictures2.step()) {
    }
    EXPECT_EQ(end, RunEnd::Complete);
    EXPECT_EQ(other.engine->display().report,
              "The package Pack could not be installed: an entry's name would leave the destination.");
    EXPECT_FALSE(other.exists("Software/Pack"));
}

TEST_F(UpdateEngineTest, AFullDiskSaysTheDiskIsFull) {
    FaultyFileSystem files;
    files.failFrom(FaultyFileSystem::Call::Write, 1, ENOSPC);
    // files fails every write with ENOSPC from the first one on, and the engine writes through it.
    rig.makeEngine(client, pictures, {}, {}, nullptr, files);
    serve(fullServer());
    ASSERT_EQ(run(), RunEnd::Complete);
    const std::string& report = rig.engine->display().report;
    // Each file that could not be written is listed after kDiskFull, and one message box collects
    // them.
    EXPECT_NE(report.find(std::string(kDiskFull) + "files/extra.txt"), std::string::npos) << report;
    EXPECT_NE(report.find(std::string(kDiskFull) + "tumblenest.exe"), std::string::npos) << report;
    EXPECT_EQ(report.find("could not be downloaded"), std::string::npos) << "the network was fine";
    EXPECT_TRUE(std::any_of(rig.messages.begin(), rig.messages.end(), [](const std::string& m) {
        return m.rfind("The disk is full. These files could not be written", 0) == 0;
    }));
    EXPECT_FALSE(rig.exists("files/extra.txt"));
    EXPECT_FALSE(rig.exists("newexe.bin"));
}

TEST(UpdateTextsTest, ServerTextLinesEndAtCrLfOnly) {
    // Lines end only at CR LF: an empty text has no lines, a trailing CR LF adds an empty last
    // line, and a lone LF or CR stays inside the line.
    EXPECT_EQ(splitServerText("").toVector(), std::vector<std::string>{});
    EXPECT_EQ(splitServerText("a").toVector(), std::vector<std::string>{"a"});
    EXPECT_EQ(splitServerText("a\r\nb\r\n").toVector(), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(splitServerText("a\nb\rc").toVector(), std::vector<std::string>{"a\nb\rc"});
    EXPECT_EQ(parseStamp("202612110000"), 202612110000);
    EXPECT_EQ(parseStamp("-5"), -5);
    // parseStamp takes an optional minus sign and digits only; a leading space, a bare sign,
    // letters or a value too large for the result give nullopt.
    for (const char* bad : {"", "12a", " 1", "+", "99999999999999999999"})
        EXPECT_EQ(parseStamp(bad), std::nullopt) << bad;
    EXPECT_TRUE(isElfExecutableForThisMachine(test::ownExecutable()));
    EXPECT_FALSE(isElfExecutableForThisMachine("#!/bin/sh\nexit 0\n......"));
    // The first line of the restart file follows the flag; the second line is yes in both cases.
    EXPECT_EQ(restartFileText(true), "yes\r\nyes\r\n");
    EXPECT_EQ(restartFileText(false), "no\r\nyes\r\n");
}

TEST(UpdateTextsTest, ServerAddressesAreHttpOrHttpsEndingWithASlash) {
    // An address must use http or https in either letter case, name a host, end with a slash, and
    // hold no spaces, CR LF or leading blank.
    for (const char* good : {"http://127.0.0.1:8000/", "https://updates.example/tn/", "HTTP://host/"})
        EXPECT_TRUE(isUpdateServerAddress(good)) << good;
    for (const char* bad : {"", "http://", "http:///", "http://host", "ftp://host/", "file:///etc/",
                            "updates.example/", "http://ho st/", "http://host/\r\n", " http://host/"})
        EXPECT_FALSE(isUpdateServerAddress(bad)) << bad;
}

}  // namespace
}  // namespace tn
