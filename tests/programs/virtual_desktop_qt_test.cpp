// The virtual desktop form with recording doubles: opening, the delayed start, its launcher
// buttons and the close action.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/doubles/recording.h"
#include "programs/qt/virtual_desktop.h"
#include "support/qt_support.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace tn {
namespace {

using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

// The form is built on first use, so a test can set windows, paths and pending first. Its signals
// are logged next to the doubles' calls in one ordered log.
class VirtualDesktopFormTest : public ::testing::Test {
protected:
    VirtualDesktopFormTest() {
        test::qtApp();
        dir.write("my games/run", "");
        // Each entry is an id, a title, then whether the window is visible, so the helper is
        // hidden.
        windows.windows = {{101, "Tumblenest"}, {102, "Hidden helper", false}};
    }
    // Destroys the form in the destructor body, before any member it was given.
    ~VirtualDesktopFormTest() override { vd.reset(); }

    TVirtualDesktop& form() {
        if (!vd) {
            vd = std::make_unique<TVirtualDesktop>(
                TVirtualDesktop::Services{windows, shell_open, links, dialogs, display_mode}, names, paths,
                pending);
            QObject::connect(vd.get(), &TVirtualDesktop::mainWindowMinimizeRequested,
                             [this] { log->add("minimize main"); });
            QObject::connect(vd.get(), &TVirtualDesktop::mainWindowMaximizeRequested,
                             [this] { log->add("maximize main"); });
            QObject::connect(vd.get(), &TVirtualDesktop::slipSoundRequested,
                             [this] { log->add("play slip"); });
        }
        return *vd;
    }
    // Processes events until condition holds (or a few seconds pass).
    static bool until(const std::function<bool()>& condition) {
        return test::eventually([&] {
            QCoreApplication::processEvents();
            return condition();
        });
    }

    // Shared by every double, so the calls of all of them appear in one order.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    RecordingWindows windows{log};
    RecordingShellOpen shell_open{log};
    RecordingShellLinks links{log};
    RecordingDisplayMode display_mode{log};
    test::ScriptedDialogs dialogs;
    TextList names = TextList::fromLines({"Paint", "Game", "Notes"});
    TextList paths = TextList::fromLines({"/usr/bin/paint", "/home/kid/Game.desktop", "/usr/bin/notes"});
    // The pending shortcut target, which the form reads at opening and clears once the start goes
    // through.
    std::string pending;
    test::TempDir dir;
    std::unique_ptr<TVirtualDesktop> vd;
};

TEST_F(VirtualDesktopFormTest, OpensFullScreenWithItsButtonsAndRecordsTheTitles) {
    TVirtualDesktop& d = form();
    d.open();
    ASSERT_TRUE(until([&] { return d.isVisible(); }));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Brightwing Virtual Desktop"));
    EXPECT_EQ(d.geometry(), screen);
    EXPECT_TRUE(d.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(d.exitButton()->text(), QStringLiteral("X"));
    EXPECT_EQ(d.exitButton()->toolTip(),
              QStringLiteral("Close the virtual desktop and return to Tumblenest"));
    // The button is 41 × 33 at the right edge with a 2-pixel gap: width − 43 + 41 = width − 2.
    EXPECT_EQ(d.exitButton()->geometry(), QRect(screen.width() - 43, 0, 41, 33));
    // Launcher buttons start on the second row, at y 58, with the same split as the main window's
    // panel.
    const int half = screen.width() / 2 - 6;
    const std::vector<QRect> expected = {{2, 58, half, 25}, {half + 4, 58, half, 25}, {2, 87, half, 25}};
    ASSERT_EQ(d.launcherButtons().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(d.launcherButtons()[i]->objectName(), QString("TEMPBUTTON%1").arg(i));
        EXPECT_EQ(d.launcherButtons()[i]->geometry(), expected[i]);
    }
    EXPECT_EQ(d.launcherButtons()[1]->text(), QStringLiteral("Game"));
    // No program has a window yet: it covers the whole screen.
    EXPECT_EQ(d.mask(), QRegion(d.rect()));

    // Taken at opening, and the hidden helper is recorded too.
    EXPECT_EQ(d.titles().OriginalListBox, (Strings{"Tumblenest", "Hidden helper"}));
    EXPECT_TRUE(d.restoreTimer()->isActive());
    EXPECT_EQ(d.restoreTimer()->interval(), 3000);
    EXPECT_FALSE(d.delayTimer()->isActive());
    EXPECT_TRUE(d.timer1()->isActive());
    EXPECT_EQ(log->calls, Strings{"display record"});

    // Knocked out of place, it goes back at the next tick of Timer1.
    d.showNormal();
    d.setGeometry(10, 10, 300, 200);
    d.Timer1Timer();
    EXPECT_TRUE(until([&] { return d.geometry() == screen; }));
    EXPECT_EQ(d.exitButton()->geometry(), QRect(screen.width() - 43, 0, 41, 33));
}

TEST_F(VirtualDesktopFormTest, HolesFollowTheProgramWindowsOnScreen) {
    // The fields are id, title, visible, minimised and frame.
    windows.windows = {{101, "Tumblenest", true, false, {0, 0, 400, 300}}};
    TVirtualDesktop& d = form();
    d.open();
    ASSERT_TRUE(until([&] { return d.isVisible(); }));
    EXPECT_EQ(d.holeTimer()->interval(), 200);
    ASSERT_TRUE(d.holeTimer()->isActive());
    const QRect screen = d.rect();
    QRegion buttons(d.exitButton()->geometry());
    for (const auto& button : d.launcherButtons())
        buttons += button->geometry();

    // A program's window under the launcher buttons (moved down below them) and one reaching past
    // the screen's edge; a new window of an old title, and new ones not on screen, make no hole.
    windows.windows.push_back({105, "Game", true, false, {0, 40, 300, 200}});
    windows.windows.push_back({106, "Chat", true, false, {screen.width() - 100, 500, 300, 100}});
    // Of the rest, tumblenest repeats an old title in another case, two windows are off screen and
    // one is untitled, so none of them makes a hole.
    windows.windows.push_back({107, "tumblenest", true, false, {500, 100, 100, 100}});
    windows.windows.push_back({108, "Minimised", false, true, {600, 100, 100, 100}});
    windows.windows.push_back({109, "Hidden", false, false, {700, 100, 100, 100}});
    windows.windows.push_back({110, "", true, false, {800, 100, 100, 100}});
    const int strip = d.stripHeight();
    // The third button's row starts at 87, so the strip height is 87 + 25 + 4 = 116.
    EXPECT_EQ(strip, 87 + 25 + 4);  // the second row of buttons, and a margin
    const QRegion holes = QRegion(0, strip, 300, 200) + QRect(screen.width() - 100, 500, 100, 100);
    ASSERT_TRUE(until([&] { return d.holes() == holes; }));
    // Only the window inside the strip is moved.
    EXPECT_EQ(log->starting("moveTo"), Strings{"moveTo 105 0 " + std::to_string(strip)});
    // The buttons stay over the holes.
    EXPECT_EQ(d.mask(), QRegion(screen) - holes + buttons);
    // (250, 200) lies inside Game's hole and under no button.
    EXPECT_FALSE(d.mask().contains(QPoint(250, 200)));

    // It moves, then closes.
    windows.windows[1].frame = {50, 400, 300, 200};
    // windows[1] is Game. Its hole follows it within a few ticks of the 200 ms timer, which puts
    // (150, 150) back in the mask.
    ASSERT_TRUE(until([&] { return d.holes().contains(QPoint(60, 410)); }));
    EXPECT_FALSE(d.mask().contains(QPoint(60, 410)));
    EXPECT_TRUE(d.mask().contains(QPoint(150, 150)));
    // Removes Game and Chat. With no holes left, the mask is the whole screen again.
    windows.windows.erase(windows.windows.begin() + 1, windows.windows.begin() + 3);
    ASSERT_TRUE(until([&] { return d.holes().isEmpty(); }));
    EXPECT_EQ(d.mask(), QRegion(screen));

    d.ExitButtonClick();
    EXPECT_FALSE(d.holeTimer()->isActive());
}

TEST_F(VirtualDesktopFormTest, DelayedStartStartsThePendingTargetInItsFolder) {
    // The same form object serves both rounds, because it is made once and then reopened.
    for (const bool starts : {true, false}) {
        SCOPED_TRACE(starts ? "starts" : "fails");
        log->calls.clear();
        dialogs.shown.clear();
        shell_open.start_result = starts;
        const std::string target = dir.file("my games/run");
        pending = target;
        windows.windows = {{101, "Tumblenest"}, {102, "Hidden helper", false}};
        TVirtualDesktop& d = form();
        d.open();
        // A pending target arms the one-second delay timer at opening.
        ASSERT_TRUE(d.delayTimer()->isActive());
        EXPECT_EQ(d.delayTimer()->interval(), 1000);
        // Appears before the start: the fresh snapshot takes it as already there.
        windows.windows.push_back({103, "Launched by hand"});
        d.DelayTimerTimer();  // the tick, a second after opening

        ASSERT_TRUE(until([&] { return !log->starting("start").empty(); }));
        EXPECT_FALSE(d.delayTimer()->isActive());
        // The snapshot taken at the start leaves out the hidden helper but keeps the window that
        // appeared before it.
        EXPECT_EQ(d.titles().OriginalListBox, (Strings{"Tumblenest", "Launched by hand"}));
        // The target starts in its own folder, given with a trailing slash.
        EXPECT_EQ(log->starting("start"), Strings{"start " + target + " " + dir.file("my games/")});
        if (starts) {
            EXPECT_EQ(log->starting("minimize"), Strings{"minimize main"});
            EXPECT_TRUE(dialogs.shown.empty());
            // On success the main window is minimised and the target is cleared.
            EXPECT_TRUE(until([&] { return pending.empty(); }));
        } else {
            EXPECT_TRUE(log->starting("minimize").empty());
            EXPECT_EQ(dialogs.shown,
                      std::vector<QString>{QStringLiteral("Unable to Load Software Application!")});
            // Kept for the next opening.
            QTest::qWait(700);
            EXPECT_EQ(pending, target);
        }
        d.ExitButtonClick();
    }
}

// Only the target the start used is cleared, so one set after the start survives the 700 ms wait.
TEST_F(VirtualDesktopFormTest, ATargetSetWhileTheStartSettlesIsKept) {
    pending = "/opt/game";
    TVirtualDesktop& d = form();
    d.open();
    d.DelayTimerTimer();
    ASSERT_TRUE(until([&] { return !log->starting("start").empty(); }));
    pending = "/opt/other";
    QTest::qWait(700);
    EXPECT_EQ(pending, "/opt/other");
}

TEST_F(VirtualDesktopFormTest, LauncherButtonsOpenTheirProgramOnly) {
    pending = "/left/over";
    TVirtualDesktop& d = form();
    d.open();
    // Stopped by hand so the pending target cannot start during the click.
    d.delayTimer()->stop();
    log->calls.clear();
    QTest::mouseClick(d.launcherButtons()[1], Qt::LeftButton);

    // Only Game.desktop opens. The leftover pending target is dropped and the form stays up.
    EXPECT_EQ(log->calls, Strings{"shellOpen [] [/home/kid/Game.desktop] [] []"});
    EXPECT_TRUE(pending.empty());
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.delayTimer()->isActive());
}

TEST_F(VirtualDesktopFormTest, ALaunchOfARunningProgramBringsItsWindowsToTheFront) {
    TVirtualDesktop& d = form();
    d.open();
    // A first launch, made before any of its windows exists.
    d.launchFromShell("/usr/bin/paint");
    // Its window, minimised, and another program's.
    windows.windows.push_back({105, "Paint", false, true, {}, 4242});
    windows.windows.push_back({106, "Notes", true, false, {}, 4343});
    shell_open.process_programs = {{4242, 1}, {4343, 2}};
    log->calls.clear();
    // From the main window and from the virtual desktop's own button alike.
    d.launchFromShell("/usr/bin/paint");
    QTest::mouseClick(d.launcherButtons()[0], Qt::LeftButton);
    // Both launches restore paint's minimised window 105 and open nothing, and the Notes window is
    // left alone.
    EXPECT_EQ(log->calls, (Strings{"showNormal 105", "showNormal 105"}));

    // Ended, it starts again.
    shell_open.running_programs.clear();
    // With no running program left, the click opens paint again.
    log->calls.clear();
    QTest::mouseClick(d.launcherButtons()[0], Qt::LeftButton);
    EXPECT_EQ(log->calls, Strings{"shellOpen [] [/usr/bin/paint] [] []"});
}

TEST_F(VirtualDesktopFormTest, TheFloorLiesBelowEverythingOnEveryDesktopWhileOpen) {
    TVirtualDesktop& d = form();
    d.open();
    ASSERT_TRUE(until([&] { return d.floor()->isVisible(); }));
    EXPECT_EQ(d.floor()->geometry(), d.geometry());
    const auto floor = static_cast<IWindows::Id>(d.floor()->winId());
    const auto top = static_cast<IWindows::Id>(d.winId());
    // Only the floor is put on every desktop, and the form reserves a strip as tall as its
    // buttons.
    EXPECT_EQ(windows.everywhere, (std::map<IWindows::Id, bool>{{floor, true}, {top, false}}));
    EXPECT_EQ(windows.reserved, (std::map<IWindows::Id, int>{{top, d.stripHeight()}}));
    d.ExitButtonClick();
    EXPECT_FALSE(d.floor()->isVisible());
}

TEST_F(VirtualDesktopFormTest, ExitClosesTheNewWindowsAndReturnsToTheShell) {
    TVirtualDesktop& d = form();
    QSignalSpy closed(&d, &TVirtualDesktop::closed);
    d.open();
    windows.windows.push_back({105, "Game"});
    windows.windows.push_back({106, "tumblenest"});  // an old title in other letter case: not tracked
    log->calls.clear();
    QTest::mouseClick(d.exitButton(), Qt::LeftButton);

    // The close runs in this order: new window 105 is asked to close, the display mode comes back,
    // the slip sound plays and the main window is maximised.
    EXPECT_EQ(log->calls, (Strings{"askToClose 105", "display restore", "play slip", "maximize main"}));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.restoreTimer()->isActive());

    // A time-up later reaches the windows that appeared since that opening, with the form closed.
    windows.windows.push_back({107, "Chat"});
    log->calls.clear();
    // The snapshot from opening is still used after the form has closed, so both 105 and the new
    // 107 are asked to close.
    d.ExitButtonClick();
    EXPECT_EQ(log->starting("askToClose"), (Strings{"askToClose 105", "askToClose 107"}));
    EXPECT_EQ(closed.count(), 2);
}

TEST_F(VirtualDesktopFormTest, TimeUpBeforeItWasEverOpenedClosesNothing) {
    // Without an opening there is no snapshot, so no window is asked to close, though the main
    // window is still maximised.
    windows.windows.push_back({105, "Game"});
    form().ExitButtonClick();
    EXPECT_TRUE(log->starting("askToClose").empty());
    EXPECT_EQ(log->starting("maximize"), Strings{"maximize main"});
}

}  // namespace
}  // namespace tn
