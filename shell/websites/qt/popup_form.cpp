#include "websites/qt/popup_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>

#include "core/qt/dialogs.h"
#include "websites/qt/url_forms.h"
#include "websites/qt/web_engine.h"

namespace tn {

TPopUpForm::TPopUpForm(const std::string& data_dir, const NavigationRule& rule, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), data_dir_(data_dir), rule_(rule) {
    setObjectName(QStringLiteral("TPopUpForm"));
    setWindowTitle(QStringLiteral("Pop-Up"));
    resize(642, 331 + 17);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("Panel1"));
    strip->setFixedHeight(17);
    strip->setStyleSheet(QStringLiteral("background: #3a78c8;"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 1, 1, 1);
    row->setSpacing(2);
    row->addStretch(1);
    auto* size_button = new QPushButton(QStringLiteral("|-|"), strip);
    size_button->setObjectName(QStringLiteral("SpTBXButton2"));
    auto* close_button = new QPushButton(QStringLiteral("X"), strip);
    close_button->setObjectName(QStringLiteral("SpTBXButton1"));
    for (auto* b : {size_button, close_button}) {
        b->setFixedSize(19, 15);
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
    }
    connect(close_button, &QPushButton::clicked, this, &TPopUpForm::SpTBXButton1Click);
    connect(size_button, &QPushButton::clicked, this, &TPopUpForm::SpTBXButton2Click);

    PopUpBrowser = new QWebEngineView(this);
    PopUpBrowser->setObjectName(QStringLiteral("PopUpBrowser"));
    // No context menu: its entries (save link, open link in a new window, view source) lead out of
    // the shell's control.
    PopUpBrowser->setContextMenuPolicy(Qt::NoContextMenu);
    page_ = newPage();
    PopUpBrowser->setPage(page_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(strip);
    column->addWidget(PopUpBrowser, 1);
}

ShellWebPage* TPopUpForm::newPage() {
    // The form owns its pages, not the browser: a browser deletes a page it owns the moment another
    // page is set, which may be while that page is still inside one of the engine's calls.
    auto* page = new ShellWebPage(rule_, this);
    connect(page, &ShellWebPage::navigationRefused, this, &TPopUpForm::showBlocked);
    // A pop-up opened from the pop-up window loads in the pop-up window itself.
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { openForNewWindow(request); });
    // A renderer that crashed or was killed leaves nothing to show: the window is cleared and put
    // away, as its "X" does. Only the page on show counts; a replaced one is on its way out.
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this, page] {
        QTimer::singleShot(0, this, [this, page] {
            if (page == page_ && isVisible()) SpTBXButton1Click();
        });
    });
    return page;
}

ShellWebPage* TPopUpForm::openForNewWindow() {
    if (!isVisible()) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        move(screen.center() - rect().center());
        show();
    }
    raise();
    activateWindow();
    // Each new window gets a page of its own that has shown nothing yet, as the engine expects of a
    // page it puts a new window into; the page it replaces is deleted once nothing uses it any more.
    ShellWebPage* old = page_;
    page_ = newPage();
    PopUpBrowser->setPage(page_);
    old->retire();
    return page_;
}

void TPopUpForm::openForNewWindow(QWebEngineNewWindowRequest& request) {
    // Refused without a word: while time is up or the password prompt is open no page opens anything,
    // and a window raised over a box that waits for an answer would hide it (without a window manager
    // nothing keeps a box on top).
    if (ShellWebPage::allHeld() || QApplication::activeModalWidget() != nullptr) return;
    QUrl url = request.requestedUrl();
    if (url.isEmpty()) url = QUrl(QStringLiteral("about:blank"));
    // A refused address is not taken in at all: the engine closes the new window, and this window
    // keeps what it showed.
    if (!allow(url)) return;
    // The new window is never adopted (no openIn): a fresh page of ours loads its address, so the
    // opener keeps no handle on what this window shows. The engine crashes inside the shell's process
    // when a visible view draws a new window's document that its opener has written into, whether
    // the window was blank or still loading an address; without the handle no page can do that. The
    // price: the new window has no opener, and a form posted into a new window arrives as a plain
    // load of its address.
    openForNewWindow()->load(url);
}

bool TPopUpForm::allow(const QUrl& url) {
    if (rule_.navigationAllowed(UrlForms(url).forms())) return true;
    showBlocked();
    return false;
}

void TPopUpForm::showBlocked() {
    // The notice is shown after the refusal has returned, outside the engine's navigation callback.
    QTimer::singleShot(0, this, [this] { blocked_notice_.show(); });
}

void TPopUpForm::clear() {
    PopUpBrowser->load(QUrl::fromLocalFile(QString::fromStdString(data_dir_ + "files/blank.html")));
}

void TPopUpForm::SpTBXButton1Click() {
    page_->endDialog();
    // A page spinning in a loop would go on taking its renderer (and any page sharing it) along.
    page_->endIfUnresponsive();
    PopUpBrowser->stop();
    clear();
    hide();
}

void TPopUpForm::SpTBXButton2Click() {
    if (isMaximized()) {
        showNormal();
    } else {
        showMaximized();
    }
}

void TPopUpForm::closeEvent(QCloseEvent* event) {
    page_->endDialog();
    clear();
    hide();
    event->ignore();
}

}  // namespace tn
