#include "platform/linux/x11_display_mode.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

#include "platform/linux/x11_connection.h"

namespace tn {

namespace {

struct ConfigFreer {
    void operator()(XRRScreenConfiguration* c) const { XRRFreeScreenConfigInfo(c); }
};

bool hasRandr(Display* d) {
    int event_base = 0;
    int error_base = 0;
    return XRRQueryExtension(d, &event_base, &error_base) != 0;
}

// Hands the display's current screen configuration, with the size index and rotation in force, to
// `use`. A short connection per call: the display mode changes rarely, and holding no connection
// means a server that has gone away costs nothing. Without a display or RandR, `use` is not called.
template <typename Use>
void withCurrentConfig(const std::string& name, Use use) {
    const X11Connection x(name);
    if (!x.connected() || !hasRandr(x.display())) return;
    const std::unique_ptr<XRRScreenConfiguration, ConfigFreer> config(
        XRRGetScreenInfo(x.display(), x.root()));
    if (!config) return;
    Rotation rotation = 0;
    const SizeID current = XRRConfigCurrentConfiguration(config.get(), &rotation);
    use(x, config.get(), current, rotation);
}

}  // namespace

void X11DisplayMode::record() {
    size_index_ = -1;
    withCurrentConfig(display_name_,
                      [&](const X11Connection&, XRRScreenConfiguration*, SizeID current, Rotation rotation) {
                          size_index_ = current;
                          rotation_ = rotation;
                      });
}

void X11DisplayMode::restore() {
    if (size_index_ < 0) return;
    withCurrentConfig(display_name_, [&](const X11Connection& x, XRRScreenConfiguration* config,
                                         SizeID current, Rotation rotation) {
        if (current == size_index_ && rotation == rotation_) return;
        XRRSetScreenConfig(x.display(), config, x.root(), static_cast<SizeID>(size_index_), rotation_,
                           CurrentTime);
        XSync(x.display(), False);
    });
}

}  // namespace tn
