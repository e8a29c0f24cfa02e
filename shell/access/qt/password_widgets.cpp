/*
 * Builds the shared look of the password dialogs: a black window, coloured labels, a red Caps Lock
 * banner, masked edits and primary-screen centring. Each helper creates or restyles a widget
 * parented to the given window and returns it for positioning.
 */
#include "access/qt/password_widgets.h"

#include <QColor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace tn {

void paintBlack(QWidget* window) {
    // Without auto-fill the palette's Window colour would not be painted behind the children.
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::black);
    window->setPalette(palette);
}

QLabel* makeLabel(const QString& name, const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLabel* makeCapsLockWarning(const QString& name, QWidget* parent) {
    auto* label = makeLabel(name, QStringLiteral("CAUTION: CAPS-LOCK is on!"), Qt::black, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    // Auto-fill lets the red Window colour show behind the bold black text.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::red);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    // Starts hidden; the dialogs show it from their Caps Lock callback.
    label->hide();
    return label;
}

QLineEdit* makeMaskedEdit(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    // Styles draw a bullet by default; the shell shows "*" (character 42).
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    // With no context menu there is no copy or paste entry on the masked text.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    return edit;
}

void centreOnScreen(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the window stays where it is.
    if (screen == nullptr) return;
    QRect frame(QPoint(), window->size());
    // The rectangle has the window's size, so moving its centre onto the screen's centre gives the
    // top-left corner to move to.
    frame.moveCenter(screen->geometry().center());
    window->move(frame.topLeft());
}

}  // namespace tn
