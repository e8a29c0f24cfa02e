/*
 * Implements the Xlib helpers the X11 code shares: an error scope that catches X errors per
 * connection, and a connection object that caches interned atoms, reads typed window properties,
 * walks the window tree and sends client messages. Error scopes hook Xlib's process-wide error
 * handler and form a per-thread stack linked through outer_, so the innermost live scope for a
 * display receives that display's errors. Property and tree readers take ownership of every buffer
 * Xlib allocates through XPtr, so it is freed on every return path. Readers that may touch
 * vanished windows are meant to run inside a scope for the same display.
 */
#include "platform/linux/x11_connection.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tn {
namespace {

// Upper bound for a text property read, in 32-bit units: far above any real title.
constexpr long kMaxTextLongs = 1 << 12;

// Frees Xlib-allocated buffers; null is skipped because Xlib leaves the out-pointer null when a
// request returns no data.
struct XFreeDeleter {
    void operator()(void* p) const {
        if (p != nullptr) XFree(p);
    }
};
template <typename T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

// Latin-1 code points are all below 0x100, so each byte becomes one or two UTF-8 bytes: 0xE9 gives
// 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
std::string latin1ToUtf8(const std::string& latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace

// Innermost live scope on this thread; older scopes are reached through outer_.
thread_local X11ErrorScope* X11ErrorScope::current_ = nullptr;

// For a nested scope previous_ is collect itself, so only the outermost scope holds the handler
// that was there before any scope.
X11ErrorScope::X11ErrorScope(Display* display)
    : display_(display), outer_(current_), previous_(XSetErrorHandler(&collect)) {
    current_ = this;
}

// The sync comes first so that errors from this scope's requests are recorded here; only then is
// the scope popped and the earlier handler restored.
X11ErrorScope::~X11ErrorScope() {
    XSync(display_, False);
    current_ = outer_;
    XSetErrorHandler(previous_);
}

const std::set<unsigned long>& X11ErrorScope::failed() {
    XSync(display_, False);
    return failed_;
}

int X11ErrorScope::lastError() {
    XSync(display_, False);
    return last_error_;
}

// The innermost scope for the failing display records the error. For any other display, errors are
// passed to the outermost scope's previous_, because inner scopes' previous_ is collect and would
// loop.
int X11ErrorScope::collect(Display* display, XErrorEvent* error) {
    X11ErrorScope* outermost = nullptr;
    for (X11ErrorScope* scope = current_; scope != nullptr; scope = scope->outer_) {
        if (scope->display_ == display) {
            scope->failed_.insert(error->serial);
            scope->last_error_ = error->error_code;
            return 0;
        }
        outermost = scope;
    }
    // Another connection's error: whoever handled errors before us decides.
    if (outermost != nullptr && outermost->previous_ != nullptr) return outermost->previous_(display, error);
    return 0;
}

// When opening fails, screen_ and root_ keep their defaults.
X11Connection::X11Connection(const std::string& name)
    : display_(XOpenDisplay(name.empty() ? nullptr : name.c_str())) {
    if (display_ == nullptr) return;
    screen_ = XDefaultScreen(display_);
    root_ = XRootWindow(display_, screen_);
}

X11Connection::~X11Connection() {
    // Closing the connection also ends every grab and selection it holds.
    if (display_ != nullptr) XCloseDisplay(display_);
}

std::vector<XWindow> X11Connection::roots() const {
    std::vector<XWindow> out;
    if (display_ == nullptr) return out;
    for (int screen = 0; screen < XScreenCount(display_); ++screen)
        out.push_back(XRootWindow(display_, screen));
    return out;
}

int X11Connection::fd() const {
    return display_ != nullptr ? XConnectionNumber(display_) : -1;
}

// The map's transparent comparator lets a string_view look up a key without building a string, so
// only a name not yet cached costs a server round trip. The key is copied because XInternAtom
// needs a NUL-terminated name.
Atom X11Connection::atom(std::string_view name) const {
    if (const auto it = atoms_.find(name); it != atoms_.end()) return it->second;
    std::string key(name);
    const Atom value = XInternAtom(display_, key.c_str(), False);
    atoms_.emplace(std::move(key), value);
    return value;
}

// Reads from offset 0, at most max 32-bit units. A value of another type, or one stored in another
// format, yields nullopt. On a 64-bit host, three items copy 3 × 8 = 24 bytes.
std::optional<std::vector<unsigned long>> X11Connection::longs(XWindow w, std::string_view property,
                                                               Atom type, long max) const {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(display_, w, atom(property), 0, max, False, type, &actual, &format,
                                          &count, &after, &raw);
    const XPtr<unsigned char> data(raw);
    if (status != Success || actual != type || format != 32) return std::nullopt;
    std::vector<unsigned long> values(count);
    if (count > 0) std::memcpy(values.data(), data.get(), count * sizeof(unsigned long));
    return values;
}

std::optional<unsigned long> X11Connection::firstLong(XWindow w, std::string_view property, Atom type) const {
    const auto values = longs(w, property, type, 1);
    if (!values || values->empty()) return std::nullopt;
    return values->front();
}

// Reads at most kMaxTextLongs 32-bit units, which is 16384 bytes; anything beyond that is dropped.
// For format 8, count is a number of bytes.
std::optional<std::string> X11Connection::bytes(XWindow w, std::string_view property, Atom type) const {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(display_, w, atom(property), 0, kMaxTextLongs, False, type, &actual,
                                          &format, &count, &after, &raw);
    const XPtr<unsigned char> data(raw);
    if (status != Success || actual != type || format != 8 || data == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data.get()), count);
}

// The WM_STATE property's type is the WM_STATE atom itself.
std::optional<unsigned long> X11Connection::wmState(XWindow w) const {
    return firstLong(w, "WM_STATE", atom("WM_STATE"));
}

std::string X11Connection::title(XWindow w) const {
    const Atom utf8 = atom("UTF8_STRING");
    if (auto name = bytes(w, "_NET_WM_NAME", utf8); name && !name->empty()) return *name;
    XTextProperty property{};
    if (XGetTextProperty(display_, w, &property, kXaWmName) == 0) return {};
    const XPtr<unsigned char> value(property.value);
    if (value == nullptr || property.format != 8 || property.nitems == 0) return {};
    std::string raw(reinterpret_cast<const char*>(value.get()), property.nitems);
    // WM_NAME may hold several NUL-separated strings, so only the first is kept. "abc\0def"
    // becomes "abc"; with no NUL, find returns npos and the size stays.
    raw.resize(std::min(raw.size(), raw.find('\0')));
    // STRING is Latin-1 by definition, and many programs put UTF-8 in WM_NAME; only COMPOUND_TEXT
    // needs Xlib's converters.
    if (property.encoding == kXaString) return latin1ToUtf8(raw);
    if (property.encoding == utf8) return raw;
    char** list = nullptr;
    int count = 0;
    // A negative result is a failure, and a positive one counts characters that could not be
    // converted, so >= Success accepts partial conversions. When the conversion fails, the raw
    // bytes are returned.
    const int converted = Xutf8TextPropertyToTextList(display_, &property, &list, &count);
    std::string text = raw;
    if (converted >= Success && list != nullptr && count > 0) text = list[0];
    if (list != nullptr) XFreeStringList(list);
    return text;
}

// False when the window has no type list. Each name is interned through the atom cache.
bool X11Connection::hasType(XWindow w, std::initializer_list<std::string_view> types) const {
    const auto values = longs(w, "_NET_WM_WINDOW_TYPE", kXaAtom);
    if (!values) return false;
    return std::any_of(types.begin(), types.end(), [&](std::string_view type) {
        return std::find(values->begin(), values->end(), atom(type)) != values->end();
    });
}

std::optional<XWindowAttributes> X11Connection::attributes(XWindow w) const {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, w, &attributes) == 0) return std::nullopt;
    return attributes;
}

// Empty when the query fails. The children come in stacking order, bottom first.
std::vector<XWindow> X11Connection::children(XWindow w) const {
    XWindow root_return = None;
    XWindow parent = None;
    XWindow* raw = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, w, &root_return, &parent, &raw, &count) == 0) return {};
    const XPtr<XWindow> kids(raw);
    return std::vector<XWindow>(kids.get(), kids.get() + count);
}

std::optional<XWindow> X11Connection::parent(XWindow w) const {
    XWindow root_return = None;
    XWindow parent_window = None;
    XWindow* raw = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, w, &root_return, &parent_window, &raw, &count) == 0) return std::nullopt;
    // Held only so that Xlib's children array is freed.
    const XPtr<XWindow> kids(raw);
    return parent_window;
}

// Searches depth first and returns the first match in stacking order. With depth 0 only the frame
// itself is checked; with depth 2, children and grandchildren are checked too.
XWindow X11Connection::clientIn(XWindow frame, int depth) const {
    if (wmState(frame)) return frame;
    if (depth == 0) return None;
    for (const XWindow child : children(frame)) {
        if (const XWindow client = clientIn(child, depth - 1); client != None) return client;
    }
    return None;
}

void X11Connection::sendToRoot(XWindow about, std::string_view type, std::array<long, 5> data) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    // The extended window manager hints specify this mask, so the window manager, which redirects
    // substructure on the root, receives the message.
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace tn
