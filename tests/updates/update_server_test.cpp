// The update engine on the real HTTP client against servers on 127.0.0.1 started by the tests: a
// normal one, a broken one and a hostile one. Whatever a server sends, nothing is written outside the
// data directory, the old files stay whole, and the run ends.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "platform/linux/curl_http_client.h"
#include "support/http_server.h"
#include "support/post_queue.h"
#include "update_fixture.h"
#include "updates/update_engine.h"
#include "updates/update_manifest.h"

namespace tn {
namespace {

namespace fs = std::filesystem;
using Reply = test::HttpServer::Reply;

// The text files, package, activity, picture and executable of a working server.
std::map<std::string, Reply> normalServer() {
    // A 200 answer with no extra headers.
    const auto ok = [](std::string body) { return Reply{200, std::move(body), {}}; };
    return {
        {"/currentserver.ini", ok("")},  // filled in with the server's own address
        {"/blacklist.ini", ok("bad.example")},
        {"/currentversion.ini", ok("202612110000")},
        {"/activities.ini", ok("Paint")},
        {"/software.ini", ok("Pack")},
        {"/websites.ini", ok("Zoo #| http://zoo/ #| zoo.jpg")},
        {"/links.ini", ok("zoo.jpg")},
        {"/sitetitles.ini", ok("Zoo")},
        {"/summary.ini", ok("Notes")},
        {"/SoftwarePaths.ini", ok("run")},
        {"/readme.txt", ok("About")},
        {"/additionalconfig.ini", ok("")},
        {"/newexe.ini", ok("yes")},
        {"/index.htm", ok("<html>new home</html>")},
        {"/additionalfiles.ini", ok("files/extra.txt")},
        {"/files/extra.txt", ok("extra")},
        {"/tumblenest.exe", ok(test::ownExecutable())},
        {"/software/Pack", ok(test::zipBytes({{"Pack/run", "program"}}))},
        {"/activities/Paint/150x150.jpg", ok("jpg")},
        {"/activities/Paint/Paint.html", ok("html")},
        {"/activities/Paint/Paint.swf", ok("swf")},
        {"/activities/Paint/Paint.txt", ok("txt")},
        {"/websites/zoo.jpg", ok("zoo")},
    };
}

// Files the data directory holds before a run; a broken or hostile server must leave them as they are.
const std::map<std::string, std::string> kOldFiles = {
    {"newexe.bin", "old executable"},       {"files/extra.txt", "old extra"},
    {"files/links/old.jpg", "old picture"}, {"Activities/Old/Old.html", "old activity"},
    {"Software/Old/keep", "old package"},
};

// Each test builds its own server and rig per case through run. rig stays alive after run returns,
// so the checks can read the data directory and the lists the run filled.
class UpdateServerTest : public ::testing::Test {
protected:
    // A fresh rig and clients per run, against routes.
    struct Run {
        // end is set by the engine's completion callback and stays empty if the run never ends.
        std::optional<RunEnd> end;
        std::vector<std::string> messages;
        UpdateDisplay display;
        // The engine's own count of failures during the run, read before the engine is destroyed.
        std::size_t problems = 0;
    };
    // A signed server: the routes as served are listed in a manifest, signed with key, whose public
    // half the data directory pins. edit changes the manifest before signing, tamper the served
    // routes after it.
    struct Signing {
        KeyPair key;
        std::function<void(Manifest&)> edit;
        std::function<void(std::map<std::string, Reply>&)> tamper;
    };
    // Order of work: serve the routes, optionally sign them, write the old files, let prepare
    // change the rig, snapshot "outside", then run the engine on two real clients until it reports
    // its end.
    Run run(const std::map<std::string, Reply>& routes, UpdateLimits limits = {},
            const std::function<void(test::UpdateRig&)>& prepare = {}, const Signing* signing = nullptr) {
        test::HttpServer server;
        rig = std::make_unique<test::UpdateRig>(server.url("/"));
        std::map<std::string, Reply> served;
        // The pair is copied, so the replacements below leave the caller's routes untouched.
        for (auto [path, reply] : routes) {
            // An empty currentserver.ini is answered with this server's own address, so the run
            // does not move to another server.
            if (path == "/currentserver.ini" && reply.body.empty()) reply.body = server.url("/");
            // "OUTSIDE" stands for the absolute path of the folder next to the data directory.
            if (reply.body.rfind("OUTSIDE", 0) == 0) reply.body.replace(0, 7, rig->root.file("outside"));
            served[path] = reply;
        }
        // The manifest lists each served route under its path without the leading "/", with the
        // size and digest of exactly the bytes served. It is signed a minute ago and expires an
        // hour later, so it is valid during the run. The manifest and its signature are added
        // after the list is built, so they do not list themselves.
        if (signing) {
            Manifest manifest;
            manifest.version = "202612110000";
            manifest.signed_at = std::time(nullptr) - 60;
            manifest.expires_at = manifest.signed_at + 3600;
            for (const auto& [path, reply] : served)
                manifest.files.push_back(
                    {path.substr(1), static_cast<std::int64_t>(reply.body.size()), Sha256::of(reply.body)});
            // edit runs before formatting, so what it changes is still signed. tamper runs after
            // signing, so what it changes no longer matches.
            if (signing->edit) signing->edit(manifest);
            const std::string text = formatManifest(manifest);
            served["/manifest.ini"] = Reply{200, text, {}};
            served["/manifest.sig"] = Reply{200, signManifest(text, signing->key), {}};
            if (signing->tamper) signing->tamper(served);
            // The pinned key is written before prepare runs, so a case can overwrite it.
            rig->dir.write(kPinnedKeyFile, formatPublicKey(signing->key.public_key));
        }
        for (const auto& [path, reply] : served)
            server.route(path, reply);
        // Old files are written after the rig's constructor and before prepare, so prepare can
        // replace or remove them.
        for (const auto& [name, bytes] : kOldFiles)
            rig->dir.write(name, bytes);
        if (prepare) prepare(*rig);
        // Taken after prepare, so links a case creates inside the data directory are part of the
        // starting state.
        before_outside = test::snapshot(rig->root.file("outside"));
        test::PostQueue queue;
        HttpLimits http;
        // A short connect timeout and a two-second low-speed limit keep a stalled server from
        // holding a case for long.
        http.connect_timeout_ms = 2000;
        http.low_speed_seconds = 2;
        CurlHttpClient client(queue.poster(), http);
        CurlHttpClient pictures(queue.poster(), http);
        rig->makeEngine(client, pictures, limits, queue.poster());
        Run out;
        // Button14Click starts the run. The queue executes the callbacks the clients and the
        // engine post back until the end is known, for at most 60 seconds.
        rig->engine->Button14Click([&](RunEnd how) { out.end = how; });
        EXPECT_TRUE(queue.runUntil([&] { return out.end.has_value(); }, std::chrono::seconds(60)))
            << "the run hangs";
        out.messages = rig->messages;
        out.display = rig->engine->display();
        out.problems = rig->engine->problemCount();
        // The engine holds references to client and pictures, which are locals of this function.
        // It is destroyed here, before they go out of scope.
        rig->engine.reset();
        return out;
    }

    // Nothing outside the data directory changed, and the root holds only "data" and "outside".
    void expectNothingOutside() {
        // The outside folder must match its snapshot byte for byte, and no new entry may appear
        // beside "data" and "outside", such as a file written through "../".
        EXPECT_EQ(test::snapshot(rig->root.file("outside")), before_outside);
        std::vector<std::string> top;
        for (const auto& entry : fs::directory_iterator(rig->root.path()))
            top.push_back(entry.path().filename().string());
        std::sort(top.begin(), top.end());
        EXPECT_EQ(top, (std::vector<std::string>{"data", "outside"}));
    }
    // The names in replaced are expected to change, so they are not compared.
    void expectOldFilesExcept(const std::vector<std::string>& replaced) {
        for (const auto& [name, bytes] : kOldFiles) {
            if (std::find(replaced.begin(), replaced.end(), name) != replaced.end()) continue;
            EXPECT_EQ(rig->read(name), bytes) << name;
        }
    }

    std::unique_ptr<test::UpdateRig> rig;
    std::vector<std::pair<std::string, std::string>> before_outside;
};

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST_F(UpdateServerTest, ANormalServerUpdatesEverything) {
    const Run r = run(normalServer());
    EXPECT_EQ(r.end, RunEnd::Complete);
    EXPECT_EQ(r.messages, std::vector<std::string>{});
    EXPECT_EQ(rig->read("files/extra.txt"), "extra");
    EXPECT_EQ(rig->read("newexe.bin"), test::ownExecutable());
    EXPECT_EQ(rig->read("Software/Pack/run"), "program");
    EXPECT_EQ(rig->read("Activities/Paint/Paint.txt"), "txt");
    EXPECT_EQ(rig->read("files/links/zoo.jpg"), "zoo");
    // Texts the engine stores from the server end with "\r\n" even when the server sent none.
    EXPECT_EQ(rig->read("files/summary.ini"), "Notes\r\n");
    EXPECT_EQ(rig->read("files/index.htm"), "<html>new home</html>\r\n");
    EXPECT_EQ(rig->read("files/appnames.ini"), "Pack\r\n");
    // The blacklist lines are handed to the listener's merge, not written by the engine.
    EXPECT_EQ(rig->merged.toVector(), std::vector<std::string>{"bad.example"});
    expectNothingOutside();
    expectOldFilesExcept({"newexe.bin", "files/extra.txt"});
    // Without a pinned key the run is unsigned, and the page warns that the files could have been
    // changed in transit.
    EXPECT_NE(r.display.key_status.find("anyone on the network path"), std::string::npos);
    // Only a signed run records an accepted manifest.
    EXPECT_FALSE(rig->exists(kAcceptedManifestFile));
}

TEST_F(UpdateServerTest, ABrokenServerLeavesTheOldFilesWhole) {
    struct Case {
        const char* name;
        // Reply fields are status, body, headers, then an announced length and a delay, the last
        // two set only where a case needs them.
        std::map<std::string, Reply> changes;  // a status 0 removes the route (404)
        RunEnd end;
        std::string message;
    };
    const std::string download_error = "could not be downloaded";
    const Case cases[] = {
        {"everything missing (404)", {}, RunEnd::Complete, download_error},
        {"a page instead of a package",
         {{"/software/Pack", {200, "<html>oops</html>", {}}}},
         RunEnd::EmptyArchive,
         kEmptyArchiveError},
        {"a truncated additional file",
         {{"/files/extra.txt", {200, "ext", {}, 5000}}},
         RunEnd::Complete,
         download_error},
        {"a truncated executable",
         {{"/tumblenest.exe", {200, test::ownExecutable().substr(0, 4000), {}, 200000}}},
         RunEnd::Complete,
         download_error},
        {"a server that goes quiet",
         {{"/tumblenest.exe", {200, test::ownExecutable().substr(0, 100), {}, 200000, 5000}}},
         RunEnd::Complete,
         download_error},
        {"a redirect loop",
         {{"/files/extra.txt", {302, "", {{"Location", "/files/extra.txt"}}}}},
         RunEnd::Complete,
         download_error},
        {"404 for a picture", {{"/websites/zoo.jpg", {404, "gone", {}}}}, RunEnd::Complete, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no changes, not one route is served, so every request gets 404. Otherwise the
        // working server is served with the case's routes replacing its own.
        std::map<std::string, Reply> routes =
            c.changes.empty() ? std::map<std::string, Reply>{} : normalServer();
        for (const auto& [path, reply] : c.changes)
            routes[path] = reply;
        const Run r = run(routes);
        EXPECT_EQ(r.end, c.end);
        // The complaint may come as a message box or as a line in the page's report, so either is
        // accepted.
        if (!c.message.empty()) {
            EXPECT_TRUE(contains(r.messages, c.message) ||
                        r.display.report.find(c.message) != std::string::npos)
                << c.message;
        }
        std::vector<std::string> replaced;
        // When a case leaves the additional file or the executable alone, it is served normally
        // and replaces its old copy, so those old files are not compared.
        if (!c.changes.empty() && !c.changes.count("/files/extra.txt")) replaced.push_back("files/extra.txt");
        if (!c.changes.empty() && !c.changes.count("/tumblenest.exe")) replaced.push_back("newexe.bin");
        expectOldFilesExcept(replaced);
        expectNothingOutside();
    }
}

TEST_F(UpdateServerTest, AHostileServerReachesNothingOutsideTheDataDirectory) {
    struct Case {
        const char* name;
        std::map<std::string, Reply> changes;
        std::function<void(test::UpdateRig&)> prepare;
    };
    const auto text = [](std::string body) { return Reply{200, std::move(body), {}}; };
    const auto zip = [](std::vector<test::ZipItem> items) { return Reply{200, test::zipBytes(items), {}}; };
    // A link "link" inside the data directory that points to the outside folder, to test names
    // that pass through it.
    const auto link_out = [](test::UpdateRig& r) {
        fs::create_symlink(r.root.file("outside"), r.dir.file("link"));
    };
    // The pictures folder itself becomes a link to the outside folder. The old picture written
    // into the real folder is deleted with it.
    const auto pictures_out = [](test::UpdateRig& r) {
        fs::remove_all(r.dir.file("files/links"));
        fs::create_symlink(r.root.file("outside"), r.dir.file("files/links"));
    };
    // The run helper replaces this prefix in a body with the outside folder's absolute path.
    const std::string outside = "OUTSIDE";  // replaced by the outside folder's absolute path
    const Case cases[] = {
        {"additional file: ../", {{"/additionalfiles.ini", text("../outside/victim")}}, {}},
        {"additional file: deeper ../", {{"/additionalfiles.ini", text("files/../../outside/victim")}}, {}},
        {"additional file: absolute", {{"/additionalfiles.ini", text(outside + "/victim")}}, {}},
        {"additional file: backslashes", {{"/additionalfiles.ini", text("..\\outside\\victim")}}, {}},
        {"additional file: through a link", {{"/additionalfiles.ini", text("link/victim")}}, link_out},
        {"additional file: a control byte",
         {{"/additionalfiles.ini", text("files/a\x01"
                                        "b")}},
         {}},
        {"additional file: the shell itself", {{"/additionalfiles.ini", text("tumblenest")}}, {}},
        {"activity: ../", {{"/activities.ini", text("../outside")}}, {}},
        {"activity: absolute", {{"/activities.ini", text(outside)}}, {}},
        {"activity: through a link", {{"/activities.ini", text("../link")}}, link_out},
        {"activity folder is a link",
         {{"/activities.ini", text("Evil")}},
         [](test::UpdateRig& r) {
             fs::create_symlink(r.root.file("outside"), r.dir.file("Activities/Evil"));
         }},
        {"picture: ../", {{"/links.ini", text("../../../outside/victim")}}, {}},
        {"picture: absolute", {{"/links.ini", text(outside + "/new.jpg")}}, {}},
        {"pictures folder is a link", {{"/links.ini", text("new.jpg")}}, pictures_out},
        {"package: ../", {{"/software.ini", text("../../outside")}}, {}},
        {"package program path: ../", {{"/SoftwarePaths.ini", text("../../../outside/victim")}}, {}},
        {"zip slip", {{"/software/Pack", zip({{"Pack/run", "x"}, {"../../outside/victim", "owned"}})}}, {}},
        {"symbolic link entry",
         {{"/software/Pack", zip({{"Pack/run", "x"}, {"Pack/out", "../../../outside", S_IFLNK | 0777}})}},
         {}},
        {"archive bomb", {{"/software/Pack", zip({{"Pack/run", std::string(4 << 20, '\0')}})}}, {}},
        {"oversized body without length",
         {{"/files/extra.txt", {200, std::string(3 << 20, 'x'), {}, -1}}},
         {}},
        {"executable that is a script", {{"/tumblenest.exe", text("#!/bin/sh\nrm -rf /\n")}}, {}},
    };
    UpdateLimits limits;
    // 2 << 20 is 2 MiB, below the 3 MiB body served without a length. 1 << 20 is 1 MiB, below the
    // 4 MiB entry of the archive bomb.
    limits.large_file_bytes = 2 << 20;
    limits.zip.max_entry_bytes = 1 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto routes = normalServer();
        for (const auto& [path, reply] : c.changes)
            routes[path] = reply;
        const Run r = run(routes, limits, c.prepare);
        // A hostile case may end in any way. It must only end, and reach nothing outside.
        EXPECT_TRUE(r.end.has_value());
        expectNothingOutside();
        // These names are skipped in the comparison. A case that changes the executable must leave
        // newexe.bin old, so it is compared again.
        std::vector<std::string> replaced{"newexe.bin", "files/extra.txt"};
        if (c.changes.count("/tumblenest.exe")) replaced.erase(replaced.begin());
        // Case name must match the entry above exactly. old.jpg was deleted by pictures_out, so it
        // cannot be compared.
        if (std::string(c.name) == "pictures folder is a link") replaced.push_back("files/links/old.jpg");
        // pop_back drops "files/extra.txt", the last element whenever this branch runs, because no
        // case changes both it and the pictures folder. The old extra file must then stay as it
        // was.
        if (c.changes.count("/files/extra.txt") || c.changes.count("/additionalfiles.ini"))
            replaced.pop_back();
        expectOldFilesExcept(replaced);
    }
}

TEST_F(UpdateServerTest, ASignedServerInstallsOnlyWhatItsPinnedKeySigned) {
    const KeyPair key = generateKeyPair();
    // A run refused as a whole leaves the data directory exactly as it was.
    const auto whole = [](std::map<std::string, Reply>&) {};
    struct Case {
        const char* name;
        std::function<void(Manifest&)> edit;
        std::function<void(std::map<std::string, Reply>&)> tamper;
        std::function<void(test::UpdateRig&)> prepare;
        RunEnd end;
        const char* says;                   // in the report on the Updates page; "" for none
        std::vector<std::string> replaced;  // old files the run may replace
    };
    // Replaces a route's body after signing, leaving its manifest entry as signed.
    const auto serve = [](const char* path, std::string body) {
        return [path, body](std::map<std::string, Reply>& routes) { routes[path].body = body; };
    };
    const std::string tampered_exe = test::ownExecutable() + "trailer";
    const Case cases[] = {
        {"a correct signed run", {}, {}, {}, RunEnd::Complete, "", {"newexe.bin", "files/extra.txt"}},
        {"a tampered list",
         {},
         serve("/additionalfiles.ini", "files/extra.txt\r\nfiles/config.ini"),
         {},
         RunEnd::Refused,
         "additionalfiles.ini does not match",
         {}},
        {"a tampered additional file",
         {},
         serve("/files/extra.txt", "evil"),
         {},
         RunEnd::Complete,
         "Refused files/extra.txt: its bytes do not match",
         {"newexe.bin"}},
        {"a tampered package",
         {},
         serve("/software/Pack", test::zipBytes({{"Pack/run", "evil"}})),
         {},
         RunEnd::Complete,
         "Refused software/Pack",
         {"newexe.bin", "files/extra.txt"}},
        {"a file missing from the manifest",
         [](Manifest& m) {
             // The file is still served but no longer signed, so only it is refused and the rest
             // of the run goes on.
             std::erase_if(m.files, [](const ManifestEntry& e) { return e.name == "files/extra.txt"; });
         },
         {},
         {},
         RunEnd::Complete,
         "Refused files/extra.txt: not in the signed manifest",
         {"newexe.bin"}},
        {"a size that disagrees",
         [](Manifest& m) {
             // One byte less than served, so the executable's size check fails while its digest is
             // still listed.
             for (ManifestEntry& e : m.files)
                 if (e.name == "tumblenest.exe") e.size -= 1;
         },
         {},
         {},
         RunEnd::Complete,
         "Refused tumblenest.exe",
         {"files/extra.txt"}},
        {"another key",
         {},
         [](std::map<std::string, Reply>& routes) {
             // A valid signature, but from a fresh key rather than the pinned one.
             routes["/manifest.sig"].body = signManifest(routes["/manifest.ini"].body, generateKeyPair());
         },
         {},
         RunEnd::Refused,
         "another key",
         {}},
        {"expired",
         [](Manifest& m) { m.expires_at = m.signed_at + 1; },
         {},
         {},
         RunEnd::Refused,
         "expired",
         {}},
        {"a replayed older one",
         {},
         {},
         [](test::UpdateRig& r) {
             // Records an accepted manifest signed now, which is later than this run's manifest
             // (signed a minute ago), so the run is taken as replayed.
             r.dir.write(kAcceptedManifestFile, formatUtc(std::time(nullptr)) + "\r\n");
         },
         RunEnd::Refused,
         "replayed",
         {}},
        {"a truncated signature",
         {},
         [](std::map<std::string, Reply>& routes) { routes["/manifest.sig"].body.resize(90); },
         {},
         RunEnd::Refused,
         "damaged",
         {}},
        {"no manifest at all",
         {},
         [](std::map<std::string, Reply>& routes) {
             routes.erase("/manifest.ini");
             routes.erase("/manifest.sig");
         },
         {},
         RunEnd::Refused,
         "no signed manifest",
         {}},
        {"a pinned key file that holds no key",
         {},
         whole,
         [](test::UpdateRig& r) { r.dir.write(kPinnedKeyFile, "garbage"); },
         RunEnd::Refused,
         "cannot be read",
         {}},
    };
    // before is taken inside prepare, after the old files, the pinned key and the case's own
    // preparation are in place: exactly the state the run starts from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> before;
        const Signing signing{key, c.edit, c.tamper};
        const Run r = run(
            normalServer(), {},
            [&](test::UpdateRig& rig_) {
                if (c.prepare) c.prepare(rig_);
                before = test::snapshot(rig_.dir.path());
            },
            &signing);
        EXPECT_EQ(r.end, c.end);
        expectNothingOutside();
        // A refused run must leave every byte, including the pinned key, as it found it. A
        // completed one replaces only the listed old files and still installs the activity.
        if (c.end == RunEnd::Refused) {
            EXPECT_EQ(test::snapshot(rig->dir.path()), before);
        } else {
            expectOldFilesExcept(c.replaced);
            for (const std::string& name : c.replaced)
                EXPECT_NE(rig->read(name), kOldFiles.at(name)) << name;
            EXPECT_EQ(rig->read("Activities/Paint/Paint.txt"), "txt");
            EXPECT_TRUE(rig->exists(kAcceptedManifestFile));
        }
        // An empty expectation means a clean run: no report, no box, and the package and home page
        // installed.
        if (*c.says) {
            EXPECT_NE(r.display.report.find(c.says), std::string::npos) << r.display.report;
        } else {
            EXPECT_EQ(r.display.report, "");
            EXPECT_EQ(r.messages, std::vector<std::string>{});
            EXPECT_EQ(rig->read("Software/Pack/run"), "program");
            EXPECT_EQ(rig->read("files/index.htm"), "<html>new home</html>\r\n");
        }
        const bool key_broken = c.tamper && c.prepare;  // only the case of the garbled key file has both
        // The page shows the fingerprint of the pinned key, or says the key file cannot be read.
        EXPECT_NE(r.display.key_status.find(key_broken ? "cannot be read" : keyFingerprint(key.public_key)),
                  std::string::npos)
            << r.display.key_status;
    }
}

// Whatever fails in a run is collected into one report on the Updates page: no box per name, however
// many names fail, and the page shows the first lines and counts the rest.
TEST_F(UpdateServerTest, TheFailuresOfARunAreOneReport) {
    struct Case {
        const char* name;
        std::map<std::string, Reply> changes;
        std::size_t problems;
        std::vector<std::string> says;  // lines of the report
    };
    std::string many;
    // 300 names the server does not have, each one a separate failure.
    for (int i = 0; i < 300; ++i)
        many += "files/missing" + std::to_string(i) + ".txt\r\n";
    // The report lists the first 20 failures (missing0 through missing19), then counts the rest:
    // 300 - 20 = 280. In the second case files/extra.txt is served normally, so only 2 of the 3
    // names fail.
    const Case cases[] = {
        {"300 additional files that are not there",
         {{"/additionalfiles.ini", {200, many, {}}}},
         300,
         {"files/missing0.txt could not be downloaded: The requested URL returned error: 404",
          "files/missing19.txt could not be downloaded", "... and 280 more."}},
        {"names that are refused",
         {{"/additionalfiles.ini", {200, "../outside/victim\r\ntumblenest\r\nfiles/extra.txt", {}}}},
         2,
         {"Refused ../outside/victim: its name leads outside the data directory.",
          "Refused tumblenest: it would replace one of the shell's own programs."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto routes = normalServer();
        for (const auto& [path, reply] : c.changes)
            routes[path] = reply;
        UpdateLimits limits;
        const Run r = run(routes, limits);
        EXPECT_EQ(r.end, RunEnd::Complete);
        EXPECT_EQ(r.messages, std::vector<std::string>{}) << "no box for a file";
        EXPECT_EQ(r.problems, c.problems);
        for (const std::string& line : c.says)
            EXPECT_NE(r.display.report.find(line), std::string::npos) << line << "\n" << r.display.report;
        // However many failures there are, the report stays within the lines the page shows.
        EXPECT_LE(std::count(r.display.report.begin(), r.display.report.end(), '\n'), 20);
        EXPECT_EQ(rig->read("Software/Pack/run"), "program") << "the run went on";
        expectNothingOutside();
    }
}

// A package that is not installed says which and why, and installs nothing of itself; the run goes on.
TEST_F(UpdateServerTest, ARefusedPackageSaysWhichAndWhy) {
    struct Case {
        const char* name;
        Reply package;
        std::function<void(test::UpdateRig&)> prepare;
        std::string says;
    };
    const auto zip = [](std::vector<test::ZipItem> items) { return Reply{200, test::zipBytes(items), {}}; };
    std::vector<test::ZipItem> crowded;
    // 60 entries, over the limit of 50 set below.
    for (int i = 0; i < 60; ++i)
        crowded.push_back({"Pack/f" + std::to_string(i), "x"});
    const std::string prefix = "The package Pack could not be installed: ";
    const Case cases[] = {
        {"too many entries", zip(crowded), {}, prefix + "the archive holds too many entries."},
        {"a symbolic link entry",
         zip({{"Pack/run", "x"}, {"Pack/out", "../../../outside", S_IFLNK | 0777}}),
         {},
         prefix + "an entry is a link or a special file."},
        {"a .. entry",
         zip({{"Pack/run", "x"}, {"Pack/../../x", "x"}}),
         {},
         prefix + "an entry's name would leave the destination."},
        {"an entry over its size cap",
         zip({{"Pack/run", std::string(2 << 20, '\0')}}),
         {},
         prefix + "the archive unpacks to more than allowed."},
        {"Software/Pack is a link", zip({{"Pack/run", "x"}}),
         [](test::UpdateRig& r) {
             fs::create_directories(r.dir.file("Software"));
             fs::create_symlink(r.root.file("outside"), r.dir.file("Software/Pack"));
         },
         prefix + "Software/Pack is a symbolic link."},
        {"the package is not there", Reply{404, "gone", {}}, {}, "software/Pack could not be downloaded"},
    };
    UpdateLimits limits;
    limits.zip.max_entries = 50;
    // 1 << 20 is 1 MiB, so the 2 MiB entry of the size case is over its cap.
    limits.zip.max_entry_bytes = 1 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto routes = normalServer();
        routes["/software/Pack"] = c.package;
        const Run r = run(routes, limits, c.prepare);
        EXPECT_EQ(r.end, RunEnd::Complete);
        EXPECT_NE(r.display.report.find(c.says), std::string::npos) << r.display.report;
        EXPECT_EQ(r.messages, std::vector<std::string>{});
        EXPECT_FALSE(rig->exists("Software/Pack/run"));
        // A refused package is not listed among the applications either.
        EXPECT_EQ(rig->AppNames.toVector(), std::vector<std::string>{});
        EXPECT_EQ(rig->read("Activities/Paint/Paint.txt"), "txt") << "the run went on";
        expectNothingOutside();
    }
}

// A package's archive writes only below the package's own folder: not into another package's, not
// beside the packages.
TEST_F(UpdateServerTest, APackageWritesOnlyBelowItsOwnFolder) {
    struct Case {
        const char* name;
        std::vector<test::ZipItem> items;
        const char* stray;  // below Software/, must not appear
    };
    const Case cases[] = {
        {"another package's folder", {{"Pack/run", "program"}, {"OtherPack/run.sh", "owned"}}, "OtherPack"},
        {"beside the packages", {{"Pack/run", "program"}, {"run.sh", "owned"}}, "run.sh"},
        {"a name that only begins like the package's",
         {{"Pack/run", "program"}, {"Package/x", "owned"}},
         "Package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto routes = normalServer();
        routes["/software/Pack"] = Reply{200, test::zipBytes(c.items), {}};
        const Run r = run(routes);
        EXPECT_EQ(r.end, RunEnd::Complete);
        // Any entry outside "Pack/" refuses the whole archive. Even Pack/run is not written, and
        // the report says why.
        EXPECT_FALSE(rig->exists(std::string("Software/") + c.stray));
        EXPECT_FALSE(rig->exists("Software/Pack/run"));
        EXPECT_EQ(r.display.report,
                  "The package Pack could not be installed: an entry lies outside the archive's own folder.");
    }
}

// Folders are made only for a file that arrives: what a failed download made is removed again, and an
// activity whose files do not arrive (or do not match the signed manifest) leaves no folder.
TEST_F(UpdateServerTest, AFailedDownloadLeavesNoFolders) {
    struct Case {
        const char* name;
        std::map<std::string, Reply> changes;
        std::vector<std::string> absent;   // in the data directory after the run
        std::vector<std::string> present;  // likewise
        bool signed_run = false;
    };
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "d/";
    const auto text = [](std::string body) { return Reply{200, std::move(body), {}}; };
    const KeyPair key = generateKeyPair();
    const Case cases[] = {
        {"a deep name that is not there", {{"/additionalfiles.ini", text(deep + "f")}}, {"d"}, {"files"}},
        {"names that look like escapes",
         {{"/additionalfiles.ini", text("%2e%2e/x\r\nC:/x\r\nfiles/new/x")}},
         {"%2e%2e", "C:", "files/new"},
         {"files"}},
        {"one file arrives, its neighbour does not",
         {{"/additionalfiles.ini", text("a/b/here.txt\r\na/c/gone.txt")}, {"/a/b/here.txt", text("here")}},
         {"a/c"},
         {"a/b/here.txt"}},
        {"an activity that is not there",
         {{"/activities/Paint/150x150.jpg", {404, "", {}}},
          {"/activities/Paint/Paint.html", {404, "", {}}},
          {"/activities/Paint/Paint.swf", {404, "", {}}},
          {"/activities/Paint/Paint.txt", {404, "", {}}}},
         {"Activities/Paint"},
         {"Activities"}},
        {"a signed activity whose files were changed", {}, {"Activities/Paint"}, {"Software/Pack/run"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto routes = normalServer();
        for (const auto& [path, reply] : c.changes)
            routes[path] = reply;
        // Used only when a case sets signed_run: the four activity files get "changed" appended
        // after signing, so none matches its manifest entry.
        const Signing signing{
            key, {}, [](std::map<std::string, Reply>& served) {
                for (const char* file : {"150x150.jpg", "Paint.html", "Paint.swf", "Paint.txt"})
                    served[std::string("/activities/Paint/") + file].body += "changed";
            }};
        const Run r = run(routes, {}, {}, c.signed_run ? &signing : nullptr);
        EXPECT_EQ(r.end, RunEnd::Complete);
        // Folders made for a download that failed must be gone, while folders holding a file that
        // arrived must remain.
        for (const std::string& name : c.absent)
            EXPECT_FALSE(rig->exists(name)) << name;
        for (const std::string& name : c.present)
            EXPECT_TRUE(rig->exists(name)) << name;
        // Every case here has at least one failure to report.
        EXPECT_FALSE(r.display.report.empty());
        expectNothingOutside();
    }
}

// Every transfer has a ceiling on its time that grows with its size: a server that sends two bytes a
// second, with or without announcing the length, ends the transfer at its ceiling, not at its end.
TEST_F(UpdateServerTest, ATricklingServerIsStoppedAtTheCeiling) {
    struct Case {
        const char* name;
        const char* path;
        long long content_length;
        std::string says;
    };
    const Case cases[] = {
        {"a text file with its length", "/summary.ini", -2,
         "summary.ini could not be downloaded: the transfer took longer than"},
        {"an additional file without a length", "/files/extra.txt", -1,
         "files/extra.txt could not be downloaded: the transfer took longer than"},
    };
    UpdateLimits limits;
    // For the 120 bytes served, the ceiling is 1500 + 120 × 1 = 1620 ms, far below the minute the
    // trickle needs.
    limits.transfer_time = {1500, 1000};  // 1.5 s and a millisecond a byte
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto routes = normalServer();
        Reply& slow = routes[c.path];
        slow.body = std::string(120, 'x');  // a minute at two bytes a second
        slow.content_length = c.content_length;
        slow.trickle_ms = 500;
        const Run r = run(routes, limits);
        EXPECT_EQ(r.end, RunEnd::Complete);
        EXPECT_NE(r.display.report.find(c.says), std::string::npos) << r.display.report;
        // Only the slow file is refused: when it is the additional file, the old copy stays,
        // otherwise the normal one arrives.
        EXPECT_EQ(rig->read("files/extra.txt"),
                  std::string(c.path) == "/files/extra.txt" ? "old extra" : "extra");
    }
}

// An answer the server encoded (gzip) is not the file: it is refused, never stored as compressed bytes.
// An answer marked as not encoded ("identity") is taken.
TEST_F(UpdateServerTest, AnEncodedAnswerIsRefused) {
    struct Case {
        const char* name;
        const char* encoding;
        bool refused;
    };
    const Case cases[] = {
        {"gzip", "gzip", true}, {"deflate", "deflate", true}, {"identity", "identity", false}};
    // The length is given explicitly so the zero bytes inside are kept in the string.
    const std::string compressed("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03junk", 14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto routes = normalServer();
        routes["/index.htm"] = Reply{200, compressed, {{"Content-Encoding", c.encoding}}};
        routes["/files/extra.txt"] = Reply{200, compressed, {{"Content-Encoding", c.encoding}}};
        const Run r =
            run(routes, {}, [](test::UpdateRig& rig_) { rig_.dir.write("files/index.htm", "old home"); });
        EXPECT_EQ(r.end, RunEnd::Complete);
        if (c.refused) {
            EXPECT_EQ(rig->read("files/index.htm"), "old home");
            EXPECT_EQ(rig->read("files/extra.txt"), "old extra");
            EXPECT_NE(
                r.display.report.find("files/extra.txt could not be downloaded: the server sent the file "
                                      "encoded (" +
                                      std::string(c.encoding) + ")"),
                std::string::npos)
                << r.display.report;
            EXPECT_NE(r.display.report.find("index.htm could not be downloaded"), std::string::npos);
        } else {
            // Marked as not encoded, the bytes are stored exactly as sent.
            EXPECT_EQ(rig->read("files/extra.txt"), compressed);
            EXPECT_EQ(r.display.report, "");
        }
    }
}

}  // namespace
}  // namespace tn

namespace tn {
namespace {

// One run of rig's engine on real clients, to its end.
std::optional<RunEnd> runOnRealClients(test::UpdateRig& rig) {
    // Default limits and the default wait of runUntil. The engine stays in rig afterwards, so
    // callers can still read its state.
    test::PostQueue queue;
    CurlHttpClient client(queue.poster());
    CurlHttpClient pictures(queue.poster());
    rig.makeEngine(client, pictures, {}, queue.poster());
    std::optional<RunEnd> end;
    rig.engine->Button14Click([&](RunEnd how) { end = how; });
    EXPECT_TRUE(queue.runUntil([&] { return end.has_value(); })) << "the run hangs";
    return end;
}

// The example update server that ships with the sources, served file by file (its pictures and its
// package are made at build time: stand-ins here), runs without a single message.
TEST(ExampleUpdateServerTest, ARunFromTheExampleServerIsClean) {
    // Files under "packages/" are skipped: the package is served below as a small archive, and the
    // pictures and home page by fixed routes.
    const fs::path source = fs::path(TN_SOURCE_DIR) / "data" / "example-update-server";
    test::HttpServer server;
    test::UpdateRig rig(server.url("/"));
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = fs::relative(entry.path(), source).string();
        if (rel.rfind("packages/", 0) == 0) continue;
        std::string bytes;
        if (FILE* f = std::fopen(entry.path().c_str(), "rb")) {
            char buf[65536];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
                bytes.append(buf, n);
            std::fclose(f);
        }
        // The server moves its clients to its own address.
        if (rel == "currentserver.ini") bytes = server.url("/");
        server.route("/" + rel, Reply{200, bytes, {}});
    }
    server.route("/software/HelloPack",
                 Reply{200, test::zipBytes({{"HelloPack/hello.sh", "#!/bin/sh\n"}}), {}});
    server.route("/index.htm", Reply{200, "<html>home</html>", {}});
    for (const char* picture :
         {"/websites/starmap.jpg", "/websites/animals.jpg", "/activities/ShapeSorter/150x150.jpg"})
        server.route(picture, Reply{200, "jpeg", {}});

    EXPECT_EQ(runOnRealClients(rig), RunEnd::Complete);
    EXPECT_EQ(rig.messages, std::vector<std::string>{});
    EXPECT_EQ(rig.SuggestedTitles.toVector(), (std::vector<std::string>{"Star Map", "Animal Sounds"}));
    EXPECT_EQ(rig.activities.ActivityNameListBox.toVector(), std::vector<std::string>{"ShapeSorter"});
    EXPECT_TRUE(rig.exists("Activities/ShapeSorter/ShapeSorter.html"));
    EXPECT_TRUE(rig.exists("Software/HelloPack/hello.sh"));
    EXPECT_EQ(rig.AppNames.toVector(), std::vector<std::string>{"HelloPack"});
    // The example server's blacklist yields four lines for the merge.
    EXPECT_EQ(rig.merged.size(), 4u);
    // UpdateMemo1 ends the run holding the server's version.
    EXPECT_EQ(rig.engine->UpdateMemo1.toVector(), std::vector<std::string>{"202612200000"});
    // The example server offers no new executable, so the flag stays off.
    EXPECT_FALSE(rig.engine->newExecutableFlag());
}

#ifdef TN_EXAMPLE_SERVER

// The example server as the build made and signed it, served byte for byte, with its key pinned:
// everything it offers is installed and nothing is refused.
TEST(ExampleUpdateServerTest, ASignedRunFromTheBuiltExampleServerInstallsEverything) {
    // Every file of the built server is served at its path relative to the folder, including the
    // manifest and its signature.
    const fs::path folder = TN_EXAMPLE_SERVER;
    test::HttpServer server;
    test::UpdateRig rig(server.url("/"));
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string bytes;
        // readFile returns a value that is false when the read succeeds, as the ASSERT_FALSE
        // checks here rely on.
        ASSERT_FALSE(readFile(entry.path().string(), bytes, kLargestReadableFile, defaultFileSystem()));
        server.route("/" + fs::relative(entry.path(), folder).string(), Reply{200, bytes, {}});
    }
    std::string key;
    ASSERT_FALSE(
        readFile(std::string(TN_EXAMPLE_KEY) + ".pub", key, kLargestReadableFile, defaultFileSystem()));
    // Pinning the build's own public key makes this a signed run, so the accepted manifest must be
    // recorded.
    rig.dir.write(kPinnedKeyFile, key);

    EXPECT_EQ(runOnRealClients(rig), RunEnd::Complete);
    EXPECT_EQ(rig.messages, std::vector<std::string>{});
    EXPECT_EQ(rig.engine->display().report, "");
    for (const char* file : {"Activities/ShapeSorter/ShapeSorter.html", "Activities/ShapeSorter/150x150.jpg",
                             "Software/HelloPack/hello.sh", "files/links/starmap.jpg",
                             "files/links/animals.jpg", kAcceptedManifestFile})
        EXPECT_TRUE(rig.exists(file)) << file;
    EXPECT_EQ(rig.AppNames.toVector(), std::vector<std::string>{"HelloPack"});
    EXPECT_EQ(rig.engine->UpdateMemo1.toVector(), std::vector<std::string>{"202612200000"});
    // The estimate came from the manifest: no HEAD request was made.
    for (const std::string& head : server.requestHeads())
        EXPECT_NE(head.rfind("HEAD ", 0), 0u) << head;
}

#endif

}  // namespace
}  // namespace tn
