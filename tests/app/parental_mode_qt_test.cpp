// The way into the administration panel and back, with recording doubles: the lock sequences, the
// settings save, the play timer across the panel and the first-run password check.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "access/qt/password_check.h"
#include "access/qt/set_password_form.h"
#include "access/scramble.h"
#include "app/admin_panel.h"
#include "app/main_form.h"
#include "app/shell_assembly.h"
#include "core/list_file.h"
#include "programs/qt/virtual_desktop.h"
#include "support/qt_support.h"
#include "support/shell_services.h"
#include "support/temp_dir.h"
#include "support/web_view_support.h"
#include "timer/qt/timer_controls.h"
#include "timer/qt/times_up.h"
#include "websites/qt/link_panel_view.h"

namespace tn {
namespace {

using Calls = std::vector<std::string>;

// Builds the expected log for one pass over the item locks: one "wlDisableItem <id> <state>" entry
// per id in the fixed list and in that order. So items(0) is eleven entries, from "wlDisableItem 1
// 0" to "wlDisableItem 14 0".
Calls items(int state) {
    Calls out;
    for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14})
        out.push_back("wlDisableItem " + std::to_string(id) + " " + std::to_string(state));
    return out;
}
// Expected key-lock entries for one state: four "wlDisableKey" calls, each ending in the state, so
// keys(1) starts with "wlDisableKey 0 27 3 1". The entry with 46 is not part of it; tests add it
// by hand where they expect it.
Calls keys(int state) {
    const std::string s = " " + std::to_string(state);
    return {"wlDisableKey 0 27 3" + s, "wlDisableKey 0 9 1" + s, "wlDisableKey 0 115 3" + s,
            "wlDisableKey 0 0 8" + s};
}
// Joins groups of expected calls in the given order and keeps duplicates, so a sequence that
// repeats a group is written by listing that group twice.
Calls concat(std::initializer_list<Calls> parts) {
    Calls out;
    for (const Calls& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Each test gets a fresh temporary folder and fresh recording doubles. Members are built before
// the constructor body runs, so dir already exists when the body writes into it.
class ParentalModeTest : public ::testing::Test {
protected:
    ParentalModeTest() {
        // Makes sure a Qt application object exists before any widget is created.
        test::qtApp();
        // An empty Activities folder and an empty activities.ini are in place before start() runs
        // the shell.
        std::filesystem::create_directories(dir.file("Activities"));
        dir.write("files/activities.ini", "");
        // Registers each listed sound path with the sound double. The files the tests expect to be
        // played, such as alert.wav, decent.wav and timeup, are among these.
        for (const char* f : {"tick", "timeup", "alert", "decent", "bass", "exit", "slip"})
            present.insert(dir.path() + "/files/" + f + ".wav");
        doubles.sounds.present = present;
    }

    // Starts the shell with the given password (plain; empty for none) and line 3 / 21 / 22.
    AssembledShell start(const std::string& password, const std::string& line3 = "no",
                         const std::string& line21 = "", const std::string& line22 = "") {
        std::string config;
        for (std::size_t i = 0; i < 25; ++i) {
            std::string v = i == 5 ? "5" : "";
            if (i == 0) v = ScrambleText(password);
            if (i == 3) v = line3;
            if (i == 21) v = line21;
            if (i == 22) v = line22;
            config += v + "\r\n";
        }
        dir.write("files/config.ini", config);
        // The callback counts each termination request the shell makes in terminated.
        auto form = doubles.startShell(dir.path() + "/", [this] { ++terminated; });
        // Startup's own calls are cleared here, so every expected call list in the tests covers
        // only what happens after start returns.
        doubles.log->calls.clear();
        return form;
    }

    // Clicks the gear and answers the prompt: typed text then OK, or Cancel when cancel is set.
    void gear(TForm1& form, const QString& typed, bool cancel = false) {
        // The answer is registered before the click because the prompt is answered from the event
        // loop. whenShown runs the lambda when the prompt appears.
        TPasswordCheck* prompt = form.passwordCheck();
        test::whenShown(prompt, [prompt, typed, cancel] {
            prompt->Edit1->setText(typed);
            cancel ? prompt->Button2Click() : prompt->Button1Click();
        });
        clickGearAndWait(form);
    }
    // The gear opens the prompt and returns at once; the answer comes from the event loop.
    static void clickGearAndWait(TForm1& form) {
        form.GearsClick();
        // The prompt must be visible right after the click. waitFor then runs the event loop until
        // the queued answer hides it, and EXPECT_TRUE fails if that never happens.
        EXPECT_TRUE(form.passwordCheck()->isVisible());
        EXPECT_TRUE(test::waitFor([&] { return !form.passwordCheck()->isVisible(); }));
    }

    test::TempDir dir;
    test::RecordingServices doubles;
    std::set<std::string> present;
    // Counts calls of the termination callback passed to startShell.
    int terminated = 0;
};

TEST_F(ParentalModeTest, TheRightPasswordLiftsEveryLockAndOpensThePanel) {
    auto form = start("secret", "yes");
    // The link panel is shown first so the test can check that opening the administration panel
    // hides it.
    test::control<LinkPanelView>(&*form, "LinkPanel")->show();
    gear(*form, QStringLiteral("secret"));
    // Release order: every item lock to 0, every key lock to 0, then the 46 entry to 0, then
    // FreeHook.
    EXPECT_EQ(doubles.log->calls, concat({items(0), keys(0), {"wlDisableKey 0 46 3 0", "FreeHook"}}));
    EXPECT_TRUE(test::control<AdminPanel>(&*form, "TestPanel")->isVisibleTo(form.get()));
    EXPECT_FALSE(test::control<LinkPanelView>(&*form, "LinkPanel")->isVisibleTo(form.get()));
    // The typed password must not stay in the prompt after a successful check.
    EXPECT_TRUE(form->passwordCheck()->enteredPassword().empty());
    EXPECT_FALSE(form->passwordCheck()->isVisible());
}

TEST_F(ParentalModeTest, AWrongPasswordReleasesNothing) {
    auto form = start("secret");
    TPasswordCheck* prompt = form->passwordCheck();
    test::whenShown(prompt, [prompt] {
        // Each attempt differs from "secret" only by case or by a trailing space. Both are
        // rejected, so the comparison is exact. Each rejection plays alert.wav and shows the
        // message, and nothing is unlocked.
        for (const char* attempt : {"Secret", "secret "}) {
            prompt->Edit1->setText(QString::fromLatin1(attempt));
            prompt->Button1Click();
        }
        // Cancel ends the prompt after the two failures; without it clickGearAndWait would wait
        // for a prompt that never hides.
        prompt->Button2Click();
    });
    clickGearAndWait(*form);
    EXPECT_EQ(doubles.log->calls, (Calls{"play alert.wav", "play alert.wav"}));
    EXPECT_EQ(doubles.dialogs.shown, (std::vector<QString>(2, QStringLiteral("Incorrect Password!"))));
    EXPECT_FALSE(test::control<AdminPanel>(&*form, "TestPanel")->isVisibleTo(form.get()));
    EXPECT_TRUE(test::control<QTabWidget>(&*form, "PageControl1")
                    ->isVisibleTo(form.get()));  // Cancel brings the tabs back
}

TEST_F(ParentalModeTest, WithoutAStoredPasswordOkAndCancelBothOpenThePanel) {
    {
        // With an empty stored password, OK with nothing typed counts as a match.
        auto form = start("");
        gear(*form, QString());
        // The prompt's release, then the gear's own steps for a shell without a password.
        EXPECT_EQ(
            doubles.log->calls,
            concat({items(0), keys(0), {"wlDisableKey 0 46 3 0", "FreeHook", "showTaskBar", "FreeHook"}}));
        EXPECT_TRUE(test::control<AdminPanel>(&*form, "TestPanel")->isVisibleTo(form.get()));
    }
    {
        // A fresh shell, so the cancelled case's log does not include the first block's calls.
        auto form = start("");
        gear(*form, QString(), true);
        // Cancelled: the locks stay, but the task bar and the panel are there.
        EXPECT_EQ(doubles.log->calls, (Calls{"showTaskBar", "FreeHook"}));
        EXPECT_TRUE(test::control<AdminPanel>(&*form, "TestPanel")->isVisibleTo(form.get()));
    }
}

TEST_F(ParentalModeTest, SaveAndReturnToLockedMode) {
    auto form = start("secret", "yes");
    gear(*form, QStringLiteral("secret"));
    AdminPanel* panel = test::control<AdminPanel>(&*form, "TestPanel");
    auto* ctrl_alt_del = panel->findChild<QCheckBox*>(QStringLiteral("CTLALTDELCheck"));
    ASSERT_NE(ctrl_alt_del, nullptr);
    ctrl_alt_del->setChecked(false);
    doubles.log->calls.clear();
    // SaveSettingsButtonClick returns true when every file was written.
    ASSERT_TRUE(form->SaveSettingsButtonClick());
    EXPECT_TRUE(doubles.log->calls.empty());  // unticked: no call until the return
    EXPECT_EQ(TextList::fromText(dir.read("files/config.ini"))[3], "no");

    ctrl_alt_del->setChecked(true);
    ASSERT_TRUE(form->SaveSettingsButtonClick());
    EXPECT_EQ(doubles.log->calls, Calls{"wlDisableKey 0 46 3 1"});  // ticked: locked at once

    // Unticked again before the return, so the return must release the 46 lock (state 0) rather
    // than set it.
    ctrl_alt_del->setChecked(false);
    doubles.log->calls.clear();
    // Button12Click returns to locked mode. Traced log: decent.wav, then items and keys at 1, the
    // desktop policy, items again, the policy again, the 46 release, and items a third time.
    form->Button12Click();
    // The desktop policy lock sits between the key lock and the Ctrl+Alt+Del step.
    const Calls policy = {
        "registry write HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer "
        "NoDesktop=1"};
    EXPECT_EQ(doubles.log->calls, concat({{"play decent.wav"},
                                          items(1),
                                          keys(1),
                                          policy,
                                          items(1),
                                          policy,
                                          {"wlDisableKey 0 46 3 0"},
                                          items(1)}));
    // After the return the panel is hidden and the tabs are back.
    EXPECT_FALSE(panel->isVisibleTo(form.get()));
    EXPECT_TRUE(test::control<QTabWidget>(&*form, "PageControl1")->isVisibleTo(form.get()));
}

TEST_F(ParentalModeTest, AFailedSaveNamesTheFileAndKeepsThePanelState) {
    auto form = start("secret");
    // A directory at the target path makes writing sites.ini fail.
    std::filesystem::create_directories(dir.file("files/sites.ini"));  // cannot be replaced
    // This name gives appnames.ini something to write, so the file's absence shows the save
    // stopped before reaching it.
    form->model().AppNameListBox.append("Calculator");
    // A failed save returns false and shows exactly one dialog, which names the file.
    EXPECT_FALSE(form->SaveSettingsButtonClick());
    ASSERT_EQ(doubles.dialogs.shown.size(), 1u);
    EXPECT_TRUE(
        doubles.dialogs.shown[0].contains(QStringLiteral("\"files/sites.ini\" could not be written")));
    EXPECT_FALSE(dir.exists("files/appnames.ini"));  // the save stopped at the failing file
}

TEST_F(ParentalModeTest, ADiskFullDuringSaveSettingsTellsTheParentAndLosesNothing) {
    auto form = start("secret");
    gear(*form, QStringLiteral("secret"));
    // appnames.ini exists and is empty beforehand, so the test can check that the failed save left
    // it unchanged.
    dir.write("files/appnames.ini", "");
    const std::string config_before = dir.read("files/config.ini");
    AdminPanel* panel = test::control<AdminPanel>(&*form, "TestPanel");
    auto* block_popups = panel->findChild<QCheckBox*>(QStringLiteral("BlockPopUpsCheckBox"));
    ASSERT_NE(block_popups, nullptr);
    block_popups->setChecked(true);
    form->model().AppNameListBox.append("Calculator");

    // The disk fills up before the first byte of the save.
    doubles.files.failFrom(FaultyFileSystem::Call::Write, 1, ENOSPC);
    panel->findChild<QPushButton*>(QStringLiteral("SaveSettingsButton"))->click();
    ASSERT_EQ(doubles.dialogs.shown.size(), 1u);
    const QString message = doubles.dialogs.shown[0];
    // The expected reason comes from std::make_error_code, so the check does not depend on the
    // platform's wording for ENOSPC.
    const std::string reason = std::make_error_code(std::errc::no_space_on_device).message();
    EXPECT_TRUE(message.contains(QString::fromStdString("could not be written (" + reason + ")")))
        << message.toStdString();
    // Every file keeps its previous content, and no temporary file is left behind.
    EXPECT_EQ(dir.read("files/config.ini"), config_before);
    EXPECT_EQ(dir.read("files/appnames.ini"), "");
    // Any name containing ".tmp" fails the check.
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("files")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    // The parent's changes stay on the open panel and in memory ...
    EXPECT_TRUE(panel->isVisibleTo(form.get()));
    EXPECT_TRUE(block_popups->isChecked());
    EXPECT_EQ(form->model().AppNameListBox.at_or_empty(0), "Calculator");

    // ... so the next save, once there is room, writes them all.
    doubles.files.heal();
    panel->findChild<QPushButton*>(QStringLiteral("SaveSettingsButton"))->click();
    // Still one dialog: the successful save adds none.
    EXPECT_EQ(doubles.dialogs.shown.size(), 1u);
    EXPECT_EQ(TextList::fromText(dir.read("files/config.ini"))[setting::kBlockPopUps], "yes");
    EXPECT_EQ(dir.read("files/appnames.ini"), "Calculator\r\n");
}

TEST_F(ParentalModeTest, TheCountdownPausesInThePanelAndResumesOnReturn) {
    auto form = start("secret", "no", "yes", "0");  // 5 minutes, armed at start
    TimerControls* t = test::control<TimerControls>(&*form, "TimerControls");
    EXPECT_TRUE(t->ParentTimer->isActive());
    // Starting from 5 minutes, two ticks show 00:04:59, and one more tick after the return shows
    // 00:04:58. So the time spent in the panel neither removes nor adds a second.
    t->ParentTimerTimer();
    t->ParentTimerTimer();
    EXPECT_EQ(t->TimeLabel->text(), QStringLiteral("00:04:59"));
    gear(*form, QStringLiteral("secret"));
    EXPECT_FALSE(t->ParentTimer->isActive());
    EXPECT_FALSE(t->TimeLabel->isVisibleTo(form.get()));
    // Taken while paused in the panel; the return must resume from exactly this value.
    const auto remaining = t->timer().remainingSeconds();
    form->Button12Click();
    EXPECT_TRUE(t->ParentTimer->isActive());
    EXPECT_EQ(t->timer().remainingSeconds(), remaining);
    t->ParentTimerTimer();
    EXPECT_EQ(t->TimeLabel->text(), QStringLiteral("00:04:58"));
}

TEST_F(ParentalModeTest, TimeUpHidesTheTabsAndShowsTheBoxUnlessThePromptIsOpen) {
    // Runs once with the prompt closed and once with it open. Each pass starts a fresh shell.
    for (const bool prompt_open : {false, true}) {
        auto form = start("secret", "no", "yes", "0");
        TimerControls* t = test::control<TimerControls>(&*form, "TimerControls");
        // With the prompt open when time runs out, the tabs are still hidden but the time-up box
        // stays hidden.
        if (prompt_open) form->passwordCheck()->openNonModal();
        // Ticks until the timer reports time up, however many ticks that takes.
        while (!t->timer().timeUp())
            t->ParentTimerTimer();
        EXPECT_EQ(t->TimeLabel->text(), QStringLiteral("00:00:00"));
        EXPECT_FALSE(test::control<QTabWidget>(&*form, "PageControl1")->isVisibleTo(form.get()));
        EXPECT_EQ(form->timesUp()->isVisible(), !prompt_open) << prompt_open;
        EXPECT_EQ(test::control<AdminPanel>(&*form, "TestPanel")
                      ->findChild<QPushButton*>(QStringLiteral("TimerButton"))
                      ->text(),
                  QStringLiteral("Set Timer"));
        // Exactly one log entry starting with "play timeup", however many ticks ran.
        EXPECT_EQ(doubles.log->starting("play timeup").size(), 1u);
        // Nothing counts on: no time below zero is ever shown.
        EXPECT_FALSE(t->ParentTimer->isActive());
        // One more tick after the timer stopped must leave the label at zero.
        t->ParentTimerTimer();
        EXPECT_EQ(t->TimeLabel->text(), QStringLiteral("00:00:00"));
        // Cancel closes the prompt left open, so it does not carry into the next pass.
        if (prompt_open) form->passwordCheck()->Button2Click();
    }
}

TEST_F(ParentalModeTest, TimeUpClosesTheVirtualDesktopAndTheProgramsStartedFromIt) {
    auto form = start("secret", "no", "yes", "0");
    // Window 1001 exists before the virtual desktop opens; 1002 appears after. Only 1002 is asked
    // to close.
    doubles.windows.windows = {{1001, "Old editor"}};  // ids apart from Qt's own windows
    form->VirtualDesktopImageClick();
    ASSERT_TRUE(form->virtualDesktop()->isVisible());
    doubles.windows.windows.push_back({1002, "Calculator"});
    doubles.log->calls.clear();
    TimerControls* t = test::control<TimerControls>(&*form, "TimerControls");
    while (!t->timer().timeUp())
        t->ParentTimerTimer();
    // starting("askToClose") keeps only the log entries with that prefix.
    EXPECT_EQ(doubles.log->starting("askToClose"), Calls{"askToClose 1002"});
    EXPECT_FALSE(form->virtualDesktop()->isVisible());
    EXPECT_TRUE(form->timesUp()->isVisible());
}

TEST_F(ParentalModeTest, SetAndClearFromTheTimerPage) {
    auto form = start("secret");
    auto* timer_button = test::control<AdminPanel>(&*form, "TestPanel")
                             ->findChild<QPushButton*>(QStringLiteral("TimerButton"));
    ASSERT_NE(timer_button, nullptr);
    // No row is selected yet, so setting the timer only shows "No time selected".
    form->TimerButtonClick();
    EXPECT_EQ(doubles.dialogs.shown, std::vector<QString>{QStringLiteral("No time selected")});
    test::control<AdminPanel>(&*form, "TestPanel")
        ->findChild<QListWidget*>(QStringLiteral("TimeListBox"))
        ->setCurrentRow(23);  // "2 hrs"
    // Row 23 is stored as "23" in the timer-length line and sets 7200 seconds. The button then
    // offers to clear the timer.
    form->TimerButtonClick();
    EXPECT_EQ(timer_button->text(), QStringLiteral("Clear Timer"));
    EXPECT_EQ(form->model().SettingsList.line(setting::kTimerLength), "23");
    EXPECT_EQ(test::control<TimerControls>(&*form, "TimerControls")->timer().remainingSeconds(), 7200);
    EXPECT_FALSE(test::control<TimerControls>(&*form, "TimerControls")
                     ->ParentTimer->isActive());  // starts on the return
    // A second click clears the timer and hides the countdown label.
    form->TimerButtonClick();
    EXPECT_EQ(timer_button->text(), QStringLiteral("Set Timer"));
    EXPECT_FALSE(test::control<TimerControls>(&*form, "TimerControls")->TimeLabel->isVisibleTo(form.get()));
}

TEST_F(ParentalModeTest, FirstRunAdoptsTheRegistryCopyOrAsksOnce) {
    {
        auto form = start("secret");
        // The registry double belongs to the fixture, so this value is still there for the second
        // block.
        doubles.registry.putString(IRegistry::Root::LocalMachine, "SOFTWARE\\TUMBLENEST", "pw",
                                   ScrambleText("other"));
        const std::string before = dir.read("files/config.ini");
        // The first-run check is called directly instead of waiting for its timer.
        form->CheckPWTimerTimer();
        EXPECT_EQ(dir.read("files/config.ini"), before);  // line 0 set: nothing written
    }
    {
        auto form = start("");
        form->CheckPWTimerTimer();
        EXPECT_EQ(form->model().SettingsList.line(0), ScrambleText("other"));
        EXPECT_EQ(TextList::fromText(dir.read("files/config.ini"))[0], ScrambleText("other"));
        EXPECT_FALSE(form->setPasswordForm()->isVisible());
    }
    {
        // With no registry copy the set-password form is shown, and shown counts how often. It
        // must be exactly once.
        doubles.registry.deleteValue(IRegistry::Root::LocalMachine, "SOFTWARE\\TUMBLENEST", "pw");
        auto form = start("");
        int shown = 0;
        TSetPWForm* set = form->setPasswordForm();
        test::whenShown(set, [set, &shown] {
            ++shown;
            set->PWEdit->setText(QStringLiteral("new one"));
            set->PWConfirmEdit->setText(QStringLiteral("new one"));
            set->SpTBXButton1Click();
        });
        form->CheckPWTimerTimer();
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(TextList::fromText(dir.read("files/config.ini"))[0], ScrambleText("new one"));
        EXPECT_EQ(doubles.dialogs.shown.back(), QStringLiteral("Password Saved"));
    }
}

}  // namespace
}  // namespace tn
