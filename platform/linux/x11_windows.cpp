#include "platform/linux/x11_windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "platform/linux/x11_connection.h"

namespace tn {
namespace {

// How deep a window manager's frame may nest the client window it holds.
constexpr int kFrameDepth = 3;

// The _NET_WM_STATE and _NET_ACTIVE_WINDOW messages say who asks; a pager's requests are what the
// user asked for, so window managers carry them out without their focus-stealing checks.
constexpr long kSourcePager = 2;
constexpr long kNetWmStateAdd = 1;
constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;

}  // namespace

struct X11Windows::Connection : X11Connection {
    enum class Manager { kNone, kIcccm, kEwmh };
    struct Entry {
        XWindow id;
        std::string title;
        IWindows::State state;
        IWindows::Frame frame;
        int pid;
    };

    explicit Connection(const std::string& name) : X11Connection(name) {
        int event_base = 0;
        int error_base = 0;
        has_xres = connected() && XResQueryExtension(display(), &event_base, &error_base) != 0;
    }

    bool has_xres = false;

    // The process of the client that made the window.
    int pid(XWindow w) const {
        if (has_xres) {
            XResClientIdSpec client{w, XRES_CLIENT_ID_PID_MASK};
            long count = 0;
            XResClientIdValue* values = nullptr;
            int pid = -1;
            if (XResQueryClientIds(display(), 1, &client, &count, &values) == Success) {
                for (long i = 0; i < count && pid <= 0; ++i)
                    pid = XResGetClientPid(&values[i]);
                XResClientIdsDestroy(count, values);
            }
            if (pid > 0) return pid;
        }
        const auto claimed = cardinal(w, "_NET_WM_PID");
        return claimed && *claimed <= 0x7FFFFFFFul ? static_cast<int>(*claimed) : 0;
    }

    // Whether the window sits on a desktop other than the current one.
    bool elsewhere(XWindow w) const {
        const auto current = cardinal(root(), "_NET_CURRENT_DESKTOP");
        const auto own = cardinal(w, "_NET_WM_DESKTOP");
        return current && own && *own != kAllDesktops && *own != *current;
    }

    // The window manager is asked afresh on each call: it may have started or ended since.
    Manager manager() const {
        // The check window names itself too, so a property left behind by a manager that ended
        // (its window id perhaps reused) is not taken for a running one.
        if (const auto check = windowProperty(root(), "_NET_SUPPORTING_WM_CHECK")) {
            if (windowProperty(*check, "_NET_SUPPORTING_WM_CHECK") == check) return Manager::kEwmh;
        }
        // WM_Sn is owned by any ICCCM window manager of the screen.
        if (XGetSelectionOwner(display(), atom("WM_S" + std::to_string(screen()))) != None)
            return Manager::kIcccm;
        return Manager::kNone;
    }

    bool exists(XWindow w) const { return w != None && w != root() && attributes(w).has_value(); }

    // The window's outermost ancestor below the root (the frame a window manager made around it, or
    // the window itself), with its border, in screen coordinates.
    IWindows::Frame frame(XWindow w) const {
        XWindow top = w;
        while (true) {
            const auto up = parent(top);
            if (!up || *up == None || *up == root()) break;
            top = *up;
        }
        XWindow root_return = None;
        int x = 0;
        int y = 0;
        unsigned int width = 0;
        unsigned int height = 0;
        unsigned int border = 0;
        unsigned int depth = 0;
        if (XGetGeometry(display(), top, &root_return, &x, &y, &width, &height, &border, &depth) == 0)
            return {};
        // The position is that of the border's outer corner; the size is the inside's.
        return {x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
    }

    // The windows that may be application windows, bottom to top, before filtering.
    std::vector<XWindow> candidates(Manager m) const {
        if (m == Manager::kEwmh) {
            auto clients = longs(root(), "_NET_CLIENT_LIST_STACKING", kXaWindow);
            if (!clients) clients = longs(root(), "_NET_CLIENT_LIST", kXaWindow);
            if (clients) return std::vector<XWindow>(clients->begin(), clients->end());
        }
        std::vector<XWindow> out;
        for (const XWindow child : children(root())) {
            if (m == Manager::kNone) {
                out.push_back(child);
            } else if (const XWindow client = clientIn(child, kFrameDepth); client != None) {
                out.push_back(client);
            }
        }
        return out;
    }

    std::vector<Entry> applicationWindows(Manager m) const {
        std::vector<Entry> out;
        std::set<XWindow> seen;
        for (const XWindow w : candidates(m)) {
            if (!seen.insert(w).second) continue;
            const auto attributes = this->attributes(w);
            if (!attributes) continue;  // gone meanwhile
            if (attributes->override_redirect || attributes->c_class == InputOnly) continue;
            if (hasType(w, {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP"})) continue;
            const bool viewable = attributes->map_state == IsViewable;
            const auto state = wmState(w);
            const bool away = state == IconicState || (m == Manager::kEwmh && elsewhere(w));
            Entry entry{w,
                        title(w),
                        away       ? IWindows::State::Minimized
                        : viewable ? IWindows::State::Normal
                                   : IWindows::State::Hidden,
                        {},
                        0};
            if (m == Manager::kNone && !viewable && entry.title.empty()) continue;
            if (viewable) entry.frame = frame(w);
            entry.pid = pid(w);
            out.push_back(std::move(entry));
        }
        return out;
    }

    // Brings the window up, un-minimised, with the input focus.
    void activate(XWindow w, Manager m) const {
        if (m == Manager::kEwmh) {
            // A window on another desktop comes to this one: switching desktops would take the
            // shell's own windows away.
            if (elsewhere(w)) {
                if (const auto current = cardinal(root(), "_NET_CURRENT_DESKTOP"))
                    sendToRoot(w, "_NET_WM_DESKTOP", {static_cast<long>(*current), kSourcePager, 0, 0, 0});
            }
            // Mapping is the standard way out of the Iconic state, and hands a withdrawn window to
            // the manager; the activation request then raises and focuses it.
            if (wmState(w) != NormalState) XMapWindow(display(), w);
            sendToRoot(w, "_NET_ACTIVE_WINDOW", {kSourcePager, CurrentTime, None, 0, 0});
            return;
        }
        XMapRaised(display(), w);
        XSetInputFocus(display(), w, RevertToParent, CurrentTime);
    }

    // Adds the maximised states to a window the manager does not manage yet, which it reads when
    // the window is mapped; a managed window is asked by message instead.
    void markMaximized(XWindow w) const {
        auto states = longs(w, "_NET_WM_STATE", kXaAtom).value_or(std::vector<unsigned long>{});
        for (const char* name : {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}) {
            if (std::find(states.begin(), states.end(), atom(name)) == states.end()) {
                states.push_back(atom(name));
            }
        }
        XChangeProperty(display(), w, atom("_NET_WM_STATE"), kXaAtom, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states.data()),
                        static_cast<int>(states.size()));
    }
};

X11Windows::X11Windows(const std::string& display_name) : x_(std::make_unique<Connection>(display_name)) {}

X11Windows::~X11Windows() = default;

bool X11Windows::connected() const {
    return x_->connected();
}

std::vector<IWindows::Window> X11Windows::list(bool visible_only) {
    std::vector<Window> out;
    if (!connected()) return out;
    const X11ErrorScope errors(x_->display());
    for (auto& entry : x_->applicationWindows(x_->manager())) {
        if (!visible_only || entry.state == State::Normal) {
            out.push_back({entry.id, std::move(entry.title), entry.state, entry.frame, entry.pid});
        }
    }
    return out;
}

std::optional<IWindows::Id> X11Windows::findByTitle(const std::string& title) {
    for (const auto& window : list(false)) {
        if (window.title == title) return window.id;
    }
    return std::nullopt;
}

void X11Windows::showMaximized(Id id) {
    if (!connected()) return;
    const X11ErrorScope errors(x_->display());
    const XWindow w = id;
    if (w == x_->root()) return;
    const auto attributes = x_->attributes(w);
    if (!attributes) return;
    const auto m = x_->manager();
    if (m == Connection::Manager::kEwmh) {
        const auto state = x_->wmState(w);
        if (!state || *state == WithdrawnState) x_->markMaximized(w);
        x_->activate(w, m);
        x_->sendToRoot(w, "_NET_WM_STATE",
                       {kNetWmStateAdd, static_cast<long>(x_->atom("_NET_WM_STATE_MAXIMIZED_VERT")),
                        static_cast<long>(x_->atom("_NET_WM_STATE_MAXIMIZED_HORZ")), kSourcePager, 0});
        return;
    }
    // No manager to ask: cover the window's screen from its top-left corner.
    XWindowChanges changes{};
    changes.x = 0;
    changes.y = 0;
    changes.width = XWidthOfScreen(attributes->screen);
    changes.height = XHeightOfScreen(attributes->screen);
    changes.border_width = 0;
    XConfigureWindow(x_->display(), w, CWX | CWY | CWWidth | CWHeight | CWBorderWidth, &changes);
    x_->activate(w, m);
}

void X11Windows::showNormal(Id id) {
    bringToForeground(id);
}

void X11Windows::bringToForeground(Id id) {
    if (!connected()) return;
    const X11ErrorScope errors(x_->display());
    if (!x_->exists(id)) return;
    x_->activate(id, x_->manager());
}

void X11Windows::askToClose(Id id) {
    if (!connected()) return;
    const X11ErrorScope errors(x_->display());
    const XWindow w = id;
    if (!x_->exists(w)) return;
    const Atom delete_window = x_->atom("WM_DELETE_WINDOW");
    Atom* raw = nullptr;
    int count = 0;
    bool deletable = false;
    if (XGetWMProtocols(x_->display(), w, &raw, &count) != 0) {
        deletable = std::find(raw, raw + count, delete_window) != raw + count;
        if (raw != nullptr) XFree(raw);
    }
    if (deletable) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = x_->atom("WM_PROTOCOLS");
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(delete_window);
        event.xclient.data.l[1] = CurrentTime;
        // An empty event mask delivers the event to the client that created the window.
        XSendEvent(x_->display(), w, False, NoEventMask, &event);
    } else if (const auto m = x_->manager(); m == Connection::Manager::kEwmh) {
        x_->sendToRoot(w, "_NET_CLOSE_WINDOW", {CurrentTime, kSourcePager, 0, 0, 0});
    } else if (m == Connection::Manager::kNone) {
        // A window without the close protocol offers no polite way to close it: a window manager's
        // close button ends its program's connection, and with no manager running that falls to us.
        XKillClient(x_->display(), w);
    }
}

std::optional<IWindows::Id> X11Windows::foreground() {
    if (!connected()) return std::nullopt;
    const X11ErrorScope errors(x_->display());
    const auto m = x_->manager();
    if (m == Connection::Manager::kEwmh) {
        if (const auto active = x_->longs(x_->root(), "_NET_ACTIVE_WINDOW", kXaWindow)) {
            if (active->empty() || active->front() == None) return std::nullopt;
            return active->front();
        }
    }
    XWindow focus = None;
    int revert = 0;
    XGetInputFocus(x_->display(), &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == x_->root()) return std::nullopt;
    // The focus may sit on a sub-window; the answer is the top-level window around it.
    while (true) {
        const auto up = x_->parent(focus);
        if (!up || *up == None) return std::nullopt;
        if (*up == x_->root()) break;
        focus = *up;
    }
    if (m != Connection::Manager::kNone) {
        if (const XWindow client = x_->clientIn(focus, kFrameDepth); client != None) return client;
    }
    return focus;
}

void X11Windows::moveTo(Id id, int x, int y) {
    if (!connected()) return;
    const X11ErrorScope errors(x_->display());
    if (!x_->exists(id)) return;
    XMoveWindow(x_->display(), id, x, y);
}

void X11Windows::keepOnEveryDesktop(Id id, bool below) {
    if (!connected()) return;
    const X11ErrorScope errors(x_->display());
    const XWindow w = id;
    if (!x_->exists(w)) return;
    const auto m = x_->manager();
    if (m != Connection::Manager::kEwmh) {
        if (!below) return;
        const auto stack = x_->children(x_->root());
        if (!stack.empty() && stack.front() != w) XLowerWindow(x_->display(), w);
        return;
    }
    std::vector<const char*> wanted{"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                                    "_NET_WM_STATE_SKIP_PAGER"};
    if (below) wanted.push_back("_NET_WM_STATE_BELOW");
    auto states = x_->longs(w, "_NET_WM_STATE", kXaAtom).value_or(std::vector<unsigned long>{});
    std::vector<Atom> missing;
    for (const char* name : wanted) {
        if (std::find(states.begin(), states.end(), x_->atom(name)) == states.end())
            missing.push_back(x_->atom(name));
    }
    const bool everywhere = x_->cardinal(w, "_NET_WM_DESKTOP") == kAllDesktops;
    const auto state = x_->wmState(w);
    if (!state || *state == WithdrawnState) {
        // Not managed yet: the manager reads these when it takes the window.
        states.insert(states.end(), missing.begin(), missing.end());
        XChangeProperty(x_->display(), w, x_->atom("_NET_WM_STATE"), kXaAtom, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states.data()),
                        static_cast<int>(states.size()));
        const unsigned long all = kAllDesktops;
        XChangeProperty(x_->display(), w, x_->atom("_NET_WM_DESKTOP"), kXaCardinal, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&all), 1);
        return;
    }
    if (!everywhere)
        x_->sendToRoot(w, "_NET_WM_DESKTOP", {static_cast<long>(kAllDesktops), kSourcePager, 0, 0, 0});
    // A request changes at most two states.
    for (std::size_t i = 0; i < missing.size(); i += 2) {
        const long second = i + 1 < missing.size() ? static_cast<long>(missing[i + 1]) : 0;
        x_->sendToRoot(w, "_NET_WM_STATE",
                       {kNetWmStateAdd, static_cast<long>(missing[i]), second, kSourcePager, 0});
    }
}

void X11Windows::reserveTop(Id id, int height) {
    if (!connected()) return;
    const X11ErrorScope errors(x_->display());
    const XWindow w = id;
    if (!x_->exists(w)) return;
    const auto top = static_cast<unsigned long>(std::max(height, 0));
    const auto width = static_cast<unsigned long>(XDisplayWidth(x_->display(), x_->screen()));
    // left, right, top, bottom, then the start and end of each along its edge.
    const std::vector<unsigned long> partial{0, 0, top, 0, 0, 0, 0, 0, 0, top == 0 ? 0 : width - 1, 0, 0};
    if (x_->longs(w, "_NET_WM_STRUT_PARTIAL", kXaCardinal) == partial) return;
    XChangeProperty(x_->display(), w, x_->atom("_NET_WM_STRUT_PARTIAL"), kXaCardinal, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(partial.data()), static_cast<int>(partial.size()));
    XChangeProperty(x_->display(), w, x_->atom("_NET_WM_STRUT"), kXaCardinal, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(partial.data()), 4);
}

void X11Windows::minimize(Id id) {
    if (!connected()) return;
    const X11ErrorScope errors(x_->display());
    // Iconifying is the window manager's business; without one the request would go unheard.
    if (!x_->exists(id) || x_->manager() == Connection::Manager::kNone) return;
    XIconifyWindow(x_->display(), id, x_->screen());
}

std::vector<IWindows::Id> X11Windows::panels() {
    std::vector<Id> out;
    if (!connected()) return out;
    const X11ErrorScope errors(x_->display());
    // Unmapped panels are in no client list, so the whole tree is searched: the root's children
    // and the client windows framed inside them.
    for (const XWindow child : x_->children(x_->root())) {
        std::vector<XWindow> found{child};
        if (const XWindow client = x_->clientIn(child, kFrameDepth); client != None && client != child) {
            found.push_back(client);
        }
        for (const XWindow w : found) {
            if (x_->hasType(w, {"_NET_WM_WINDOW_TYPE_DOCK"})) out.push_back(w);
        }
    }
    return out;
}

void X11Windows::mapRaised(Id id) {
    if (!connected()) return;
    const X11ErrorScope errors(x_->display());
    if (x_->exists(id)) XMapRaised(x_->display(), id);
}

}  // namespace tn
