#pragma once

#include <zip.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "activities/activities_page.h"
#include "core/list_file.h"
#include "core/settings.h"
#include "platform/doubles/recording.h"
#include "platform/linux/libzip_archive.h"
#include "support/temp_dir.h"
#include "updates/update_check.h"
#include "updates/update_engine.h"
#include "websites/site_record.h"

namespace tn::test {

// An archive entry; a name ending in "/" is a folder, a unix_mode of S_IFLNK | 0777 a symbolic link.
struct ZipItem {
    std::string name;
    std::string data;
    zip_uint32_t unix_mode = 0;
};

// The bytes of a ZIP archive of items, built with libzip.
inline std::string zipBytes(const std::vector<ZipItem>& items) {
    const std::string path =
        std::filesystem::temp_directory_path() / ("tn-zip-" + std::to_string(::getpid()));
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return {};
    for (const ZipItem& item : items) {
        zip_int64_t index = -1;
        if (!item.name.empty() && item.name.back() == '/') {
            index = zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            zip_source_t* source = zip_source_buffer(archive, item.data.data(), item.data.size(), 0);
            index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_RAW);
        }
        if (index >= 0 && item.unix_mode != 0)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             item.unix_mode << 16);
    }
    zip_close(archive);
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            bytes.append(buf, n);
        std::fclose(f);
    }
    std::filesystem::remove(path);
    return bytes;
}

// The bytes of a small ELF executable for this machine (the updater tests' stand-in shell).
inline std::string ownExecutable() {
    static const std::string bytes = [] {
        std::string out;
        if (FILE* f = std::fopen(TN_MARKER_SHELL, "rb")) {
            char buf[65536];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
                out.append(buf, n);
            std::fclose(f);
        }
        return out;
    }();
    return bytes;
}

// A settings file of 25 lines with the update lines filled in.
inline TextList updateSettings(const std::string& server, const std::string& version) {
    TextList lines;
    for (std::size_t i = 0; i < setting::kRequiredLines; ++i)
        lines.append(i == setting::kVolumePosition      ? "5"
                     : i == setting::kVersionStamp      ? version
                     : i == setting::kLastUpdateCheck   ? "000000000000"
                     : i == setting::kAutomaticUpdates  ? "yes"
                     : i == setting::kServerBaseAddress ? server
                                                        : "");
    return lines;
}

// The data directory "data/" inside a temporary folder, which also holds "outside/": what a hostile
// server must never reach.
struct DataDir {
    const TempDir& root;
    std::string path() const { return root.path() + "/data"; }
    std::string file(std::string_view relative) const { return root.file("data/" + std::string(relative)); }
    void write(std::string_view relative, std::string_view bytes) const {
        root.write("data/" + std::string(relative), bytes);
    }
    std::string read(std::string_view relative) const { return root.read("data/" + std::string(relative)); }
    bool exists(std::string_view relative) const { return root.exists("data/" + std::string(relative)); }
};

// The model, the data directory and the engine's stand-ins, for one client or two (the main one and
// the pictures' one). The caller provides the clients: scripted ones or real ones on a loopback server.
// It listens to the engine, recording its message boxes and the lines of the blocked-list merge.
struct UpdateRig final : IUpdateListener {
    TempDir root;  // holds the data directory and a folder outside it
    DataDir dir{root};
    std::string data = root.path() + "/data/";
    Settings settings;
    TextList ListBox1, AppNames, AppPaths, SuggestedLinks, SuggestedTitles, Summary, RestartMemo;
    SiteColumns sites;
    ActivityLists activities;
    LibzipArchive zip;
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    RecordingShellLinks links{log};
    RecordingTaskbarProgress taskbar{log};
    std::vector<std::string> messages;  // the boxes the engine asked for
    TextList merged;                    // what the blocked-list merge was handed
    bool auto_enable = false;
    int launcher_rebuilds = 0;
    std::unique_ptr<UpdateEngine> engine;

    UpdateRig(const std::string& server, const std::string& version = "202601010000") {
        settings = Settings(updateSettings(server, version));
        dir.write("files/config.ini", settings.lines().toText());
        root.write("outside/victim", "untouched");
        std::filesystem::create_directories(dir.file("files/links"));
        std::filesystem::create_directories(dir.file("Activities"));
        sites.titles.append("Home");
        sites.links.append("HOMEHOMEHOME");
        sites.thumbnails.append("home.jpg");
    }

    // post: unpack archives on a worker that posts back through it; zip_override: another extractor.
    void makeEngine(IHttpClient& client, IHttpClient& pictures, UpdateLimits limits = {},
                    PostToOwner post = {}, IZipArchive* zip_override = nullptr,
                    IFileSystem& files = defaultFileSystem()) {
        engine = std::make_unique<UpdateEngine>(
            UpdateServices{client, pictures, zip_override ? *zip_override : zip, links, &taskbar, files,
                           std::move(post)},
            UpdateModel{settings, ListBox1, sites, activities, AppNames, AppPaths, SuggestedLinks,
                        SuggestedTitles, Summary, RestartMemo},
            data, *this, limits);
    }

    void updateMessage(const std::string& text) override { messages.push_back(text); }
    void updateDisplayChanged(const UpdateDisplay&) override {}
    void mergeBlockedList(TextList& lines) override {
        merged = lines;
        lines.clear();
    }
    bool autoEnableActivities() const override { return auto_enable; }
    void updateListsChanged() override {}
    void rebuildLauncherButtons() override { ++launcher_rebuilds; }

    std::string read(const std::string& relative) const { return dir.read(relative); }
    bool exists(const std::string& relative) const { return dir.exists(relative); }
};

// Every file below folder with its bytes ("/" for a folder, "-> target" for a link), for proving that
// a run changed nothing.
inline std::vector<std::pair<std::string, std::string>> snapshot(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string rel = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            out.emplace_back(rel, "-> " + fs::read_symlink(entry.path()).string());
        } else if (entry.is_directory()) {
            out.emplace_back(rel, "/");
        } else {
            std::string bytes;
            if (FILE* f = std::fopen(entry.path().c_str(), "rb")) {
                char buf[65536];
                for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
                    bytes.append(buf, n);
                std::fclose(f);
            }
            out.emplace_back(rel, bytes);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace tn::test
