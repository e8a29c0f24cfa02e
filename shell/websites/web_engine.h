#pragma once

#include <QWebEnginePage>
#include <functional>

#include "websites/dialog_throttle.h"

class QEventLoop;

class QWebEngineProfile;

namespace tn {

// Prepares the process for the browser engine; call before the application object exists. Closes the
// remote debugger (clears its variable, drops a debugging port from the engine's flags), turns off
// the engine's connections that no request check sees (QUIC, WebTransport, WebRTC over UDP; see
// engineSwitches) and chooses software composition of the browser views (see the definition for why).
void prepareWebEngineProcess();

// The one browser profile every embedded browser of the shell shares: kept in memory only (nothing
// of the child's browsing is stored), downloads refused, the PDF viewer and navigation by dropping
// files off, local pages kept from reaching the network on their own, and every request of every
// page checked by the request guard (request_guard.h) before it leaves. Local pages may load local
// files; the guard keeps them inside the data directory. Created on first use, owned by the
// application.
QWebEngineProfile* shellWebProfile();

// A page of one of the shell's browsers. Every navigation (first load, link, redirect, sub-frame)
// passes the filter first; a refused one makes no request. Pages get no file chooser, no permission
// (camera, location, notifications, …), no file-system access and no printing.
//
// A page's alert, confirm and prompt appear inside the page's own browser (PageDialog), never as a
// window, and hold up only that page. The engine wants the answer before the call returns, so the
// page waits in a local event loop in which the whole shell keeps running; the wait ends when the
// dialog is answered, the page loads something else, its renderer ends, or the browser calls
// endDialog(). A document that asks for dialogs again and again is silenced (DialogThrottle): alert
// then does nothing, confirm answers false, prompt answers null. Each new document starts afresh.
// Leaving a page is never refused: a page's "are you sure you want to leave" question is answered
// yes without asking.
class ShellWebPage final : public QWebEnginePage {
    Q_OBJECT
public:
    // url and whether it is the main frame → allow?
    using Filter = std::function<bool(const QUrl& url, bool main_frame)>;

    explicit ShellWebPage(QObject* parent = nullptr);
    void setFilter(Filter filter) { filter_ = std::move(filter); }

    // The browser moves the page on (another address, Back, Stop, …): ends its open dialog, if any,
    // as if it had been cancelled, and refuses the document any further one, so a page that asks
    // in a loop cannot hold the move up.
    void endDialog();
    bool dialogOpen() const { return dialog_loop_ != nullptr; }
    // Deletes the page once it is safe: at once (later, from the event loop) when no dialog of it is
    // open, otherwise as soon as that dialog has been ended and the engine's call has returned.
    // Deleting a page while the engine waits in one of its dialogs would pull the page out from
    // under that call.
    void retire();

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

private:
    enum class DialogKind { Alert, Confirm, Prompt };
    bool runDialog(DialogKind kind, const QString& message, const QString& default_text, QString* text);
    void closeDialog();

    Filter filter_;
    DialogThrottle throttle_;
    QEventLoop* dialog_loop_ = nullptr;
    bool new_document_pending_ = false;  // a main-frame navigation was let through
    bool retired_ = false;
};

}  // namespace tn
