#include "websites/web_engine.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "websites/engine_lockdown.h"
#include "websites/page_dialog.h"

#include "websites/request_guard.h"

namespace tn {

void prepareWebEngineProcess() {
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    // Always set: with the variable present the engine also ignores switches on the command line.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            QByteArray::fromStdString(engineSwitches(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").toStdString())));
    // A browser view in the main window makes Qt compose the whole window through OpenGL, so each
    // one-pixel step of the carousel redraws the full screen; without a graphics card (a virtual
    // machine, software OpenGL) that alone took half a core. The software scene graph redraws only
    // what changed. A setting given by the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    // The engine shares its graphics context with the widgets; it must be said before the
    // application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QWebEngineProfile* shellWebProfile() {
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(qApp);  // no storage name: off the record
        QWebEngineSettings* s = p->settings();
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        // Local pages (the home page, the activities) load and open the files beside them; the
        // request guard refuses every local file outside the data directory.
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);  // routed by createWindow
        QObject::connect(p, &QWebEngineProfile::downloadRequested,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
        installRequestGuard(p);
        QWebEngineScript no_peer_connections;
        no_peer_connections.setName(QStringLiteral("no-peer-connections"));
        no_peer_connections.setSourceCode(QString::fromUtf8(kPeerConnectionRemoval));
        no_peer_connections.setInjectionPoint(QWebEngineScript::DocumentCreation);
        no_peer_connections.setRunsOnSubFrames(true);
        no_peer_connections.setWorldId(QWebEngineScript::MainWorld);
        p->scripts()->insert(no_peer_connections);
        return p;
    }();
    return profile;
}

ShellWebPage::ShellWebPage(QObject* parent) : QWebEnginePage(shellWebProfile(), parent) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    // printRequested is left unconnected: with no handler nothing is printed.

    // A dialog belongs to the document that asked for it: loading another one ends it, and a
    // renderer that is gone cannot wait for an answer. The next document starts with a clean slate
    // once it is there (a reload keeps the address, so the end of its load counts too).
    connect(this, &QWebEnginePage::loadStarted, this, &ShellWebPage::closeDialog);
    connect(this, &QWebEnginePage::renderProcessTerminated, this, &ShellWebPage::closeDialog);
    const auto arrived = [this] {
        closeDialog();
        if (new_document_pending_) {
            new_document_pending_ = false;
            throttle_.reset();
        }
    };
    connect(this, &QWebEnginePage::urlChanged, this, arrived);
    connect(this, &QWebEnginePage::loadFinished, this, arrived);
}

bool ShellWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
    // The navigation type is not trusted: every kind passes the same filter.
    const bool allowed = !filter_ || filter_(url, is_main_frame);
    if (allowed && is_main_frame) new_document_pending_ = true;
    return allowed;
}

QWebEnginePage* ShellWebPage::createWindow(WebWindowType) {
    return nullptr;
}

QStringList ShellWebPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
    return {};
}

void ShellWebPage::closeDialog() {
    if (dialog_loop_) dialog_loop_->quit();
}

void ShellWebPage::endDialog() {
    closeDialog();
    throttle_.silence();
}

void ShellWebPage::retire() {
    retired_ = true;
    if (dialog_loop_) {
        closeDialog();  // runDialog() deletes the page on its way out
    } else {
        deleteLater();
    }
}

void ShellWebPage::javaScriptAlert(const QUrl&, const QString& message) {
    runDialog(DialogKind::Alert, message, {}, nullptr);
}

bool ShellWebPage::javaScriptConfirm(const QUrl&, const QString& message) {
    // The engine asks its "leave this page?" question (a page's beforeunload handler) through
    // confirm, with this text. The answer is always yes: a page cannot keep the child from leaving.
    static const QString leave = QCoreApplication::translate(
        "QWebEnginePage",
        "Are you sure you want to leave this page? Changes that you made may not be saved.");
    if (message == leave) return true;
    return runDialog(DialogKind::Confirm, message, {}, nullptr);
}

bool ShellWebPage::javaScriptPrompt(const QUrl&, const QString& message, const QString& default_text,
                                    QString* result) {
    return runDialog(DialogKind::Prompt, message, default_text, result);
}

bool ShellWebPage::runDialog(DialogKind kind, const QString& message, const QString& default_text,
                             QString* text) {
    // One dialog at a time; a page being retired or silenced gets none.
    if (retired_ || dialog_loop_ || !throttle_.allow(DialogThrottle::Clock::now())) return false;
    QWebEngineView* view = QWebEngineView::forPage(this);
    if (!view) {
        throttle_.answered(DialogThrottle::Clock::now());
        return false;
    }
    const auto page_kind = kind == DialogKind::Alert     ? PageDialog::Kind::Alert
                           : kind == DialogKind::Confirm ? PageDialog::Kind::Confirm
                                                         : PageDialog::Kind::Prompt;
    // The browser owns the dialog widget: should the browser go away first, the widget goes with it.
    QPointer<PageDialog> dialog = new PageDialog(view, page_kind, message, default_text);
    QEventLoop loop;
    bool accepted = false;
    connect(dialog.data(), &PageDialog::answered, &loop, [&](bool yes) {
        accepted = yes;
        loop.quit();
    });
    dialog_loop_ = &loop;
    dialog->show();
    loop.exec();
    dialog_loop_ = nullptr;
    throttle_.answered(DialogThrottle::Clock::now());
    if (dialog) {
        if (accepted && text) *text = dialog->text();
        dialog->hide();
        dialog->deleteLater();
    }
    if (retired_) deleteLater();
    return accepted;
}

}  // namespace tn
