/*
 * Runs the password prompt as a reusable Qt dialog. OK reads the edit, asks decidePasswordEntry
 * for a decision and acts on it through signals, a message box and done(). showPrompt stores the
 * closing callback and shows the box. showEvent then installs an application-wide event filter,
 * which keeps the prompt on top until hideEvent removes it. done() runs the stored callback once,
 * and entered_password_ holds the typed text only while a release is being signalled.
 */
#include "access/qt/password_check.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <utility>

#include "access/password_prompt.h"
#include "access/qt/password_widgets.h"
#include "core/qt/dialogs.h"

namespace tn {

namespace {
// Child widgets are laid out from these sizes: 255 - 2 × 16 gives the 223-pixel width of the
// label, edit and warning.
constexpr int kWidth = 255;
constexpr int kHeight = 145;
}  // namespace

TPasswordCheck::TPasswordCheck(const Settings& settings, IDialogs& dialogs, std::function<bool()> capsLockOn,
                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      settings_(settings),
      dialogs_(dialogs),
      caps_lock_on_(std::move(capsLockOn)) {
    setObjectName(QStringLiteral("PasswordCheck"));
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Password"));
    setFixedSize(kWidth, kHeight);
    paintBlack(this);

    Label1 = makeLabel(QStringLiteral("Label1"), QStringLiteral("Please enter password."), Qt::white, this);
    Label1->setGeometry(16, 12, kWidth - 32, 18);

    Edit1 = makeMaskedEdit(QStringLiteral("Edit1"), this);
    Edit1->setGeometry(16, 36, kWidth - 32, 23);
    // The filter catches Enter before the dialog does and refreshes the Caps Lock warning after a
    // click.
    Edit1->installEventFilter(this);
    connect(Edit1, &QLineEdit::textChanged, this, &TPasswordCheck::updateCapsLockWarning);

    Label2 = makeCapsLockWarning(QStringLiteral("Label2"), this);
    Label2->setGeometry(16, 66, kWidth - 32, 20);

    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(40, 104, 75, 25);
    connect(Button2, &QPushButton::clicked, this, &TPasswordCheck::Button2Click);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // 255 - 40 - 75 = 140 keeps the same 40-pixel side margin that Cancel has at the left.
    Button1->setGeometry(kWidth - 40 - 75, 104, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TPasswordCheck::Button1Click);

    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
}

void TPasswordCheck::showPrompt(std::function<void()> after_close) {
    // Only the opening that actually shows the prompt keeps its callback; a call while already
    // visible just raises it.
    if (!isVisible()) {
        after_close_ = std::move(after_close);
        centre();
        show();
    }
    raise();
    activateWindow();
}

void TPasswordCheck::done(int result) {
    QDialog::done(result);
    // std::exchange empties after_close_ before calling it, so a callback that reopens the prompt,
    // or a second done(), does not run the old one again.
    if (auto after = std::exchange(after_close_, {})) after();
}

void TPasswordCheck::Button1Click() {
    // Kept in the member before deciding so that passwordAccepted receivers can read
    // enteredPassword(); every other branch empties it again.
    entered_password_ = Edit1->text().toStdString();
    const PasswordPromptDecision decision =
        decidePasswordEntry(settings_.line(setting::kPassword), entered_password_);
    switch (decision.kind) {
        case PasswordPromptDecision::Kind::Accept:
        case PasswordPromptDecision::Kind::NoPasswordStored:
            // passwordStored() is true only for Accept, so NoPasswordStored emits false.
            release(decision.passwordStored());
            return;
        case PasswordPromptDecision::Kind::Refuse:
            entered_password_.clear();
            Q_EMIT alertSoundRequested();
            // The message is a string_view, so its length is passed explicitly rather than relying
            // on a terminating zero.
            dialogs_.information(this, QString::fromUtf8(decision.message.data(),
                                                         static_cast<qsizetype>(decision.message.size())));
            // Against a stored password clear_entry is false and the masked text stays for another
            // try.
            if (decision.clear_entry) Edit1->clear();
            return;
        case PasswordPromptDecision::Kind::Ignore:
            entered_password_.clear();
            return;
    }
}

void TPasswordCheck::Button2Click() {
    Edit1->clear();
    Q_EMIT cancelled();
    // cancelled is emitted before done(), so its receivers run before the after_close callback.
    done(QDialog::Rejected);
}

void TPasswordCheck::reject() {
    // A close that is not Cancel would leave the main window with its tabs hidden.
    if (isVisible()) Button2Click();
}

void TPasswordCheck::release(bool password_stored) {
    // Emitted first so handlers still see the typed text; the edit is emptied only after done()
    // has run the callback.
    Q_EMIT passwordAccepted(password_stored);
    entered_password_.clear();
    done(QDialog::Accepted);
    Edit1->clear();
}

void TPasswordCheck::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Edit1->setFocus();
    updateCapsLockWarning();
    // Installed on every show and removed on every hide, so the application is watched only while
    // the prompt is open.
    qApp->installEventFilter(this);
}

void TPasswordCheck::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

bool TPasswordCheck::ownWindow(const QWidget* window) const {
    // Walks up the parent chain, so message boxes parented to the prompt count as its own.
    for (const QWidget* w = window; w; w = w->parentWidget()) {
        if (w == this) return true;
    }
    return false;
}

void TPasswordCheck::scheduleToFront() {
    // The flag merges a burst of Show and ZOrderChange events into one queued raise.
    if (to_front_pending_) return;
    to_front_pending_ = true;
    // A zero-delay timer raises after the current event has been handled, instead of inside the
    // other window's show.
    QTimer::singleShot(0, this, [this] {
        to_front_pending_ = false;
        if (!isVisible()) return;
        // A box of the prompt's own ("Incorrect Password!") is answered first.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this && ownWindow(modal))
            return;
        raise();
        activateWindow();
    });
}

bool TPasswordCheck::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1) {
        if (event->type() == QEvent::MouseButtonRelease) {
            updateCapsLockWarning();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Handled here and consumed: passed on, the dialog would press its default button a
                // second time.
                Button1->click();
                // Returning true stops the key here, so the default button is not pressed a second
                // time.
                return true;
            }
        }
    }
    // While open (the filter watches the application only then): another window of the shell that
    // is shown or raised, or the prompt losing the keyboard, brings the prompt back on top.
    if (watched->isWidgetType() && isVisible()) {
        const auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::ZOrderChange:
                // Only top-level windows outside the prompt's own chain trigger the raise, so its
                // own message boxes can sit over it.
                if (widget->isWindow() && !ownWindow(widget)) scheduleToFront();
                break;
            case QEvent::WindowDeactivate:
                if (widget == this) scheduleToFront();
                break;
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPasswordCheck::updateCapsLockWarning() {
    // An empty callback counts as Caps Lock off.
    Label2->setVisible(caps_lock_on_ && caps_lock_on_());
}

void TPasswordCheck::centre() {
    centreOnScreen(this);
}

}  // namespace tn
