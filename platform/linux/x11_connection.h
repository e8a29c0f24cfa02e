#pragma once

// The Xlib plumbing the X11 stand-ins share: a connection, an error scope and typed readers of the
// properties they look at. For the implementation files only: Xlib's macros (None, Bool, Status)
// must stay out of the public headers.

#include <X11/Xlib.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tn {

using XWindow = ::Window;

// The predefined atoms, spelled out because the Xatom.h macros are C casts.
inline constexpr Atom kXaAtom = 4;
inline constexpr Atom kXaCardinal = 6;
inline constexpr Atom kXaString = 31;
inline constexpr Atom kXaWindow = 33;
inline constexpr Atom kXaWmName = 39;

// Upper bound for a property read, in 32-bit units: far above any real client list or type list.
inline constexpr long kMaxPropertyLongs = 1 << 16;

// Keeps X errors of one connection from ending the process (Xlib's default handler exits) while
// alive, and records which requests the server refused. On the way out it waits for the server to
// have handled every request so far, so errors about windows that vanished arrive inside the scope
// and the requests have taken effect when the caller goes on; then the handler that was installed
// before is back.
// Scopes nest, also for different connections. An error of a connection no live scope is about goes
// to the handler that was installed before the outermost scope. Xlib's handler is process-wide:
// scopes are used from one thread.
class X11ErrorScope {
public:
    explicit X11ErrorScope(Display* display);
    ~X11ErrorScope();
    X11ErrorScope(const X11ErrorScope&) = delete;
    X11ErrorScope& operator=(const X11ErrorScope&) = delete;

    // Waits for the answers to every request so far; the serials of those that failed.
    const std::set<unsigned long>& failed();
    // Waits for the answers to every request so far; the error code (BadWindow, …) of the last one
    // refused, or Success when none was.
    int lastError();

private:
    static int collect(Display* display, XErrorEvent* error);
    static thread_local X11ErrorScope* current_;

    Display* display_;
    X11ErrorScope* outer_;
    XErrorHandler previous_;
    std::set<unsigned long> failed_;
    int last_error_ = Success;
};

// A connection to an X display, closed with the object. Atoms are interned once per connection.
// Readers return nothing for a window that does not exist (inside an X11ErrorScope, as the server
// answers such a request with an error).
class X11Connection {
public:
    // name: as for XOpenDisplay; empty means $DISPLAY.
    explicit X11Connection(const std::string& name);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    bool connected() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    // The default screen and its root window.
    int screen() const { return screen_; }
    XWindow root() const { return root_; }
    // The root windows of every screen.
    std::vector<XWindow> roots() const;
    // The connection's socket; -1 without a connection.
    int fd() const;

    Atom atom(std::string_view name) const;

    // A format-32 property of the given type, at most `max` items; empty when absent or of another
    // type. Xlib hands the items over as longs, whatever their size on the wire.
    std::optional<std::vector<unsigned long>> longs(XWindow w, std::string_view property, Atom type,
                                                    long max = kMaxPropertyLongs) const;
    // The first item of a format-32 property; empty when absent, of another type or without items.
    std::optional<unsigned long> firstLong(XWindow w, std::string_view property, Atom type) const;
    std::optional<XWindow> windowProperty(XWindow w, std::string_view property) const {
        return firstLong(w, property, kXaWindow);
    }
    std::optional<unsigned long> cardinal(XWindow w, std::string_view property) const {
        return firstLong(w, property, kXaCardinal);
    }
    // A format-8 property of the given type, as bytes.
    std::optional<std::string> bytes(XWindow w, std::string_view property, Atom type) const;
    // The ICCCM state (WithdrawnState, NormalState, IconicState) of a client window.
    std::optional<unsigned long> wmState(XWindow w) const;
    // _NET_WM_NAME when set and not empty, else WM_NAME converted to UTF-8 from its encoding
    // (STRING is Latin-1, UTF8_STRING as it is, COMPOUND_TEXT through Xlib's converters).
    std::string title(XWindow w) const;
    // Whether _NET_WM_WINDOW_TYPE lists any of the types (atom names such as
    // "_NET_WM_WINDOW_TYPE_DOCK").
    bool hasType(XWindow w, std::initializer_list<std::string_view> types) const;

    std::optional<XWindowAttributes> attributes(XWindow w) const;
    std::vector<XWindow> children(XWindow w) const;
    std::optional<XWindow> parent(XWindow w) const;
    // The client window a window manager's frame holds: the window itself or the nearest descendant,
    // at most `depth` levels down, that carries WM_STATE. None when there is none.
    XWindow clientIn(XWindow frame, int depth) const;

    // A format-32 client message about a window, sent to the default root window as the extended
    // window manager hints ask requests to the window manager to be sent.
    void sendToRoot(XWindow about, std::string_view type, std::array<long, 5> data) const;

private:
    Display* display_ = nullptr;
    int screen_ = 0;
    XWindow root_ = None;
    mutable std::map<std::string, Atom, std::less<>> atoms_;
};

}  // namespace tn
