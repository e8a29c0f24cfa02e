/*
 * Runs one update as a chain of asynchronous phases, each started from the previous request's done
 * callback. Button14Click clears the lists and, when a key is pinned, fetches and checks the
 * signed manifest. phase2 fills the text lists, and phase3 with estimate totals the sizes. Phases
 * 4 to 9 fetch additional files, the new executable, packages, activities and pictures, and extend
 * the activity list. phase10 stores the lists and ends the run through end(). At most one request
 * is in flight (current_, current_client_), so the destructor can cancel it, and when manifest_ is
 * set, vouch wraps each download in a VerifiedBody whose size and SHA-256 must match.
 */
#include "updates/update_engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <utility>

#include "activities/activity_admin.h"
#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/list_file.h"
#include "updates/byte_count.h"
#include "updates/data_names.h"
#include "updates/file_download.h"
#include "updates/update_texts.h"

namespace tn {
namespace {

// Files the server must never replace through its list of additional files: the programs themselves
// (a new shell comes only as "newexe.bin", which is checked before it is offered).
bool protectedName(std::string_view name) {
    // The whole name the server lists is compared exactly as given, case included.
    return name == "tumblenest" || name == "tumblenest-basic" || name == "update" || name == "newexe.bin";
}

// A package or an activity is one folder directly below its parent: a plain name without "/".
bool plainFolderName(std::string_view name) {
    // A single "." passes the name check but would name the parent folder itself, so it is
    // excluded here.
    return isPlainServerName(name) && name.find('/') == std::string_view::npos && name != ".";
}

// A download of the new executable: streamed into place like any file, but refused (and the old file
// kept) as soon as its first bytes show that it is no ELF executable for this machine.
class ExecutableDownload final : public IBodySink {
public:
    ExecutableDownload(std::string target, IFileSystem& files) : file_(std::move(target), files) {}

    bool write(std::string_view bytes) override {
        if (!checked_) {
            // Only the first kElfHeaderPrefix bytes are gathered, over as many writes as needed. A
            // first chunk shorter than the prefix is kept, and the check waits for the next chunk.
            const std::size_t take = std::min(bytes.size(), kElfHeaderPrefix - head_.size());
            head_.append(bytes.substr(0, take));
            if (head_.size() == kElfHeaderPrefix) {
                checked_ = true;
                // On refusal write returns false before the chunk reaches file_. When the header
                // arrived in a single chunk, the temporary is never started at all.
                if (!isElfExecutableForThisMachine(head_)) {
                    refused_ = true;
                    return false;
                }
            }
        }
        // Every chunk, including the bytes also copied into head_, goes whole into the file.
        return file_.write(bytes);
    }
    bool refused() const { return refused_; }
    std::error_code stored() const { return file_.error(); }
    std::error_code finish(bool complete) override {
        // A complete body that ended before the prefix was filled was never checked, and is
        // refused.
        if (complete && !checked_) refused_ = true;  // too short to be an executable
        // A refused download discards the temporary and returns executable_format_error whatever
        // complete says, so the old file stays.
        if (refused_) {
            (void)file_.finish(false);
            return std::make_error_code(std::errc::executable_format_error);
        }
        return file_.finish(complete);
    }

private:
    FileDownload file_;
    std::string head_;
    bool checked_ = false;
    bool refused_ = false;
};

}  // namespace

// A body checked against the manifest's entry while it streams: one byte more than the manifest
// says stops the transfer, and at the end the size and SHA-256 must match, or the inner sink (the
// file being replaced) is finished as incomplete and nothing is published. Without an inner sink the
// bytes are kept for the caller.
class UpdateEngine::VerifiedBody final : public IBodySink {
public:
    VerifiedBody(ManifestEntry entry, std::shared_ptr<IBodySink> inner)
        : entry_(std::move(entry)), inner_(std::move(inner)) {}

    bool write(std::string_view bytes) override {
        // The count is raised before the comparison, so the chunk that crosses the size is refused
        // whole. With a size of 100 and chunks of 60 and 50, received_ reaches 110 on the second
        // chunk and write returns false, which stops the transfer.
        received_ += static_cast<std::int64_t>(bytes.size());
        if (received_ > entry_.size) {
            mismatch_ = true;
            return false;
        }
        // Only bytes within the announced size are hashed and passed on.
        hash_.update(bytes);
        if (!inner_) {
            body_.append(bytes);
            return true;
        }
        return inner_->write(bytes);
    }
    std::error_code finish(bool complete) override {
        // Only a complete body is compared. For example, 100 bytes against a size of 100 with a
        // different digest set mismatch_. An incomplete body falls through to the inner
        // finish(false).
        if (complete && !mismatch_ && (received_ != entry_.size || hash_.hexDigest() != entry_.sha256))
            mismatch_ = true;
        if (mismatch_) {
            // The kept bytes are dropped, so body() never returns bytes that failed the check.
            body_.clear();
            if (inner_) (void)inner_->finish(false);
            return std::make_error_code(std::errc::bad_message);
        }
        return inner_ ? inner_->finish(complete) : std::error_code{};
    }
    // Read after the transfer's done event.
    bool mismatch() const { return mismatch_; }
    const std::string& body() const { return body_; }

private:
    ManifestEntry entry_;
    std::shared_ptr<IBodySink> inner_;
    Sha256 hash_;
    std::int64_t received_ = 0;
    bool mismatch_ = false;
    std::string body_;
};

UpdateEngine::UpdateEngine(UpdateServices services, UpdateModel model, std::string data_dir,
                           IUpdateListener& listener, UpdateLimits limits)
    : services_(services),
      model_(model),
      data_dir_(std::move(data_dir)),
      listener_(listener),
      limits_(limits) {
    // Every path below is built by plain concatenation, so the folder must end in '/'. An empty
    // data_dir_ stays empty.
    if (!data_dir_.empty() && data_dir_.back() != '/') data_dir_ += '/';
    display_.version = std::string(model_.SettingsList.line(setting::kVersionStamp));
    display_.key_status = keyStatus();
}

// A missing key file is no error: nullopt with error clear means no key is pinned. Any other read
// failure, or text that parsePublicKey rejects, sets error.
std::optional<PublicKey> UpdateEngine::pinnedKey(std::error_code& error) const {
    error.clear();
    std::string text;
    if (const std::error_code read = readFile(data_dir_ + kPinnedKeyFile, text, 4096, services_.files)) {
        if (read != std::errc::no_such_file_or_directory) error = read;
        return std::nullopt;
    }
    auto key = parsePublicKey(text);
    if (!key) error = std::make_error_code(std::errc::invalid_argument);
    return key;
}

// Three outcomes: a usable key gives its fingerprint, an unreadable or invalid key a refusal
// notice, and no key a warning.
std::string UpdateEngine::keyStatus() const {
    std::error_code error;
    const auto key = pinnedKey(error);
    if (key) return "Updates are installed only when signed by the key " + keyFingerprint(*key) + ".";
    if (error)
        return "The pinned update key cannot be read: no update is installed until a valid key is pinned.";
    return "No update key is pinned: anyone on the network path could change what is installed.";
}

void UpdateEngine::refreshKeyStatus() {
    display_.key_status = keyStatus();
    showDisplay();
}

std::int64_t UpdateEngine::now() const {
    // Without an injected clock the system time is used.
    return services_.clock ? services_.clock->nowSeconds() : static_cast<std::int64_t>(std::time(nullptr));
}

// alive_ is cleared first, so an extraction result posted later finds the engine gone. Then the
// in-flight request is cancelled and the extractor thread joined before members are destroyed.
UpdateEngine::~UpdateEngine() {
    *alive_ = false;
    if (current_ && current_client_) current_client_->cancel(current_);
    if (extractor_.joinable()) extractor_.join();
}

void UpdateEngine::showDisplay() {
    listener_.updateDisplayChanged(display_);
}

void UpdateEngine::message(const std::string& text) {
    listener_.updateMessage(text);
}

void UpdateEngine::setTaskbarVisible(bool on) {
    if (services_.taskbar) services_.taskbar->setVisible(on);
}

void UpdateEngine::hideProgress() {
    display_.please_wait_visible = false;
    display_.bar_visible = false;
    setTaskbarVisible(false);
    showDisplay();
}

// The position is clamped to 0..bar_max, with a negative maximum treated as 0. For a maximum of
// 1000, a position of 1200 becomes 1000 and -5 becomes 0.
void UpdateEngine::setBarPosition(std::int64_t position) {
    // The bar clamps its position to its range; the task-bar indicator mirrors it.
    display_.bar_position =
        std::clamp<std::int64_t>(position, 0, std::max<std::int64_t>(display_.bar_max, 0));
    if (services_.taskbar) {
        services_.taskbar->setMaximum(display_.bar_max);
        services_.taskbar->setPosition(display_.bar_position);
    }
    showDisplay();
}

void UpdateEngine::setBarMax(std::int64_t max) {
    display_.bar_max = max;
    // Setting a new maximum re-clamps the current position against it.
    setBarPosition(display_.bar_position);
}

void UpdateEngine::setCaption(const std::string& caption) {
    display_.please_wait_caption = caption;
    showDisplay();
}

void UpdateEngine::startOn(IHttpClient& client, HttpRequest request, HttpEvents events, Then then) {
    // Every request of the run gets the same transfer-time ceiling.
    request.ceiling = limits_.transfer_time;
    events.done = [this, then = std::move(then)](const HttpResult& result) {
        // The in-flight markers are cleared before then runs, because then usually starts the next
        // request, which sets them again.
        current_ = 0;
        current_client_ = nullptr;
        then(result);
    };
    current_client_ = &client;
    current_ = client.start(std::move(request), std::move(events));
}

void UpdateEngine::startMain(HttpRequest request, Then then) {
    HttpEvents events;
    // The announced size is stored for events.end; an unknown (negative) size counts as 0.
    events.begin = [this](std::int64_t announced) {
        last_transfer_size_ = std::max<std::int64_t>(announced, 0);
    };
    events.work = [this](std::int64_t done) {
        // progress_text_ stays off until estimate has set the total, so the text phases do not
        // move the bar by bytes.
        if (!progress_text_) return;
        // The position is this transfer's bytes plus everything earlier transfers announced. With
        // 3000 bytes behind and 500 of the current file, the bar stands at 3500.
        setBarPosition(done + completed_total_);
        display_.status_text = "Downloaded " +
                               FormatByteCount(static_cast<std::int32_t>(display_.bar_position)) + " of " +
                               FormatByteCount(static_cast<std::int32_t>(display_.bar_max));
        showDisplay();
    };
    // The running total grows by the size the transfer announced, not by the bytes that arrived.
    events.end = [this] { completed_total_ += last_transfer_size_; };
    startOn(services_.client, std::move(request), std::move(events), std::move(then));
}

void UpdateEngine::startPlain(HttpRequest request, Then then) {
    // Pictures go through their own client and pass no events, so they leave the bar alone.
    startOn(services_.picture_client, std::move(request), {}, std::move(then));
}

HttpRequest UpdateEngine::textRequest(const std::string& name) const {
    HttpRequest request;
    request.url = serverAddress() + name;
    request.max_bytes = limits_.text_bytes;
    return request;
}

bool UpdateEngine::exists(const std::string& path) const {
    // lstat does not follow links, so a link counts as existing even when it points nowhere.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool UpdateEngine::isLink(const std::string& path) const {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The walk goes up from folder while it is longer than data_dir_ and missing, collecting the
// deepest level first, so removeFolders removes children before parents. With data_dir_ "/d/" and
// neither "/d/a" nor "/d/a/b" present, the result is "/d/a/b" then "/d/a".
std::vector<std::string> UpdateEngine::missingFolders(std::string folder) const {
    std::vector<std::string> missing;
    while (folder.size() > data_dir_.size() && !exists(folder)) {
        missing.push_back(folder);
        // Cutting at the last '/' drops the final part of the path.
        folder.erase(folder.find_last_of('/'));
    }
    return missing;
}

void UpdateEngine::removeFolders(const std::vector<std::string>& made) {
    for (const std::string& folder : made)
        (void)services_.files.remove(folder);  // only while empty: nothing that arrived goes
}

std::error_code UpdateEngine::writeIfMissing(const std::string& path, std::string_view bytes) {
    // An existing file is left untouched. A new one is written through a replacement, and only the
    // commit's error is returned.
    if (exists(path)) return {};
    auto replacement = services_.files.replaceFile(path);
    replacement->write(bytes);
    return replacement->commit();
}

std::error_code UpdateEngine::saveList(const char* relative, const TextList& list) {
    return saveListFile(data_dir_ + relative, list, services_.files);
}

// FetchServerVersion ---------------------------------------------------------------------------

void UpdateEngine::FetchServerVersion(std::function<void(bool)> done) {
    // The list is cleared first, so a failed fetch leaves it empty and reports false.
    UpdateMemo1.clear();
    startMain(textRequest("currentversion.ini"), [this, done = std::move(done)](const HttpResult& r) {
        if (r.ok()) UpdateMemo1 = splitServerText(r.body);
        // Success means a non-empty first line, not merely an OK status.
        done(!UpdateMemo1.at_or_empty(0).empty());
    });
}

// Phase 1: prepare ----------------------------------------------------------------------------

void UpdateEngine::Button14Click(std::function<void(RunEnd)> done) {
    // A call while a run is under way is ignored, and its done is never called.
    if (running_) return;
    running_ = true;
    run_done_ = std::move(done);
    // The lists cleared here are the ones phase2 refills, plus UpdateSummary and RestartMemo of
    // the model.
    for (TextList* memo : {&UpdateMemo12, &BlacklistUpdateMemo, &UpdateMemo1, &UpdateMemo2, &UpdateMemo3,
                           &UpdateMemo4, &UpdateMemo5, &UpdateMemo6, &model_.UpdateSummary, &UpdateMemo7,
                           &UpdateMemo8, &UpdateMemo9, &model_.RestartMemo, &UpdateMemo10, &UpdateMemo11})
        memo->clear();
    display_.please_wait_visible = true;
    display_.please_wait_caption = "Please wait, identifying files to download";
    display_.bar_visible = true;
    // Staging folders are removed before anything new is fetched, so no folder from an earlier
    // process is mistaken for current work.
    removeStaleStaging();
    manifest_.reset();
    problems_.clear();
    display_.report.clear();
    // The key status is refreshed for each run, so a key pinned or removed since start-up shows
    // correctly.
    display_.key_status = keyStatus();
    setTaskbarVisible(true);
    setBarPosition(0);
    std::error_code key_error;
    const auto key = pinnedKey(key_error);
    // A key file that exists but cannot be read or parsed refuses the run, instead of letting it
    // go ahead unsigned.
    if (key_error) {
        refuseRun("The pinned update key " + std::string(kPinnedKeyFile) + " cannot be read.");
        return;
    }
    if (key) {
        fetchManifest(*key);
        return;
    }
    // Without a key manifest_ stays empty, and vouch lets every download through unchecked.
    phase2(0);
}

// A package's staging folder outlives its extraction only when the process died during it; it holds
// a half-unpacked archive that nothing will ever use.
void UpdateEngine::removeStaleStaging() {
    std::error_code error;
    // The error_code overloads are used, so a folder that cannot be listed or removed is skipped
    // rather than throwing.
    for (const auto& entry : std::filesystem::directory_iterator(data_dir_, error)) {
        const std::string name = entry.path().filename().string();
        // Only real directories with that prefix are removed; a link with such a name is left
        // alone.
        if (name.rfind(".Software.unzip-", 0) != 0 || !entry.is_directory(error) || entry.is_symlink(error))
            continue;
        std::filesystem::remove_all(entry.path(), error);
    }
}

// The signed manifest ------------------------------------------------------------------------------

void UpdateEngine::fetchManifest(PublicKey key) {
    startMain(textRequest(kManifestName), [this, key](const HttpResult& manifest) {
        // No answer at all (nothing listens, or the server's certificate is not trusted) says nothing
        // about whether the server signs: the parent needs the connection's own reason.
        if (!manifest.ok() && manifest.status == 0) {
            // The run stops with the connection's own error text.
            refuseRun("The connection to the update server failed: " + manifest.error + ".");
            return;
        }
        // Any other failure, one where the server did answer, passes an empty manifest on, and
        // checkManifest gives the verdict.
        std::string manifest_text = manifest.ok() ? manifest.body : std::string();
        startMain(textRequest(kSignatureName),
                  [this, key, manifest_text = std::move(manifest_text)](const HttpResult& signature) {
                      std::optional<std::int64_t> newest;
                      std::string accepted;
                      // readFile returns an empty error code on success. The first line of the
                      // accepted file is the time of the last manifest installed, and without the
                      // file newest stays nullopt.
                      if (!readFile(data_dir_ + kAcceptedManifestFile, accepted, 4096, services_.files))
                          newest = parseUtc(splitServerText(accepted).at_or_empty(0));
                      // The current time and the last accepted time go to checkManifest along with
                      // the texts, and the run goes on only for an Accepted verdict.
                      ManifestCheck check = checkManifest(
                          manifest_text, signature.ok() ? signature.body : std::string(), key, now(), newest);
                      if (check.verdict != ManifestVerdict::Accepted) {
                          refuseRun(check.reason);
                          return;
                      }
                      manifest_ = std::move(check.manifest);
                      phase2(0);
                  });
    });
}

// Gives the button back, hides the progress and ends the run as Refused. The reason goes into the
// report, not a message box.
void UpdateEngine::refuseRun(const std::string& reason) {
    report("Nothing was installed. " + reason);
    display_.please_wait_visible = false;
    display_.bar_visible = false;
    display_.manual_enabled = true;
    setTaskbarVisible(false);
    showDisplay();
    end(RunEnd::Refused);
}

bool UpdateEngine::vouch(HttpRequest& request, const std::string& name, std::shared_ptr<VerifiedBody>& sink) {
    sink.reset();
    // Without a manifest the request goes out unwrapped and the sink stays null.
    if (!manifest_) return true;
    const ManifestEntry* entry = manifest_->find(name);
    if (!entry) {
        refuseFile(name, "not in the signed manifest");
        return false;
    }
    // The request's own sink becomes the inner one. Text requests have none, so their VerifiedBody
    // keeps the bytes itself.
    sink = std::make_shared<VerifiedBody>(*entry, std::move(request.sink));
    request.sink = sink;
    return true;
}

bool UpdateEngine::failedManifest(const std::shared_ptr<VerifiedBody>& sink, const std::string& name) {
    // Only a verified download that mismatched counts, and it is reported here once, so callers
    // skip their own report.
    if (!sink || !sink->mismatch()) return false;
    refuseFile(name, "its bytes do not match the signed manifest");
    return true;
}

void UpdateEngine::refuseFile(const std::string& name, const std::string& why) {
    report("Refused " + name + ": " + why + ".");
}

void UpdateEngine::report(std::string line) {
    problems_.push_back(std::move(line));
    // Only the first lines are shown, so that a server failing ten thousand names costs no more than
    // one failing twenty.
    const std::size_t shown = std::min(problems_.size(), limits_.report_lines);
    display_.report.clear();
    for (std::size_t i = 0; i < shown; ++i)
        display_.report += (i == 0 ? "" : "\n") + problems_[i];
    if (problems_.size() > shown)
        display_.report += "\n... and " + std::to_string(problems_.size() - shown) + " more.";
    showDisplay();
}

void UpdateEngine::downloadFailed(const std::string& name, std::error_code stored, const std::string& why) {
    // A store error takes precedence over the transfer's error, because the bytes did arrive.
    if (stored) {
        storeFailed(name, stored);
        return;
    }
    report(name + " could not be downloaded: " + (why.empty() ? std::string("no answer") : why) + ".");
}

void UpdateEngine::storeFailed(const std::string& name, std::error_code error) {
    // A full disk gets the kDiskFull wording followed by the name; any other error gets its system
    // message.
    report(error == std::errc::no_space_on_device ? kDiskFull + name
                                                  : name + " could not be stored: " + error.message() + ".");
}

std::string_view UpdateEngine::bodyOf(const HttpResult& r, const std::shared_ptr<VerifiedBody>& sink) {
    // A verified text body lives in the sink, since VerifiedBody kept it; otherwise it is in the
    // result.
    return sink ? std::string_view(sink->body()) : std::string_view(r.body);
}

// Phase 2: the text files ---------------------------------------------------------------------

void UpdateEngine::phase2(std::size_t index) {
    // Each step is started from the previous request's callback; reaching the end of the list
    // moves on to phase3.
    if (index == serverTextFiles().size()) {
        phase3();
        return;
    }
    // memos[index] receives serverTextFiles()[index], so the two orders must agree.
    const std::array<TextList*, 15> memos = {
        &UpdateMemo12, &BlacklistUpdateMemo, &UpdateMemo1,        &UpdateMemo2,          &UpdateMemo3,
        &UpdateMemo4,  &UpdateMemo5,         &UpdateMemo6,        &model_.UpdateSummary, &UpdateMemo7,
        &UpdateMemo8,  &UpdateMemo9,         &model_.RestartMemo, &UpdateMemo10,         &UpdateMemo11};
    TextList* memo = memos[index];
    const std::string name = serverTextFiles()[index];
    HttpRequest request = textRequest(name);
    std::shared_ptr<VerifiedBody> sink;
    // A signed server that does not list a text file does not offer it: its list stays empty.
    if (manifest_ && !manifest_->find(name)) {
        phase2(index + 1);
        return;
    }
    // The result is ignored: the name is listed, checked just above, or no manifest is in use.
    vouch(request, name, sink);
    startMain(std::move(request), [this, index, memo, name, sink](const HttpResult& r) {
        // The lists decide what else is fetched and written: one that is not the signed one stops
        // the run before anything is stored.
        if (sink && sink->mismatch()) {
            // A list that fails the manifest refuses the whole run, not just that file.
            refuseRun("The server's " + name + " does not match the signed manifest.");
            return;
        }
        if (r.ok()) {
            for (const std::string_view line : splitServerText(bodyOf(r, sink)))
                memo->append(line);
        } else {
            // A failed text file leaves its list empty, is reported, and the run goes on.
            downloadFailed(name, {}, r.error);
        }
        if (index + 1 < serverTextFiles().size()) {
            // Each text file moves the bar by 2, and the last one sets it to bar_max.
            setBarPosition(display_.bar_position + 2);
        } else {
            setBarPosition(display_.bar_max);
        }
        phase2(index + 1);
    });
}

// Phase 3: the size estimate --------------------------------------------------------------------

void UpdateEngine::phase3() {
    setCaption("Please wait, estimating download time.");
    setBarPosition(0);
    std::vector<std::string> names;
    // Only a first restart line reading exactly "yes" counts the new executable.
    if (model_.RestartMemo.at_or_empty(0) == "yes") names.push_back("tumblenest.exe");
    for (const std::string_view line : UpdateMemo11)
        if (!line.empty()) names.emplace_back(line);
    // Packages already installed and activities already complete are left out, as the later phases
    // skip them too.
    for (const std::string_view line : UpdateMemo3)
        if (!line.empty() && !packageInstalled(std::string(line)))
            names.push_back("software/" + std::string(line));
    for (const std::string_view line : UpdateMemo2) {
        const std::string name(line);
        if (name.empty() || activityComplete(name)) continue;
        for (const std::string& file : activityFileNames(name))
            names.push_back("activities/" + name + "/" + file);
    }
    for (const std::string_view line : UpdateMemo5)
        if (!line.empty()) names.push_back("websites/" + std::string(line));
    if (manifest_) {
        // The signed manifest already holds every size: no request is needed.
        std::int64_t total = 0;
        for (const std::string& name : names)
            if (const ManifestEntry* entry = manifest_->find(name)) total += entry->size;
        // With no names left, estimate finishes at once with the summed total.
        estimate({}, 0, total);
        return;
    }
    // Without a manifest each size comes from a HEAD request, one after another.
    estimate(std::move(names), 0, 0);
}

void UpdateEngine::estimate(std::vector<std::string> names, std::size_t index, std::int64_t total) {
    // When every name has been asked for, the total becomes the bar's maximum and byte progress is
    // switched on before phase4.
    if (index == names.size()) {
        setBarMax(total);
        display_.status_text.clear();
        display_.status_visible = true;
        display_.manual_enabled = false;
        // From here on, work events move the bar by bytes and write the status text.
        progress_text_ = true;
        setCaption("Please wait, downloading updates.");
        phase4(0);
        return;
    }
    HttpRequest request;
    request.method = HttpRequest::Method::Head;
    request.url = serverAddress() + names[index];
    // A failed request counts nothing: what it announced is not what will arrive.
    startMain(std::move(request),
              [this, names = std::move(names), index, total](const HttpResult& r) mutable {
                  // A failed request or a negative length adds 0 to the total.
                  const std::int64_t length = r.ok() ? std::max<std::int64_t>(r.content_length, 0) : 0;
                  estimate(std::move(names), index + 1, total + length);
              });
}

// Phase 4: the additional files -----------------------------------------------------------------

void UpdateEngine::phase4(std::size_t index) {
    // Refused names are skipped within this loop. The loop returns after starting one download,
    // and its callback resumes at index + 1.
    for (; index < UpdateMemo11.size(); ++index) {
        const std::string name(UpdateMemo11[index]);
        if (name.empty()) continue;
        (void)services_.client.setHeader("Cache-Control", "no-store");
        // The check comes first, so no folder is made for a name the manifest does not list.
        if (manifest_ && !manifest_->find(name)) {  // refused before any folder is made for it
            refuseFile(name, "not in the signed manifest");
            continue;
        }
        if (protectedName(name)) {
            refuseFile(name, "it would replace one of the shell's own programs");
            continue;
        }
        // The name is checked for being protected before it is placed, so a listed program name is
        // refused even inside the data directory.
        const auto target = placeInDataDirectory(data_dir_, name);
        if (!target) {
            refuseFile(name, "its name leads outside the data directory");
            continue;
        }
        // The folders made for the file are removed again when it does not arrive: a name that fails
        // leaves nothing behind.
        const std::string folder = target->substr(0, target->find_last_of('/'));
        // The missing levels are noted before makeFolder, so exactly those levels can be removed
        // again.
        std::vector<std::string> made = missingFolders(folder);
        if (const std::error_code error = services_.files.makeFolder(folder)) {
            removeFolders(made);
            storeFailed(name, error);
            continue;
        }
        // Placing follows the links that exist now, so a link made together with the folders is
        // caught by this second check.
        if (!placeInDataDirectory(data_dir_, name)) {  // a link appeared on the way meanwhile
            removeFolders(made);
            refuseFile(name, "its name leads outside the data directory");
            continue;
        }
        HttpRequest request =
            fileDownloadRequest(serverAddress() + name, *target, limits_.large_file_bytes, services_.files);
        // A typed pointer to the FileDownload is kept before vouch may wrap request.sink, so its
        // store error can be read afterwards.
        const auto file = std::static_pointer_cast<FileDownload>(request.sink);
        std::shared_ptr<VerifiedBody> sink;
        (void)vouch(request, name, sink);  // listed: checked above
        startMain(std::move(request), [this, index, name, sink, file, made](const HttpResult& r) {
            // A mismatch is reported by failedManifest alone. Any other failure is reported once,
            // with the store error when there is one.
            if (!failedManifest(sink, name) && !r.ok()) downloadFailed(name, file->error(), r.error);
            // Folders are removed only after a failure, and removeFolders removes only empty ones.
            if (!r.ok()) removeFolders(made);
            phase4(index + 1);
        });
        return;
    }
    phase5();
}

// Phase 5: the new executable ---------------------------------------------------------------------

void UpdateEngine::phase5() {
    // Without a restart line reading "yes", no new executable is pending.
    if (model_.RestartMemo.at_or_empty(0) != "yes") {
        new_executable_ = false;
        phase6();
        return;
    }
    new_executable_ = true;
    (void)services_.client.setHeader("Cache-Control", "no-store");
    HttpRequest request;
    request.url = serverAddress() + "tumblenest.exe";
    request.max_bytes = limits_.large_file_bytes;
    // The download goes to newexe.bin in the data directory; the running program's own file is not
    // written here.
    auto sink = std::make_shared<ExecutableDownload>(data_dir_ + "newexe.bin", services_.files);
    request.sink = sink;
    std::shared_ptr<VerifiedBody> verified;
    // An executable the manifest does not list was already reported by vouch; the restart line is
    // cleared so nothing is offered.
    if (!vouch(request, "tumblenest.exe", verified)) {
        new_executable_ = false;
        model_.RestartMemo.set(0, "");
        phase6();
        return;
    }
    startMain(std::move(request), [this, sink, verified](const HttpResult& r) {
        if (!r.ok()) {
            // A file that is no executable for this machine, or not the signed one, is not offered: no
            // restart is pending.
            const bool unsigned_bytes = failedManifest(verified, "tumblenest.exe");
            if (sink->refused() && !unsigned_bytes)
                refuseFile("tumblenest.exe", "it is no program for this computer");
            // A refused or unsigned file clears the pending restart. Other failures are only
            // reported.
            if (sink->refused() || unsigned_bytes) {
                new_executable_ = false;
                model_.RestartMemo.set(0, "");
            } else {
                downloadFailed("tumblenest.exe", sink->stored(), r.error);
            }
        }
        phase6();
    });
}

// Phase 6: the available list -----------------------------------------------------------------------

void UpdateEngine::phase6() {
    for (const std::string_view line : UpdateMemo2) {
        // Names are added once, compared ignoring case.
        if (!plainFolderName(line)) continue;  // names no folder can have are never offered
        if (!containsIgnoringCase(model_.activities.ActivityNameListBox, line))
            model_.activities.ActivityNameListBox.append(line);
    }
    phase7(0);
}

// Phase 7: the software packages ------------------------------------------------------------------

bool UpdateEngine::packageInstalled(const std::string& name) const {
    // An existing folder, or a link of that name, counts as installed, whatever it holds.
    return plainFolderName(name) && exists(data_dir_ + "Software/" + name);
}

void UpdateEngine::refusePackage(const std::string& name, const std::string& why) {
    report("The package " + name + " could not be installed: " + why + ".");
}

void UpdateEngine::phase7(std::size_t index) {
    for (; index < UpdateMemo3.size(); ++index) {
        const std::string name(UpdateMemo3[index]);
        if (name.empty()) continue;
        if (!plainFolderName(name)) {
            refusePackage(name, "its name is no plain folder name");
            continue;
        }
        // This check comes before packageInstalled, which would count the link as an installed
        // package.
        if (isLink(data_dir_ + "Software/" + name)) {
            refusePackage(name, "Software/" + name + " is a symbolic link");
            continue;
        }
        if (packageInstalled(name)) continue;
        const std::vector<std::string> made = missingFolders(data_dir_ + "Software");
        if (const std::error_code error = services_.files.makeFolder(data_dir_ + "Software")) {
            refusePackage(name, "the folder Software could not be made: " + error.message());
            continue;
        }
        // Both the archive and the folder it unpacks into must lie inside the data directory.
        const auto zip_path = placeInDataDirectory(data_dir_, "Software/" + name + ".zip");
        if (!zip_path || !placeInDataDirectory(data_dir_, "Software/" + name)) {
            removeFolders(made);
            refusePackage(name, "its folder would lie outside the data directory");
            continue;
        }
        HttpRequest request = fileDownloadRequest(serverAddress() + "software/" + name, *zip_path,
                                                  limits_.large_file_bytes, services_.files);
        const auto file = std::static_pointer_cast<FileDownload>(request.sink);
        std::shared_ptr<VerifiedBody> sink;
        // vouch has already reported the refusal.
        if (!vouch(request, "software/" + name, sink)) {
            removeFolders(made);
            continue;
        }
        startMain(std::move(request),
                  [this, index, name, sink, file, made, path = *zip_path](const HttpResult& r) {
                      // A mismatch was already reported by failedManifest; any other failure is
                      // reported with the store error, and the next package follows.
                      if (failedManifest(sink, "software/" + name) || !r.ok()) {
                          if (!(sink && sink->mismatch()))
                              downloadFailed("software/" + name, file->error(), r.error);
                          removeFolders(made);
                          phase7(index + 1);
                          return;
                      }
                      // On success installPackage continues the loop, synchronously or once the
                      // extraction thread posts back.
                      installPackage(index, name, path);
                  });
        return;
    }
    phase8(0);
}

void UpdateEngine::installPackage(std::size_t index, const std::string& name, const std::string& zip_path) {
    // An archive with no entries ends the whole run as EmptyArchive; the packages after it are not
    // processed.
    if (services_.zip.entryCount(zip_path) <= 0) {
        message(kEmptyArchiveError);
        end(RunEnd::EmptyArchive);
        return;
    }
    // A package's archive holds one folder, the package's own: it cannot write into another's.
    ZipLimits limits = limits_.zip;
    // The archive may only write into the package's own folder under Software.
    limits.top_folder = name;
    // Without a way to post back, the extraction runs on the calling thread and blocks it.
    if (!services_.post_to_owner) {
        packageExtracted(index, name, services_.zip.extractAll(zip_path, data_dir_ + "Software", limits));
        return;
    }
    // A previous extractor has already posted its result, so joining here is needed before the
    // member is reused.
    if (extractor_.joinable()) extractor_.join();
    setCaption("Please wait, installing " + name + ".");
    // Everything the thread needs is copied, except the zip service, taken by reference, and
    // alive, shared so the result can find out whether the engine still lives.
    extractor_ = std::thread([this, index, name, zip_path, alive = alive_, post = services_.post_to_owner,
                              folder = data_dir_ + "Software", limits, &zip = services_.zip] {
        // Nothing escapes the thread: a failure of the extraction is the package's error.
        std::error_code error;
        try {
            // An exception from the extraction becomes the package's error, so none leaves the
            // thread.
            error = zip.extractAll(zip_path, folder, limits);
        } catch (...) {
            error = errorOfCurrentException();
        }
        // The engine is read only on its own thread, after checking that it still lives.
        try {
            post([this, index, name, error, alive] {
                // The alive check runs on the owner's thread, where the destructor clears it.
                if (*alive) packageExtracted(index, name, error);
            });
        } catch (...) {
            // A failing post is reported as a thread failure, because the result can no longer
            // reach the engine.
            reportThreadFailure("the package installer", errorOfCurrentException());
        }
    });
}

void UpdateEngine::packageExtracted(std::size_t index, const std::string& name, std::error_code error) {
    // Restores the caption that installPackage replaced while unpacking.
    if (services_.post_to_owner) setCaption("Please wait, downloading updates.");
    if (error) {
        refusePackage(name, error.message());
        phase7(index + 1);
        return;
    }
    const std::string folder = data_dir_ + "Software/" + name;
    std::string target = folder + "/";
    // UpdateMemo7 is read at the same index as UpdateMemo3, so the two lists run in parallel. An
    // empty line makes the shortcut point at the package folder itself.
    const std::string_view program = UpdateMemo7.at_or_empty(index);
    if (!program.empty()) {
        const auto placed = placeInDataDirectory(data_dir_, "Software/" + name + "/" + std::string(program));
        if (!placed) {
            refusePackage(name, "its program " + std::string(program) + " lies outside the data directory");
            phase7(index + 1);
            return;
        }
        target = *placed;
    }
    const std::string link = folder + "/" + name + ".lnk";
    // The second value is the target cut after its last '/'. For a target of
    // ".../Software/Game/bin/run" that is ".../Software/Game/bin/", and for the folder itself it
    // is the folder.
    if (!services_.links.create(link, {target, target.substr(0, target.find_last_of('/') + 1)})) {
        refusePackage(name, "its shortcut " + name + ".lnk could not be made");
        phase7(index + 1);
        return;
    }
    // Names and paths are compared ignoring case, and a package is added only when neither is
    // listed yet.
    if (!containsIgnoringCase(model_.AppPathListBox, target) &&
        !containsIgnoringCase(model_.AppNameListBox, name)) {
        // The save errors are ignored here: phase10 saves both lists again and reports a failure
        // there.
        model_.AppPathListBox.append(link);
        model_.AppNameListBox.append(name);
        (void)saveList("files/appnames.ini", model_.AppNameListBox);
        (void)saveList("files/apppaths.ini", model_.AppPathListBox);
    }
    phase7(index + 1);
}

// Phase 8: the activities ---------------------------------------------------------------------------

bool UpdateEngine::activityComplete(const std::string& name) const {
    // Otherwise every file named by activityFileNames must exist for the activity to count as
    // complete.
    if (!plainFolderName(name)) return true;  // never fetched
    const std::string folder = data_dir_ + "Activities/" + name + "/";
    for (const std::string& file : activityFileNames(name))
        if (!exists(folder + file)) return false;
    return true;
}

void UpdateEngine::phase8(std::size_t index) {
    for (; index < UpdateMemo2.size(); ++index) {
        const std::string name(UpdateMemo2[index]);
        // An empty line escapes the refusal here but counts as complete below, so it is passed
        // over silently.
        if (!name.empty() && !plainFolderName(name)) {
            refuseFile("activities/" + name, "its name is no plain folder name");
            continue;
        }
        if (activityComplete(name)) continue;
        if (!placeInDataDirectory(data_dir_, "Activities/" + name)) {
            refuseFile("activities/" + name, "its folder would lie outside the data directory");
            continue;
        }
        // The folder is made by the first file that arrives (and passes the manifest when a key is
        // pinned): an activity that the server does not deliver leaves nothing.
        activityFile(index, name, 0);
        // activityFile walks the activity's files and calls phase8 with index + 1 when done.
        return;
    }
    phase9(0);
}

void UpdateEngine::activityFile(std::size_t index, const std::string& name, std::size_t file) {
    // Files 0 to 3 are fetched, one request at a time.
    if (file == 4) {
        phase8(index + 1);
        return;
    }
    const std::string x = activityFileNames(name)[file];
    const std::string served = "activities/" + name + "/" + x;
    HttpRequest request;
    request.url = serverAddress() + served;
    request.max_bytes = limits_.small_file_bytes;
    std::shared_ptr<VerifiedBody> sink;
    // A file the manifest does not lists is reported by vouch and skipped, and the other files
    // still follow.
    if (!vouch(request, served, sink)) {
        activityFile(index, name, file + 1);
        return;
    }
    startMain(std::move(request), [this, index, name, file, x, served, sink](const HttpResult& r) {
        // A mismatch is reported by failedManifest, and nothing is written.
        if (failedManifest(sink, served)) {
        } else if (!r.ok()) {
            downloadFailed(served, {}, r.error);
        } else {
            const std::string folder = data_dir_ + "Activities/" + name;
            // Failing to make the activity folder ends the whole run as Failed, not just this
            // activity.
            if (const std::error_code error = services_.files.makeFolder(folder)) {
                message("The activity folder \"" + folder + "\" could not be made: " + error.message() + ".");
                end(RunEnd::Failed);
                return;
            }
            const auto target = placeInDataDirectory(data_dir_, "Activities/" + name + "/" + x);
            if (!target) {
                refuseFile(served, "its name leads outside the data directory");
            } else if (const std::error_code error = writeIfMissing(*target, bodyOf(r, sink))) {
                storeFailed(served, error);
            }
        }
        activityFile(index, name, file + 1);
    });
}

// Phase 9: the suggested-site pictures --------------------------------------------------------------

void UpdateEngine::phase9(std::size_t index) {
    for (; index < UpdateMemo5.size(); ++index) {
        const std::string picture(UpdateMemo5[index]);
        if (picture.empty()) continue;
        const std::string served = "websites/" + picture;
        // The picture's name itself must pass, and it is placed under files/links, not where the
        // server serves it.
        if (!isPlainServerName(picture)) {
            refuseFile(served, "its name leads outside the data directory");
            continue;
        }
        HttpRequest request;
        request.url = serverAddress() + served;
        request.max_bytes = limits_.small_file_bytes;
        std::shared_ptr<VerifiedBody> sink;
        if (!vouch(request, served, sink)) continue;
        // Pictures use the plain client, so the bar does not move for them.
        startPlain(std::move(request), [this, index, picture, served, sink](const HttpResult& r) {
            if (failedManifest(sink, served)) {
            } else if (!r.ok()) {
                downloadFailed(served, {}, r.error);
            } else if (const auto target = placeInDataDirectory(data_dir_, "files/links/" + picture);
                       !target) {
                refuseFile(served, "its name leads outside the data directory");
            } else if (const std::error_code error = writeIfMissing(*target, bodyOf(r, sink))) {
                storeFailed(served, error);
            }
            // The next picture starts only after this one's outcome, whether it was written,
            // refused or failed.
            phase9(index + 1);
        });
        return;
    }
    phase10();
}

// Phase 10: the store ----------------------------------------------------------------------------------

void UpdateEngine::phase10() {
    std::vector<std::string> failed;
    bool full_disk = false;
    // Each failed save is collected instead of stopping, so the lists after it are still written.
    const auto save = [&](const char* relative, const TextList& list) {
        if (const std::error_code error = saveList(relative, list)) {
            failed.emplace_back(relative);
            full_disk = full_disk || error == std::errc::no_space_on_device;
        }
    };
    // The site list is rebuilt from the model's records before it is written.
    model_.ListBox1 = joinSiteRecords(model_.sites);
    save("files/sites.ini", model_.ListBox1);
    // An address that did not arrive would end every later update: the old one stays.
    if (!UpdateMemo12.at_or_empty(0).empty())
        model_.SettingsList.set(setting::kServerBaseAddress, UpdateMemo12.at_or_empty(0));
    save("files/AvailableActivities.ini", model_.activities.ActivityNameListBox);
    save("files/Software.ini", UpdateMemo3);
    save("files/SuggestedWebsites.ini", UpdateMemo4);
    save("files/Suggestedsitetitles.ini", UpdateMemo6);
    save("files/summary.ini", model_.UpdateSummary);
    // The in-memory lists are replaced whether or not their files could be written.
    model_.SuggestedSiteLinks = UpdateMemo4;
    model_.SuggestedWebsitesListBox = UpdateMemo6;
    save("files/readme.txt", UpdateMemo8);
    setBarPosition(display_.bar_max);
    setTaskbarVisible(false);
    display_.status_visible = false;
    display_.manual_enabled = true;
    showDisplay();
    // The blocked list from the server is handed to the listener, which does the merge.
    listener_.mergeBlockedList(BlacklistUpdateMemo);
    if (listener_.autoEnableActivities()) enableAllActivities(model_.activities);
    save("files/appnames.ini", model_.AppNameListBox);
    save("files/apppaths.ini", model_.AppPathListBox);
    // Lines that pass the check are appended to the settings list before it is saved below.
    for (const std::string_view line : UpdateMemo9) {
        // A line holding a line break or NUL would shift or cut the positional settings file.
        if (line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos)
            model_.SettingsList.lines().append(line);
    }
    save("files/config.ini", model_.SettingsList.lines());
    // An empty page would leave the child's home page blank: only a page with content replaces it.
    if (std::any_of(UpdateMemo10.begin(), UpdateMemo10.end(), [](std::string_view l) { return !l.empty(); }))
        save("files/index.htm", UpdateMemo10);
    // Older manifests are refused from now on: a replay cannot bring back what this run replaced.
    if (manifest_ && writeFileAtomically(data_dir_ + kAcceptedManifestFile,
                                         formatUtc(manifest_->signed_at) + "\r\n", services_.files))
        failed.emplace_back(kAcceptedManifestFile);
    // The listeners are told only after everything was saved or tried.
    listener_.updateListsChanged();
    listener_.rebuildLauncherButtons();
    // One message lists every file that failed, opened by a full-disk note when any save hit
    // no_space_on_device.
    if (!failed.empty()) {
        std::string text = "These files could not be written and keep their previous content:";
        if (full_disk) text = "The disk is full. " + text;
        for (const std::string& f : failed)
            text += "\n" + f;
        message(text);
    }
    end(RunEnd::Complete);
}

void UpdateEngine::end(RunEnd how) {
    if (how == RunEnd::EmptyArchive) {
        // The bar and the byte count stay as the run left them; the button is given back so that the
        // parent can check again by hand.
        display_.manual_enabled = true;
        // Only an empty archive redraws here; the other ends have already set the display.
        showDisplay();
    }
    // running_ is cleared before done runs, so done can start a new run.
    running_ = false;
    // The callback is moved out and the member cleared first, so a run started inside done keeps
    // its own callback.
    auto done = std::move(run_done_);
    run_done_ = nullptr;
    if (done) done(how);
}

}  // namespace tn
