#pragma once

#include <QWebEnginePage>
#include <chrono>
#include <functional>

#include "websites/dialog_throttle.h"

class QEventLoop;

class QWebEngineProfile;

namespace tn {

class NavigationRule;

// Prepares the process for the browser engine; call before the application object exists. Closes the
// remote debugger (clears its variable, drops a debugging port from the engine's flags), turns off
// the engine's connections that no request check sees (QUIC, WebTransport, WebRTC over UDP; see
// engineSwitches) and chooses software composition of the browser views (see the definition for why).
void prepareWebEngineProcess();

// The browser profile of the shell's browsers but the activities browser: kept in memory only
// (nothing of the child's browsing is stored), downloads refused, the PDF viewer and navigation by
// dropping files off, local pages kept from reaching the network on their own, no direct
// connections between pages (WebRTC), and every request of every page checked by the request guard
// (request_guard.h) before it leaves. Local pages may load local files; the guard keeps them to what
// pages show. Created on first use, owned by the application.
QWebEngineProfile* shellWebProfile();

// A second profile made by the same set-up as shellWebProfile(), for the activities browser: pages of one
// profile may share a renderer process, and a page spinning in a loop would leave every other page of that
// process blank. Created on first use, owned by the application.
QWebEngineProfile* activitiesWebProfile();

// A page of one of the shell's browsers. Every navigation (first load, link, redirect, sub-frame)
// is put to the navigation rule first (NavigationRule::navigationAllowed); a refused one makes no
// request and is reported by navigationRefused, on which the page's browser says so its own way.
// Pages get no file chooser, no permission (camera, location, notifications, …), no file-system
// access and no printing.
//
// A page's alert, confirm and prompt appear inside the page's own browser (PageDialog), never as a
// window, and hold up only that page. The engine wants the answer before the call returns, so the
// page waits in a local event loop in which the whole shell keeps running; the wait ends when the
// dialog is answered, the page loads something else, its renderer ends, its browser is hidden, a
// window of the shell that waits for an answer (a modal box, the password prompt) is shown, or the
// browser calls endDialog(). A dialog is answered at once, without showing anything (alert returns,
// confirm answers false, prompt answers null), when it could not be seen or could nest one waiting
// loop in another: while the page is held, while any modal window of the shell is open, while the
// browser is hidden or minimised, and while another page's dialog is open. A document that asks for
// dialogs again and again is silenced (DialogThrottle): every further one is answered at once that
// way. Each new document starts afresh. Leaving a page is never refused: a page's "are you sure you
// want to leave" question is answered yes without asking.
//
// A held page (holdAll) does nothing the child could use: it loads nothing (every navigation is
// refused without a word), opens no window, shows no dialog, and once its browser is hidden it is
// frozen (no script runs, no timer fires) until it is let go.
class ShellWebPage final : public QWebEnginePage {
    Q_OBJECT
public:
    // How long a renderer has to answer a trivial script before endIfUnresponsive() ends it.
    static constexpr std::chrono::milliseconds kAnswerTime{1500};

    // A page of shellWebProfile(), or of profile. rule decides every navigation and must outlive the
    // page.
    ShellWebPage(const NavigationRule& rule, QObject* parent);
    ShellWebPage(QWebEngineProfile* profile, const NavigationRule& rule, QObject* parent);
    ~ShellWebPage() override;

    // Holds every page of the shell (those made later too) or lets them all go again. Holding ends
    // every open dialog, asks each renderer to answer (endIfUnresponsive) and freezes the pages whose
    // browsers are hidden; letting go makes every page active again.
    static void holdAll(bool held);
    static bool allHeld();
    bool held() const { return held_; }

    // The browser moves the page on (another address, Back, Stop, …): ends its open dialog, if any,
    // as if it had been cancelled, and refuses the document any further one, so a page that asks
    // in a loop cannot hold the move up.
    void endDialog();
    bool dialogOpen() const { return dialog_loop_ != nullptr; }
    // Asks the page's renderer to run a trivial script; when no answer has come within kAnswerTime
    // (and no load has finished meanwhile), the renderer is spinning in a loop of the page's own and
    // is ended: the page then reports renderProcessTerminated, on which its browser starts again.
    // Other pages sharing that renderer would otherwise wait on it. A page with a dialog open, or
    // frozen, is not asked (it cannot answer).
    void endIfUnresponsive();
    // Deletes the page once it is safe: at once (later, from the event loop) when no dialog of it is
    // open, otherwise as soon as that dialog has been ended and the engine's call has returned.
    // Deleting a page while the engine waits in one of its dialogs would pull the page out from
    // under that call.
    void retire();

Q_SIGNALS:
    // holdAll changed whether this page is held.
    void heldChanged(bool held);
    // The rule refused a navigation to url (in the main frame or a sub-frame). Emitted from inside
    // the engine's navigation callback: a receiver that opens a box defers it to the event loop.
    // A held page's navigations are refused without it.
    void navigationRefused(const QUrl& url, bool main_frame);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    // Always null: a new window is never adopted. newWindowRequested then lets the page's browser
    // load the address itself, in a page the opener has no handle on (with no handler connected the
    // new window is refused).
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& old_files,
                            const QStringList& accepted_mime_types) override;
    void javaScriptAlert(const QUrl& origin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& default_text,
                          QString* result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class DialogKind { Alert, Confirm, Prompt };
    bool runDialog(DialogKind kind, const QString& message, const QString& default_text, QString* text);
    // Whether a dialog may be shown now (see the class comment); false answers it at once.
    bool dialogMayShow() const;
    void closeDialog();
    void setHeld(bool held);
    // Ends the renderer unless it answers a trivial script in time; then runs answered_in_time.
    void probeRenderer(std::function<void()> answered_in_time);
    // Freezes a held page whose browser is hidden.
    void freezeIfHidden();

    const NavigationRule& rule_;
    DialogThrottle throttle_;
    QEventLoop* dialog_loop_ = nullptr;
    bool new_document_pending_ = false;  // a main-frame navigation was let through
    bool retired_ = false;
    bool held_ = false;
    int loads_finished_ = 0;  // counts loadFinished, so a probe can tell a renderer that went on working
};

}  // namespace tn
