#include "snapshot/qt/web_snapshot.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>
#include <cstring>

#include "core/qt/dialogs.h"
#include "core/qt/leopard_style.h"
#include "snapshot/site_snapshot.h"
#include "websites/qt/web_engine.h"

namespace tn {

namespace {

bool charactersAccepted(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        if (!titleKeyAccepted(c)) return false;
    }
    return true;
}

// The rows of a picture in the bitmap's own layout (blue, green, red).
Bitmap24 toBitmap(const QImage& picture) {
    const QImage bgr = picture.convertToFormat(QImage::Format_BGR888);
    Bitmap24 bitmap(bgr.width(), bgr.height());
    const auto bytes = static_cast<std::size_t>(bgr.width()) * 3;
    for (int y = 0; y < bgr.height(); ++y)
        std::memcpy(bitmap.row(y), bgr.constScanLine(y), bytes);
    return bitmap;
}

}  // namespace

TWebSnap::TWebSnap(const std::string& data_dir, const NavigationRule& rule, SiteColumns& sites,
                   IDialogs& dialogs, IFileSystem& files, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      data_dir_(data_dir),
      rule_(rule),
      sites_(sites),
      dialogs_(dialogs),
      files_(files) {
    setObjectName(QStringLiteral("TWebSnap"));
    setWindowTitle(QStringLiteral("Add Website"));
    setFixedSize(834, 293);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setGeometry(rect());

    const auto label = [this](const char* name, const char* caption, int y) {
        auto* l = new QLabel(QString::fromLatin1(caption), this);
        l->setObjectName(QString::fromLatin1(name));
        // Yellow on the pastel background picture: on a dark plate.
        l->setStyleSheet(captionOnPlate(QStringLiteral("yellow")) + QStringLiteral(" font-weight: bold;"));
        l->setGeometry(16, y, 78, 21);
        return l;
    };
    Label1 = label("Label1", "Link Title:", 12);
    Label2 = label("Label2", "URL:", 42);

    LinkTitle = new QLineEdit(this);
    LinkTitle->setObjectName(QStringLiteral("LinkTitle"));
    LinkTitle->setToolTip(QStringLiteral("Enter the title of the webpage"));
    // The limit holds for pasted text as well as typed.
    LinkTitle->setMaxLength(kTitleMaxLength);
    LinkTitle->setGeometry(96, 10, 250, 23);
    LinkTitle->installEventFilter(this);
    TitleHint = new QLabel(this);
    TitleHint->setObjectName(QStringLiteral("TitleHint"));
    TitleHint->setStyleSheet(captionOnPlate(QStringLiteral("white")));
    TitleHint->setGeometry(352, 11, 470, 21);
    sayTitleCharacters({});

    edtURL = new QLineEdit(this);
    edtURL->setObjectName(QStringLiteral("edtURL"));
    edtURL->setToolTip(QStringLiteral("Enter the web address of the webpage"));
    edtURL->setGeometry(96, 40, 470, 23);

    const auto button = [this](const char* name, const char* caption, const char* hint, int x) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        if (*hint) b->setToolTip(QString::fromLatin1(hint));
        // No button is the dialog's default: Enter in a field presses nothing.
        b->setAutoDefault(false);
        b->setGeometry(x, 39, 74, 25);
        return b;
    };
    Button1 = button("Button1", "Go", "Click here to load the webpage below", 576);
    SpTBXButton1 = button("SpTBXButton1", "Save", "", 658);
    Button2 = button("Button2", "Cancel", "Click here to cancel", 740);
    connect(Button1, &QPushButton::clicked, this, &TWebSnap::Button1Click);
    connect(SpTBXButton1, &QPushButton::clicked, this, &TWebSnap::SpTBXButton1Click);
    connect(Button2, &QPushButton::clicked, this, &TWebSnap::Button2Click);

    // The capture browser is larger than the window, which shows only its top; the capture draws all
    // of it.
    wb = new QWebEngineView(this);
    wb->setObjectName(QStringLiteral("wb"));
    wb->setToolTip(QStringLiteral("Make sure that this is the corret page"));
    wb->setContextMenuPolicy(Qt::NoContextMenu);
    wb->setGeometry(16, 72, kCaptureWidth, kCaptureHeight);
    page_ = new ShellWebPage(rule_, wb);
    connect(page_, &ShellWebPage::navigationRefused, this, &TWebSnap::navigationRefused);
    // A page's new window opens in the capture browser itself (and passes its filter there).
    connect(page_, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { wb->load(request.requestedUrl()); });
    connect(page_, &QWebEnginePage::loadStarted, this, [this] { renderer_gone_ = false; });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
        renderer_gone_ = true;
        unsetCursor();
    });
    connect(page_, &QWebEnginePage::loadFinished, this, &TWebSnap::wbDocumentComplete);
    wb->setPage(page_);

    FormCreate();
}

void TWebSnap::FormCreate() {
    // An optional picture: without it the window simply has no background.
    Image1->setPixmap(QPixmap(QString::fromStdString(data_dir_ + "Skins/CurrentAddLinksBackground.jpg")));
    wb->load(QUrl(QStringLiteral("about:blank")));
}

void TWebSnap::navigationRefused(const QUrl&, bool main_frame) {
    if (!main_frame) return;
    unsetCursor();
    // Said once the refusal has returned: a modal box inside the engine's callback would hold it up.
    QTimer::singleShot(0, this, [this] { dialogs_.information(this, QStringLiteral("Site Blocked")); });
}

void TWebSnap::Button1Click() {
    const QString typed = edtURL->text();
    if (typed.trimmed().isEmpty()) {
        dialogs_.information(this, QStringLiteral("URL can not be blank"));
        return;
    }
    page_->endDialog();
    setCursor(Qt::WaitCursor);
    wb->load(QUrl::fromUserInput(typed));
}

void TWebSnap::wbDocumentComplete(bool) {
    unsetCursor();
}

bool TWebSnap::showsNoSite() const {
    const QUrl url = wb->url();
    return url.isEmpty() || url == QUrl(QStringLiteral("about:blank")) ||
           url == QUrl::fromLocalFile(QString::fromStdString(data_dir_ + "files/blank.html"));
}

QImage TWebSnap::CapturePage() {
    if (renderer_gone_ || showsNoSite()) return {};
    QImage picture = wb->grab(QRect(0, 0, kCaptureWidth, kCaptureHeight)).toImage();
    if (picture.isNull()) return {};
    // On a screen with more than one device pixel per pixel the grab is larger; the capture is
    // always 800 x 1060.
    if (picture.width() != kCaptureWidth || picture.height() != kCaptureHeight) {
        picture =
            picture.scaled(kCaptureWidth, kCaptureHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return picture;
}

void TWebSnap::SpTBXButton1Click() {
    const std::string title = LinkTitle->text().toStdString();
    if (const auto problem = titleProblem(title)) {
        dialogs_.information(this, QString::fromStdString(*problem));
        return;
    }
    if (showsNoSite()) {
        dialogs_.information(this, QStringLiteral("There is no webpage to save yet: type its address and "
                                                  "press \"Go\" first."));
        return;
    }
    const QImage picture = CapturePage();
    if (picture.isNull()) {
        dialogs_.information(this, QStringLiteral("The page could not be drawn, so no website was added."));
        return;
    }
    // The link is where the browser is now, after redirects and clicks, not what was typed.
    const std::string link = wb->url().toEncoded().toStdString();
    const SnapshotOutcome outcome =
        addSiteSnapshot(data_dir_, title, link, toBitmap(picture), sites_, files_);
    if (!outcome.added) {
        dialogs_.information(this, QString::fromStdString(outcome.message));
        return;
    }
    Q_EMIT siteAdded();
    accept();
}

void TWebSnap::Button2Click() {
    reject();
}

void TWebSnap::FormClose() {
    LinkTitle->clear();
    sayTitleCharacters({});
    edtURL->clear();
    page_->endDialog();
    unsetCursor();
    wb->load(QUrl::fromLocalFile(QString::fromStdString(data_dir_ + "files/blank.html")));
}

void TWebSnap::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TWebSnap::sayTitleCharacters(const QString& left_out) {
    const QString allowed = QString::fromLatin1(kTitleCharacters);
    TitleHint->setText(left_out.isEmpty() ? QStringLiteral("A title holds ") + allowed
                                          : QStringLiteral("\"") + left_out +
                                                QStringLiteral("\" was left out: a title holds ") + allowed);
}

bool TWebSnap::LinkTitleKeyPress(QKeyEvent* e) {
    switch (e->key()) {
        // Keys that type nothing into the field: they edit it or belong to the window.
        case Qt::Key_Delete:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return false;
        default:
            break;
    }
    const bool control = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const bool character_key = e->key() >= Qt::Key_Space && e->key() <= Qt::Key_AsciiTilde;
    // With Control a character key types a control character (Ctrl+V, Ctrl+C, …): dropped, so the
    // clipboard's keys do nothing here. The field's own paste (Shift+Insert, which types nothing, or
    // its menu) is left alone.
    if (control && (character_key || !e->text().isEmpty())) return true;
    if (e->text().isEmpty()) return false;
    if (charactersAccepted(e->text())) {
        sayTitleCharacters({});
        return false;
    }
    // A character left out says so, rather than vanishing.
    if (e->text().front().isPrint()) sayTitleCharacters(e->text());
    return true;
}

bool TWebSnap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LinkTitle) {
        if (event->type() == QEvent::KeyPress) return LinkTitleKeyPress(static_cast<QKeyEvent*>(event));
        // Text composed by an input method is typed too.
        if (event->type() == QEvent::InputMethod)
            return !charactersAccepted(static_cast<QInputMethodEvent*>(event)->commitString());
    }
    return QDialog::eventFilter(watched, event);
}

void TWebSnap::showEvent(QShowEvent* event) {
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

}  // namespace tn
