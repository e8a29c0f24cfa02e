#pragma once

#include <QObject>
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

class GeneralPage;
class IDialogs;
class UpdatesPage;

// The main window's update side: the engine and the checks over the model, the "Updates" page, the
// UpdateTimer and the proxy of the update client. It listens to the engine itself (the page, the
// blocked-list merge into the model) and tells the window what only the window can do through its
// signals (save the settings, restart through the updater, follow replaced lists).
class ShellUpdates final : public QObject, private IUpdateListener {
    Q_OBJECT
public:
    // window: the parent of the message boxes; clock: the wall clock the engine checks a manifest's
    // expiry against; error_log: ErrorMessageMemo, shown on the page; general: the page whose
    // AutoEnableAllActivitiesCheckBox a run reads at its end. The signals are direct: connect them
    // before the first update can run.
    ShellUpdates(QWidget* window, ShellModel& model, std::string data_dir, UpdateServices services,
                 const IClock& clock, IDialogs& dialogs, QPlainTextEdit* error_log,
                 const GeneralPage& general);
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

    QTimer* updateTimer() const { return UpdateTimer; }
    UpdateEngine& engine() { return *engine_; }
    UpdateCheck& check() { return *check_; }

Q_SIGNALS:
    // The restart sequence after "Update Complete!" was answered Yes: first the settings are saved,
    // then (once the restart file is written) the updater is started, which ends the shell.
    void saveSettingsRequested();
    void restartThroughUpdaterRequested();
    // A run replaced lists that other views show (programs, suggested sites, activities); then the
    // launcher buttons are to be made again.
    void listsReplaced();
    void launcherButtonsStale();
    // A run's "blacklist.ini" added entries to the blocked list.
    void blockedListGrew();

private:
    class Prompts;
    // The restart sequence after "Update Complete!" was answered Yes.
    void manualRestart();

    // IUpdateListener
    void updateMessage(const std::string& text) override;
    void updateDisplayChanged(const UpdateDisplay& display) override;
    void mergeBlockedList(TextList& blacklist_lines) override;
    bool autoEnableActivities() const override;
    void updateListsChanged() override;
    void rebuildLauncherButtons() override;

    QWidget* window_;
    ShellModel& model_;
    std::string data_dir_;
    IHttpClient& client_;
    IFileSystem& files_;
    IDialogs& dialogs_;
    const GeneralPage& general_;
    UpdatesPage* page_ = nullptr;
    QTimer* UpdateTimer = nullptr;
    std::unique_ptr<Prompts> prompts_;
    std::unique_ptr<UpdateEngine> engine_;
    std::unique_ptr<UpdateCheck> check_;
};

}  // namespace tn
