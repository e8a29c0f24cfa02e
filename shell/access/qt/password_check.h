#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "core/settings.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tn {

class IDialogs;

// The password prompt: the gate from the child's locked mode to the administration panel. A small
// black borderless box that stays on top, centred on the screen, created once and reused.
//
// OK compares what was typed with the password stored scrambled in line 0 of the settings:
//  - a password is stored and the entry matches it, or none is stored and nothing was typed: the
//    prompt emits passwordAccepted (with whether a password is stored), then closes and empties;
//  - a wrong entry while a password is stored: the alert sound and "Incorrect Password!"; the masked
//    text stays for another try. An empty entry while a password is stored does nothing at all;
//  - anything typed while no password is stored: the alert and the message, and the edit is emptied.
// Cancel (also Escape and a close request from the window manager) empties the edit, emits cancelled
// and closes the prompt; nothing is released.
//
// The release itself (timers, locks, the administration panel) belongs to the main window. While it
// runs, enteredPassword() is what was typed; at every other moment the prompt is closed it is empty.
class TPasswordCheck final : public QDialog {
    Q_OBJECT
public:
    // settings: the main window's settings list, read at each OK. capsLockOn tells whether Caps Lock
    // is toggled on.
    TPasswordCheck(const Settings& settings, IDialogs& dialogs, std::function<bool()> capsLockOn,
                   QWidget* parent = nullptr);

    // Shows the prompt centred and returns at once: no local event loop runs, so no other waiting
    // loop (a page's dialog, a message box) can end up inside or around it. The prompt is
    // application-modal: until it is answered the other windows of the shell take no input. While it
    // is open it stays the top window and keeps the keyboard: a window of the shell shown or raised
    // over it (without a window manager nothing else keeps it on top), or taking the keyboard from
    // it, hands both back at once; only the boxes the prompt itself shows go over it.
    //
    // after_close runs once the prompt has closed (after passwordAccepted, or after Cancel). If
    // the prompt is already open (from the time-up box) it is only brought to the front, and
    // after_close is dropped.
    void showPrompt(std::function<void()> after_close = {});
    // For the time-up box's "Reset": the same, with nothing to run afterwards.
    void openNonModal() { showPrompt(); }

    const std::string& enteredPassword() const { return entered_password_; }

    void Button1Click();  // OK
    void Button2Click();  // Cancel

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;  // the Caps Lock warning
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button1 = nullptr;

Q_SIGNALS:
    // A correct entry, before the prompt closes. password_stored is false when the prompt let the
    // parent in because no password exists.
    void passwordAccepted(bool password_stored);
    // Cancel, before the prompt closes.
    void cancelled();
    // A refused entry wants the alert sound (before its message box).
    void alertSoundRequested();

public Q_SLOTS:
    // Escape and close requests come here: they act as Cancel.
    void reject() override;

    // Closes the prompt and runs what showPrompt() was given to run afterwards.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateCapsLockWarning();
    // Brings the prompt back to the top with the keyboard, once the current event has been handled.
    void scheduleToFront();
    // Whether window belongs to the prompt (the prompt itself, or a box it shows).
    bool ownWindow(const QWidget* window) const;
    void centre();
    void release(bool password_stored);

    const Settings& settings_;
    IDialogs& dialogs_;
    // The platform's Caps Lock state: the program asks the X server, a test its own flag.
    std::function<bool()> caps_lock_on_;
    // What the current opening runs once the prompt closes: each caller of showPrompt() chooses
    // (the gear's opening continues into the panel, the time-up box's runs nothing).
    std::function<void()> after_close_;
    std::string entered_password_;
    bool to_front_pending_ = false;
};

}  // namespace tn
