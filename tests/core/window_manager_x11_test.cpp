// The real shell under openbox, in the trial's configuration and in openbox's default one: clicks
// reach the shell, and while the child's screen is locked nothing a window manager offers (its
// desktop keys, its iconify request, full-screen and desktop changes) nor another program's unmapping
// takes the shell off the screen for good; on purpose (the virtual desktop, the parent's panel) it
// steps aside.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/linux/x11_windows.h"
#include "programs/qt/virtual_desktop.h"
#include "support/shell_copy.h"
#include "support/temp_dir.h"
#include "support/x_input.h"
#include "support/x_server.h"

// Xlib last: its macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tn {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::XConnection;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kTabsY = kHeight - 18;  // the tab strip along the bottom edge

class WindowManagerTest : public ::testing::Test {
protected:
    void startShell(const std::string& window_manager_config) {
        server = std::make_unique<test::XServer>(
            test::XServer::Options{.window_manager = true,
                                   .width = kWidth,
                                   .height = kHeight,
                                   .window_manager_config = window_manager_config});
        ASSERT_TRUE(server->ok());
        x = std::make_unique<XConnection>(server->display());
        ASSERT_TRUE(x->ok());
        shell = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{test::copyShell(dir.path())},
            std::map<std::string, std::string>{{"DISPLAY", server->display()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"TUMBLENEST_REGISTRY_MACHINE", dir.file("registry/machine")},
                                               {"TUMBLENEST_REGISTRY_USER", dir.file("registry/user")}});
        ASSERT_TRUE(eventually([&] { return x->countMapped("Tumblenest") == 1; }, 30s));
        X11Windows windows(server->display());
        const auto id = windows.findByTitle("Tumblenest");
        ASSERT_TRUE(id);
        window = *id;
        ASSERT_TRUE(eventually([&] { return fullScreen(); })) << "the shell starts full screen";
        // The first pages draw and the start-up sound plays: let the window settle.
        std::this_thread::sleep_for(2s);
    }
    void TearDown() override {
        if (!shell) return;
        shell->kill(SIGTERM);
        shell->wait(30s);
    }

    Display* d() const { return x->get(); }
    Atom atom(const char* name) const { return XInternAtom(d(), name, False); }
    std::optional<long> cardinal(::Window w, const char* name) const {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<long> value;
        if (XGetWindowProperty(d(), w, atom(name), 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                               &data) == Success &&
            data && n == 1)
            value = reinterpret_cast<long*>(data)[0];
        if (data) XFree(data);
        return value;
    }
    std::optional<long> currentDesktop() const {
        return cardinal(DefaultRootWindow(d()), "_NET_CURRENT_DESKTOP");
    }
    bool fullScreen() const {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(d(), window, atom("_NET_WM_STATE"), 0, 32, False, XA_ATOM, &type, &format, &n,
                               &after, &data) == Success &&
            data) {
            const auto* atoms = reinterpret_cast<Atom*>(data);
            for (unsigned long i = 0; i < n; ++i)
                found |= atoms[i] == atom("_NET_WM_STATE_FULLSCREEN");
        }
        if (data) XFree(data);
        return found;
    }
    // A request to the window manager about a window, as pagers and task bars send them.
    void ask(::Window about, const char* message, long l0, long l1 = 0, long l2 = 0) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = about;
        e.xclient.message_type = atom(message);
        e.xclient.format = 32;
        e.xclient.data.l[0] = l0;
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        XSendEvent(d(), DefaultRootWindow(d()), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(d(), False);
    }
    bool shellOnScreen() {
        return x->countMapped("Tumblenest") == 1 && currentDesktop() == home && fullScreen();
    }
    // Whether the shell stays off the screen for a while.
    bool staysAway(const std::string& title = "Tumblenest") {
        const auto until = std::chrono::steady_clock::now() + 1500ms;
        while (std::chrono::steady_clock::now() < until) {
            if (x->countMapped(title) != 0) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    // A crc-like digest of a horizontal strip of the screen, to see that it changed.
    unsigned long stripDigest(int y) {
        XImage* image = XGetImage(d(), DefaultRootWindow(d()), 0, y, kWidth, 4, AllPlanes, ZPixmap);
        if (!image) return 0;
        unsigned long digest = 0;
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < kWidth; ++col)
                digest = digest * 31 + XGetPixel(image, col, row);
        }
        XDestroyImage(image);
        return digest;
    }
    void typePassword() {
        ASSERT_TRUE(eventually([&] { return x->countMapped("Password") == 1; }, 20s));
        std::this_thread::sleep_for(300ms);
        x->typeText("parent");
        x->pressKeys({XK_Return});
        ASSERT_TRUE(eventually([&] { return x->countMapped("Password") == 0; }, 20s));
    }

    test::TempDir dir;
    std::unique_ptr<test::XServer> server;
    std::unique_ptr<XConnection> x;
    std::unique_ptr<test::ChildProcess> shell;
    ::Window window = 0;
    std::optional<long> home;
};

TEST_F(WindowManagerTest, TheTrialConfigurationLetsClicksReachTheShell) {
    startShell(std::string(TN_SOURCE_DIR) + "/scripts/openbox-child.xml");
    // The "Software" tab, in the middle of the strip: the strip is drawn anew with it selected.
    const unsigned long tabs = stripDigest(kTabsY);
    x->click(kWidth / 2, kTabsY);
    EXPECT_TRUE(eventually([&] { return stripDigest(kTabsY) != tabs; })) << "the tab click was lost";
    // The gear opens the password prompt.
    x->click(kWidth - 13, 13);
    EXPECT_TRUE(eventually([&] { return x->countMapped("Password") == 1; }, 20s));
}

TEST_F(WindowManagerTest, TheLockedShellTakesItsCoverBackAtOnce) {
    startShell({});  // openbox's default configuration: four desktops, its keys and menus
    home = currentDesktop();
    ASSERT_TRUE(home);
    const std::vector<std::pair<const char*, std::function<void()>>> disturbances = {
        {"Ctrl+Alt+Right: the next desktop",
         [&] {
             x->pressKeys({XK_Control_L, XK_Alt_L, XK_Right});
         }},
        {"Ctrl+Alt+Right twice",
         [&] {
             x->pressKeys({XK_Control_L, XK_Alt_L, XK_Right});
             x->pressKeys({XK_Control_L, XK_Alt_L, XK_Right});
         }},
        {"iconified (the window manager's minimise request)", [&] { x->iconify(window); }},
        {"Alt+Space, Iconify",
         [&] {
             x->pressKeys({XK_Alt_L, XK_space});
             std::this_thread::sleep_for(300ms);
             x->pressKeys({XK_i});  // the menu item's accelerator
             x->pressKeys({XK_Escape});
         }},
        {"unmapped by another program",
         [&] {
             XUnmapWindow(d(), window);
             XSync(d(), False);
         }},
        {"out of full screen",
         [&] { ask(window, "_NET_WM_STATE", 0, static_cast<long>(atom("_NET_WM_STATE_FULLSCREEN"))); }},
        {"sent to another desktop", [&] { ask(window, "_NET_WM_DESKTOP", *home + 2, 2); }},
        {"another desktop made the current one",
         [&] { ask(DefaultRootWindow(d()), "_NET_CURRENT_DESKTOP", *home + 1); }},
    };
    for (const auto& [what, disturb] : disturbances) {
        disturb();
        EXPECT_TRUE(eventually([&] { return shellOnScreen(); }, 5s)) << what;
        // It stays: no tug of war with the window manager.
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(shellOnScreen()) << what;
    }
}

TEST_F(WindowManagerTest, TheShellStepsAsideForTheVirtualDesktop) {
    startShell({});
    x->click(kWidth / 2, kTabsY);        // "Software"
    std::this_thread::sleep_for(500ms);  // the picture of the virtual desktop takes the carousel's place
    x->click(575, 28);
    ASSERT_TRUE(eventually([&] { return x->countMapped(TVirtualDesktop::kCaption) == 1; }, 20s));
    EXPECT_TRUE(staysAway()) << "the minimised shell came back over the virtual desktop";
}

TEST_F(WindowManagerTest, TheParentsPanelMayBeMinimised) {
    startShell({});
    x->click(kWidth - 13, 13);
    typePassword();
    std::this_thread::sleep_for(500ms);
    x->iconify(window);
    EXPECT_TRUE(staysAway());
}

}  // namespace
}  // namespace tn
