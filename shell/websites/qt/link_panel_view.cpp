/*
 * Builds the link panel's widgets and wires them to panel_, which holds the paging state: hovers,
 * clicks and page turns are passed to panel_, and what it returns becomes signals, label text and
 * pictures. LinkPanel gets pictures through loadPicture, the callback given at construction, which
 * reads the file and sets it on the numbered image. After a page turn, showResult blanks each
 * image that panel_ has no entry for. The constructor sets no geometry and hides the panel;
 * layoutFor places every child.
 */
#include "websites/qt/link_panel_view.h"

#include <QEvent>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>

#include "core/qt/artwork.h"
#include "websites/qt/highlight_image.h"

namespace tn {
namespace {
QRect toQRect(const Rect& r) {
    return {r.left, r.top, r.width, r.height};
}
}  // namespace

// data_dir_ is declared before panel_, so it is already filled when panel_ receives it; swapping
// the two members would hand panel_ a string not yet built.
LinkPanelView::LinkPanelView(QWidget* window, const SiteColumns& sites, std::string data_dir)
    : QFrame(window),
      data_dir_(std::move(data_dir)),
      panel_(sites, data_dir_,
             [this](const std::string& name, int image) { return loadPicture(name, image); }) {
    setObjectName(QStringLiteral("LinkPanel"));
    // One rule, matched by object name, gives the panel and the image panel the same background.
    setStyleSheet(QStringLiteral("#LinkPanel, #LinkImagePanel { background: #87ceeb; }"));
    setAutoFillBackground(true);

    LinkImagePanel = new QFrame(this);
    LinkImagePanel->setObjectName(QStringLiteral("LinkImagePanel"));
    LinkImagePanel->setMouseTracking(true);
    // Routes the image panel's own mouse moves to eventFilter, which treats them as the pointer
    // being between the images.
    LinkImagePanel->installEventFilter(this);
    for (int k = 0; k < LinkPanel::kImageCount; ++k) {
        auto* image = new THighlightImage(LinkImagePanel);
        image->setObjectName(QStringLiteral("LinkImage00%1").arg(k + 1));
        images[static_cast<std::size_t>(k)] = image;
        // panel_ numbers images from 1, so n = k + 1 here; loadPicture and showResult index with n
        // - 1 (n = 1 is images[0]).
        const int n = k + 1;
        connect(image, &THighlightImage::mouseMoved, this, [this, n] {
            if (auto line = panel_.hoverImage(n)) Q_EMIT errorLineLogged(*line);
            // The title is read back from panel_ after the hover, not computed here.
            LinkLabel2->setText(QString::fromStdString(panel_.linkLabel2()));
        });
        connect(image, &THighlightImage::clicked, this, [this, n] {
            const ImageClick click = panel_.clickImage(n);
            if (click.address) Q_EMIT openRequested(*click.address);
            if (click.error_line) Q_EMIT errorLineLogged(*click.error_line);
            // The panel closes only when panel_ asks for it.
            if (click.hide_panel) hide();
        });
    }
    Image4 = new THighlightImage(LinkImagePanel);
    Image4->setObjectName(QStringLiteral("Image4"));
    Image4->setPixmap(artwork::arrow(true, 17, 73, false));
    Image5 = new THighlightImage(LinkImagePanel);
    Image5->setObjectName(QStringLiteral("Image5"));
    Image5->setPixmap(artwork::arrow(false, 17, 73, false));
    // The arrows turn pages through showResult, as Button16Click and Button17Click do.
    connect(Image4, &THighlightImage::clicked, this, [this] { showResult(panel_.image4Click()); });
    connect(Image5, &THighlightImage::clicked, this, [this] { showResult(panel_.image5Click()); });

    Button15 = new QPushButton(QStringLiteral("X"), this);
    Button15->setObjectName(QStringLiteral("Button15"));
    Button15->setFixedSize(25, 17);
    // The button is smaller than the style's padding allows for: the caption gets all of it.
    Button15->setStyleSheet(QStringLiteral("padding: 0px;"));
    Button15->setFocusPolicy(Qt::NoFocus);
    connect(Button15, &QPushButton::clicked, this, &QWidget::hide);

    LinkLabel2 = new QLabel(this);
    LinkLabel2->setObjectName(QStringLiteral("LinkLabel2"));
    LinkLabel2->setAlignment(Qt::AlignCenter);
    LinkLabel2->setStyleSheet(QStringLiteral("color: black; font-weight: bold; font-size: 15px;"));
    hide();
}

void LinkPanelView::layoutFor(int screen_width) {
    // Every rectangle comes from LinkPanel::layout; this method only copies them onto the widgets.
    const LinkPanelLayout l = LinkPanel::layout(screen_width);
    setGeometry(toQRect(l.panel));
    LinkImagePanel->setGeometry(toQRect(l.image_panel));
    for (std::size_t k = 0; k < images.size(); ++k)
        images[k]->setGeometry(toQRect(l.images[k]));
    Image4->setGeometry(toQRect(l.previous_arrow));
    Image5->setGeometry(toQRect(l.next_arrow));
    // Runs after setGeometry, so width() and height() are the new panel size: the button sits in
    // the top right corner and the title fills the bottom 18 pixels.
    Button15->move(width() - Button15->width(), 0);
    LinkLabel2->setGeometry(0, height() - 18, width(), 18);
}

std::optional<std::string> LinkPanelView::loadPicture(const std::string& name, int image) {
    const auto path = linkPicturePath(data_dir_, name);
    // A refused name reads as a file that is not there, in the reader's own words for one.
    if (!path) return "Cannot load the picture \"" + name + "\": File not found.";
    QImageReader reader(QString::fromStdString(*path));
    const QImage picture = reader.read();
    if (picture.isNull()) {
        // The reader's own error text is quoted after the name, followed by a period.
        return "Cannot load the picture \"" + name + "\": " + reader.errorString().toStdString() + ".";
    }
    images[static_cast<std::size_t>(image - 1)]->setPixmap(QPixmap::fromImage(picture));
    // No message means the picture was loaded and shown.
    return std::nullopt;
}

void LinkPanelView::showResult(const PageResult& result) {
    // Images the state shows as blank get the empty picture; the others have theirs already.
    for (int k = 1; k <= LinkPanel::kImageCount; ++k) {
        if (!panel_.shownEntry(k)) images[static_cast<std::size_t>(k - 1)]->setPixmap(QPixmap());
    }
    for (const auto& line : result.error_lines)
        Q_EMIT errorLineLogged(line);
    if (result.message) Q_EMIT messageRequested(*result.message);
}

void LinkPanelView::Button17Click() {
    showResult(panel_.nextPage());
}
void LinkPanelView::Button16Click() {
    showResult(panel_.previousPage());
}

bool LinkPanelView::eventFilter(QObject* watched, QEvent* event) {
    // The pointer between the images clears the title.
    if (watched == LinkImagePanel && event->type() == QEvent::MouseMove) {
        panel_.hoverBetween();
        LinkLabel2->clear();
    }
    // The event is always passed on; the filter never swallows it.
    return QFrame::eventFilter(watched, event);
}

}  // namespace tn
