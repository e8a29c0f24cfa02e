#include "websites/qt/web_engine.h"

#include <signal.h>

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <memory>
#include <set>
#include <utility>

#include "websites/engine_lockdown.h"
#include "websites/qt/page_dialog.h"

#include "websites/qt/request_guard.h"
#include "websites/qt/url_forms.h"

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

namespace {

// One profile of the shell's browsers, set up as every one of them must be: kept in memory only,
// downloads refused, no PDF viewer, no navigation by dropping files, local pages kept from the
// network on their own, every request put to the request guard, and no direct connections
// (WebRTC) for any page.
QWebEngineProfile* newShellProfile() {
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
}

}  // namespace

QWebEngineProfile* shellWebProfile() {
    static QWebEngineProfile* const profile = newShellProfile();
    return profile;
}

QWebEngineProfile* activitiesWebProfile() {
    static QWebEngineProfile* const profile = newShellProfile();
    return profile;
}

namespace {

// Every page of the shell's browsers, and whether they are held.
std::set<ShellWebPage*>& livePages() {
    static std::set<ShellWebPage*> pages;
    return pages;
}
bool g_all_held = false;
// Page dialogs open anywhere in the shell: one at a time, so that no page's waiting loop runs inside
// another's.
int g_open_dialogs = 0;

// Whether a page of the shell is drawn by the renderer process pid.
bool rendererInUse(qint64 pid) {
    for (const ShellWebPage* page : livePages()) {
        if (page->renderProcessPid() == pid) return true;
    }
    return false;
}

}  // namespace

ShellWebPage::ShellWebPage(const NavigationRule& rule, QObject* parent)
    : ShellWebPage(shellWebProfile(), rule, parent) {}

ShellWebPage::ShellWebPage(QWebEngineProfile* profile, const NavigationRule& rule, QObject* parent)
    : QWebEnginePage(profile, parent), rule_(rule) {
    livePages().insert(this);
    held_ = g_all_held;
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
    connect(this, &QWebEnginePage::loadFinished, this, [this] { ++loads_finished_; });
    // A held page is frozen once its browser is out of sight.
    connect(this, &QWebEnginePage::visibleChanged, this, [this](bool visible) {
        if (!visible) freezeIfHidden();
    });
}

ShellWebPage::~ShellWebPage() {
    livePages().erase(this);
}

void ShellWebPage::holdAll(bool held) {
    g_all_held = held;
    // A copy: ending a renderer or a dialog may retire pages on the way.
    const std::set<ShellWebPage*> pages = livePages();
    for (ShellWebPage* page : pages) {
        if (livePages().count(page)) page->setHeld(held);
    }
}

bool ShellWebPage::allHeld() {
    return g_all_held;
}

void ShellWebPage::setHeld(bool held) {
    if (held == held_) return;
    held_ = held;
    if (held) {
        closeDialog();
        // Frozen once it has shown it still answers; a renderer spinning in a loop would not even take
        // the order to freeze, and is ended instead.
        QTimer::singleShot(0, this, [this] { probeRenderer([this] { freezeIfHidden(); }); });
    } else if (lifecycleState() != LifecycleState::Active) {
        setLifecycleState(LifecycleState::Active);
    }
    Q_EMIT heldChanged(held);
}

void ShellWebPage::freezeIfHidden() {
    // The engine freezes only a page that is not shown; a page with a dialog open is waiting inside
    // one of the engine's calls and is left to finish it first.
    if (!held_ || isVisible() || dialog_loop_ || lifecycleState() != LifecycleState::Active) return;
    setLifecycleState(LifecycleState::Frozen);
}

void ShellWebPage::endIfUnresponsive() {
    // Asked from the event loop: a dialog just ended must first let the engine's call return.
    QTimer::singleShot(0, this, [this] { probeRenderer({}); });
}

void ShellWebPage::probeRenderer(std::function<void()> answered_in_time) {
    const qint64 pid = renderProcessPid();
    if (pid <= 0 || dialog_loop_ || lifecycleState() != LifecycleState::Active) {
        if (answered_in_time) answered_in_time();
        return;
    }
    struct Probe {
        bool answered = false;
        std::function<void()> then;
    };
    auto probe = std::make_shared<Probe>(Probe{false, std::move(answered_in_time)});
    // The page's own scripts can neither see nor delay a script of the application's world; only a
    // renderer busy with something else keeps it from answering.
    runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                  [probe, page = QPointer<ShellWebPage>(this)](const QVariant&) {
                      probe->answered = true;
                      if (page && probe->then) std::exchange(probe->then, {})();
                  });
    QTimer::singleShot(kAnswerTime, this, [this, probe, pid, loads = loads_finished_] {
        if (probe->answered) return;
        const bool moved_on = loads != loads_finished_ || renderProcessPid() != pid;
        if (!moved_on && !dialog_loop_ && lifecycleState() == LifecycleState::Active) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);  // stuck: the page reports renderProcessTerminated
            return;
        }
        // The page went on (a new document, another renderer), or opened a dialog or was frozen
        // meanwhile: it is not stuck. The renderer it left may be, spinning on with no page of the
        // shell left to end it; it serves none, so it can go whatever it is doing.
        if (renderProcessPid() != pid && !rendererInUse(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
        if (probe->then) std::exchange(probe->then, {})();
    });
}

bool ShellWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
    // A held page loads nothing, and says nothing about it.
    if (held_) return false;
    // The navigation type is not trusted: every kind meets the same rule.
    if (!rule_.navigationAllowed(UrlForms(url).forms())) {
        Q_EMIT navigationRefused(url, is_main_frame);
        return false;
    }
    if (is_main_frame) new_document_pending_ = true;
    return true;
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

bool ShellWebPage::dialogMayShow() const {
    if (retired_ || held_ || dialog_loop_ || g_open_dialogs > 0) return false;
    // A box of the shell waits for an answer: a page's loop started now would run inside the box's,
    // and the box could not return before the page's dialog is answered.
    if (QApplication::activeModalWidget() != nullptr) return false;
    const QWebEngineView* view = QWebEngineView::forPage(this);
    // Nobody could answer a dialog that cannot be seen.
    return view && view->isVisible() && !view->window()->isMinimized();
}

bool ShellWebPage::runDialog(DialogKind kind, const QString& message, const QString& default_text,
                             QString* text) {
    // Answered at once without counting against the page: nothing was shown.
    if (!dialogMayShow()) return false;
    if (!throttle_.allow(DialogThrottle::Clock::now())) return false;
    QWebEngineView* view = QWebEngineView::forPage(this);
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
    ++g_open_dialogs;
    // Ends the wait when the browser is hidden or a modal window of the shell appears.
    qApp->installEventFilter(this);
    dialog->show();
    loop.exec();
    qApp->removeEventFilter(this);
    --g_open_dialogs;
    dialog_loop_ = nullptr;
    throttle_.answered(DialogThrottle::Clock::now());
    if (dialog) {
        if (accepted && text) *text = dialog->text();
        dialog->hide();
        dialog->deleteLater();
    }
    if (retired_) {
        deleteLater();
    } else {
        freezeIfHidden();
    }
    return accepted;
}

bool ShellWebPage::eventFilter(QObject* watched, QEvent* event) {
    if (dialog_loop_ && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const QWebEngineView* view = QWebEngineView::forPage(this);
        if (event->type() == QEvent::Hide && view && (widget == view || widget->isAncestorOf(view))) {
            closeDialog();
        } else if (event->type() == QEvent::Show && widget->isWindow() &&
                   widget->windowModality() != Qt::NonModal) {
            closeDialog();
        }
    }
    return QWebEnginePage::eventFilter(watched, event);
}

}  // namespace tn
