#pragma once

#include <QWidget>

#include "core/text_list.h"
#include "updates/update_engine.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tn {

// The administration panel's "Updates" page `UpdatesTAB1`: the installed version, the progress of an
// update (PleaseWaitLabel, UpdateProgressBar, DownloadStatusLabel), the automatic-updates box, the
// "Check For Updates" button, the notes of the most recent update (UpdateSummary) and the error log
// (ErrorMessageMemo) of the builders. It shows what the update logic reports and hands the button's
// click on; the check itself is not the page's.
class UpdatesPage final : public QWidget {
    Q_OBJECT
public:
    // error_log: the main window's ErrorMessageMemo, which the page takes into its layout and shows.
    UpdatesPage(const TextList& summary, QPlainTextEdit* error_log, QWidget* parent = nullptr);

    // Draws the version, the captions, the bar and the button as the update logic has them.
    void showDisplay(const UpdateDisplay& display);
    // Shows UpdateSummary again after an update refilled it.
    void reload();

    bool autoUpdateChecked() const;  // AutoUpdateEnableCheckBox
    void setAutoUpdateChecked(bool on);

Q_SIGNALS:
    void manualUpdateClicked();  // ManualUpdateButton

private:
    const TextList& summary_;
    QLabel* VersionLabel = nullptr;
    QLabel* PleaseWaitLabel = nullptr;
    QCheckBox* AutoUpdateEnableCheckBox = nullptr;
    QPushButton* ManualUpdateButton = nullptr;
    QPlainTextEdit* UpdateSummary = nullptr;
    QProgressBar* UpdateProgressBar = nullptr;
    QLabel* DownloadStatusLabel = nullptr;
};

}  // namespace tn
