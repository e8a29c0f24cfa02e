#include "websites/qt/browser_pane.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>

#include "websites/qt/popup_form.h"
#include "websites/qt/web_engine.h"

namespace tn {

BrowserPane::BrowserPane(const std::string& data_dir, const NavigationRule& rule, const Settings& settings,
                         QWidget* parent)
    : QWidget(parent), data_dir_(data_dir), settings_(settings) {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("SpTBXPanel1"));
    bar->setFixedHeight(25);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 1, 2, 1);
    auto button = [&](const char* name, const char* caption, const char* hint) {
        auto* b = new QPushButton(QString::fromLatin1(caption), bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(hint));
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    ButtonBack = button("ButtonBack", "< Back", "Click here to go back");
    ButtonForward = button("ButtonForward", "Forward >", "Click here to go forward");
    auto* refresh = button("SpTBXButton5", "Refresh", "Click here to refresh this page");
    auto* stop = button("SpTBXButton6", "Stop", "Click here to stop loading this page");
    auto* home = button("SpTBXButton7", "Home", "Click here to load the home page");
    WebBlockedLabel = new QLabel(QStringLiteral("Content Blocked!"), bar);
    WebBlockedLabel->setObjectName(QStringLiteral("WebBlockedLabel"));
    WebBlockedLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    WebBlockedLabel->hide();
    row->addWidget(WebBlockedLabel);
    row->addStretch(1);

    WebBrowser1 = new QWebEngineView(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setContextMenuPolicy(Qt::NoContextMenu);
    page_ = new ShellWebPage(rule, WebBrowser1);
    connect(page_, &ShellWebPage::navigationRefused, this, &BrowserPane::showBlocked);
    // A page that asks for a new window gets the pop-up window while pop-ups are allowed; otherwise
    // the page meant for the new window loads in the pane, which keeps its history. (No window
    // factory is set, so every new window comes here.)
    connect(page_, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        if (page_->held()) return;  // a held page opens nothing
        if (!settings_.yes(setting::kBlockPopUps) && popup_) {
            popup_->openForNewWindow(request);
        } else {
            WebBrowser1->load(request.requestedUrl());
        }
    });
    // A renderer that crashed or was killed leaves an empty pane that no page button revives: the
    // pane starts again from its home page. The load waits for the engine to finish reporting the
    // end of the old renderer.
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (page_->held()) {
                home_when_let_go_ = true;
            } else {
                navigateHome();
            }
        });
    });
    connect(page_, &ShellWebPage::heldChanged, this, [this](bool held) {
        if (held || !home_when_let_go_) return;
        home_when_let_go_ = false;
        navigateHome();
    });
    WebBrowser1->setPage(page_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(WebBrowser1, 1);

    WebBlockedTimer.setInterval(4000);
    WebBlockedTimer.setSingleShot(true);
    connect(&WebBlockedTimer, &QTimer::timeout, this, [this] { WebBlockedLabel->hide(); });

    // Back and Forward follow the page's own idea of what is possible.
    QAction* back = page_->action(QWebEnginePage::Back);
    QAction* forward = page_->action(QWebEnginePage::Forward);
    connect(back, &QAction::changed, this, [this, back] { ButtonBack->setEnabled(back->isEnabled()); });
    connect(forward, &QAction::changed, this,
            [this, forward] { ButtonForward->setEnabled(forward->isEnabled()); });

    connect(ButtonBack, &QPushButton::clicked, this, &BrowserPane::ButtonBackClick);
    connect(ButtonForward, &QPushButton::clicked, this, &BrowserPane::ButtonForwardClick);
    connect(refresh, &QPushButton::clicked, this, &BrowserPane::SpTBXButton5Click);
    connect(stop, &QPushButton::clicked, this, &BrowserPane::SpTBXButton6Click);
    connect(home, &QPushButton::clicked, this, &BrowserPane::SpTBXButton7Click);
}

void BrowserPane::showBlocked() {
    WebBlockedLabel->show();
    // A second refusal while the label is lit does not restart the four seconds.
    if (!WebBlockedTimer.isActive()) WebBlockedTimer.start();
}

void BrowserPane::navigate(const std::string& url) {
    page_->endDialog();
    WebBrowser1->load(QUrl::fromUserInput(QString::fromStdString(url)));
}

void BrowserPane::navigateHome() {
    page_->endDialog();
    // Home always takes the pane back: a page too busy to let go is ended, and the pane then starts
    // again from the home page.
    page_->endIfUnresponsive();
    WebBrowser1->load(QUrl::fromLocalFile(QString::fromStdString(data_dir_ + "files/index.htm")));
}

void BrowserPane::left() {
    page_->endDialog();
    page_->endIfUnresponsive();
}

// Every button of the tool bar first ends a dialog the page holds open, so the child is never kept
// from moving on by a page's question.
void BrowserPane::ButtonBackClick() {
    page_->endDialog();
    WebBrowser1->back();
}
void BrowserPane::ButtonForwardClick() {
    page_->endDialog();
    WebBrowser1->forward();
}
void BrowserPane::SpTBXButton5Click() {
    page_->endDialog();
    WebBrowser1->reload();
}
void BrowserPane::SpTBXButton6Click() {
    page_->endDialog();
    WebBrowser1->stop();
}
void BrowserPane::SpTBXButton7Click() {
    navigateHome();
}

}  // namespace tn
