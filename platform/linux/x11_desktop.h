#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/x11_windows.h"
#include "platform/lockdown.h"

namespace tn {

class X11Connection;

// The desktop around the shell on an X display, through its own Xlib connections (see X11Windows
// for which windows count as application windows and how X errors are kept harmless).
class X11Desktop final : public IDesktop {
public:
    // display_name: as for XOpenDisplay; empty means $DISPLAY.
    explicit X11Desktop(const std::string& display_name = {});
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // Asks the window manager to iconify every application window, visible or not (windows on
    // other workspaces too). The shell calls this before its own window is shown. Without a window
    // manager nothing can be minimised, and the windows are left as they are: unmapping them would
    // leave them with no way back for the user.
    void minimizeAll() override;
    // Maps and raises every window of type DOCK (panels, task bars, docks), those that were unmapped
    // included. With a window manager the mapping goes through it, so the panel is managed again.
    void showTaskBar() override;

    // The cover is watched through a connection of its own: the window's unmapping, its WM_STATE,
    // _NET_WM_STATE and _NET_WM_DESKTOP, and the root's _NET_CURRENT_DESKTOP. The owner calls drain()
    // whenever fd() becomes readable (a QSocketNotifier on fd(), Read); drain() consumes what has
    // arrived and runs `changed` once if any of it concerns the cover.
    void watchCover(unsigned long window, std::function<void()> changed) override;
    // With a window manager that keeps desktops (_NET_CURRENT_DESKTOP, _NET_WM_DESKTOP), a window that
    // is not on the current desktop goes back to the desktop it was last seen on, and that desktop
    // becomes the current one again (_NET_WM_DESKTOP and _NET_CURRENT_DESKTOP requests); a window on
    // every desktop always counts as seen. An unmapped window that
    // is not iconified is mapped and raised (through the window manager, which takes it on again);
    // an iconified one is left to its owner, which asks for it back in its own toolkit's terms.
    void reclaimCover() override;
    // The cover connection's socket; -1 without a connection.
    int fd() const;
    void drain();

private:
    X11Windows windows_;
    std::unique_ptr<X11Connection> cover_;
    unsigned long cover_window_ = 0;
    std::optional<unsigned long> home_desktop_;  // where the window was last seen on the screen
    std::function<void()> cover_changed_;
};

}  // namespace tn
