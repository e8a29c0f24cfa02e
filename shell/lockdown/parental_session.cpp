/*
 * Holds the fixed lock and release sequences the main window calls, each a run of lockdown,
 * keyboard hook, desktop and policy calls in a set order.
 */
#include "lockdown/parental_session.h"

#include "lockdown/lockdown_sequences.h"

namespace tn {

ParentalSession::ParentalSession(ILockdown& lockdown, IKeyboardHook& keyboard_hook, IDesktop& desktop,
                                 DesktopPolicy& policy)
    : lockdown_(lockdown), keyboard_hook_(keyboard_hook), desktop_(desktop), policy_(policy) {}

void ParentalSession::lockAtStart() {
    itemLock(lockdown_);
    keyLock(lockdown_);
}

void ParentalSession::setCtrlAltDelDisabled(bool disabled) {
    // Qualified with tn:: so that the free function is called, not this member again.
    tn::setCtrlAltDelDisabled(lockdown_, disabled);
}

void ParentalSession::openForParent() {
    desktop_.showTaskBar();
    keyboard_hook_.FreeHook();
}

void ParentalSession::release(bool password_stored) {
    itemUnlock(lockdown_);
    policy_.UnlockWindows7Click();
    // Only one of the two restart calls runs, chosen by password_stored.
    if (password_stored) policy_.restartSidebar("open");
    keyUnlock(lockdown_);
    tn::setCtrlAltDelDisabled(lockdown_, false);
    if (!password_stored) policy_.restartSidebar({});
    keyboard_hook_.FreeHook();
}

void ParentalSession::relock(bool ctrl_alt_del_disabled) {
    itemLock(lockdown_);
    keyLock(lockdown_);
    policy_.LockDownWindows7Click();
    tn::setCtrlAltDelDisabled(lockdown_, ctrl_alt_del_disabled);
    itemLock(lockdown_);
}

void ParentalSession::close(const std::function<void()>& save) {
    keyboard_hook_.FreeHook();
    itemUnlock(lockdown_);
    policy_.UnlockWindows7Click();
    keyUnlock(lockdown_);
    if (save) save();
    policy_.restartSidebar({});
}

}  // namespace tn
