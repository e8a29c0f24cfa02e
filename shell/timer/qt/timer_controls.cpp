/*
 * Builds the countdown label and two Qt timers on the window and keeps them in step with the
 * PlayTimer state. The one-second timer ticks the state, calls sync, then emits the sound and
 * time-up signals. The 250 ms timer steps the blink colour while the state blinks. Every change
 * reaches the widgets through sync, which starts or stops each timer only when its state differs.
 */
#include "timer/qt/timer_controls.h"

#include <QLabel>
#include <QTimer>

#include "core/qt/leopard_style.h"

namespace tn {

TimerControls::TimerControls(QWidget* window) : QObject(window) {
    TimeLabel = new QLabel(QStringLiteral("00:00:00"), window);
    TimeLabel->setObjectName(QStringLiteral("TimeLabel"));
    TimeLabel->setToolTip(QStringLiteral("Computer Time Remaining"));
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(15);
    TimeLabel->setFont(font);
    TimeLabel->hide();
    // This must follow the label's creation, since setColour styles TimeLabel.
    setColour(TimerColour::Lime);

    ParentTimer = new QTimer(this);
    ParentTimer->setObjectName(QStringLiteral("ParentTimer"));
    ParentTimer->setInterval(1000);
    ParentTimer->setTimerType(Qt::PreciseTimer);
    connect(ParentTimer, &QTimer::timeout, this, [this] { ParentTimerTimer(); });
    TimerColorWarning = new QTimer(this);
    TimerColorWarning->setObjectName(QStringLiteral("TimerColorWarning"));
    TimerColorWarning->setInterval(250);
    connect(TimerColorWarning, &QTimer::timeout, this, [this] { TimerColorWarningTimer(); });
}

void TimerControls::setColour(TimerColour colour) {
    // The enum's value is written as six zero-padded hex digits after '#', so 0xFF00 gives
    // #00ff00.
    const auto rgb = static_cast<std::uint32_t>(colour);
    // Lime, yellow, red and magenta on the light sky: the countdown sits on a dark plate.
    TimeLabel->setStyleSheet(
        captionOnPlate(QStringLiteral("#%1").arg(static_cast<qulonglong>(rgb), 6, 16, QLatin1Char('0'))));
}

void TimerControls::sync() {
    TimeLabel->setText(QString::fromStdString(timer_.labelText()));
    TimeLabel->adjustSize();
    TimeLabel->setVisible(timer_.labelVisible());
    // While blinking, the colour belongs to the blink timer, so sync leaves it alone.
    if (!timer_.blinking()) setColour(timer_.labelColour());
    // Start a timer only when it is off, so a sync never shifts the running second.
    if (timer_.counting() != ParentTimer->isActive())
        timer_.counting() ? ParentTimer->start() : ParentTimer->stop();
    if (timer_.blinking() != TimerColorWarning->isActive())
        timer_.blinking() ? TimerColorWarning->start() : TimerColorWarning->stop();
    Q_EMIT changed();
}

void TimerControls::ParentTimerTimer() {
    const TickEvents events = timer_.tick();
    sync();
    if (events.play_tick_sound) Q_EMIT tickSoundDue();
    if (events.time_up) Q_EMIT timeRanOut();
}

void TimerControls::TimerColorWarningTimer() {
    // A timeout already queued when blinking stopped must not recolour the label.
    if (!timer_.blinking()) return;
    setColour(timer_.blinkStep());
}

}  // namespace tn
