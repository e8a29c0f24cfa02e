// The X11 windows and desktop against a private X server, with and without a window manager.
// gtest comes first: Xlib defines None and Bool as macros, which would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_windows.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace tn {
namespace {

using test::ChildProcess;
using test::eventually;
using test::TempDir;
using test::XServer;
using XWindow = ::Window;
using Id = IWindows::Id;

// coversScreen compares a window's size against these, so they must match the size of the screen
// the private server gives.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Returns without acting, so an X error raised inside quietly() is dropped instead of reaching
// Xlib's default handler.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Runs a query that may meet a window that has vanished, with X errors ignored for its duration
// only: outside these queries the process keeps Xlib's default handler, which ends it on an error,
// so an error the code under test lets through fails the test.
template <typename F>
auto quietly(Display* display, F query) {
    // The error handler is process-wide, so it is swapped in only for the query and the previous
    // one is put back afterwards.
    const XErrorHandler previous = XSetErrorHandler(&ignoreXError);
    const auto result = query();
    // Errors come back from the server asynchronously, so the sync must happen before the old
    // handler is restored; otherwise a late BadWindow from the query would reach the default
    // handler and end the process.
    XSync(display, False);
    XSetErrorHandler(previous);
    return result;
}

// The test's own Xlib connection: it looks at windows independently of the code under test and
// makes windows of kinds the helper program does not.
class Observer {
public:
    // XOpenDisplay yields null when the display cannot be opened; the fixtures assert on get(),
    // and the destructor skips closing in that case.
    explicit Observer(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~Observer() {
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    // Copies are deleted so that exactly one Observer closes the connection.
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    Display* get() const { return d_; }
    Atom atom(const char* name) const { return XInternAtom(d_, name, False); }

    // The defaults give a plain, mapped, managed application window with no window type.
    struct Kind {
        bool override_redirect = false;
        const char* type = nullptr;  // _NET_WM_WINDOW_TYPE_...
        bool mapped = true;
    };
    // The window is always made as a direct child of the root at 10,10 with size 200x100.
    // CWOverrideRedirect is always passed, so the flag is set explicitly either way.
    XWindow create(const std::string& title, Kind kind) const {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = kind.override_redirect ? True : False;
        const XWindow w = XCreateWindow(d_, XDefaultRootWindow(d_), 10, 10, 200, 100, 0, CopyFromParent,
                                        InputOutput, nullptr, CWOverrideRedirect, &attributes);
        // An empty title leaves _NET_WM_NAME unset instead of setting it to an empty string; the
        // titles test relies on this to fall back to WM_NAME.
        if (!title.empty()) setText(w, "_NET_WM_NAME", "UTF8_STRING", title);
        if (kind.type != nullptr) {
            const Atom type = atom(kind.type);
            XChangeProperty(d_, w, atom("_NET_WM_WINDOW_TYPE"), atom("ATOM"), 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&type), 1);
        }
        if (kind.mapped) XMapWindow(d_, w);
        // The sync ensures the window and its properties exist on the server before another
        // connection, such as the code under test, looks for them.
        XSync(d_, False);
        return w;
    }
    void setText(XWindow w, const char* property, const char* type, const std::string& bytes) const {
        XChangeProperty(d_, w, atom(property), atom(type), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        XSync(d_, False);
    }

    // IsViewable requires the window and all of its ancestors to be mapped. For a vanished window
    // XGetWindowAttributes returns 0, so the result is false and the error is swallowed.
    bool viewable(Id w) const {
        return quietly(d_, [&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(d_, w, &attributes) != 0 && attributes.map_state == IsViewable;
        });
    }
    // The first long of WM_STATE is the ICCCM state. A window counts as iconic only if it is also
    // not viewable, so a stale IconicState on a shown window does not count.
    bool iconic(Id w) const {
        const auto state = longs(w, "WM_STATE", "WM_STATE");
        return !viewable(w) && !state.empty() && state[0] == IconicState;
    }
    // Both maximised atoms must appear exactly once in _NET_WM_STATE. With only one axis
    // maximised, or a duplicated atom, the result is false.
    bool maximized(Id w) const {
        const auto states = longs(w, "_NET_WM_STATE", "ATOM");
        return std::count(states.begin(), states.end(), atom("_NET_WM_STATE_MAXIMIZED_VERT")) == 1 &&
               std::count(states.begin(), states.end(), atom("_NET_WM_STATE_MAXIMIZED_HORZ")) == 1;
    }
    // XGetGeometry reports x and y relative to the parent, which is a frame under a window
    // manager, so the origin is translated to root coordinates. The -1 defaults make a failed
    // translation count as not covering.
    bool coversScreen(Id w) const {
        XWindow root = None;
        XWindow child = None;
        int x = -1, y = -1, rx = -1, ry = -1;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (!quietly(d_, [&] {
                return XGetGeometry(d_, w, &root, &x, &y, &width, &height, &border, &depth) != 0;
            })) {
            return false;
        }
        quietly(d_, [&] { return XTranslateCoordinates(d_, w, root, 0, 0, &rx, &ry, &child); });
        // For example, a window at root 0,0 with size 1024x768 is true; the same size at 0,20 is
        // false.
        return rx == 0 && ry == 0 && width == kScreenWidth && height == kScreenHeight;
    }
    XWindow focus() const {
        XWindow w = None;
        int revert = 0;
        XGetInputFocus(d_, &w, &revert);
        return w;
    }
    // The property is read as format 8, so count is the byte count and the text is copied with
    // exactly that length, embedded bytes included. At most 1024 longs (4096 bytes) are fetched.
    std::string netWmName(Id w) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        quietly(d_, [&] {
            return XGetWindowProperty(d_, w, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"), &type,
                                      &format, &count, &after, &data);
        });
        std::string text = data != nullptr ? std::string(reinterpret_cast<char*>(data), count) : "";
        if (data != nullptr) XFree(data);
        return text;
    }

private:
    // Xlib returns format-32 properties as an array of C longs whatever their size on the wire.
    // Values are therefore taken only on Success with format 32; a missing property has format 0
    // and gives an empty vector. At most 64 values are read.
    std::vector<unsigned long> longs(Id w, const char* property, const char* type) const {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (quietly(d_,
                    [&] {
                        return XGetWindowProperty(d_, w, atom(property), 0, 64, False, atom(type), &actual,
                                                  &format, &count, &after, &data);
                    }) == Success &&
            format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            values.assign(items, items + count);
        }
        if (data != nullptr) XFree(data);
        return values;
    }

    Display* d_;
};

// Keeps the order of list(), which the stacking check in ListsOnlyApplicationWindows depends on.
std::vector<Id> ids(const std::vector<IWindows::Window>& windows) {
    std::vector<Id> out;
    for (const auto& w : windows)
        out.push_back(w.id);
    return out;
}

bool contains(const std::vector<Id>& ids, Id id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The parameter says whether the private server runs a window manager. Members are initialised in
// declaration order, so server_ must come before x_ and windows_, which both call display().
class X11WindowsTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.ok());
        ASSERT_NE(x_.get(), nullptr);
        ASSERT_TRUE(windows_.connected());
    }
    bool managed() const { return GetParam(); }

    // The helper program with one window per title; its reports go to the file `report` in dir_.
    std::unique_ptr<ChildProcess> openWindows(std::vector<std::string> titles,
                                              const std::string& report = "") {
        // The shell receives TN_TEST_WINDOW as $0 and the titles as "$@", redirects stdout to
        // $TN_REPORT, then execs. The process ChildProcess waits on is therefore the helper itself
        // and not a shell.
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$TN_REPORT\"", TN_TEST_WINDOW};
        argv.insert(argv.end(), titles.begin(), titles.end());
        // Without a report name the helper's output is discarded.
        const std::string out = report.empty() ? "/dev/null" : dir_.file(report);
        return std::make_unique<ChildProcess>(
            argv, std::map<std::string, std::string>{{"DISPLAY", server_.display()}, {"TN_REPORT", out}});
    }
    // If the title never shows up before eventually gives up, the expectation fails and 0 is
    // returned, so later steps act on an id that matches no window.
    Id waitFor(const std::string& title) {
        std::optional<Id> id;
        eventually([&] { return (id = windows_.findByTitle(title)).has_value(); });
        EXPECT_TRUE(id) << title;
        return id.value_or(0);
    }
    // Never the developer's own display, should the private server not have started.
    std::string display() const { return server_.ok() ? server_.display() : ":-1"; }

    XServer server_{XServer::Options{.window_manager = GetParam()}};
    Observer x_{display()};
    X11Windows windows_{display()};
    TempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Desktops, X11WindowsTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& desktop) {
                             return std::string(desktop.param ? "Openbox" : "NoWindowManager");
                         });

// The UTF-8 title mixes accented Latin, a dash, CJK characters and an emoji, to check that the
// full byte sequence survives the round trip.
TEST_P(X11WindowsTest, FindsWindowsByExactTitleWhetherOlderOrNewer) {
    const std::string utf8 = "Grüße aus Köln – 東京 🌍";
    auto older = openWindows({"Alpha", utf8});
    waitFor("Alpha");
    // A second instance made after those windows, while the first was made before them.
    X11Windows later(display());
    auto newer = openWindows({"Alpha Beta"});
    waitFor("Alpha Beta");

    // Each title must be found both by the instance made after the first windows and by the
    // fixture's older instance, and both must report the same id.
    for (const std::string& title : {std::string("Alpha"), utf8, std::string("Alpha Beta")}) {
        const auto id = later.findByTitle(title);
        ASSERT_TRUE(id) << title;
        EXPECT_EQ(x_.netWmName(*id), title);
        EXPECT_EQ(windows_.findByTitle(title), id);
    }
    // Matching is exact and case-sensitive: a prefix, a different case, a trailing space or the
    // empty string finds nothing.
    for (const char* near : {"Alph", "alpha", "Alpha ", "Grüße", ""}) {
        EXPECT_FALSE(windows_.findByTitle(near)) << near;
    }
}

TEST_P(X11WindowsTest, ListsOnlyApplicationWindows) {
    // kHidden means listed by list(false) only, kVisible means listed by both, and kNo means
    // listed by neither.
    enum class Listed { kNo, kHidden, kVisible };
    struct Case {
        const char* title;
        Observer::Kind kind;
        Listed without_manager;
        Listed with_manager;
    };
    const Case cases[] = {
        {"Menu", {.override_redirect = true}, Listed::kNo, Listed::kNo},
        {"Panel", {.type = "_NET_WM_WINDOW_TYPE_DOCK"}, Listed::kNo, Listed::kNo},
        {"Wallpaper", {.type = "_NET_WM_WINDOW_TYPE_DESKTOP"}, Listed::kNo, Listed::kNo},
        // Never mapped: with a manager, a withdrawn window that it does not manage.
        {"Withdrawn", {.mapped = false}, Listed::kHidden, Listed::kNo},
        {"Dialog", {.type = "_NET_WM_WINDOW_TYPE_DIALOG"}, Listed::kVisible, Listed::kVisible},
        {"", {}, Listed::kVisible, Listed::kVisible},
        {"Plain", {}, Listed::kVisible, Listed::kVisible},
    };
    std::vector<XWindow> made;
    for (const auto& c : cases)
        made.push_back(x_.create(c.title, c.kind));
    // The windows are handled in the order made, so once the last is shown all are settled (a window
    // manager lists a window before its frame is mapped).
    EXPECT_TRUE(eventually([&] { return contains(ids(windows_.list(true)), made.back()); }));

    const auto all = ids(windows_.list(false));
    const auto visible = ids(windows_.list(true));
    // made[i] and cases[i] share an index, so the expectation for each window is picked by whether
    // a manager runs.
    for (std::size_t i = 0; i < made.size(); ++i) {
        const Listed expected = managed() ? cases[i].with_manager : cases[i].without_manager;
        EXPECT_EQ(contains(all, made[i]), expected != Listed::kNo) << '"' << cases[i].title << '"';
        EXPECT_EQ(contains(visible, made[i]), expected == Listed::kVisible) << '"' << cases[i].title << '"';
    }
    // Bottom to top: the windows were stacked in the order they were made.
    EXPECT_LT(std::find(all.begin(), all.end(), made[5]), std::find(all.begin(), all.end(), made[6]));
}

TEST_P(X11WindowsTest, AskToCloseClosesOnlyThatWindow) {
    auto helper = openWindows({"Keep", "Close me"}, "report");
    const Id keep = waitFor("Keep");
    const Id close = waitFor("Close me");

    // The report file collects one "closed <title>" line for each window the helper was asked to
    // close. Its exact contents show that "Keep" received nothing.
    windows_.askToClose(close);
    EXPECT_TRUE(eventually([&] { return !windows_.findByTitle("Close me"); }));
    EXPECT_EQ(dir_.read("report"), "closed Close me\n");
    EXPECT_EQ(windows_.findByTitle("Keep"), keep);

    windows_.askToClose(keep);
    // Once its last window is closed the helper exits with status 0, within the ten seconds
    // allowed.
    EXPECT_EQ(helper->wait(std::chrono::seconds(10)), 0);
    EXPECT_EQ(dir_.read("report"), "closed Close me\nclosed Keep\n");
}

TEST_P(X11WindowsTest, AskToCloseEndsAProgramWithoutTheCloseProtocol) {
    // Without the protocol there is nothing polite to send: a window manager ends the program, and
    // with none running the request does the same.
    auto keep = openWindows({"Keep"}, "keep");
    auto helper = openWindows({"--no-close-protocol", "Rude"}, "rude");
    const Id rude = waitFor("Rude");
    waitFor("Keep");

    windows_.askToClose(rude);
    // A result of -1 means the wait ran out while the program was still running.
    EXPECT_NE(helper->wait(std::chrono::seconds(10)), -1) << "the program is still running";
    EXPECT_FALSE(windows_.findByTitle("Rude"));
    EXPECT_TRUE(keep->running());
    EXPECT_TRUE(windows_.findByTitle("Keep"));
    // An empty report for the other helper shows that it never received a close request.
    EXPECT_EQ(dir_.read("keep"), "");
}

TEST_P(X11WindowsTest, ListsWhereEachVisibleWindowIsWithItsFrame) {
    const XWindow w = x_.create("Placed", {});
    EXPECT_TRUE(eventually([&] { return contains(ids(windows_.list(true)), w); }));
    XMoveResizeWindow(x_.get(), w, 300, 200, 250, 150);
    XSync(x_.get(), False);
    // The frame is what a click lands in: the window, and the decorations a manager adds around it.
    const auto frame = [&]() -> std::optional<IWindows::Frame> {
        for (const auto& window : windows_.list(true)) {
            if (window.id == w) return window.frame;
        }
        return std::nullopt;
    };
    // The frame must enclose the client area. With the client at 300,200 and size 250x150, the
    // right edge must reach 300+250=550 and the bottom 200+150=350.
    EXPECT_TRUE(eventually([&] {
        const auto f = frame();
        return f && f->x <= 300 && f->y <= 200 && f->x + f->width >= 550 && f->y + f->height >= 350;
    }));
    const auto f = frame();
    ASSERT_TRUE(f);
    if (!managed()) {
        EXPECT_EQ(f->x, 300);
        EXPECT_EQ(f->y, 200);
        EXPECT_EQ(f->width, 250);
        EXPECT_EQ(f->height, 150);
    } else {
        // Openbox's title bar and borders, no more.
        EXPECT_GT(f->height, 150);
        // The upper bounds allow a title bar and borders of at most 60 pixels in height and 20 in
        // width, which rules out a frame that wraps more than one window.
        EXPECT_LT(f->height, 150 + 60);
        EXPECT_LT(f->width, 250 + 20);
    }
}

TEST_P(X11WindowsTest, ShowMaximizedBringsBackAndMaximizesAHiddenWindow) {
    auto helper = openWindows({"Big"});
    const Id id = waitFor("Big");
    // Minimised with a window manager; merely unmapped without one.
    if (managed()) {
        XIconifyWindow(x_.get(), id, XDefaultScreen(x_.get()));
        ASSERT_TRUE(eventually([&] { return x_.iconic(id); }));
    } else {
        XUnmapWindow(x_.get(), id);
        XSync(x_.get(), False);
    }
    // A hidden window must be absent from the visible list before showMaximized runs, otherwise
    // the final check would prove nothing.
    ASSERT_FALSE(contains(ids(windows_.list(true)), id));

    windows_.showMaximized(id);
    EXPECT_TRUE(eventually([&] { return x_.viewable(id); }));
    if (managed()) {
        EXPECT_TRUE(eventually([&] { return x_.maximized(id); }));
    } else {
        // Without a manager, a maximised window has to cover the whole screen from the origin, as
        // checked against the screen constants.
        EXPECT_TRUE(x_.coversScreen(id));
    }
    EXPECT_TRUE(contains(ids(windows_.list(true)), id));
}

TEST_P(X11WindowsTest, BringToForegroundMakesTheWindowTheForegroundOne) {
    auto helper = openWindows({"First", "Second"});
    const Id first = waitFor("First");
    const Id second = waitFor("Second");
    // Going first, second, then first again makes the focus really move each time, including back
    // to a window that held it before.
    for (const Id target : {first, second, first}) {
        windows_.bringToForeground(target);
        EXPECT_TRUE(eventually([&] { return windows_.foreground() == target; })) << target;
        EXPECT_TRUE(eventually([&] { return x_.focus() == target; })) << target;
    }
}

TEST_P(X11WindowsTest, MinimizeAllThenShowNormalBringsOneBack) {
    auto helper = openWindows({"One", "Two"});
    const Id one = waitFor("One");
    const Id two = waitFor("Two");
    ASSERT_TRUE(eventually([&] { return x_.viewable(one) && x_.viewable(two); }));

    // The temporary X11Desktop opens its own connection and is destroyed at the end of the
    // statement.
    X11Desktop(display()).minimizeAll();
    if (managed()) {
        EXPECT_TRUE(eventually([&] { return x_.iconic(one) && x_.iconic(two); }));
        EXPECT_FALSE(contains(ids(windows_.list(true)), one));
        EXPECT_TRUE(contains(ids(windows_.list(false)), one));
    } else {
        // Nothing to minimise with: the windows stay as they were.
        EXPECT_TRUE(x_.viewable(one) && x_.viewable(two));
        XUnmapWindow(x_.get(), two);
        XSync(x_.get(), False);
    }

    windows_.showNormal(two);
    EXPECT_TRUE(eventually([&] { return x_.viewable(two); }));
    EXPECT_TRUE(contains(ids(windows_.list(true)), two));
    // Under a manager, "One" stays minimised while "Two" comes back. Without one it was never
    // hidden, and iconic() is false for a viewable window.
    EXPECT_EQ(x_.iconic(one), managed());
}

TEST_P(X11WindowsTest, ShowTaskBarMapsHiddenPanelsOnly) {
    // Both windows start unmapped; only the one typed as a dock may be mapped by showTaskBar.
    const XWindow panel = x_.create("Panel", {.type = "_NET_WM_WINDOW_TYPE_DOCK", .mapped = false});
    const XWindow other = x_.create("Other", {.mapped = false});

    X11Desktop(display()).showTaskBar();
    EXPECT_TRUE(eventually([&] { return x_.viewable(panel); }));
    EXPECT_FALSE(x_.viewable(other));
}

// These calls run outside quietly(), so an X error they let through would reach the default
// handler and end the test process.
TEST_P(X11WindowsTest, RequestsForAVanishedWindowAreHarmless) {
    auto helper = openWindows({"Alive"});
    const Id alive = waitFor("Alive");
    const XWindow gone = x_.create("Gone", {});
    XDestroyWindow(x_.get(), gone);
    XSync(x_.get(), False);

    windows_.showMaximized(gone);
    windows_.showNormal(gone);
    windows_.bringToForeground(gone);
    windows_.askToClose(gone);
    windows_.minimize(gone);
    windows_.mapRaised(gone);
    // The surviving window's id being unchanged shows that the requests for the destroyed window
    // touched nothing else.
    EXPECT_EQ(windows_.findByTitle("Alive"), alive);
    EXPECT_FALSE(windows_.findByTitle("Gone"));
}

TEST(X11WindowsTitles, ReadsTheTitleInEveryEncoding) {
    struct Case {
        const char* wm_name_type;
        std::string wm_name;
        std::string net_wm_name;
        std::string expected;
    };
    // When _NET_WM_NAME is empty, create() leaves it unset and the title must come from WM_NAME
    // decoded according to its type. The last case shows _NET_WM_NAME taking precedence when both
    // are set.
    const Case cases[] = {
        {"STRING", "Caf\xe9 cr\xe8me", "", "Café crème"},
        {"UTF8_STRING", "Café ✓", "", "Café ✓"},
        // ISO 8859-5 designated into the right half: "Привет".
        {"COMPOUND_TEXT", "\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2", "", "Привет"},
        {"STRING", "Old", "Новый", "Новый"},
    };
    XServer server;
    ASSERT_TRUE(server.ok());
    Observer x(server.display());
    X11Windows windows(server.display());
    for (const auto& c : cases) {
        const XWindow w = x.create(c.net_wm_name, {});
        x.setText(w, "WM_NAME", c.wm_name_type, c.wm_name);
        // list() is read with no eventually(); setText has already synced, so the property is on
        // the server before the query.
        const auto listed = windows.list(true);
        const auto it = std::find_if(listed.begin(), listed.end(), [&](const auto& l) { return l.id == w; });
        ASSERT_NE(it, listed.end()) << c.expected;
        EXPECT_EQ(it->title, c.expected);
    }
}

// ":-1" names no display, so connecting fails. Queries must come back empty or absent, and
// requests, including those for the made-up id 1, must do nothing.
TEST(X11WindowsWithoutDisplay, EveryCallIsEmpty) {
    X11Windows windows(":-1");
    EXPECT_FALSE(windows.connected());
    EXPECT_TRUE(windows.list(false).empty());
    EXPECT_FALSE(windows.findByTitle(""));
    EXPECT_FALSE(windows.foreground());
    windows.showMaximized(1);
    windows.askToClose(1);
    X11Desktop desktop(":-1");
    desktop.minimizeAll();
    desktop.showTaskBar();
}

}  // namespace
}  // namespace tn
