// The main window's parental side: the way into the administration panel and back, the settings
// save, the play timer's commands and the first-run password check.
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineView>

#include "access/first_run.h"
#include "access/password_change.h"
#include "access/password_prompt.h"
#include "access/qt/password_check.h"
#include "access/qt/set_password_form.h"
#include "app/about_box.h"
#include "app/admin_panel.h"
#include "app/general_page.h"
#include "app/help_viewer.h"
#include "app/main_form.h"
#include "app/shell_updates.h"
#include "core/list_file.h"
#include "core/qt/dialogs.h"
#include "lockdown/desktop_policy.h"
#include "lockdown/parental_session.h"
#include "lockdown/qt/volume_control.h"
#include "model/settings_save.h"
#include "programs/qt/allowed_programs_page.h"
#include "programs/qt/virtual_desktop.h"
#include "timer/qt/timer_controls.h"
#include "timer/qt/timer_page.h"
#include "timer/qt/times_up.h"
#include "websites/qt/browser_pane.h"
#include "websites/qt/carousel_view.h"
#include "websites/qt/link_panel_view.h"
#include "websites/qt/web_engine.h"

namespace tn {

void TForm1::QuestionmarkImageClick() {
    if (AboutBox) AboutBox->openModal();
}

void TForm1::SpTBXButton8Click() {
    // The guide opens inside the shell: an outside viewer may be missing, and would offer the parent
    // file dialogs over the child's machine. The viewer is made at the first use and kept.
    const QString guide = QString::fromStdString(path("Tumblenest_How_To.pdf"));
    if (!QFileInfo(guide).isFile()) {
        services_.dialogs.information(this, QStringLiteral("The parents' guide is missing: ") + guide);
        return;
    }
    auto* viewer = findChild<THelpViewer*>();
    if (viewer == nullptr) viewer = new THelpViewer(guide, this);
    viewer->openGuide();
}

void TForm1::GearsClick() {
    if (!PasswordCheck) return;
    if (PasswordCheck->isVisible()) {
        PasswordCheck->showPrompt();  // to the front
        return;
    }
    link_panel_->hide();
    browser_->SpTBXButton6Click();  // stop loading
    PageControl1->hide();
    // Opened without a modal loop of its own; the rest happens once it has closed.
    PasswordCheck->showPrompt([this] { gearPromptClosed(); });
    // No page does anything while the prompt is open: none can come up over it or take its keys.
    syncBrowserHold();
}

void TForm1::gearPromptClosed() {
    // Every way the prompt closes leaves the entered password empty, so this holds exactly when no
    // password is stored: the panel then opens even after Cancel, and the task bar comes back.
    if (!decidePasswordEntry(model_.SettingsList.line(setting::kPassword), PasswordCheck->enteredPassword())
             .releases()) {
        return;
    }
    // The panel is the parent's: it takes input and may be minimised.
    locked_ = false;
    time_up_gate_->open();
    carousel_->setScrollTimerEnabled(false);
    TestPanel->show();
    TestPanel->raise();
    session_->openForParent();
    volume_->setShown(true);
    syncBrowserHold();
}

void TForm1::syncBrowserHold() {
    const bool hold = time_up_gate_->isClosed() || (PasswordCheck && PasswordCheck->isVisible());
    if (hold != ShellWebPage::allHeld()) ShellWebPage::holdAll(hold);
}

void TForm1::releaseLocks(bool password_stored) {
    locked_ = false;
    time_up_gate_->open();
    carousel_->setScrollTimerEnabled(false);
    if (TimesUp && TimesUp->isVisible()) TimesUp->dismiss();
    TestPanel->show();
    TestPanel->raise();
    timer_->timer().pause();
    timer_->sync();
    // Every lock lifted and the keyboard hook ended (WinkeybuttonClick's work), in their fixed order.
    session_->release(password_stored);
    if (password_stored) link_panel_->hide();
    if (timer_->timer().timeUp()) timer_->TimeLabel->hide();
    syncBrowserHold();
}

void TForm1::WinkeybuttonClick() {
    services_.keyboard_hook.FreeHook();
}

bool TForm1::SaveSettingsButtonClick() {
    // The pages' lines go into the model first, so a failed write keeps them for the next save.
    TestPanel->save(model_.SettingsList);
    const SaveResult result = saveSettings(model_, services_.lockdown, data_dir_, services_.files,
                                           [this] { carousel_->reloadAfterSettingsSave(model_.sites); });
    if (!result.ok) {
        services_.dialogs.information(this, QString::fromStdString(result.message()));
        return false;
    }
    rebuildActivities();
    Q_EMIT listsRebuilt();
    ActivitiesWebBrowser->load(QUrl::fromLocalFile(QString::fromStdString(activitiesPagePath(data_dir_))));
    RebuildLauncherButtons();
    return true;
}

void TForm1::Button12Click() {
    // The child's screen is locked again even when the save failed: the parent has read which file
    // could not be written, and the settings stay in memory for the next save.
    (void)SaveSettingsButtonClick();
    if (sounds_) sounds_->play(Sounds::Decent);
    TestPanel->hide();
    PageControl1->show();
    timer_->timer().resume();
    timer_->sync();
    locked_ = true;
    session_->relock(model_.SettingsList.yes(setting::kDisableCtrlAltDel));
    setGeometry(QGuiApplication::primaryScreen()->geometry());
    volume_->setShown(model_.SettingsList.yes(setting::kShowVolumeControl));
    carousel_->setScrollTimerEnabled(model_.SettingsList.yes(setting::kLinkScrolling));
}

void TForm1::TimerButtonClick() {
    const SetClearResult result = timer_->timer().setOrClear(timer_page_->selectedLength());
    if (result.timer_length) model_.SettingsList.set(setting::kTimerLength, *result.timer_length);
    timer_->sync();
    if (result.message) services_.dialogs.information(this, QString::fromStdString(*result.message));
}

void TForm1::syncTimerButton() {
    timer_page_->showButtonCaption(timer_->timer().buttonCaption());
}

void TForm1::timeUp() {
    // Only the gear and the box take the child's input from here until the parent's password.
    time_up_gate_->close();
    if (VirtualDesktop) VirtualDesktop->ExitButtonClick();
    showFullScreen();
    carousel_->setScrollTimerEnabled(false);
    PageControl1->hide();
    // Every browser the child could reach stops and stays out of reach: the pop-up window is put
    // away, and every page loads nothing, opens nothing and runs no script until the password.
    closePopUp();
    link_panel_->hide();
    syncBrowserHold();
    if (sounds_) sounds_->play(Sounds::TimesUp);
    syncTimerButton();
    if (TimesUp && !(PasswordCheck && PasswordCheck->isVisible())) TimesUp->showTimesUp();
}

void TForm1::Button2Click() {
    const GeneralPage::PasswordEntry entry = general_page_->passwordEntry();
    const PasswordChange change =
        changePassword(model_.SettingsList, entry.current, entry.new_password, entry.confirmation, [this] {
            return saveListFile(path("files/config.ini"), model_.SettingsList.lines(), services_.files);
        });
    if (change.clear_current) general_page_->clearCurrentPassword();
    if (change.clear_new) general_page_->clearNewPassword();
    services_.dialogs.information(this, QString::fromStdString(change.message));
}

void TForm1::CheckPWTimerTimer() {
    CheckPWTimer->stop();
    if (!SetPWForm) return;
    const FirstRunResult result = runFirstRunPasswordCheck(
        services_.registry, model_.SettingsList, [this] { SetPWForm->openModal(); },
        [this] {
            // The shell may have been closed from outside while the form was open; the close
            // sequence has written the settings already.
            if (closing_) return std::error_code();
            return saveListFile(path("files/config.ini"), model_.SettingsList.lines(), services_.files);
        });
    if (result.write_error) {
        services_.dialogs.information(
            this, QStringLiteral("The settings file \"files/config.ini\" could not be written: %1.")
                      .arg(QString::fromStdString(result.write_error.message())));
    }
}

}  // namespace tn
