// A whole update run from a server on 127.0.0.1 that this benchmark starts, signed (a key pinned: the
// manifest is fetched and checked, every file is hashed while it streams, the size estimate comes
// from the manifest) against unsigned (no key: a HEAD request per file for the estimate), the two
// interleaved run by run. The server offers 40 additional files of 512 KiB and 200 pictures of
// 16 KiB. Two figures per mode, medians over the runs:
//   to first download: from the start of the run to the moment the first file download is asked for
//                      (the estimate is over), the wait a parent sees after "Check For Updates"
//   whole run:         from the start to the end of the run
// Goal: the signed run within 1.1x of the unsigned one; the signed run reaches its first download
// sooner, since it makes no HEAD requests.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "activities/activities_page.h"
#include "core/atomic_file.h"
#include "core/settings.h"
#include "platform/doubles/recording.h"
#include "platform/linux/curl_http_client.h"
#include "platform/linux/libzip_archive.h"
#include "support/http_server.h"
#include "support/post_queue.h"
#include "updates/update_engine.h"
#include "updates/update_manifest.h"
#include "websites/site_record.h"

namespace {

using namespace tn;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kRuns = 7;
constexpr int kAdditionalFiles = 40;
constexpr std::size_t kAdditionalBytes = 512 * 1024;
constexpr int kPictures = 200;
constexpr std::size_t kPictureBytes = 16 * 1024;

struct Timing {
    double to_first_download_ms = 0;
    double whole_ms = 0;
};

std::string randomBytes(std::size_t size, std::mt19937& random) {
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// The served files by name (without the leading "/").
std::vector<std::pair<std::string, std::string>> serverFiles(const std::string& address) {
    std::mt19937 random(7);
    std::vector<std::pair<std::string, std::string>> files;
    std::string additional, links;
    for (int i = 0; i < kAdditionalFiles; ++i) {
        const std::string name = "files/extra" + std::to_string(i) + ".bin";
        additional += name + "\r\n";
        files.emplace_back(name, randomBytes(kAdditionalBytes, random));
    }
    for (int i = 0; i < kPictures; ++i) {
        const std::string name = "picture" + std::to_string(i) + ".jpg";
        links += name + "\r\n";
        files.emplace_back("websites/" + name, randomBytes(kPictureBytes, random));
    }
    files.emplace_back("additionalfiles.ini", additional);
    files.emplace_back("links.ini", links);
    files.emplace_back("currentversion.ini", "202612110000");
    files.emplace_back("currentserver.ini", address);
    return files;
}

Timing runOnce(const std::string& address, const std::optional<PublicKey>& pinned) {
    const fs::path dir = fs::temp_directory_path() / ("tn-signed-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "files" / "links");
    if (pinned)
        (void)writeFileAtomically((dir / kPinnedKeyFile).string(), formatPublicKey(*pinned),
                                  defaultFileSystem());
    TextList lines;
    for (std::size_t i = 0; i < setting::kRequiredLines; ++i)
        lines.append(i == setting::kServerBaseAddress ? address : i == setting::kVolumePosition ? "5" : "");
    Settings settings(lines);
    TextList ListBox1, AppNames, AppPaths, SuggestedLinks, SuggestedTitles, Summary, RestartMemo;
    SiteColumns sites;
    ActivityLists activities;
    LibzipArchive zip;
    RecordingShellLinks links(std::make_shared<CallLog>());
    test::PostQueue queue;
    CurlHttpClient client(queue.poster());
    CurlHttpClient pictures(queue.poster());

    const auto start = Clock::now();
    std::optional<Clock::time_point> first_download;
    // Notes the moment the downloads begin; the rest of what a run says is not measured.
    struct FirstDownload final : IUpdateListener {
        std::optional<Clock::time_point>& at;
        explicit FirstDownload(std::optional<Clock::time_point>& t) : at(t) {}
        void updateMessage(const std::string&) override {}
        void updateDisplayChanged(const UpdateDisplay& display) override {
            if (!at && display.please_wait_caption == "Please wait, downloading updates.") at = Clock::now();
        }
        void mergeBlockedList(TextList&) override {}
        bool autoEnableActivities() const override { return false; }
        void updateListsChanged() override {}
        void rebuildLauncherButtons() override {}
    } listener(first_download);
    UpdateEngine engine(
        UpdateServices{client, pictures, zip, links, nullptr, defaultFileSystem(), queue.poster()},
        UpdateModel{settings, ListBox1, sites, activities, AppNames, AppPaths, SuggestedLinks,
                    SuggestedTitles, Summary, RestartMemo},
        dir.string() + "/", listener);
    std::optional<RunEnd> end;
    engine.Button14Click([&](RunEnd how) { end = how; });
    queue.runUntil([&] { return end.has_value(); }, std::chrono::minutes(5));
    const auto finish = Clock::now();
    if (end != RunEnd::Complete || !engine.display().report.empty())
        std::fprintf(stderr, "a run did not complete cleanly: %s\n", engine.display().report.c_str());
    fs::remove_all(dir);
    const auto ms = [&](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(t - start).count();
    };
    return {first_download ? ms(*first_download) : -1, ms(finish)};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    test::HttpServer server;
    const std::string address = server.url("/");
    const auto files = serverFiles(address);
    Manifest manifest;
    manifest.version = "202612110000";
    manifest.signed_at = static_cast<std::int64_t>(std::time(nullptr)) - 60;
    manifest.expires_at = manifest.signed_at + 86400;
    for (const auto& [name, bytes] : files) {
        server.route("/" + name, test::HttpServer::Reply{200, bytes, {}});
        manifest.files.push_back({name, static_cast<std::int64_t>(bytes.size()), Sha256::of(bytes)});
    }
    const KeyPair key = generateKeyPair();
    const std::string text = formatManifest(manifest);
    const std::string manifest_route = "/" + std::string(kManifestName);
    const std::string signature_route = "/" + std::string(kSignatureName);

    std::vector<double> signed_first, signed_whole, plain_first, plain_whole;
    for (int run = 0; run < kRuns; ++run) {
        // The unsigned server offers no manifest, as a server that does not sign.
        server.route(manifest_route, test::HttpServer::Reply{404, "", {}});
        server.route(signature_route, test::HttpServer::Reply{404, "", {}});
        const Timing plain = runOnce(address, std::nullopt);
        server.route(manifest_route, test::HttpServer::Reply{200, text, {}});
        server.route(signature_route, test::HttpServer::Reply{200, signManifest(text, key), {}});
        const Timing signed_run = runOnce(address, key.public_key);
        plain_first.push_back(plain.to_first_download_ms);
        plain_whole.push_back(plain.whole_ms);
        signed_first.push_back(signed_run.to_first_download_ms);
        signed_whole.push_back(signed_run.whole_ms);
    }
    const double pf = median(plain_first), pw = median(plain_whole);
    const double sf = median(signed_first), sw = median(signed_whole);
    std::printf("%d runs each, %d additional files of %zu KiB and %d pictures of %zu KiB (medians)\n", kRuns,
                kAdditionalFiles, kAdditionalBytes / 1024, kPictures, kPictureBytes / 1024);
    std::printf("to first download: unsigned (HEAD requests) %8.1f ms   signed (manifest) %8.1f ms\n", pf,
                sf);
    std::printf(
        "whole run:         unsigned                 %8.1f ms   signed            %8.1f ms   ratio %.2f "
        "(goal <= 1.10)\n",
        pw, sw, sw / pw);
    return 0;
}
