/*
 * Shows one local PDF in a frameless, always-on-top, application-modal window whose browser is
 * held to that single file. The constructor gives the view a profile of its own with the PDF
 * viewer on, installs GuideOnly on that profile to filter every request, and cancels every
 * download. The view's GuidePage lets the top frame reach only the guide and opens no window or
 * file chooser. Both classes test addresses with isGuide against the path given to the
 * constructor. openGuide comes after construction: it sizes the window to the screen, loads the
 * guide and shows it.
 */
#include "app/help_viewer.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace tn {

namespace {

// Only a file URL whose local path equals the guide string exactly matches; the path is not
// normalised, so another spelling of the same file does not match.
bool isGuide(const QUrl& url, const QString& guide) {
    return url.isLocalFile() && url.toLocalFile() == guide;
}

// Requests of the guide's browser: the guide's file and the engine's own PDF viewer (its pages and
// resources come from the engine, under schemes of its own); nothing from the network, no other file.
class GuideOnly final : public QWebEngineUrlRequestInterceptor {
public:
    GuideOnly(QString guide, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), guide_(std::move(guide)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        const bool engine_own = scheme == QStringLiteral("chrome-extension") ||
                                scheme == QStringLiteral("chrome") || scheme == QStringLiteral("data") ||
                                scheme == QStringLiteral("blob");
        // A request passes when either test holds: an https address fails both and is blocked,
        // while the guide's own file URL passes isGuide.
        if (!engine_own && !isGuide(url, guide_)) info.block(true);
    }

private:
    QString guide_;
};

// The guide's page: the guide in the top frame, the viewer's own frames inside it; no new window.
class GuidePage final : public QWebEnginePage {
public:
    GuidePage(QString guide, QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent), guide_(std::move(guide)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) override {
        // The top frame may hold the guide alone; sub-frames, where the viewer draws its own
        // pages, are held to chrome-extension and about addresses.
        if (is_main_frame) return isGuide(url, guide_);
        return url.scheme() == QStringLiteral("chrome-extension") || url.scheme() == QStringLiteral("about");
    }
    // Returning nullptr refuses every request for a new window or tab.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    // An empty list answers any file chooser with no file.
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }

private:
    QString guide_;
};

}  // namespace

THelpViewer::THelpViewer(QString guide, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      guide_(std::move(guide)) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Tumblenest Help"));
    setWindowModality(Qt::ApplicationModal);

    profile_ = new QWebEngineProfile(this);  // no storage name: off the record
    QWebEngineSettings* s = profile_->settings();
    s->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    // The interceptor is parented to the profile, so it lives exactly as long as the profile it
    // filters.
    profile_->setUrlRequestInterceptor(new GuideOnly(guide_, profile_));
    connect(profile_, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest* download) { download->cancel(); });

    auto* strip = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Tumblenest Help"));
    title->setObjectName(QStringLiteral("HelpTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    CloseButton = new QPushButton(QStringLiteral("Close"));
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setToolTip(QStringLiteral("Close the help and return to the settings"));
    // With auto-default off, Close does not become the dialog's default button.
    CloseButton->setAutoDefault(false);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    strip->addWidget(title);
    strip->addStretch(1);
    strip->addWidget(CloseButton);

    HelpBrowser = new QWebEngineView(this);
    HelpBrowser->setObjectName(QStringLiteral("HelpBrowser"));
    HelpBrowser->setContextMenuPolicy(Qt::NoContextMenu);
    // The page is built on the guide's profile, so its requests go through GuideOnly.
    HelpBrowser->setPage(new GuidePage(guide_, profile_, HelpBrowser));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(strip);
    layout->addWidget(HelpBrowser, 1);
}

void THelpViewer::openGuide() {
    // Without a primary screen the window keeps its previous geometry.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    HelpBrowser->load(QUrl::fromLocalFile(guide_));
    show();
    raise();
    activateWindow();
}

}  // namespace tn
