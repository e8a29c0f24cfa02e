#pragma once

#include <functional>

#include "lockdown/desktop_policy.h"
#include "platform/lockdown.h"

namespace tn {

// The child's locked session and the parent's way out of it and back: the fixed sequences of calls to
// the lockdown, the keyboard hook, the desktop and the desktop policy at each moment the main window
// locks or releases the desktop. The main window does its own controls around these calls; the
// order of the calls within each sequence is stated here once.
//
// The objects must outlive the session.
class ParentalSession {
public:
    ParentalSession(ILockdown& lockdown, IKeyboardHook& keyboard_hook, IDesktop& desktop,
                    DesktopPolicy& policy);

    // Start-up: item lock, key lock. Ctrl+Alt+Delete follows its setting later (setCtrlAltDelDisabled).
    void lockAtStart();
    // Ctrl+Alt+Delete, governed by its own setting.
    void setCtrlAltDelDisabled(bool disabled);

    // The gear let the parent in while no password is stored: the task bar comes back and the
    // keyboard hook ends; nothing is unlocked.
    void openForParent();

    // The password was accepted (or none is stored): item unlock, the policy unlock, key unlock,
    // Ctrl+Alt+Delete released, and the keyboard hook ended. A sidebar the policy lock ended comes
    // back (verb "open") before the keys are released when a password is stored, and after
    // Ctrl+Alt+Delete (no verb) when none is.
    void release(bool password_stored);

    // "Return to Tumblenest": item lock, key lock, the policy lock, Ctrl+Alt+Delete as its setting
    // says, and the item lock once more.
    void relock(bool ctrl_alt_del_disabled);

    // The close sequence: the keyboard hook ended, item unlock, the policy unlock, key unlock, then
    // `save` (the settings file is written with every lock lifted), then a sidebar the policy lock
    // ended comes back.
    void close(const std::function<void()>& save);

private:
    ILockdown& lockdown_;
    IKeyboardHook& keyboard_hook_;
    IDesktop& desktop_;
    DesktopPolicy& policy_;
};

}  // namespace tn
