/*
 * Judges each shell end: a clean exit ends the session, any other end restarts unless the window's
 * limit is reached.
 */
#include "restart_policy.h"

namespace tn::session {

SessionStep RestartPolicy::onShellEnd(const ShellEnd& end, Clock::time_point now) {
    if (!end.signaled && end.code == 0) return SessionStep::End;
    // Restart times a full window old no longer count.
    while (!restarts_.empty() && now - restarts_.front() >= window_)
        restarts_.pop_front();
    if (static_cast<int>(restarts_.size()) >= max_restarts_) return SessionStep::GiveUp;
    restarts_.push_back(now);
    return SessionStep::Restart;
}

}  // namespace tn::session
