/*
 * Lays out the Timer page and passes values between its widgets and the caller. The list, the
 * button and the check box are built once here. load and save move only the check box to and from
 * the settings, while the start-up result and the button's caption arrive through the show calls.
 */
#include "timer/qt/timer_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "timer/play_timer.h"

namespace tn {

TimerPage::TimerPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TimerTAB1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Set Computer Time Limit:")));
    // Created without a parent; adding it to the layout makes the page its parent, and the page
    // then deletes it.
    TimeListBox = new QListWidget;
    TimeListBox->setObjectName(QStringLiteral("TimeListBox"));
    TimeListBox->setToolTip(QStringLiteral("Select time limit"));
    // Rows follow the order of kPlayTimerCaptions, so a row number is the caption index that
    // selectedLength returns.
    for (const char* caption : kPlayTimerCaptions)
        TimeListBox->addItem(QString::fromLatin1(caption));
    TimeListBox->setMaximumWidth(240);
    layout->addWidget(TimeListBox);
    TimerButton = new QPushButton(QStringLiteral("Set Timer"), this);
    TimerButton->setObjectName(QStringLiteral("TimerButton"));
    TimerButton->setToolTip(QStringLiteral("Apply"));
    TimerButton->setMaximumWidth(240);
    // The click is passed on without its checked flag; the page itself does nothing else with it.
    connect(TimerButton, &QPushButton::clicked, this, [this] { Q_EMIT timerButtonClicked(); });
    layout->addWidget(TimerButton);
    DefaultTimerCheckBox =
        new QCheckBox(QStringLiteral("Enable this timer every timer every time Tumblenest runs"));
    DefaultTimerCheckBox->setObjectName(QStringLiteral("DefaultTimerCheckBox"));
    layout->addWidget(DefaultTimerCheckBox);
    layout->addStretch(1);
}

void TimerPage::load(const Settings& settings) {
    DefaultTimerCheckBox->setChecked(settings.yes(setting::kTimerAtEveryStart));
}

void TimerPage::save(Settings& settings) const {
    settings.setYes(setting::kTimerAtEveryStart, DefaultTimerCheckBox->isChecked());
}

void TimerPage::showArming(const StartupArming& arming) {
    DefaultTimerCheckBox->setChecked(arming.default_box_checked);
    // Without a selected index the list keeps whatever row it already had.
    if (arming.selected_index) TimeListBox->setCurrentRow(*arming.selected_index);
}

std::optional<int> TimerPage::selectedLength() const {
    const int row = TimeListBox->currentRow();
    // QListWidget reports -1 when no row is current; any row 0 or above is returned unchanged.
    return row >= 0 ? std::optional<int>(row) : std::nullopt;
}

void TimerPage::showButtonCaption(const char* caption) {
    TimerButton->setText(QString::fromLatin1(caption));
}

}  // namespace tn
