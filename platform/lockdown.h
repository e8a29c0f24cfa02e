#pragma once

#include <functional>

namespace tn {

// Suppresses desktop items and system key combinations while the child uses the shell.
//
// Contract: a call with state 1 suppresses the item or combination until a call with state 0 for the
// same arguments; repeating a call leaves the state as it is. Calls never fail towards the caller:
// a problem is logged by the implementation and the previous state stays.
//
// Item identifiers are the ones the shell's sequences use (1 to 10 and 14). Key entries are
// (window, key code, modifier set, state) with Windows virtual-key codes (27 Escape, 9 Tab, 115 F4,
// 46 Delete, 0 none) and modifier bits 1 Alt, 2 Ctrl, 4 Shift, 8 Super.
class ILockdown {
public:
    virtual ~ILockdown() = default;
    virtual void wlDisableItem(int item, int state) = 0;
    virtual void wlDisableKey(int window, int key, int modifiers, int state) = 0;
};

// The keyboard hook that is in force from start-up (it keeps the Super keys from the desktop) and
// is ended, once and for good, by FreeHook. Further calls are harmless.
class IKeyboardHook {
public:
    virtual ~IKeyboardHook() = default;
    virtual void FreeHook() = 0;
};

// The desktop around the shell.
class IDesktop {
public:
    virtual ~IDesktop() = default;
    // Minimises every other top-level window.
    virtual void minimizeAll() = 0;
    // Makes the desktop's task bar (panels, docks) visible and usable again.
    virtual void showTaskBar() = 0;

    // The shell's cover: its main window, which must stay on the screen while the child uses it.
    // watchCover starts watching that window (a window id of this process; it replaces an earlier
    // watch): `changed` runs, on the caller's thread, whenever the window may have stopped covering
    // the screen, through any program (a window manager's keys or menu, another client): it was
    // unmapped or iconified, sent to another desktop, or another desktop was made the current one.
    // It also runs after harmless changes; the owner looks and decides.
    virtual void watchCover(unsigned long window, std::function<void()> changed) = 0;
    // Takes the cover back as far as the desktop is concerned: the desktop the window is on becomes
    // the current one again, and a window another program unmapped is mapped again. Does nothing
    // when the window is where it belongs. Minimised and full-screen state are the owner's business.
    virtual void reclaimCover() = 0;
};

}  // namespace tn
