#include "platform/linux/caps_lock.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include "platform/linux/x11_connection.h"

namespace tn {

bool capsLockOn() {
    return capsLockOn(std::string());
}

bool capsLockOn(const std::string& display_name) {
    const X11Connection x(display_name);
    if (!x.connected()) return false;
    // The locked modifiers, not an indicator: which LED shows Caps Lock depends on the keymap, while
    // a toggled Caps Lock always locks the Lock modifier.
    XkbStateRec state{};
    return XkbGetState(x.display(), XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask) != 0;
}

}  // namespace tn
