#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "core/settings_page.h"
#include "core/text_list.h"
#include "updates/update_engine.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tn {

// The administration panel's "Updates" page `UpdatesTAB1`: the installed version, the progress of an
// update (PleaseWaitLabel, UpdateProgressBar, DownloadStatusLabel), the automatic-updates box, the
// "Check For Updates" button, the notes of the most recent update (UpdateSummary) and the error log
// (ErrorMessageMemo) of the builders. It shows what the update logic reports and hands the button's
// click on; the check itself is not the page's. It also holds the server's address (settings line
// 10, saved with the settings only when it is an http or https address ending in "/"), how far the
// updates can be trusted (the pinned key's fingerprint, or a warning without one), the last update's
// report (what it refused or could not install, and why), and a button to pin a key file. While a
// check or a run is under way "Check For Updates" reads "Update Running..." and takes no click.
class UpdatesPage final : public QWidget, public SettingsPage {
    Q_OBJECT
public:
    // error_log: the main window's ErrorMessageMemo, which the page takes into its layout and shows.
    UpdatesPage(const TextList& summary, QPlainTextEdit* error_log, QWidget* parent = nullptr);

    // Draws the version, the captions, the bar and the button as the update logic has them.
    void showDisplay(const UpdateDisplay& display);
    // Shows UpdateSummary again after an update refilled it.
    void reload();

    // AutoUpdateEnableCheckBox from and into line 9, ServerAddressEdit from and into line 10; an
    // address the page does not accept leaves line 10 as it was.
    void load(const Settings& settings) override;
    void save(Settings& settings) const override;

    // ServerAddressEdit: the address as typed when it is one (isUpdateServerAddress), nullopt otherwise.
    std::optional<std::string> serverAddress() const;
    void setServerAddress(const std::string& address);

Q_SIGNALS:
    void manualUpdateClicked();  // ManualUpdateButton
    void pinKeyClicked();        // PinKeyButton

private:
    const TextList& summary_;
    QLabel* VersionLabel = nullptr;
    QLabel* PleaseWaitLabel = nullptr;
    QCheckBox* AutoUpdateEnableCheckBox = nullptr;
    QPushButton* ManualUpdateButton = nullptr;
    QPlainTextEdit* UpdateSummary = nullptr;
    QProgressBar* UpdateProgressBar = nullptr;
    QLabel* DownloadStatusLabel = nullptr;
    QLineEdit* ServerAddressEdit = nullptr;
    QLabel* ServerAddressHint = nullptr;
    QLabel* UpdateKeyLabel = nullptr;
    QLabel* UpdateReportLabel = nullptr;
};

}  // namespace tn
