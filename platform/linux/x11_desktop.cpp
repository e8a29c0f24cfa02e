/*
 * Carries out desktop-wide actions (minimizing every window, raising panels) through windows_. It
 * also keeps one watched cover window present on its own connection cover_. watchCover selects the
 * events; a caller polling fd() calls drain when the socket is readable, and drain turns the
 * relevant events into one call of the stored callback. reclaimCover then brings the desktop back
 * to the window, or maps it again.
 */
#include "platform/linux/x11_desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>

#include "platform/linux/x11_connection.h"

namespace tn {
namespace {

// The _NET_WM_DESKTOP value of a window shown on every desktop.
constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;

}  // namespace

X11Desktop::X11Desktop(const std::string& display_name)
    : windows_(display_name), cover_(std::make_unique<X11Connection>(display_name)) {}

X11Desktop::~X11Desktop() = default;

void X11Desktop::minimizeAll() {
    for (const auto& window : windows_.list(false))
        windows_.minimize(window.id);
}

void X11Desktop::showTaskBar() {
    for (const auto id : windows_.panels())
        windows_.mapRaised(id);
}

int X11Desktop::fd() const {
    return cover_->fd();
}

// The callback is stored even without a connection. Event selection is per client, so the
// previously watched window stops reporting to this connection. The error scope absorbs BadWindow
// for a window that is already gone.
void X11Desktop::watchCover(unsigned long window, std::function<void()> changed) {
    cover_changed_ = std::move(changed);
    if (!cover_->connected()) return;
    Display* const d = cover_->display();
    const X11ErrorScope errors(d);
    if (cover_window_ != 0 && cover_window_ != window) XSelectInput(d, cover_window_, NoEventMask);
    cover_window_ = window;
    XSelectInput(d, cover_->root(), PropertyChangeMask);
    XSelectInput(d, window, StructureNotifyMask | PropertyChangeMask);
}

// Empties the queue without blocking and folds any number of matching events into at most one
// callback call. A desktop switch that changes several properties fires the callback once.
void X11Desktop::drain() {
    if (!cover_->connected()) return;
    Display* const d = cover_->display();
    const Atom current_desktop = cover_->atom("_NET_CURRENT_DESKTOP");
    const Atom watched[] = {cover_->atom("WM_STATE"), cover_->atom("_NET_WM_STATE"),
                            cover_->atom("_NET_WM_DESKTOP")};
    bool concerned = false;
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == UnmapNotify && event.xunmap.window == cover_window_) {
            concerned = true;
        } else if (event.type == PropertyNotify) {
            const XPropertyEvent& p = event.xproperty;
            if (p.window == cover_->root()) {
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
    if (!cover_->connected() || cover_window_ == 0) return;
    const X11Connection& x = *cover_;
    Display* const d = x.display();
    const X11ErrorScope errors(d);
    const auto current = x.cardinal(x.root(), "_NET_CURRENT_DESKTOP");
    const auto own = x.cardinal(cover_window_, "_NET_WM_DESKTOP");
    if (current && own) {
        // The window is visible on the current desktop, so that desktop becomes its home.
        if (*own == kAllDesktops || *own == *current) {
            home_desktop_ = *current;
        } else {
            // The desktop the window was last seen on comes back as the current one, and the window
            // goes back to it; the shell's boxes come back with that desktop.
            const unsigned long home = home_desktop_.value_or(*own);
            if (*own != home)
                x.sendToRoot(cover_window_, "_NET_WM_DESKTOP",
                             {static_cast<long>(home), CurrentTime, 0, 0, 0});
            if (*current != home)
                x.sendToRoot(x.root(), "_NET_CURRENT_DESKTOP",
                             {static_cast<long>(home), CurrentTime, 0, 0, 0});
            // Nothing is read back, so the requests are flushed here; mapping is left for a later
            // call.
            XFlush(d);
            return;
        }
    }
    const auto attributes = x.attributes(cover_window_);
    // Only an unmapped window is mapped; a mapped one is left as it is.
    if (!attributes || attributes->map_state != IsUnmapped) return;
    // An iconic window is left minimized.
    if (x.wmState(cover_window_) == static_cast<unsigned long>(IconicState)) return;
    XMapRaised(d, cover_window_);
    XFlush(d);
}

}  // namespace tn
