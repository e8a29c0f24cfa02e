#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tn {

// Top-level windows of the desktop, as other programs and the shell itself own them.
//
// A window id is valid only for the moment it was read: ids are reused by the display server, so a
// caller never keeps one across timer ticks. Operations on a window that has gone away do nothing.
class IWindows {
public:
    using Id = std::uint64_t;
    // Normal: on screen. Minimized: iconified, or on a desktop other than the current one, waiting
    // to be brought back (not visible). Hidden: neither (withdrawn or unmapped by its program).
    enum class State { Normal, Minimized, Hidden };
    // Where a window is on the screen, in screen pixels, with the frame and border that a window
    // manager or the server draws around it (the whole area a click on the window lands in).
    struct Frame {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    struct Window {
        Id id;
        std::string title;  // UTF-8; empty when the window has none
        State state = State::Normal;
        Frame frame{};
        int pid = 0;  // the process that made the window; 0 when that cannot be known
    };

    virtual ~IWindows() = default;
    // Top-level application windows (not the desktop's own docks and panels), optionally only the
    // visible ones (state Normal), in stacking order from bottom to top.
    virtual std::vector<Window> list(bool visible_only) = 0;
    // First top-level window whose title is exactly title.
    virtual std::optional<Id> findByTitle(const std::string& title) = 0;
    virtual void showMaximized(Id id) = 0;
    virtual void showNormal(Id id) = 0;  // restores a minimised window
    virtual void bringToForeground(Id id) = 0;
    virtual void askToClose(Id id) = 0;  // the polite close request, as a close button sends it
    virtual std::optional<Id> foreground() = 0;
    // Moves the window so that its frame's top-left corner is at (x, y) on the screen.
    virtual void moveTo(Id id, int x, int y) = 0;
    // For windows of the shell's own: shows the window on every desktop, with no task-bar or pager
    // entry. With `below`, the window is also kept under every other window (a backdrop); otherwise
    // its layer is left as it is. Repeating the call is harmless.
    virtual void keepOnEveryDesktop(Id id, bool below) = 0;
    // For windows of the shell's own: reserves the top `height` pixels of the screen for the window,
    // so that other windows are placed, and maximised, below them (0 gives the room back).
    virtual void reserveTop(Id id, int height) = 0;
};

}  // namespace tn
