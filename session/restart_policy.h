#pragma once

#include <chrono>
#include <deque>

namespace tn::session {

// How the shell process ended, as waitpid reports it.
struct ShellEnd {
    bool signaled = false;  // killed by a signal (a crash, or a kill from outside the session)
    int code = 0;           // the exit code, or the signal's number when signaled
};

enum class SessionStep {
    End,      // the shell ended on purpose: the session ends with it
    Restart,  // the shell died: start it again
    GiveUp,   // it died too often in a short time: starting it again would only loop
};

// Decides what the child's session does when the shell ends.
//
// The shell ends with code 0 only on purpose: the parent's "Exit Program", a close from outside (the
// session ending, SIGTERM, SIGHUP), a second start on a desktop that already has one, or a hand-over
// to the updater (which the session runner follows on its own). Every other end - a signal (a crash,
// an out-of-memory kill) or a non-zero code (a failed start, an X connection lost) - leaves the child
// at an empty screen, so the shell is started again; but never more than max_restarts times within
// window, since a shell that cannot start would otherwise loop for ever.
class RestartPolicy {
public:
    using Clock = std::chrono::steady_clock;

    RestartPolicy(int max_restarts, Clock::duration window) : max_restarts_(max_restarts), window_(window) {}

    // Called once per end of the shell, at the time `now`; a Restart counts towards the limit.
    SessionStep onShellEnd(const ShellEnd& end, Clock::time_point now);

private:
    int max_restarts_;
    Clock::duration window_;
    std::deque<Clock::time_point> restarts_;  // times of the restarts inside the window
};

}  // namespace tn::session
