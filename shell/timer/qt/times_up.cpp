/*
 * Builds the fixed-size black box with its yellow caption and centred Reset button, and the gate
 * that blocks input to one window. The box's button only re-emits resetClicked. The gate installs
 * itself as an application-wide event filter on close() and removes it on open() or when
 * destroyed, so every event passes through eventFilter only while the gate is closed.
 */
#include "timer/qt/times_up.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace tn {

namespace {

constexpr int kWidth = 255;
constexpr int kHeight = 120;

// Tahoma bold at 48 pixels; where Tahoma is missing, a similar sans-serif face, made smaller only
// if the wider face would not fit the text into the box.
QFont captionFont(const QString& text, int room) {
    QFont font;
    font.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    // Tries sizes from 48 down by one and keeps the first at which the text fits in room; if none
    // fits, the loop ends with 13 pixels set. For the caption, room is 255 - 8 = 247.
    for (int pixels = 48; pixels > 12; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= room) break;
    }
    return font;
}

}  // namespace

TTimesUp::TTimesUp(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TimesUp"));
    setWindowTitle(QStringLiteral("Time is up"));
    setFixedSize(kWidth, kHeight);
    // Without auto fill, the black Window colour set below is not painted behind the children.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::black);
    setPalette(background);

    Label1 = new QLabel(QStringLiteral("Time Is Up"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(captionFont(Label1->text(), kWidth - 8));
    QPalette yellow = Label1->palette();
    yellow.setColor(QPalette::WindowText, QColor(255, 255, 0));
    Label1->setPalette(yellow);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(0, 8, kWidth, 64);

    SpTBXButton1 = new QPushButton(QStringLiteral("Reset"), this);
    SpTBXButton1->setObjectName(QStringLiteral("SpTBXButton1"));
    // Centres the 75-pixel button: (255 - 75) / 2 = 90.
    SpTBXButton1->setGeometry((kWidth - 75) / 2, 84, 75, 25);
    connect(SpTBXButton1, &QPushButton::clicked, this, &TTimesUp::SpTBXButton1Click);
}

void TTimesUp::showTimesUp() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, the box keeps its current position and is still shown.
    if (screen) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
}

void TTimesUp::dismiss() {
    hide();
}

void TTimesUp::SpTBXButton1Click() {
    try {
        // A directly connected slot runs inside this emit, so anything it throws arrives here.
        Q_EMIT resetClicked();
    } catch (...) {
        // The box must stay usable: the parent can press "Reset" again.
    }
}

void TTimesUp::closeEvent(QCloseEvent* event) {
    event->ignore();
}

TimeUpInputGate::TimeUpInputGate(QWidget* window, std::vector<QWidget*> let_through)
    : QObject(window), window_(window), let_through_(std::move(let_through)) {}

TimeUpInputGate::~TimeUpInputGate() {
    // Removes the application filter if the gate is still closed, so no event reaches a destroyed
    // gate.
    open();
}

void TimeUpInputGate::close() {
    // A second close does nothing, so the filter is installed once and a single removeEventFilter
    // undoes it.
    if (closed_) return;
    closed_ = true;
    qApp->installEventFilter(this);
}

void TimeUpInputGate::open() {
    if (!closed_) return;
    closed_ = false;
    qApp->removeEventFilter(this);
}

bool TimeUpInputGate::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Enter:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::DragEnter:
        case QEvent::Drop:
            break;
        default:
            return false;
    }
    // Events for objects that are not widgets pass untouched.
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Comparing top-level windows lets input to the box, the prompt or any other top-level window
    // through.
    if (widget->window() != window_) return false;
    for (QWidget* allowed : let_through_) {
        // A let-through widget covers its whole subtree, such as a button inside it.
        if (allowed == widget || allowed->isAncestorOf(widget)) return false;
    }
    return true;
}

}  // namespace tn
