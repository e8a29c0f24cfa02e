// The virtual desktop on a real X server, with and without a window manager: clicks reach the
// programs started from it and nothing else below it, "X" closes only the windows that appeared
// while it was open (real programs too), minimised programs come back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/text_list.h"
#include "platform/doubles/recording.h"
#include "platform/linux/linux_shell_open.h"
#include "platform/linux/x11_windows.h"
#include "programs/qt/virtual_desktop.h"
#include "support/qt_support.h"
#include "support/temp_dir.h"
#include "support/x_input.h"
#include "support/x_server.h"

// Xlib last: its macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>

namespace tn {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using test::ChildProcess;
using test::eventually;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// The window-manager setups: none, openbox's own default configuration (a right-click on the root
// window opens its menu, which starts a terminal), and the configuration shipped for a child's session.
enum class Setup { NoManager, Openbox, OpenboxChild };

class VirtualDesktopX11Test : public ::testing::TestWithParam<Setup> {
protected:
    bool managed() const { return GetParam() != Setup::NoManager; }

    void SetUp() override {
        // Qt binds itself to one display for the life of the process; ctest runs each test alone.
        if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs a process of its own";
        server_ = std::make_unique<test::XServer>(test::XServer::Options{
            .window_manager = managed(),
            .window_manager_config =
                GetParam() == Setup::OpenboxChild ? TN_SOURCE_DIR "/scripts/openbox-child.xml" : ""});
        ASSERT_TRUE(server_->ok());
        qputenv("DISPLAY", server_->display().c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
        test::qtApp();
        x_ = std::make_unique<test::XConnection>(server_->display());
        windows_ = std::make_unique<X11Windows>(server_->display());
        ASSERT_TRUE(x_->ok());
        makeVirtualDesktop(shell_open_);
    }
    void TearDown() override {
        vd_.reset();
        helpers_.clear();
        // Programs started through the real shell run detached; none outlives its test.
        if (server_) {
            for (const pid_t pid : programs("xcalc"))
                ::kill(pid, SIGKILL);
        }
    }
    void makeVirtualDesktop(IShellOpen& shell_open) {
        vd_ = std::make_unique<TVirtualDesktop>(
            TVirtualDesktop::Services{*windows_, shell_open, links_, dialogs_, display_mode_}, names_, paths_,
            pending_);
        QObject::connect(vd_.get(), &TVirtualDesktop::mainWindowMinimizeRequested,
                         [this] { log_->add("minimize main"); });
        QObject::connect(vd_.get(), &TVirtualDesktop::mainWindowMaximizeRequested,
                         [this] { log_->add("maximize main"); });
        QObject::connect(vd_.get(), &TVirtualDesktop::slipSoundRequested, [this] { log_->add("play slip"); });
    }
    // The virtual desktop on the real shell open, which starts real programs.
    LinuxShellOpen& useRealShellOpen() {
        real_open_ = std::make_unique<LinuxShellOpen>(links_);
        makeVirtualDesktop(*real_open_);
        return *real_open_;
    }
    // ... with the calculator as the one allowed program.
    LinuxShellOpen& useCalculator() {
        names_ = TextList::fromLines({"Calculator"});
        paths_ = TextList::fromLines({"/usr/bin/xcalc"});
        return useRealShellOpen();
    }
    // The running processes of the program `name` that use this test's display.
    std::vector<pid_t> programs(const std::string& name) {
        std::vector<pid_t> out;
        const std::string display = "DISPLAY=" + server_->display();
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string pid = entry.path().filename();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream comm(entry.path() / "comm");
            std::string command;
            if (!std::getline(comm, command) || command != name) continue;
            // A program that has ended but is not reaped yet has no environment left.
            std::ifstream environ(entry.path() / "environ");
            bool ours = false;
            for (std::string variable; !ours && std::getline(environ, variable, '\0');)
                ours = variable == display;
            if (!ours) continue;
            out.push_back(static_cast<pid_t>(std::stol(pid)));
        }
        return out;
    }

    // The helper program with one window per title, reporting to the file `report`.
    void openWindows(const Strings& titles, const std::string& report) {
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$TN_REPORT\"", TN_TEST_WINDOW};
        argv.insert(argv.end(), titles.begin(), titles.end());
        helpers_.push_back(std::make_unique<ChildProcess>(
            argv, std::map<std::string, std::string>{{"DISPLAY", server_->display()},
                                                     {"TN_REPORT", dir_.file(report)}}));
    }
    int count(const std::string& title, bool visible_only) {
        const auto listed = windows_->list(visible_only);
        return static_cast<int>(
            std::count_if(listed.begin(), listed.end(), [&](const auto& w) { return w.title == title; }));
    }
    // Processes Qt's events while waiting.
    static bool until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
        return eventually(
            [&] {
                QCoreApplication::processEvents();
                return condition();
            },
            timeout);
    }
    void openVirtualDesktop() {
        vd_->open();
        ASSERT_TRUE(until([&] {
            return vd_->isVisible() && vd_->windowHandle()->isExposed() &&
                   vd_->geometry() == QRect(0, 0, kScreenWidth, kScreenHeight);
        }));
        // Settled when the server has it mapped, on top of the windows opened before.
        ASSERT_TRUE(until([&] { return x_->countMapped(TVirtualDesktop::kCaption) == 1; }));
    }
    // A real left click at a point of the screen, as the mouse makes it.
    void click(int x, int y) {
        Display* d = x_->get();
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
    }
    // Where a window's frame is, as the virtual desktop sees it.
    IWindows::Frame frame(IWindows::Id id) {
        for (const auto& window : windows_->list(false)) {
            if (window.id == id) return window.frame;
        }
        return {};
    }
    // Whether the holes take in the window's frame, as far as it is on the screen.
    bool holesCover(IWindows::Id id) {
        const IWindows::Frame f = frame(id);
        const QRegion on_screen =
            QRegion(f.x, f.y, f.width, f.height) & QRect(0, 0, kScreenWidth, kScreenHeight);
        return f.width > 0 && (on_screen - vd_->holes()).isEmpty();
    }
    // A request to the window manager, as a pager or the window manager's own keys make it.
    void sendToRoot(::Window about, const char* type, long first) {
        Display* d = x_->get();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = about;
        event.xclient.message_type = XInternAtom(d, type, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, XDefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XSync(d, False);
    }
    // Where a window's top-left corner is on the screen.
    QPoint origin(IWindows::Id id) {
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(x_->get(), id, XDefaultRootWindow(x_->get()), 0, 0, &x, &y, &child);
        return {x, y};
    }
    std::string report(const std::string& name) { return dir_.exists(name) ? dir_.read(name) : ""; }
    void rightClick(int x, int y) {
        Display* d = x_->get();
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(d, 3, True, CurrentTime);
        XTestFakeButtonEvent(d, 3, False, CurrentTime);
        XSync(d, False);
    }
    // Moves another program's window (its frame, under a window manager) and waits until it is there.
    void moveTo(IWindows::Id id, int x, int y) {
        XMoveWindow(x_->get(), id, x, y);
        XSync(x_->get(), False);
        ASSERT_TRUE(eventually([&] {
            const QPoint at = origin(id);
            return std::abs(at.x() - x) < 30 && std::abs(at.y() - y) < 40;
        }));
    }
    // The root window's child that holds w: w itself, or the frame a window manager made for it.
    ::Window topLevel(::Window w) {
        Display* d = x_->get();
        while (true) {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (XQueryTree(d, w, &root, &parent, &children, &n) == 0) return 0;
            if (children != nullptr) XFree(children);
            if (parent == root) return w;
            w = parent;
        }
    }
    std::vector<::Window> rootChildren() {
        Display* d = x_->get();
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        XQueryTree(d, XDefaultRootWindow(d), &root, &parent, &children, &n);
        std::vector<::Window> out(children, children + n);
        if (children != nullptr) XFree(children);
        return out;
    }
    // Whether the window holding a is stacked above the one holding b.
    bool stackedAbove(IWindows::Id a, IWindows::Id b) {
        const auto stack = rootChildren();
        const auto upper = std::find(stack.begin(), stack.end(), topLevel(a));
        const auto lower = std::find(stack.begin(), stack.end(), topLevel(b));
        return upper != stack.end() && lower != stack.end() && upper > lower;
    }
    // Raises the virtual desktop as its keep-in-place timer does, and waits until it is above `id`.
    void raiseVirtualDesktopOver(IWindows::Id id) {
        vd_->Timer1Timer();
        ASSERT_TRUE(until([&] { return stackedAbove(vd_->winId(), id); }));
    }
    // Whether a click has reached the root window since the last look. Without a window manager
    // this connection takes the root's button presses; openbox takes them itself (one client only
    // may), and a right-click there opens its root menu.
    void watchRoot() {
        if (managed()) return;
        XSelectInput(x_->get(), XDefaultRootWindow(x_->get()), ButtonPressMask);
        XSync(x_->get(), False);
    }
    bool rootClicked() {
        Display* d = x_->get();
        XSync(d, False);
        if (!managed()) {
            bool pressed = false;
            XEvent event;
            while (XCheckTypedWindowEvent(d, XDefaultRootWindow(d), ButtonPress, &event))
                pressed = true;
            return pressed;
        }
        // Openbox draws its menus in windows of its own, mapped on the root and holding no client.
        for (const ::Window w : rootChildren()) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(d, w, &attributes) != 0 && !attributes.override_redirect &&
                attributes.map_state == IsViewable && attributes.width > 1 && !holdsClient(w, 3)) {
                return true;
            }
        }
        return false;
    }
    bool holdsClient(::Window w, int depth) {
        Display* d = x_->get();
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom wm_state = XInternAtom(d, "WM_STATE", False);
        const bool has = XGetWindowProperty(d, w, wm_state, 0, 2, False, AnyPropertyType, &type, &format,
                                            &items, &after, &data) == Success &&
                         items > 0;
        if (data != nullptr) XFree(data);
        if (has) return true;
        if (depth == 0) return false;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(d, w, &root, &parent, &children, &n) == 0) return false;
        const std::vector<::Window> kids(children, children + n);
        if (children != nullptr) XFree(children);
        return std::any_of(kids.begin(), kids.end(),
                           [&](::Window kid) { return holdsClient(kid, depth - 1); });
    }
    void closeRootMenu() {
        if (!managed()) return;
        x_->pressKeys({XK_Escape});
        ASSERT_TRUE(eventually([&] { return !rootClicked(); }));
    }

    std::unique_ptr<test::XServer> server_;
    std::unique_ptr<test::XConnection> x_;
    std::unique_ptr<X11Windows> windows_;
    test::TempDir dir_;
    std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
    RecordingShellOpen shell_open_{log_};
    RecordingShellLinks links_{log_};
    RecordingDisplayMode display_mode_{log_};
    test::ScriptedDialogs dialogs_;
    TextList names_ = TextList::fromLines({"Paint"});
    TextList paths_ = TextList::fromLines({"/usr/bin/paint"});
    std::string pending_;
    std::unique_ptr<LinuxShellOpen> real_open_;
    std::unique_ptr<TVirtualDesktop> vd_;
    std::vector<std::unique_ptr<ChildProcess>> helpers_;
};

std::string setupName(const testing::TestParamInfo<Setup>& setup) {
    switch (setup.param) {
        case Setup::NoManager:
            return "NoWindowManager";
        case Setup::Openbox:
            return "Openbox";
        case Setup::OpenboxChild:
            return "OpenboxChildConfig";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Desktops, VirtualDesktopX11Test, testing::Values(Setup::NoManager, Setup::Openbox),
                         setupName);

// A stand-in for the shell's main window behind the virtual desktop: one big button, counting its
// clicks.
struct MainWindow {
    QWidget window{nullptr, Qt::FramelessWindowHint};
    QPushButton* button = new QPushButton(QStringLiteral("A website"), &window);
    int clicks = 0;
    MainWindow() {
        window.setWindowTitle(QStringLiteral("Main"));
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
};

TEST_P(VirtualDesktopX11Test, ClicksReachTheLaunchedProgramsAndNothingElseBelow) {
    // Before: the main window on the left half, a window of another program at the bottom right, and
    // the root window bare at the far bottom right.
    const QPoint on_main(256, 500);
    const QPoint on_root(990, 730);
    MainWindow main;
    main.window.setGeometry(0, 0, 512, kScreenHeight);
    main.button->setGeometry(main.window.rect());
    main.window.show();
    ASSERT_TRUE(until([&] { return main.window.windowHandle()->isExposed(); }));
    openWindows({"Old"}, "old");
    ASSERT_TRUE(eventually([&] { return count("Old", true) == 1; }));
    const IWindows::Id old = *windows_->findByTitle("Old");
    moveTo(old, 600, 450);
    watchRoot();

    // The probes see a click on each of them.
    click(on_main.x(), on_main.y());
    ASSERT_TRUE(until([&] { return main.clicks == 1; }));
    click(700, 550);
    ASSERT_TRUE(eventually([&] { return report("old") == "click Old\n"; }));
    rightClick(on_root.x(), on_root.y());
    ASSERT_TRUE(eventually([&] { return rootClicked(); })) << "the root window's probe sees nothing";
    closeRootMenu();

    openVirtualDesktop();
    openWindows({"Program"}, "program");
    ASSERT_TRUE(eventually([&] { return count("Program", true) == 1; }));
    const IWindows::Id program = *windows_->findByTitle("Program");
    // Moved up under the first launcher button, it is put back below the launcher strip.
    moveTo(program, 100, 20);
    ASSERT_TRUE(until([&] {
        return frame(program).y >= vd_->stripHeight() &&
               (QRegion(QRect(origin(program), QSize(320, 200))) - vd_->holes()).isEmpty();
    }));
    raiseVirtualDesktopOver(program);
    const QPoint at = origin(program);

    // Away from the program's window: the virtual desktop catches every click, and stays on top.
    for (const QPoint& p : {on_main, QPoint(700, 550), QPoint(900, 250), on_main}) {
        click(p.x(), p.y());
    }
    rightClick(on_root.x(), on_root.y());
    QTest::qWait(500);
    EXPECT_EQ(main.clicks, 1);
    EXPECT_EQ(report("old"), "click Old\n");
    EXPECT_FALSE(rootClicked());

    // On the program's window, beside the buttons, the program gets the click.
    click(at.x() + 160, at.y() + 150);
    EXPECT_TRUE(eventually([&] { return report("program") == "click Program\n"; }));

    // On a launcher button above the program's window, the virtual desktop does.
    const QPushButton* first = vd_->launcherButtons()[0].data();
    ASSERT_NE(first, nullptr);
    const QPoint on_button = first->geometry().center();
    click(on_button.x(), on_button.y());
    EXPECT_TRUE(until([&] { return !log_->starting("shellOpen").empty(); }));
    EXPECT_EQ(log_->starting("shellOpen"), Strings{"shellOpen [] [/usr/bin/paint] [] []"});
    EXPECT_EQ(report("program"), "click Program\n");

    // The window manager's close request is refused; "X" closes it and the program.
    QSignalSpy closed(vd_.get(), &TVirtualDesktop::closed);
    windows_->askToClose(vd_->winId());
    QTest::qWait(300);
    EXPECT_TRUE(vd_->isVisible());
    click(kScreenWidth - 2 - 41 / 2, 33 / 2);
    EXPECT_TRUE(until([&] { return closed.count() == 1; }));
    EXPECT_TRUE(until([&] { return x_->countMapped(TVirtualDesktop::kCaption) == 0; }));
    EXPECT_EQ(log_->starting("maximize"), Strings{"maximize main"});
    EXPECT_TRUE(eventually([&] { return report("program") == "click Program\nclosed Program\n"; }));
    EXPECT_EQ(count("Old", true), 1);

    // Gone, it leaves the main window to its clicks again.
    click(on_main.x(), on_main.y());
    EXPECT_TRUE(until([&] { return main.clicks == 2; }));
}

TEST_P(VirtualDesktopX11Test, KeepingItselfOnTopLeavesTheShellsMessageBoxAbove) {
    openVirtualDesktop();
    // A modal box of the shell, as when a program would not start.
    QWidget box(vd_.get(), Qt::Dialog);
    box.setWindowTitle(QStringLiteral("Message"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setGeometry(300, 300, 200, 100);
    box.show();
    ASSERT_TRUE(until([&] { return x_->countMapped("Message") == 1; }));
    for (int tick = 0; tick < 2; ++tick) {
        vd_->Timer1Timer();
        vd_->SpTBXButton1Click();
        QTest::qWait(200);
        EXPECT_TRUE(until([&] { return stackedAbove(box.winId(), vd_->winId()); }));
    }
}

TEST_P(VirtualDesktopX11Test, XEndsRealProgramsStartedFromTheShell) {
    if (!std::filesystem::exists("/usr/bin/xcalc")) GTEST_SKIP() << "needs xcalc (x11-apps)";
    LinuxShellOpen& shell_open = useCalculator();

    // First with the shell alone on the screen (nothing titled to record), then beside the window
    // of a program that was there before.
    for (const bool beside_another : {false, true}) {
        SCOPED_TRACE(beside_another ? "beside another program" : "alone");
        if (beside_another) {
            openWindows({"Old"}, "old");
            ASSERT_TRUE(eventually([&] { return count("Old", true) == 1; }));
        }
        // The Software tab's launch of a program: opened first, then the virtual desktop is shown
        // (its window may appear before the virtual desktop records the titles, or after).
        vd_->launchFromShell("/usr/bin/xcalc");
        openVirtualDesktop();
        ASSERT_TRUE(eventually([&] { return count("Calculator", true) == 1; }));
        raiseVirtualDesktopOver(*windows_->findByTitle("Calculator"));
        // A program the shell started by other means, with a title of its own.
        ASSERT_TRUE(shell_open.open({}, TN_TEST_WINDOW, "Notes", {}));
        ASSERT_TRUE(until([&] { return count("Notes", true) == 1; }));

        click(kScreenWidth - 2 - 41 / 2, 33 / 2);
        EXPECT_TRUE(until([&] { return !vd_->isVisible(); }));
        EXPECT_EQ(vd_->titles().DifferenceListBox, (Strings{"Calculator", "Notes"}));
        EXPECT_TRUE(eventually([&] { return count("Notes", false) == 0; }));
        EXPECT_TRUE(eventually([&] { return count("Calculator", false) == 0; }));
        EXPECT_TRUE(eventually([&] { return programs("xcalc").empty(); })) << "a calculator is still running";
    }
    EXPECT_EQ(count("Old", true), 1);
    EXPECT_EQ(report("old"), "");
}

TEST_P(VirtualDesktopX11Test, ExitClosesOnlyTheWindowsThatAppearedWhileOpen) {
    openWindows({"Old", "Shared"}, "old");
    ASSERT_TRUE(eventually([&] { return count("Old", true) == 1 && count("Shared", true) == 1; }));
    openVirtualDesktop();
    // Without a window manager, toolkits' unmapped helper windows with titles are listed too.
    const Strings& original = vd_->titles().OriginalListBox;
    const Strings old = {"Old", "Shared"};
    EXPECT_NE(std::search(original.begin(), original.end(), old.begin(), old.end()), original.end());
    EXPECT_EQ(std::count(original.begin(), original.end(), TVirtualDesktop::kCaption), 0);

    openWindows({"New", "New", "Shared", "Other"}, "new");
    ASSERT_TRUE(eventually(
        [&] { return count("New", true) == 2 && count("Shared", true) == 2 && count("Other", true) == 1; }));
    vd_->ExitButtonClick();

    // Both windows titled "New" are closed; a new window with an old title is not tracked.
    EXPECT_EQ(vd_->titles().DifferenceListBox, (Strings{"New", "New", "Other"}));
    EXPECT_TRUE(eventually([&] {
        const std::string closed = report("new");
        return std::count(closed.begin(), closed.end(), '\n') == 3 &&
               closed.find("closed New\nclosed New\n") != std::string::npos &&
               closed.find("closed Other\n") != std::string::npos;
    }));
    QTest::qWait(300);
    EXPECT_EQ(count("New", true), 0);
    EXPECT_EQ(count("Shared", true), 2);
    EXPECT_EQ(count("Old", true), 1);
    EXPECT_EQ(report("old"), "");
    EXPECT_FALSE(vd_->isVisible());
}

TEST(VirtualDesktopX11Restore, BringsBackAMinimisedProgramWindow) {
    if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs a process of its own";
    // Minimising needs a window manager.
    test::XServer server({.window_manager = true});
    ASSERT_TRUE(server.ok());
    qputenv("DISPLAY", server.display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    test::qtApp();
    test::XConnection x(server.display());
    X11Windows windows(server.display());
    auto log = std::make_shared<CallLog>();
    RecordingShellOpen shell_open(log);
    RecordingShellLinks links(log);
    RecordingDisplayMode display_mode(log);
    test::ScriptedDialogs dialogs;
    TextList names;
    TextList paths;
    std::string pending;
    TVirtualDesktop vd({windows, shell_open, links, dialogs, display_mode}, names, paths, pending);
    vd.open();
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return x.countMapped(TVirtualDesktop::kCaption) == 1;
    }));

    ChildProcess game({TN_TEST_WINDOW, "Game"}, {{"DISPLAY", server.display()}});
    std::optional<IWindows::Id> id;
    ASSERT_TRUE(eventually([&] { return (id = windows.findByTitle("Game")) && x.countMapped("Game") == 1; }));
    x.iconify(*id);
    ASSERT_TRUE(eventually([&] { return x.countMapped("Game") == 0; }));

    // The restore timer, within its 3 seconds.
    EXPECT_TRUE(eventually(
        [&] {
            QCoreApplication::processEvents();
            return x.countMapped("Game") == 1;
        },
        5s));
}

TEST_P(VirtualDesktopX11Test, AnotherClientsWindowIsNeitherShownThroughNorBroughtBack) {
    LinuxShellOpen& shell_open = useRealShellOpen();
    openVirtualDesktop();
    // A program started through the shell, and a window of a process in a session of its own that
    // does not descend from the shell, as a terminal a window manager's menu starts.
    ASSERT_TRUE(shell_open.open({}, TN_TEST_WINDOW, "Program", {}));
    ChildProcess other({"/usr/bin/setsid", "-f", TN_TEST_WINDOW, "Terminal"},
                       {{"DISPLAY", server_->display()}});
    ASSERT_TRUE(eventually([&] { return count("Program", true) == 1 && count("Terminal", true) == 1; }));
    const IWindows::Id program = *windows_->findByTitle("Program");
    const IWindows::Id terminal = *windows_->findByTitle("Terminal");
    moveTo(program, 100, 300);
    moveTo(terminal, 600, 400);
    ASSERT_TRUE(until([&] { return holesCover(program) && frame(program).x < 300; }));
    const IWindows::Frame t = frame(terminal);
    EXPECT_FALSE(vd_->holes().intersects(QRect(t.x, t.y, t.width, t.height)));

    if (!managed()) return;  // nothing is minimised without a window manager
    x_->iconify(program);
    x_->iconify(terminal);
    ASSERT_TRUE(eventually([&] { return count("Program", true) == 0 && count("Terminal", true) == 0; }));
    vd_->SpTBXButton1Click();
    EXPECT_TRUE(until([&] { return count("Program", true) == 1; }));
    QTest::qWait(300);
    EXPECT_EQ(count("Terminal", true), 0);
}

TEST_P(VirtualDesktopX11Test, ADesktopSwitchOrAProgramSentAwayLosesNothing) {
    if (!managed()) GTEST_SKIP() << "desktops need a window manager";
    LinuxShellOpen& shell_open = useRealShellOpen();
    openVirtualDesktop();
    ASSERT_TRUE(shell_open.open({}, TN_TEST_WINDOW, "Program", {}));
    ASSERT_TRUE(until([&] { return count("Program", true) == 1; }));
    const IWindows::Id program = *windows_->findByTitle("Program");
    ASSERT_TRUE(until([&] { return holesCover(program); }));

    // openbox's own configuration has four desktops, switched by keys and the root menu.
    for (const bool switched : {true, false}) {
        SCOPED_TRACE(switched ? "another desktop made current" : "the program sent to another desktop");
        if (switched) {
            sendToRoot(XDefaultRootWindow(x_->get()), "_NET_CURRENT_DESKTOP", 1);
        } else {
            sendToRoot(program, "_NET_WM_DESKTOP", 2);
        }
        ASSERT_TRUE(eventually([&] { return x_->countMapped("Program") == 0; }));
        // The virtual desktop is on every desktop, and the program comes back to the current one.
        EXPECT_EQ(x_->countMapped(TVirtualDesktop::kCaption), 1);
        EXPECT_TRUE(until([&] { return x_->countMapped("Program") == 1 && holesCover(program); }));
    }
}

TEST_P(VirtualDesktopX11Test, FastLaunchesStartOneCopyThatLaterOnesBringToTheFront) {
    if (!std::filesystem::exists("/usr/bin/xcalc")) GTEST_SKIP() << "needs xcalc (x11-apps)";
    useCalculator();

    // The main window's launcher button, clicked fast: each click launches before the virtual
    // desktop is up; then its own launcher button, clicked as fast as the mouse goes.
    for (int i = 0; i < 25; ++i)
        vd_->launchFromShell("/usr/bin/xcalc");
    openVirtualDesktop();
    QPushButton* button = vd_->launcherButtons()[0].data();
    ASSERT_NE(button, nullptr);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    const QPoint on_button(button->x() + button->width() / 2, button->y() + button->height() / 2);
    for (int i = 0; i < 25; ++i)
        click(on_button.x(), on_button.y());
    ASSERT_TRUE(until([&] { return clicks == 25; }));
    ASSERT_TRUE(eventually([&] { return count("Calculator", true) == 1; }));
    EXPECT_EQ(programs("xcalc").size(), 1u);
    // Placed below the launcher strip, whether a window manager placed it or not.
    EXPECT_TRUE(until([&] { return frame(*windows_->findByTitle("Calculator")).y >= vd_->stripHeight(); }));

    if (managed()) {
        // Minimised, a click on its button brings it back, still alone.
        x_->iconify(*windows_->findByTitle("Calculator"));
        ASSERT_TRUE(eventually([&] { return count("Calculator", true) == 0; }));
        click(on_button.x(), on_button.y());
        EXPECT_TRUE(until([&] { return count("Calculator", true) == 1; }, 2s));
        EXPECT_EQ(programs("xcalc").size(), 1u);
    }

    // Once it has ended, the button starts it again.
    for (const pid_t pid : programs("xcalc"))
        ::kill(pid, SIGKILL);
    ASSERT_TRUE(until([&] { return programs("xcalc").empty() && count("Calculator", false) == 0; }));
    click(on_button.x(), on_button.y());
    EXPECT_TRUE(until([&] { return count("Calculator", true) == 1 && programs("xcalc").size() == 1; }));
}

// Races between a program's window leaving a place and a click there, under every window-manager
// setup: the holes of the virtual desktop lag behind the window, and the click must land on the
// virtual desktop's floor, never on the root window (whose menu, under openbox's own configuration,
// starts a terminal).
class VirtualDesktopRaceTest : public VirtualDesktopX11Test {
protected:
    void TearDown() override {
        if (watcher_ != nullptr) XCloseDisplay(watcher_);
        watcher_ = nullptr;
        VirtualDesktopX11Test::TearDown();
    }
    // Button presses on the root window, watched through the input extension: unlike the core
    // protocol's, its selections do not exclude a window manager's.
    void watchRootPresses() {
        watcher_ = XOpenDisplay(server_->display().c_str());
        ASSERT_NE(watcher_, nullptr);
        int event = 0, error = 0;
        ASSERT_TRUE(XQueryExtension(watcher_, "XInputExtension", &xi_opcode_, &event, &error));
        int major = 2, minor = 0;
        ASSERT_EQ(XIQueryVersion(watcher_, &major, &minor), Success);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_ButtonPress);
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XISelectEvents(watcher_, XDefaultRootWindow(watcher_), &mask, 1);
        XSync(watcher_, False);
    }
    // Whether a press has reached the root window since the last look. XTest's input is handled
    // before the server answers the round trip, so a press that reached it is queued by then.
    bool rootPressed() {
        XSync(x_->get(), False);
        XSync(watcher_, False);
        bool pressed = false;
        while (XPending(watcher_) > 0) {
            XEvent event;
            XNextEvent(watcher_, &event);
            if (event.xcookie.type == GenericEvent && event.xcookie.extension == xi_opcode_ &&
                event.xcookie.evtype == XI_ButtonPress)
                pressed = true;
        }
        return pressed;
    }
    bool viewable(IWindows::Id id) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(x_->get(), id, &attributes) != 0 && attributes.map_state == IsViewable;
    }
    // Whether the last race's click reached the root window: openbox's own configuration opens its
    // root menu on it (counted as such, as the child would see it); the other setups' clicks are
    // seen by the watch.
    bool rootReached() {
        if (GetParam() != Setup::Openbox) return rootPressed();
        return eventually([&] { return rootClicked(); }, 100ms);
    }

    Display* watcher_ = nullptr;
    int xi_opcode_ = 0;
};

TEST_P(VirtualDesktopRaceTest, NoClickReachesTheRootWindowHoweverFastTheProgramGoes) {
    if (!std::filesystem::exists("/usr/bin/xcalc")) GTEST_SKIP() << "needs xcalc (x11-apps)";
    useCalculator();
    // A right-click on the bare root window: openbox's own configuration opens its menu, and the
    // watch sees it in the other setups. (A watch of the input extension on the root window takes
    // such presses before a window manager's core selection does, so openbox's menu is watched.)
    rightClick(1000, 740);
    if (GetParam() == Setup::Openbox) {
        ASSERT_TRUE(eventually([&] { return rootClicked(); })) << "openbox's root menu did not open";
        closeRootMenu();
    } else {
        watchRootPresses();
        rightClick(1000, 740);
        ASSERT_TRUE(rootPressed());
    }

    vd_->launchFromShell("/usr/bin/xcalc");
    openVirtualDesktop();
    std::optional<IWindows::Id> calculator;
    ASSERT_TRUE(until([&] {
        calculator = windows_->findByTitle("Calculator");
        return calculator && viewable(*calculator) && holesCover(*calculator);
    }));
    Display* d = x_->get();
    int reached = 0;
    for (int race = 0; race < 100; ++race) {
        const IWindows::Frame before = frame(*calculator);
        const QPoint where(before.x + before.width / 2, before.y + before.height / 2);
        // Gone from there, by a move or a minimise, while Qt's events wait: the holes stay behind.
        const bool minimise = race % 2 == 1;
        if (minimise) {
            if (managed()) {
                XIconifyWindow(d, *calculator, XDefaultScreen(d));
            } else {
                XUnmapWindow(d, *calculator);  // the program withdraws its window
            }
            XSync(d, False);
            ASSERT_TRUE(eventually([&] { return !viewable(*calculator); }));
        } else {
            const int x = 50 + (race * 37) % 500;
            const int y = vd_->stripHeight() + 20 + (race * 53) % 300;
            XMoveWindow(d, *calculator, x, y);
            XSync(d, False);
            ASSERT_TRUE(eventually([&] {
                const IWindows::Frame now = frame(*calculator);
                return now.x != before.x || now.y != before.y;
            }));
        }
        rightClick(where.x(), where.y());
        if (rootReached()) {
            ++reached;
            closeRootMenu();
        }
        if (minimise) {
            XMapWindow(d, *calculator);
            XSync(d, False);
        }
        ASSERT_TRUE(until([&] { return viewable(*calculator) && holesCover(*calculator); }))
            << "race " << race;
    }
    EXPECT_EQ(reached, 0);
    EXPECT_FALSE(rootClicked());
    // The calculator took none of the right-clicks as a command to start another program.
    EXPECT_EQ(programs("xcalc").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Desktops, VirtualDesktopRaceTest,
                         testing::Values(Setup::NoManager, Setup::Openbox, Setup::OpenboxChild), setupName);

}  // namespace
}  // namespace tn
