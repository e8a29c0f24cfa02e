#pragma once

#include <chrono>

namespace tn {

// Decides whether a web page may show one more alert, confirm or prompt. A page gets a few dialogs
// in a row; a dialog asked for soon after the previous one was answered continues the row, a pause
// starts a new one. The request past the limit of a row silences the page for good: from then on
// every dialog it asks for is refused at once, until reset() (a new document).
//
// The pause is measured from the answer, not from the request, so the time a child takes to read a
// dialog never counts against the page.
class DialogThrottle {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kMaxInARow = 3;
    static constexpr std::chrono::milliseconds kPause{3000};

    // A page asks for a dialog at now: may it be shown? Each true must be followed by answered().
    bool allow(Clock::time_point now);
    // The dialog allowed last was answered (or ended) at now.
    void answered(Clock::time_point now);
    // A new document: it starts with a clean slate.
    void reset();
    // Refuses every further dialog until reset().
    void silence() { silenced_ = true; }

    bool silenced() const { return silenced_; }

private:
    int in_a_row_ = 0;
    Clock::time_point last_answer_{};
    bool silenced_ = false;
};

}  // namespace tn
