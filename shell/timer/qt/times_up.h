#pragma once

#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;

namespace tn {

// The "Time Is Up" box: a small black borderless window that stays on top of everything, centred on
// the screen, with one button, "Reset", that calls the parent password prompt (resetClicked()).
//
// The child cannot get rid of it: it has no frame, ignores close requests (Alt+F4, the window
// manager) and, being no dialog, has no Escape. Only code hides it, through dismiss(), when the
// prompt accepts the password.
//
// It is shown without a modal loop, so the shell's timers keep running, and without window
// modality, which would block input to the password prompt that its own button opens.
class TTimesUp final : public QWidget {
    Q_OBJECT
public:
    explicit TTimesUp(QWidget* parent = nullptr);

    // Centres the box on the screen, shows it and brings it to the front.
    void showTimesUp();
    void dismiss();

    void SpTBXButton1Click();

    QLabel* Label1 = nullptr;
    QPushButton* SpTBXButton1 = nullptr;

Q_SIGNALS:
    // "Reset" was pressed: the receiver shows the password prompt without waiting for it. Whatever
    // the receiver throws is ignored, so the box stays usable.
    void resetClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Keeps the child's input away from a window while time is up: the "Time Is Up" box is shown without
// window modality (its own button must reach the password prompt, and the window's gear must still
// open it), so without this gate every click and key would still reach the carousel, the large link
// panel and the browser behind it.
//
// While closed, it swallows mouse, wheel, key, touch and context-menu events meant for any widget of
// `window` except the widgets let through and their children. Other windows (the box, the password
// prompt) are not touched. It watches the whole application through an event filter only while
// closed.
class TimeUpInputGate final : public QObject {
    Q_OBJECT
public:
    TimeUpInputGate(QWidget* window, std::vector<QWidget*> let_through);
    ~TimeUpInputGate() override;

    void close();
    void open();
    bool isClosed() const { return closed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::vector<QWidget*> let_through_;
    bool closed_ = false;
};

}  // namespace tn
