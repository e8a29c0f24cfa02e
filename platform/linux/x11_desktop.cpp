#include "platform/linux/x11_desktop.h"

#include <X11/Xlib.h>

#include <optional>

namespace tn {
namespace {

constexpr Atom kAtomCardinal = 6;  // XA_CARDINAL, spelled out: the Xatom.h macros are C casts
constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;
constexpr long kIconicState = 3;

// The first 32-bit item of a property; empty when the window has none (or is gone).
std::optional<unsigned long> firstLong(Display* display, ::Window window, const char* name, Atom type) {
    const Atom property = XInternAtom(display, name, False);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && count == 1) {
        value = reinterpret_cast<const unsigned long*>(data)[0];
    }
    if (data != nullptr) XFree(data);
    return value;
}

// X errors about a window that vanished meanwhile must not end the process (Xlib's default handler
// exits); they are dropped while an instance of this is alive.
class QuietErrors {
public:
    explicit QuietErrors(Display* display)
        : display_(display), previous_(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
    ~QuietErrors() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    Display* display_;
    XErrorHandler previous_;
};

}  // namespace

X11Desktop::X11Desktop(const std::string& display_name)
    : windows_(display_name),
      cover_display_(XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str())) {}

X11Desktop::~X11Desktop() {
    if (cover_display_ != nullptr) XCloseDisplay(cover_display_);
}

void X11Desktop::minimizeAll() {
    for (const auto& window : windows_.list(false))
        windows_.minimize(window.id);
}

void X11Desktop::showTaskBar() {
    for (const auto id : windows_.panels())
        windows_.mapRaised(id);
}

int X11Desktop::fd() const {
    return cover_display_ != nullptr ? XConnectionNumber(cover_display_) : -1;
}

void X11Desktop::watchCover(unsigned long window, std::function<void()> changed) {
    cover_changed_ = std::move(changed);
    if (cover_display_ == nullptr) return;
    const QuietErrors quiet(cover_display_);
    if (cover_window_ != 0 && cover_window_ != window)
        XSelectInput(cover_display_, cover_window_, NoEventMask);
    cover_window_ = window;
    XSelectInput(cover_display_, DefaultRootWindow(cover_display_), PropertyChangeMask);
    XSelectInput(cover_display_, window, StructureNotifyMask | PropertyChangeMask);
}

void X11Desktop::drain() {
    if (cover_display_ == nullptr) return;
    const Atom current_desktop = XInternAtom(cover_display_, "_NET_CURRENT_DESKTOP", False);
    const Atom watched[] = {XInternAtom(cover_display_, "WM_STATE", False),
                            XInternAtom(cover_display_, "_NET_WM_STATE", False),
                            XInternAtom(cover_display_, "_NET_WM_DESKTOP", False)};
    bool concerned = false;
    while (XPending(cover_display_) > 0) {
        XEvent event;
        XNextEvent(cover_display_, &event);
        if (event.type == UnmapNotify && event.xunmap.window == cover_window_) {
            concerned = true;
        } else if (event.type == PropertyNotify) {
            const XPropertyEvent& p = event.xproperty;
            if (p.window == DefaultRootWindow(cover_display_)) {
                concerned |= p.atom == current_desktop;
            } else if (p.window == cover_window_) {
                for (const Atom a : watched)
                    concerned |= p.atom == a;
            }
        }
    }
    if (concerned && cover_changed_) cover_changed_();
}

void X11Desktop::reclaimCover() {
    if (cover_display_ == nullptr || cover_window_ == 0) return;
    Display* d = cover_display_;
    const ::Window root = DefaultRootWindow(d);
    const QuietErrors quiet(d);
    const auto current = firstLong(d, root, "_NET_CURRENT_DESKTOP", kAtomCardinal);
    const auto own = firstLong(d, cover_window_, "_NET_WM_DESKTOP", kAtomCardinal);
    if (current && own) {
        if (*own == kAllDesktops || *own == *current) {
            home_desktop_ = *current;
        } else {
            // The desktop the window was last seen on comes back as the current one, and the window
            // goes back to it; the shell's boxes come back with that desktop.
            const unsigned long home = home_desktop_.value_or(*own);
            const auto request = [&](::Window about, const char* message, unsigned long desktop) {
                XEvent e{};
                e.xclient.type = ClientMessage;
                e.xclient.window = about;
                e.xclient.message_type = XInternAtom(d, message, False);
                e.xclient.format = 32;
                e.xclient.data.l[0] = static_cast<long>(desktop);
                e.xclient.data.l[1] = CurrentTime;
                XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            };
            if (*own != home) request(cover_window_, "_NET_WM_DESKTOP", home);
            if (*current != home) request(root, "_NET_CURRENT_DESKTOP", home);
            XFlush(d);
            return;
        }
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, cover_window_, &attributes) == 0) return;
    if (attributes.map_state != IsUnmapped) return;
    const Atom wm_state_atom = XInternAtom(d, "WM_STATE", False);
    const auto wm_state = firstLong(d, cover_window_, "WM_STATE", wm_state_atom);
    if (wm_state && static_cast<long>(*wm_state) == kIconicState) return;
    XMapRaised(d, cover_window_);
    XFlush(d);
}

}  // namespace tn
