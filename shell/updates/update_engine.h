#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "activities/activities_page.h"
#include "core/settings.h"
#include "core/text_list.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/network.h"
#include "platform/system.h"
#include "updates/update_manifest.h"
#include "websites/site_record.h"

namespace tn {

// The lists of the shell's model that an update run reads and changes.
struct UpdateModel {
    Settings& SettingsList;
    TextList& ListBox1;
    SiteColumns& sites;
    ActivityLists& activities;
    TextList& AppNameListBox;
    TextList& AppPathListBox;
    TextList& SuggestedSiteLinks;
    TextList& SuggestedWebsitesListBox;
    TextList& UpdateSummary;
    TextList& RestartMemo;
};

struct UpdateServices {
    IHttpClient& client;          // the shell's one client: proxy, headers, progress
    IHttpClient& picture_client;  // the suggested-site pictures: default settings, no progress
    IZipArchive& zip;
    IShellLinks& links;
    ITaskbarProgress* taskbar = nullptr;  // null in the basic build
    IFileSystem& files;
    // Runs a callable on the engine's thread, later. Set: package archives are unpacked on a worker
    // thread and the run goes on through it, so the window keeps painting. Unset: they are unpacked
    // in the run's own thread (the tests on the scripted client). A std::function because the caller
    // picks the owner's queue (the Qt event loop, a test's queue) when it makes the engine.
    PostToOwner post_to_owner;
    // The wall clock a manifest's expiry is checked against; null: the system's.
    const IClock* clock = nullptr;
};

// The most bytes taken from the server for each kind of file; more fails that download.
struct UpdateLimits {
    std::int64_t text_bytes = std::int64_t{16} << 20;        // the server's text files
    std::int64_t small_file_bytes = std::int64_t{64} << 20;  // activity files, pictures
    std::int64_t large_file_bytes = std::int64_t{1} << 30;   // additional files, packages, the executable
    ZipLimits zip;
    // Every transfer may take base_ms plus its size at bytes_per_second (the size announced, or the
    // bytes received when none was): a server that trickles cannot keep a run busy for long.
    TransferCeiling transfer_time{30000, 32 * 1024};
    // The report on the Updates page lists this many problems; the rest are counted.
    std::size_t report_lines = 20;
};

// What the Updates page shows of a run; the page draws it after every display_changed.
struct UpdateDisplay {
    bool please_wait_visible = false;
    std::string please_wait_caption = "Please wait while updates are downloaded";
    bool bar_visible = false;
    std::int64_t bar_max = 30;
    std::int64_t bar_position = 0;
    bool status_visible = false;
    std::string status_text = "0";
    bool manual_enabled = true;
    // A check or a run is under way (the automatic one included): "Check For Updates" says so.
    bool busy = false;
    std::string version;  // VersionLabel
    // One sentence on how far the updates can be trusted: the pinned key's fingerprint, or that
    // without one anyone on the network path could change what is installed.
    std::string key_status;
    // What the last run refused or failed to install and why (the whole update, or single files and
    // packages), one line each and the rest counted; empty when nothing was.
    std::string report;
};

// What an update run tells the window, and what it asks of it. Every call comes on the engine's
// thread. The forms side implements it; the tests record it.
class IUpdateListener {
public:
    virtual ~IUpdateListener() = default;
    // A box that returns once answered (the shell's event loop keeps running): only for a run that
    // stopped early or could not store its lists. A file or package that failed goes into the
    // display's report instead, so a server that fails a thousand names gives one report, not a
    // thousand boxes.
    virtual void updateMessage(const std::string& text) = 0;
    // The display changed; the Updates page draws it.
    virtual void updateDisplayChanged(const UpdateDisplay& display) = 0;
    // The fetched "blacklist.ini" at the end of a run, to merge into the blocked list (the lines it
    // merges are consumed; what stays is cleared by the next run).
    virtual void mergeBlockedList(TextList& blacklist_lines) = 0;
    // AutoEnableAllActivitiesCheckBox, read at the end of a run.
    virtual bool autoEnableActivities() const = 0;
    // The model's lists were replaced (summary, suggested sites, available activities, programs);
    // then the launcher buttons are to be made again.
    virtual void updateListsChanged() = 0;
    virtual void rebuildLauncherButtons() = 0;
};

// How a run ended.
enum class RunEnd {
    Complete,      // every phase ran, the lists and the settings file are written
    EmptyArchive,  // a package archive without entries ended the run early
    Failed,        // an activity folder could not be made: nothing was stored
    Refused,       // a key is pinned and the server's manifest or text files failed the check: nothing
                   // was fetched beyond them and nothing was stored
};

inline constexpr const char* kEmptyArchiveError = "Error - no files in the Zip file";
// Reported instead of the download's failure when a file arrived but the disk had no room for it.
inline constexpr const char* kDiskFull = "The disk is full: this file could not be stored: ";

// The update engine: one run (Button14Click) that brings the shell in line with the update server,
// phase by phase in a fixed order, driven by the asynchronous client so the window keeps painting
// between transfers. One transfer at a time; a run cannot be started while one runs.
//
// Everything the server names is placed inside the data directory by placeInDataDirectory. Downloads
// of whole files stream into a hidden temporary in the target's folder and replace the target only
// when complete; folders made for a file that then does not arrive are removed again, and an
// activity's folder is made by its first file that arrives. A new executable that is not an ELF
// executable for this machine is refused and not offered for the swap. A package's archive is
// unpacked only when every entry lies below the package's own folder. Every transfer has a ceiling
// on its time that grows with its size (UpdateLimits::transfer_time).
//
// Whatever a run refuses or fails to fetch, store or install (a name, a file, a package) goes into
// one report, the display's report, with the name and the reason; the run goes on. Message boxes are
// kept for a run that stops early and for lists that could not be stored.
//
// With a key pinned (kPinnedKeyFile in the data directory) a run first fetches the server's signed
// manifest and goes on only when it is signed by that key, not expired and not signed before the
// manifest of the last complete run (kAcceptedManifestFile). Then every file is fetched only when
// the manifest lists it, and counts as arrived only when its size and SHA-256, computed while it
// streams, match: a text file that does not match refuses the whole run before anything is stored;
// any other file that does not match is refused alone and replaces nothing. The size estimate is
// then taken from the manifest. A pinned key file that cannot be read refuses every run. Without a
// key the run trusts the server as it always did.
class UpdateEngine {
public:
    // listener must outlive the engine.
    UpdateEngine(UpdateServices services, UpdateModel model, std::string data_dir, IUpdateListener& listener,
                 UpdateLimits limits = {});
    ~UpdateEngine();  // drops a transfer under way; waits for an archive being unpacked
    UpdateEngine(const UpdateEngine&) = delete;
    UpdateEngine& operator=(const UpdateEngine&) = delete;

    // FetchServerVersion: clears UpdateMemo1, fetches "currentversion.ini" into it; done(true) when its
    // first line is not empty.
    void FetchServerVersion(std::function<void(bool)> done);
    // Button14Click: the whole run. done is called once, at its end. It first removes the staging
    // folders of package extractions that a crash cut short.
    void Button14Click(std::function<void(RunEnd)> done);
    bool running() const { return running_; }

    // The pinned key of the data directory: nullopt when none is pinned; a file that holds no key
    // gives an error.
    std::optional<PublicKey> pinnedKey(std::error_code& error) const;
    // Reads the pinned key again and redraws key_status (after the parent pinned another key).
    void refreshKeyStatus();

    // Set when the last run found "newexe.ini" offering a new executable (and it was not refused).
    bool newExecutableFlag() const { return new_executable_; }
    // How many files or packages the last run refused or failed to install (the report's lines).
    std::size_t problemCount() const { return problems_.size(); }

    UpdateDisplay& display() { return display_; }
    const UpdateDisplay& display() const { return display_; }
    void showDisplay();
    // Hides PleaseWaitLabel and UpdateProgressBar and switches the task-bar progress off.
    void hideProgress();

    // The staging lists (the server's text files of the last run).
    TextList UpdateMemo12;         // "currentserver.ini"
    TextList BlacklistUpdateMemo;  // "blacklist.ini"
    TextList UpdateMemo1;          // "currentversion.ini"
    TextList UpdateMemo2;          // "activities.ini"
    TextList UpdateMemo3;          // "software.ini"
    TextList UpdateMemo4;          // "websites.ini"
    TextList UpdateMemo5;          // "links.ini"
    TextList UpdateMemo6;          // "sitetitles.ini"
    TextList UpdateMemo7;          // "SoftwarePaths.ini"
    TextList UpdateMemo8;          // "readme.txt"
    TextList UpdateMemo9;          // "additionalconfig.ini"
    TextList UpdateMemo10;         // "index.htm"
    TextList UpdateMemo11;         // "additionalfiles.ini"

    const std::string& dataDir() const { return data_dir_; }
    std::string serverAddress() const {
        return std::string(model_.SettingsList.line(setting::kServerBaseAddress));
    }

private:
    using Then = std::function<void(const HttpResult&)>;
    // Starts one transfer on the shell's client with the progress bookkeeping attached.
    void startMain(HttpRequest request, Then then);
    void startPlain(HttpRequest request, Then then);
    void startOn(IHttpClient& client, HttpRequest request, HttpEvents events, Then then);
    HttpRequest textRequest(const std::string& name) const;
    void message(const std::string& text);
    void setBarPosition(std::int64_t position);
    void setBarMax(std::int64_t max);
    void setCaption(const std::string& caption);
    void setTaskbarVisible(bool on);

    class VerifiedBody;
    void removeStaleStaging();
    // Before phase 2 with a key pinned: the manifest and its signature.
    void fetchManifest(PublicKey key);
    void refuseRun(const std::string& reason);
    // Signed runs: false (and the file recorded as refused) when the manifest does not list name;
    // otherwise the request's body is checked against the manifest on its way (sink set).
    bool vouch(HttpRequest& request, const std::string& name, std::shared_ptr<VerifiedBody>& sink);
    // After the transfer: true when the body failed the manifest (the file is recorded as refused).
    bool failedManifest(const std::shared_ptr<VerifiedBody>& sink, const std::string& name);
    void refuseFile(const std::string& name, const std::string& why);
    void refusePackage(const std::string& name, const std::string& why);
    // Adds a line to the run's report on the Updates page.
    void report(std::string line);
    // A file that did not arrive whole: the disk being full (stored), or why the transfer failed.
    void downloadFailed(const std::string& name, std::error_code stored, const std::string& why);
    void storeFailed(const std::string& name, std::error_code error);
    static std::string_view bodyOf(const HttpResult& r, const std::shared_ptr<VerifiedBody>& sink);
    std::int64_t now() const;
    std::string keyStatus() const;

    void phase2(std::size_t index);
    void phase3();
    void estimate(std::vector<std::string> names, std::size_t index, std::int64_t total);
    void phase4(std::size_t index);
    void phase5();
    void phase6();
    void phase7(std::size_t index);
    void installPackage(std::size_t index, const std::string& name, const std::string& zip_path);
    void packageExtracted(std::size_t index, const std::string& name, std::error_code error);
    void phase8(std::size_t index);
    void activityFile(std::size_t index, const std::string& name, std::size_t file);
    void phase9(std::size_t index);
    void phase10();
    void end(RunEnd how);

    bool packageInstalled(const std::string& name) const;
    bool activityComplete(const std::string& name) const;
    bool exists(const std::string& path) const;
    bool isLink(const std::string& path) const;
    // The folders below the data directory that making folder would create, deepest first.
    std::vector<std::string> missingFolders(std::string folder) const;
    // Removes folders a failed download made (each only while empty), deepest first.
    void removeFolders(const std::vector<std::string>& made);
    // Writes bytes to path unless a file is there already.
    std::error_code writeIfMissing(const std::string& path, std::string_view bytes);
    std::error_code saveList(const char* relative, const TextList& list);

    UpdateServices services_;
    UpdateModel model_;
    std::string data_dir_;
    IUpdateListener& listener_;
    UpdateLimits limits_;
    UpdateDisplay display_;

    bool running_ = false;
    bool new_executable_ = false;
    std::optional<Manifest> manifest_;      // the accepted manifest of a signed run
    std::vector<std::string> problems_;     // this run's report, one line each
    std::function<void(RunEnd)> run_done_;  // what the caller of the run under way asked for at its end
    IHttpClient* current_client_ = nullptr;
    IHttpClient::TransferId current_ = 0;
    // The worker unpacking an archive (joined before the next one and by the destructor), and what
    // its posted result checks so that it does nothing once the engine is gone.
    std::thread extractor_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // Progress bookkeeping of the shell's client, for the life of the process.
    bool progress_text_ = false;
    std::int64_t completed_total_ = 0;
    std::int64_t last_transfer_size_ = 0;
};

}  // namespace tn
