#include "websites/qt/carousel_view.h"

#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include <algorithm>

#include "core/qt/artwork.h"
#include "core/qt/leopard_style.h"
#include "websites/qt/highlight_image.h"

namespace tn {
namespace {

// Paints the window's background under itself: the blank-outs at both ends of the carousel, and the
// strip between the arrows wherever no thumbnail covers it (the gaps between them).
class BackgroundPiece final : public QWidget {
public:
    BackgroundPiece(QWidget* parent, std::function<void(QPainter&, const QRect&)> paint)
        : QWidget(parent), paint_(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.translate(-pos());
        // Only what is exposed: a scroll step of the strip asks for a column or two.
        for (const QRect& r : event->region()) {
            const QRect area = r.translated(pos());
            if (paint_) {
                paint_(p, area);
            } else {
                p.fillRect(area, palette().window());
            }
        }
    }

private:
    std::function<void(QPainter&, const QRect&)> paint_;
};

QRect toQRect(const Rect& r) {
    return {r.left, r.top, r.width, r.height};
}

}  // namespace

CarouselView::CarouselView(QWidget* window, std::string data_dir, const Settings& settings, Hooks hooks)
    : QObject(window),
      window_(window),
      data_dir_(std::move(data_dir)),
      settings_(settings),
      hooks_(std::move(hooks)),
      carousel_([this](const std::string& name, int slot) { return loadThumbnail(name, slot); }) {
    // Created bottom to top: the strip with its slots, the blank-outs, the title, the arrows.
    // The strip between the arrows owns the five slots and clips them. It is opaque and nothing lies
    // over it, so a step of the strip is a copy of its pixels inside the window's backing store
    // (QWidget::scroll, which moves the slots along) plus a repaint of the columns it uncovers,
    // instead of the window repainting the background under every moved slot and every control over
    // them.
    strip_ = new BackgroundPiece(window, hooks_.paint_background);
    strip_->setAttribute(Qt::WA_OpaquePaintEvent);
    strip_->setObjectName(QStringLiteral("LinkStrip"));
    for (int k = 0; k < LinkCarousel::kSlotCount; ++k) {
        auto* slot = new THighlightImage(strip_);
        slot->setObjectName(QStringLiteral("LinkScrollImage0%1").arg(k + 1));
        // Every pixel of a slot is its picture's (scaled to fill it, and opaque: see loadThumbnail), so
        // the strip draws nothing under it, and a slot uncovered by a step paints only its new column.
        slot->setAttribute(Qt::WA_OpaquePaintEvent);
        slot->setPixmap(artwork::placeholder(LinkCarousel::kSlotWidth, 60));
        LinkScrollImages[static_cast<std::size_t>(k)] = slot;
        connectSlot(k + 1);
    }
    // The strip clips the slots at the arrows, so the blank-outs hide nothing any more; they stay as
    // the named pieces of background at both ends, and never repaint while the strip moves.
    LeftBlankOut = new BackgroundPiece(window, hooks_.paint_background);
    LeftBlankOut->setObjectName(QStringLiteral("LeftBlankOut"));
    RightBlankOut = new BackgroundPiece(window, hooks_.paint_background);
    RightBlankOut->setObjectName(QStringLiteral("RightBlankOut"));

    LinkTitleLabel = new QLabel(window);
    LinkTitleLabel->setObjectName(QStringLiteral("LinkTitleLabel"));
    LinkTitleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LinkTitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    showTitle({});

    left_normal_ = artwork::arrow(true, 44, 50, false);
    left_dark_ = artwork::arrow(true, 44, 50, true);
    right_normal_ = artwork::arrow(false, 44, 50, false);
    right_dark_ = artwork::arrow(false, 44, 50, true);
    LeftArrow = new THighlightImage(window);
    LeftArrow->setObjectName(QStringLiteral("LeftArrow"));
    LeftArrow->setToolTip(QStringLiteral("Scroll Left"));
    LeftArrow->setPixmap(left_normal_);
    RightArrow = new THighlightImage(window);
    RightArrow->setObjectName(QStringLiteral("RightArrow"));
    RightArrow->setToolTip(QStringLiteral("Scroll Right"));
    RightArrow->setPixmap(right_normal_);
    connectArrow(LeftArrow, CarouselArrow::Left);
    connectArrow(RightArrow, CarouselArrow::Right);

    frame_.setSingleShot(true);
    frame_.setTimerType(Qt::PreciseTimer);
    connect(&frame_, &QTimer::timeout, this, [this] { placeSlots(); });

    ScrollTimer.setInterval(LinkCarousel::kNormalIntervalMs);
    ReverseScrollTimer.setInterval(LinkCarousel::kNormalIntervalMs);
    ScrollTimer.setTimerType(Qt::PreciseTimer);
    ReverseScrollTimer.setTimerType(Qt::PreciseTimer);
    connect(&ScrollTimer, &QTimer::timeout, this, [this] {
        carousel_.forwardTick(hooks_.link_scroll_checked());
        sync();
    });
    connect(&ReverseScrollTimer, &QTimer::timeout, this, [this] {
        carousel_.reverseTick(settings_.yes(setting::kLinkScrolling));
        sync();
    });
}

void CarouselView::connectSlot(int k) {
    THighlightImage* slot = LinkScrollImages[static_cast<std::size_t>(k - 1)];
    connect(slot, &THighlightImage::mouseMoved, this,
            [this, k] { apply(carousel_.slotMove(k), nullptr, false); });
    connect(slot, &THighlightImage::mouseEntered, this,
            [this, k] { apply(carousel_.slotEnter(k, hooks_.popup_context()), nullptr, false); });
    connect(slot, &THighlightImage::mouseLeft, this,
            [this, k] { apply(carousel_.slotLeave(k, hooks_.link_scroll_checked()), nullptr, false); });
    connect(slot, &THighlightImage::clicked, this,
            [this, k] { Q_EMIT openRequested(carousel_.clickSlot(k, data_dir_)); });
}

void CarouselView::connectArrow(THighlightImage* arrow, CarouselArrow which) {
    const bool left = which == CarouselArrow::Left;
    connect(arrow, &THighlightImage::mousePressed, this,
            [=, this] { apply(carousel_.arrowDown(which), arrow, left); });
    connect(arrow, &THighlightImage::mouseReleased, this,
            [=, this] { apply(carousel_.arrowUp(which), arrow, left); });
    connect(arrow, &THighlightImage::clicked, this,
            [=, this] { apply(carousel_.arrowClick(which), arrow, left); });
    connect(arrow, &THighlightImage::mouseEntered, this,
            [=, this] { apply(carousel_.arrowEnter(which, hooks_.popup_context()), arrow, left); });
    connect(arrow, &THighlightImage::mouseLeft, this,
            [=, this] { apply(carousel_.arrowLeave(which, hooks_.link_scroll_checked()), arrow, left); });
}

void CarouselView::showTitle(const QString& title) {
    // Yellow on the light sky is read on a dark plate; without a title there is no plate either,
    // which would leave a dark speck on the sky.
    const QString look = QStringLiteral(" font-weight: bold; font-size: 13px;");
    LinkTitleLabel->setStyleSheet(
        (title.isEmpty() ? QStringLiteral("color: yellow;") : captionOnPlate(QStringLiteral("yellow"))) +
        look);
    LinkTitleLabel->setText(title);
    LinkTitleLabel->adjustSize();
    // A long title reaches the arrow: it is read over it (clicks still reach the arrow).
    LinkTitleLabel->raise();
}

void CarouselView::apply(const CarouselReaction& r, THighlightImage* arrow, bool left) {
    if (r.title_label) {
        showTitle(QString::fromStdString(*r.title_label));
        // Right-justified: the right edge stays, a longer title grows to the left.
        LinkTitleLabel->move(title_right_ - LinkTitleLabel->width(), LinkTitleLabel->y());
    }
    if (arrow && r.arrow_picture != ArrowPicture::Unchanged) {
        const bool dark = r.arrow_picture == ArrowPicture::Dark;
        arrow->setPixmap(left ? (dark ? left_dark_ : left_normal_) : (dark ? right_dark_ : right_normal_));
    }
    if (r.show_link_panel) Q_EMIT linkPanelRequested();
    sync();
}

void CarouselView::layout(int screen_width, int screen_height) {
    const CarouselLayout l = carousel_.layout(screen_width, screen_height);
    slot_height_ = l.slots[0].height;
    // The strip shows what lies between the two blank-outs, which is the window between the arrows.
    const int strip_left = l.left_blank_out.left + l.left_blank_out.width;
    strip_->setGeometry(strip_left, l.slots[0].top, l.right_blank_out.left - strip_left, slot_height_);
    for (std::size_t k = 0; k < LinkScrollImages.size(); ++k)
        LinkScrollImages[k]->setGeometry(toQRect(l.slots[k]).translated(-strip_->pos()));
    LeftArrow->setGeometry(toQRect(l.left_arrow));
    RightArrow->setGeometry(toQRect(l.right_arrow));
    LeftBlankOut->setGeometry(toQRect(l.left_blank_out));
    RightBlankOut->setGeometry(toQRect(l.right_blank_out));
    title_right_ = l.title_label_left;
    LinkTitleLabel->setGeometry(title_right_, l.title_label_top, 0, 16);
    thumbnails_.clear();
}

bool CarouselView::loadThumbnail(const std::string& name, int slot) {
    const QString key = QString::fromStdString(name);
    auto it = thumbnails_.find(key);
    if (it == thumbnails_.end()) {
        const auto path = linkPicturePath(data_dir_, name);
        if (!path) return false;
        QPixmap picture(QString::fromStdString(*path));
        if (picture.isNull()) return false;
        // Scaled once to the slot's size, so scrolling only copies pixels.
        QPixmap scaled = picture.scaled(LinkCarousel::kSlotWidth, slot_height_, Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation);
        if (scaled.hasAlphaChannel()) {
            // The slots are opaque: a see-through picture is laid on the window's background once.
            QPixmap flat(scaled.size());
            QPainter p(&flat);
            const QRect area(
                LinkScrollImages[static_cast<std::size_t>(slot - 1)]->geometry().topLeft() + strip_->pos(),
                scaled.size());
            p.translate(-area.topLeft());
            if (hooks_.paint_background) {
                hooks_.paint_background(p, area);
            } else {
                p.fillRect(area, window_->palette().window());
            }
            p.drawPixmap(area.topLeft(), scaled);
            p.end();
            scaled = flat;
        }
        // In the window's own pixel format (a decoded photo is often 24-bit), so a repaint copies
        // pixels instead of converting them every frame.
        it = thumbnails_.insert(key,
                                QPixmap::fromImage(scaled.toImage().convertToFormat(QImage::Format_RGB32)));
    }
    LinkScrollImages[static_cast<std::size_t>(slot - 1)]->setPixmap(*it);
    return true;
}

void CarouselView::load(const SiteColumns& sites) {
    thumbnails_.clear();  // pictures may have changed on disk since the last load
    carousel_.load(sites);
    sync();
}

void CarouselView::reloadAfterSettingsSave(const SiteColumns& sites) {
    thumbnails_.clear();
    carousel_.reloadAfterSettingsSave(sites);
    sync();
}

void CarouselView::setScrollTimerEnabled(bool enabled) {
    carousel_.setScrollTimerEnabled(enabled);
    sync();
}

void CarouselView::setVisible(bool visible) {
    for (auto* s : LinkScrollImages)
        s->setVisible(visible);
    for (QWidget* w : std::initializer_list<QWidget*>{strip_, LeftArrow, RightArrow, LeftBlankOut,
                                                      RightBlankOut, LinkTitleLabel}) {
        w->setVisible(visible);
    }
}

void CarouselView::placeSlots() {
    // At most one move per frame of the display: a fast phase ticks far more often than the screen
    // can show, and each move costs a repaint. The last tick's positions are the ones shown.
    const QScreen* screen = window_->screen();
    const qreal rate = screen && screen->refreshRate() >= 1 ? screen->refreshRate() : 60;
    const int frame_ms = std::max(1, qRound(1000.0 / rate));
    if (last_move_.isValid() && last_move_.elapsed() < frame_ms) {
        if (!frame_.isActive()) frame_.start(frame_ms - static_cast<int>(last_move_.elapsed()));
        return;
    }
    frame_.stop();
    // The slots that did not wrap since the last move all went the same way: that is the strip's
    // step, done as one scroll of its pixels. A wrapped slot jumped from behind one arrow to behind
    // the other, where moving it shows nothing.
    std::array<int, LinkCarousel::kSlotCount> target{}, delta{};
    for (int k = 1; k <= LinkCarousel::kSlotCount; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        target[i] = carousel_.slot(k).left - strip_->x();
        delta[i] = target[i] - LinkScrollImages[i]->x();
    }
    // The step most slots took (at most two of the five wrap between two frames).
    int step = 0;
    long most = 0;
    for (const int d : delta) {
        const long n = std::count(delta.begin(), delta.end(), d);
        if (n > most) {
            most = n;
            step = d;
        }
    }
    bool moved = false;
    if (step != 0) {
        strip_->scroll(step, 0);
        moved = true;
    }
    for (std::size_t i = 0; i < LinkScrollImages.size(); ++i) {
        THighlightImage* s = LinkScrollImages[i];
        if (s->x() != target[i]) {
            s->move(target[i], s->y());
            moved = true;
        }
    }
    if (!moved) return;
    last_move_.start();
    if (step != 0 && !stripBackgroundFlat()) {
        // The scroll carried the background of the gaps between the slots along with them; unless
        // it is the same all along each row, it is painted again where it belongs (a few one-pixel
        // columns).
        QRegion gaps(strip_->rect());
        for (const THighlightImage* s : LinkScrollImages)
            gaps -= s->geometry();
        strip_->update(gaps);
    }
}

bool CarouselView::stripBackgroundFlat() {
    const QRect area = strip_->geometry();
    if (flat_checked_ && flat_checked_area_ == area && flat_checked_window_ == window_->size()) {
        return background_flat_;
    }
    flat_checked_ = true;
    flat_checked_area_ = area;
    flat_checked_window_ = window_->size();
    QImage piece(area.size(), QImage::Format_RGB32);
    QPainter p(&piece);
    p.translate(-area.topLeft());
    if (hooks_.paint_background) {
        hooks_.paint_background(p, area);
    } else {
        p.fillRect(area, window_->palette().window());
    }
    p.end();
    background_flat_ = true;
    for (int y = 0; y < piece.height() && background_flat_; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(piece.constScanLine(y));
        background_flat_ = std::all_of(row, row + piece.width(), [&](QRgb c) { return c == row[0]; });
    }
    return background_flat_;
}

void CarouselView::sync() {
    placeSlots();
    // Changing a running timer's interval restarts it, so only real changes are passed on.
    const auto mirror = [](QTimer& timer, const TimerState& state) {
        if (timer.interval() != state.interval_ms) timer.setInterval(state.interval_ms);
        if (state.enabled && !timer.isActive()) timer.start();
        if (!state.enabled && timer.isActive()) timer.stop();
    };
    mirror(ScrollTimer, carousel_.scrollTimer());
    mirror(ReverseScrollTimer, carousel_.reverseScrollTimer());
}

}  // namespace tn
