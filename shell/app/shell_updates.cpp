/*
 * Joins the update engine and its checks to the main window. The constructor builds the "Updates"
 * page, the prompts, the engine over the model's lists and the check, in that order. The check's
 * reference to the prompts and the engine is why the prompts and the engine are made first. The
 * engine reports back through the IUpdateListener overrides, and what needs the window goes out as
 * signals. startUp must run after the settings are read.
 */
#include "app/shell_updates.h"

#include <QApplication>
#include <QTimer>

#include "app/general_page.h"
#include "core/atomic_file.h"
#include "core/qt/dialogs.h"
#include "updates/blocked_merge.h"
#include "updates/qt/updates_page.h"
#include "updates/update_texts.h"

namespace tn {

namespace {
// In milliseconds, as QTimer takes it: 180000 is three minutes between timer checks.
constexpr int kUpdateTimerInterval = 180000;
}

// Shows the engine's messages through the dialogs, parented to the window, and tracks the wait
// cursor.
class ShellUpdates::Prompts final : public IUpdatePrompts {
public:
    Prompts(ShellUpdates& owner, QWidget* window, IDialogs& dialogs)
        : owner_(owner), window_(window), dialogs_(dialogs) {}
    // A prompt object destroyed while busy still pops its override cursor.
    ~Prompts() override { setBusyCursor(false); }

    void information(const std::string& text, const std::string& caption) override {
        dialogs_.captionedInformation(window_, QString::fromStdString(text), QString::fromStdString(caption));
    }
    bool ask(const std::string& text, const std::string& caption) override {
        return dialogs_.askYesNo(window_, QString::fromStdString(text), QString::fromStdString(caption));
    }
    void setBusyCursor(bool busy) override {
        // Qt stacks override cursors, so only a change of state pushes or pops one. This keeps one
        // push matched by one pop.
        if (busy == busy_) return;
        busy_ = busy;
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    }
    void restartThroughUpdater() override { owner_.manualRestart(); }

private:
    ShellUpdates& owner_;
    QWidget* window_;
    IDialogs& dialogs_;
    bool busy_ = false;
};

ShellUpdates::ShellUpdates(QWidget* window, ShellModel& model, std::string data_dir, UpdateServices services,
                           const IClock& clock, IDialogs& dialogs, QPlainTextEdit* error_log,
                           const GeneralPage& general)
    : QObject(window),
      window_(window),
      model_(model),
      data_dir_(std::move(data_dir)),
      client_(services.client),
      files_(services.files),
      dialogs_(dialogs),
      general_(general) {
    // Made without a parent; the administration panel takes ownership when the page is added.
    page_ = new UpdatesPage(model_.UpdateSummary, error_log);
    connect(page_, &UpdatesPage::manualUpdateClicked, this, [this] { ManualUpdateButtonClick(); });
    connect(page_, &UpdatesPage::pinKeyClicked, this, [this] { pinUpdateKey(); });
    prompts_ = std::make_unique<Prompts>(*this, window_, dialogs_);
    // The engine reads the wall clock from its services, so the clock passed here replaces
    // whatever the caller put there.
    services.clock = &clock;
    engine_ = std::make_unique<UpdateEngine>(
        services,
        UpdateModel{model_.SettingsList, model_.ListBox1, model_.sites, model_.activities,
                    model_.AppNameListBox, model_.AppPathListBox, model_.SuggestedSiteLinks,
                    model_.SuggestedWebsitesListBox, model_.UpdateSummary, model_.RestartMemo},
        data_dir_, static_cast<IUpdateListener&>(*this));
    // The stamp is taken from the clock at each call, not once at construction.
    check_ = std::make_unique<UpdateCheck>(*engine_, model_.SettingsList, *prompts_,
                                           [&clock] { return currentStamp(clock); });

    // A child of this object, so it stops and goes with it; it only starts in startUp.
    UpdateTimer = new QTimer(this);
    UpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
    UpdateTimer->setInterval(kUpdateTimerInterval);
    connect(UpdateTimer, &QTimer::timeout, this, [this] { UpdateTimerTimer(); });
}

ShellUpdates::~ShellUpdates() = default;

void ShellUpdates::startUp() {
    const Settings& settings = model_.SettingsList;
    // An empty address leaves the client's proxy untouched, even when a port is stored.
    if (const std::string_view proxy = settings.line(setting::kProxyAddress); !proxy.empty())
        client_.setProxy(std::string(proxy), settings.integer(setting::kProxyPort));
    engine_->display().version = std::string(settings.line(setting::kVersionStamp));
    page_->showDisplay(engine_->display());
    UpdateTimer->start();
}

void ShellUpdates::listsLoaded() {
    page_->reload();
}

// An empty port means port 0 and is stored as an empty line.
void ShellUpdates::Button5Click(const std::string& address, const std::string& port) {
    int number = 0;
    if (!port.empty()) {
        const auto parsed = parseDecimal(port);
        // For example, port "80x" fails to parse. The new address goes to the client with the
        // stored port (or 0), and neither setting line changes.
        if (!parsed) {
            // The address takes effect with the port in force; the port and the lines stay as they were.
            client_.setProxy(address,
                             parseDecimal(model_.SettingsList.line(setting::kProxyPort)).value_or(0));
            dialogs_.information(
                window_,
                QStringLiteral("'%1' is not a valid integer value.").arg(QString::fromStdString(port)));
            return;
        }
        number = *parsed;
    }
    client_.setProxy(address, number);
    model_.SettingsList.set(setting::kProxyAddress, address);
    model_.SettingsList.set(setting::kProxyPort, port);
}

void ShellUpdates::pinUpdateKey() {
    const auto chosen =
        dialogs_.openFile(window_, QString(), QStringLiteral("Update keys (*.pub);;All files (*)"));
    if (!chosen) return;
    std::string text;
    // A read of at most 4096 bytes. Any truthy result from readFile, or text that does not parse,
    // leaves no key.
    const auto key =
        readFile(chosen->toStdString(), text, 4096, files_) ? std::nullopt : parsePublicKey(text);
    if (!key) {
        dialogs_.information(
            window_,
            QStringLiteral("%1 is not a public update key made by tumblenest-sign keygen.").arg(*chosen));
        return;
    }
    if (!dialogs_.confirm(window_,
                          QStringLiteral("Pin the update key %1? From now on updates are installed only "
                                         "when signed with it.")
                              .arg(QString::fromStdString(keyFingerprint(*key)))))
        return;
    // Written atomically so the file holds either the old key or the new one. Only after the write
    // succeeds does the engine re-read its key status.
    if (const std::error_code error =
            writeFileAtomically(data_dir_ + kPinnedKeyFile, formatPublicKey(*key), files_)) {
        dialogs_.information(
            window_,
            QStringLiteral("The key could not be saved: %1.").arg(QString::fromStdString(error.message())));
        return;
    }
    engine_->refreshKeyStatus();
}

void ShellUpdates::ManualUpdateButtonClick() {
    check_->ManualUpdateButtonClick();
}

void ShellUpdates::UpdateTimerTimer() {
    check_->UpdateTimerTimer();
}

// Order matters. Direct connections save the settings before the restart file is written, and the
// updater starts only after the file exists.
void ShellUpdates::manualRestart() {
    engine_->hideProgress();
    Q_EMIT saveSettingsRequested();
    // Line 1 "yes": the updater starts the shell again; line 2 "yes": it swaps in "newexe.bin".
    (void)writeRestartFile(data_dir_, true, files_);
    prompts_->setBusyCursor(false);
    Q_EMIT restartThroughUpdaterRequested();
}

void ShellUpdates::updateMessage(const std::string& text) {
    prompts_->information(text, {});
}

void ShellUpdates::updateDisplayChanged(const UpdateDisplay& display) {
    page_->showDisplay(display);
}

// Entries already blocked or deleted do not count. The signal fires only when the merge added at
// least one. The fetched lines are cleared afterwards.
void ShellUpdates::mergeBlockedList(TextList& blacklist_lines) {
    if (mergeBlockedEntries(model_.BlockedSiteListBox, model_.DeletedBlackListBox, blacklist_lines) > 0)
        Q_EMIT blockedListGrew();
    blacklist_lines.clear();
}

bool ShellUpdates::autoEnableActivities() const {
    return general_.autoEnableActivitiesChecked();
}

// Reloads the summary and then signals, so the window's views rebuild after the page shows the new
// notes.
void ShellUpdates::updateListsChanged() {
    page_->reload();
    // The server may have moved its clients to another address.
    page_->setServerAddress(std::string(model_.SettingsList.line(setting::kServerBaseAddress)));
    Q_EMIT listsReplaced();
}

void ShellUpdates::rebuildLauncherButtons() {
    Q_EMIT launcherButtonsStale();
}

}  // namespace tn
