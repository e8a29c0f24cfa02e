/*
 * Counts a page's dialogs in a row and silences the page for good on the request past kMaxInARow.
 */
#include "websites/dialog_throttle.h"

namespace tn {

bool DialogThrottle::allow(Clock::time_point now) {
    if (silenced_) return false;
    // A pause since the last answer starts a new row.
    if (in_a_row_ > 0 && now - last_answer_ >= kPause) in_a_row_ = 0;
    if (in_a_row_ >= kMaxInARow) {
        silenced_ = true;
        return false;
    }
    ++in_a_row_;
    return true;
}

void DialogThrottle::answered(Clock::time_point now) {
    last_answer_ = now;
}

void DialogThrottle::reset() {
    *this = DialogThrottle();
}

}  // namespace tn
