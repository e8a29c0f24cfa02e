#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "model/shell_model.h"
#include "platform/clock.h"
#include "updates/update_check.h"
#include "updates/update_engine.h"

class QPlainTextEdit;
class QTimer;
class QWidget;

namespace tn {

class IDialogs;
class UpdatesPage;

// The main window's update side: the engine and the checks over the model, the "Updates" page, the
// UpdateTimer and the proxy of the update client. The main window composes one of these and hands it
// what only the window can do (save the settings, restart through the updater).
class ShellUpdates final : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> save_settings;            // the settings save (SaveSettingsButtonClick)
        std::function<void()> restart_through_updater;  // starts the updater and ends the shell
        std::function<bool()> auto_enable_activities;   // AutoEnableAllActivitiesCheckBox
        std::function<void()> rebuild_launcher_buttons;
        std::function<void()> lists_changed;  // an update replaced lists that other views show
    };

    // window: the parent of the message boxes; error_log: ErrorMessageMemo, shown on the page.
    // clock: the wall clock the engine checks a manifest's expiry against.
    ShellUpdates(QWidget* window, ShellModel& model, std::string data_dir, UpdateServices services,
                 const IClock& clock, IDialogs& dialogs, QPlainTextEdit* error_log, Hooks hooks);
    ~ShellUpdates() override;

    // The "Updates" page, made here and handed to the administration panel, which then owns it.
    UpdatesPage* page() const { return page_; }

    // Start-up: the proxy from lines 17 and 18 when an address is set, the version in VersionLabel,
    // and UpdateTimer started. The page loads its own lines with the panel's other pages.
    void startUp();
    // The model's lists were loaded: UpdateSummary shows the notes of the most recent update.
    void listsLoaded();
    // The proxy "Apply" (Button5Click) with the fields as typed.
    void Button5Click(const std::string& address, const std::string& port);
    void ManualUpdateButtonClick();
    // PinKeyButton: asks for a public key file and, once confirmed, pins it in the data directory.
    void pinUpdateKey();
    void UpdateTimerTimer();
    // The blocked-list merge the engine runs on the fetched "blacklist.ini" at the end of a run.
    void setBlockedListMerge(std::function<void(TextList& blacklist_lines)> merge);

    QTimer* updateTimer() const { return UpdateTimer; }
    UpdateEngine& engine() { return *engine_; }
    UpdateCheck& check() { return *check_; }

private:
    class Prompts;
    // The restart sequence after "Update Complete!" was answered Yes.
    void manualRestart();

    QWidget* window_;
    ShellModel& model_;
    std::string data_dir_;
    IHttpClient& client_;
    IFileSystem& files_;
    IDialogs& dialogs_;
    Hooks hooks_;
    std::function<void(TextList&)> merge_;
    UpdatesPage* page_ = nullptr;
    QTimer* UpdateTimer = nullptr;
    std::unique_ptr<Prompts> prompts_;
    std::unique_ptr<UpdateEngine> engine_;
    std::unique_ptr<UpdateCheck> check_;
};

}  // namespace tn
