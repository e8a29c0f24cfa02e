#pragma once

#include <QWidget>
#include <optional>

#include "core/settings_page.h"

class QCheckBox;
class QListWidget;
class QPushButton;

namespace tn {

struct StartupArming;

// The administration panel's "Timer" page `TimerTAB1`: the list of play-time lengths, the
// "Set Timer" / "Clear Timer" button and the box that arms the timer at every start (line 21, which
// the page saves). The page only shows and reports; the play timer decides what the button does.
class TimerPage final : public QWidget, public SettingsPage {
    Q_OBJECT
public:
    explicit TimerPage(QWidget* parent = nullptr);

    // DefaultTimerCheckBox from and into line 21.
    void load(const Settings& settings) override;
    void save(Settings& settings) const override;
    // Shows what the timer armed at start-up: the "every start" box and the length it selected.
    void showArming(const StartupArming& arming);
    // The selected entry of TimeListBox, an index into kPlayTimerCaptions; none when nothing is.
    std::optional<int> selectedLength() const;
    // TimerButton's caption ("Set Timer" or "Clear Timer").
    void showButtonCaption(const char* caption);

Q_SIGNALS:
    // TimerButton was clicked.
    void timerButtonClicked();

private:
    QListWidget* TimeListBox = nullptr;
    QPushButton* TimerButton = nullptr;
    QCheckBox* DefaultTimerCheckBox = nullptr;
};

}  // namespace tn
