/*
 * Implements the shell's boxes. QtDialogs runs each QMessageBox modally on the stack, all with the
 * same close-only frame flags. Notice keeps one lazily made modeless box for repeated messages and
 * owns it. KeepBoxesShown filters every event of the application and undoes the minimising of
 * dialogs and kept windows on the next turn of the event loop.
 */
#include "core/qt/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace tn {

namespace {

// A title bar with the close button only.
constexpr Qt::WindowFlags kBoxFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

}  // namespace

void QtDialogs::information(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    parent, kBoxFlags);
    box.exec();
}

bool QtDialogs::confirm(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Warning"), text,
                    QMessageBox::Yes | QMessageBox::No, parent, kBoxFlags);
    // With No as the default, Enter on an untouched box answers No. Any way of closing it other
    // than Yes returns false.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::captionedInformation(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Information,
                    caption.isEmpty() ? QApplication::applicationDisplayName() : caption, text,
                    QMessageBox::Ok, parent, kBoxFlags);
    box.exec();
}

bool QtDialogs::askYesNo(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent,
                    kBoxFlags);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace tn

namespace tn {

std::optional<QString> QtDialogs::openFile(QWidget* parent, const QString& folder, const QString& filters) {
    // Qt's own dialog: the same on every desktop, and it cannot start other programs.
    const QString file = QFileDialog::getOpenFileName(parent, QString(), folder, filters, nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    // A cancelled dialog returns an empty name.
    if (file.isEmpty()) return std::nullopt;
    return file;
}

Notice::~Notice() {
    // The box has no parent, so nothing else deletes it.
    delete box_;
}

void Notice::show() {
    if (!box_) {
        // The box is top-level with no parent. Together with WA_ShowWithoutActivating, the
        // no-focus flag leaves the keyboard with whichever window holds it.
        box_ = new QMessageBox(QMessageBox::Information, QApplication::applicationDisplayName(), text_,
                               QMessageBox::Ok, nullptr, kBoxFlags | Qt::WindowDoesNotAcceptFocus);
        box_->setObjectName(QStringLiteral("Notice"));
        box_->setWindowModality(Qt::NonModal);
        box_->setAttribute(Qt::WA_ShowWithoutActivating);
        // OK is clicked, never pressed: the box takes no keys.
        for (QWidget* child : box_->findChildren<QWidget*>())
            child->setFocusPolicy(Qt::NoFocus);
    }
    // While a modal window is open the box is shown but not raised, so the modal window stays in
    // front.
    const bool modal_open = QApplication::activeModalWidget() != nullptr;
    if (!box_->isVisible()) {
        // The box is centred only when it appears, not while it is already shown. Example: a 300 ×
        // 120 box on a 1920 × 1080 screen lands at (810, 480).
        box_->adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), box_->size());
            frame.moveCenter(screen->geometry().center());
            box_->move(frame.topLeft());
        }
        box_->show();
    }
    if (!modal_open) box_->raise();
}

bool Notice::isVisible() const {
    return box_ && box_->isVisible();
}

KeepBoxesShown::KeepBoxesShown(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

KeepBoxesShown::~KeepBoxesShown() {
    qApp->removeEventFilter(this);
}

void KeepBoxesShown::keep(QWidget* window) {
    kept_.insert(window);
    // The pointer is erased on destruction, so a later widget at the same address is not taken for
    // a kept one.
    connect(window, &QObject::destroyed, this, [this](QObject* gone) { kept_.erase(gone); });
}

bool KeepBoxesShown::eventFilter(QObject* watched, QEvent* event) {
    // Every path returns false, so the event is never consumed and still reaches the window.
    if (event->type() != QEvent::WindowStateChange || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || !window->isMinimized()) return false;
    // Only QDialog subclasses or windows passed to keep() are restored.
    if (qobject_cast<QDialog*>(window) == nullptr && kept_.count(window) == 0) return false;
    // Not from inside the state change: the window system finishes reporting it first. The box is
    // the timer's context, so a box destroyed meanwhile cancels it.
    QTimer::singleShot(0, window, [box = window] {
        // By the time the timer runs, the box may have been hidden or restored already; then
        // nothing is done.
        if (!box->isVisible() || !box->isMinimized()) return;
        // Only the minimised bit is cleared, so a maximised or full-screen state is kept.
        box->setWindowState(box->windowState() & ~Qt::WindowMinimized);
        box->show();
        box->raise();
        box->activateWindow();
    });
    return false;
}

}  // namespace tn
