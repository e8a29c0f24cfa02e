#pragma once

#include <QObject>

#include "timer/play_timer.h"

class QLabel;
class QTimer;
class QWidget;

namespace tn {

// The play timer's controls on the main window: the countdown label `TimeLabel` and the timers
// `ParentTimer` (one second) and `TimerColorWarning` (the blink). They mirror the PlayTimer state
// after every change; the sounds and the time-up step belong to the main window, through the signals.
class TimerControls final : public QObject {
    Q_OBJECT
public:
    explicit TimerControls(QWidget* window);

    PlayTimer& timer() { return timer_; }
    const PlayTimer& timer() const { return timer_; }
    // Shows the state: label text, colour and visibility, which timers run.
    void sync();
    // Draws the countdown in colour (the next sync draws the state's own colour again).
    void setColour(TimerColour colour);

    void ParentTimerTimer();
    void TimerColorWarningTimer();

    QLabel* TimeLabel = nullptr;
    QTimer* ParentTimer = nullptr;
    QTimer* TimerColorWarning = nullptr;

Q_SIGNALS:
    // A second of the count wants the tick sound.
    void tickSoundDue();
    // The count has run out (the label reads "00:00:00"); emitted after the state is shown.
    void timeRanOut();
    // The state was shown again (the Set/Clear caption may differ).
    void changed();

private:
    PlayTimer timer_;
};

}  // namespace tn
