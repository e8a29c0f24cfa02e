/*
 * Wraps one Xlib display connection: keys, clicks and pointer motion are sent through the XTest
 * extension, and window queries walk the server's window tree directly. Each method that sends
 * input or changes state ends with XSync, so the server has processed the request before the call
 * returns. Titles come from _NET_WM_NAME as UTF-8, falling back to WM_NAME. mappedTitles and
 * stackedTitles share the same depth-first walk over viewable windows. The constructor installs a
 * process-wide handler that ignores X errors, and tryGrab puts its own handler in place for the
 * length of one grab.
 */
#include "support/x_input.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace tn::test {

// display_ is null when the server cannot be reached; callers check ok() before calling any other
// method.
XConnection::XConnection(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    // Windows come and go while a check walks the tree; an error about a vanished one must not end
    // the test process (Xlib's default handler exits).
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

XConnection::~XConnection() {
    if (display_) XCloseDisplay(display_);
}

void XConnection::pressKeys(std::initializer_list<unsigned long> keysyms) {
    std::vector<KeyCode> codes;
    // All keysyms are translated before any key goes down; a keysym that no key on the current
    // keymap produces maps to keycode 0.
    for (KeySym k : keysyms)
        codes.push_back(XKeysymToKeycode(display_, k));
    for (KeyCode c : codes)
        XTestFakeKeyEvent(display_, c, True, CurrentTime);
    // Released in reverse: Ctrl, Alt, T pressed in that order are released as T, Alt, Ctrl.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent(display_, *it, False, CurrentTime);
    XSync(display_, False);
}

void XConnection::click(int x, int y) {
    // The pointer moves first, so the button press lands at (x, y) on the default screen; button 1
    // is the left button.
    XTestFakeMotionEvent(display_, XDefaultScreen(display_), x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

void XConnection::typeText(const std::string& text) {
    for (const char c : text) {
        // For printable ASCII the keysym value equals the character code, so 'a' (0x61) is XK_a.
        // No Shift is pressed around any key.
        const KeySym sym = c == ' ' ? XK_space : static_cast<KeySym>(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(display_, sym);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        // A typist's pace: toolkits may merge or drop a burst of events that arrive all at once.
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {
// Set from inside tryGrab's error handler: a captureless lambda cannot reach the object, so the
// error code travels through this variable.
int g_grab_error = Success;
}  // namespace

int XConnection::tryGrab(unsigned long keysym, unsigned modifiers) {
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
        g_grab_error = e->error_code;
        return 0;
    });
    // Cleared after the handler is in place, so a code left by an earlier call is not read as this
    // grab's result.
    g_grab_error = Success;
    const int code = XKeysymToKeycode(display_, keysym);
    const Window root = XDefaultRootWindow(display_);
    XGrabKey(display_, code, modifiers, root, False, GrabModeAsync, GrabModeAsync);
    // X errors arrive asynchronously; XSync waits for the server's reply, so a BadAccess has
    // reached the handler before g_grab_error is read.
    XSync(display_, False);
    const int result = g_grab_error;
    if (result == Success) {
        // A granted grab is released at once, so the key combination stays free for the program
        // under test.
        XUngrabKey(display_, code, modifiers, root);
        XSync(display_, False);
    }
    // Restores whichever handler was active before, so later errors no longer write g_grab_error.
    XSetErrorHandler(previous);
    return result;
}

void XConnection::iconify(unsigned long window) {
    // XIconifyWindow sends the ICCCM change-state request to the root window for a window manager
    // to act on.
    XIconifyWindow(display_, window, XDefaultScreen(display_));
    XSync(display_, False);
}

namespace {

std::string titleOf(Display* d, Window w) {
    const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // Asks for up to 1024 32-bit units of a UTF8_STRING property; n counts 8-bit items here, so it
    // is the length in bytes.
    if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) ==
            Success &&
        data && n > 0) {
        title.assign(reinterpret_cast<char*>(data), n);
    }
    if (data) XFree(data);
    // A window with no _NET_WM_NAME, or an empty one, falls back to the legacy WM_NAME through
    // XFetchName.
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// Visits every mapped window below root, depth first (window managers put clients inside frames).
void walk(Display* d, Window w, const std::function<void(Window)>& visit) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A window that vanished between being listed and being queried only ends this branch; the
    // constructor's handler keeps the error from ending the process.
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attr{};
        // An unviewable window is skipped together with its whole subtree, since no child of an
        // unmapped window is viewable.
        if (XGetWindowAttributes(d, children[i], &attr) && attr.map_state == IsViewable) {
            visit(children[i]);
            walk(d, children[i], visit);
        }
    }
    if (children) XFree(children);
}

}  // namespace

std::vector<std::string> XConnection::mappedTitles() {
    std::vector<std::string> titles;
    walk(display_, XDefaultRootWindow(display_), [&](Window w) {
        std::string t = titleOf(display_, w);
        if (!t.empty()) titles.push_back(std::move(t));
    });
    return titles;
}

int XConnection::countMapped(const std::string& title) {
    const auto titles = mappedTitles();
    // Counts exact, case-sensitive matches: two viewable windows titled "Shell" give 2.
    return static_cast<int>(std::count(titles.begin(), titles.end(), title));
}

std::vector<std::string> XConnection::stackedTitles() {
    std::vector<std::string> titles;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only the root's direct children are read, because stacking order among them is the order of
    // the whole screen; deeper windows are ordered only within their parent.
    if (!XQueryTree(display_, XDefaultRootWindow(display_), &root, &parent, &children, &count)) return titles;
    // XQueryTree lists the root's children from the bottom of the stack to the top.
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attr{};
        if (!XGetWindowAttributes(display_, children[i], &attr) || attr.map_state != IsViewable) continue;
        std::string title = titleOf(display_, children[i]);
        if (title.empty()) {
            // A child of the root with no title of its own takes the first non-empty title found
            // depth-first below it; later titles are ignored.
            walk(display_, children[i], [&](Window w) {
                if (title.empty()) title = titleOf(display_, w);
            });
        }
        if (!title.empty()) titles.push_back(std::move(title));
    }
    if (children) XFree(children);
    return titles;
}

}  // namespace tn::test
