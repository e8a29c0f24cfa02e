// The carousel's controls on a shown window, driven through its timers and arrows: what reaches the
// screen (read back from the window's backing store, where the strip's scroll steps copy pixels)
// matches the state machine after normal, fast-forward and fast-reverse scrolling, over a background
// that is the same along a row and over one that is not; clicks and hover follow the slots there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "support/qt_support.h"
#include "support/temp_dir.h"
#include "websites/qt/carousel_view.h"
#include "websites/qt/highlight_image.h"

namespace tn {
namespace {

constexpr int kWidth = 1280, kHeight = 1024, kSites = 8;

QRgb siteColour(int i) {
    return QColor::fromHsv(i * 360 / kSites, 200, 220).rgb();
}

enum class Background { AlongRowsFlat, VariesAlongRows };

void paintBackground(Background kind, QPainter& p, const QRect& area) {
    // Over the whole window, so that any piece of it is painted the same wherever it is asked for.
    QLinearGradient g(0, 0, kind == Background::AlongRowsFlat ? 0 : kWidth,
                      kind == Background::AlongRowsFlat ? kHeight : 0);
    g.setColorAt(0, QColor(250, 230, 120));
    g.setColorAt(1, QColor(40, 120, 250));
    p.fillRect(area, g);
}

enum class Drive { Forward, FastForward, FastReverse };

struct ScrollCase {
    const char* name;
    Drive drive;
    int ticks;
    Background background;
};

class CarouselViewTest : public testing::TestWithParam<ScrollCase> {
protected:
    CarouselViewTest() {
        std::filesystem::create_directories(dir.file("files/links"));
        for (int i = 0; i < kSites; ++i) {
            const std::string name = "site" + std::to_string(i) + ".png";
            QImage picture(120, 90, QImage::Format_RGB32);
            picture.fill(siteColour(i));
            picture.save(QString::fromStdString(dir.file("files/links/" + name)));
            sites.titles.append("Site " + std::to_string(i));
            sites.links.append("https://site" + std::to_string(i) + ".example/");
            sites.thumbnails.append(name);
        }
        window.setGeometry(0, 0, kWidth, kHeight);
        window.setAttribute(Qt::WA_OpaquePaintEvent);
        window_background = new Painted(&window, [this](QPainter& p, const QRect& r) { paint(p, r); });
        window_background->setGeometry(window.rect());
        CarouselView::Hooks hooks;
        hooks.link_scroll_checked = [] { return true; };
        hooks.popup_context = [] { return PopUpContext{}; };
        hooks.paint_background = [this](QPainter& p, const QRect& r) { paint(p, r); };
        view = new CarouselView(&window, dir.path() + "/", settings, std::move(hooks));
        view->layout(kWidth, kHeight);
        view->load(sites);
        window.show();
        settle();
    }

    // A widget that paints the window's background, as the main window does under its controls.
    class Painted final : public QWidget {
    public:
        Painted(QWidget* parent, std::function<void(QPainter&, const QRect&)> paint)
            : QWidget(parent), paint_(std::move(paint)) {
            setAttribute(Qt::WA_OpaquePaintEvent);
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            paint_(p, rect());
        }

    private:
        std::function<void(QPainter&, const QRect&)> paint_;
    };

    void paint(QPainter& p, const QRect& r) { paintBackground(background, p, r); }

    QRgb backgroundAt(int x, int y) const {
        QImage one(1, 1, QImage::Format_RGB32);
        QPainter p(&one);
        p.translate(-x, -y);
        paintBackground(background, p, QRect(x, y, 1, 1));
        p.end();
        return one.pixel(0, 0);
    }

    // The events that are due, until every slot stands where the state puts it (a step waits for the
    // next frame of the display) and the window has been painted.
    void settle() {
        QElapsedTimer waited;
        waited.start();
        const auto placed = [&] {
            for (int k = 1; k <= LinkCarousel::kSlotCount; ++k) {
                const QWidget* s = view->LinkScrollImages[static_cast<std::size_t>(k - 1)];
                if (s->mapTo(&window, QPoint()).x() != view->state().slot(k).left) return false;
            }
            return true;
        };
        while (!placed() && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        QApplication::processEvents();
    }

    void tick(QTimer& timer) {
        QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
        QApplication::processEvents();
    }

    // The case's arrow: the right one starts fast-forward, the left one fast-reverse.
    void pressArrow() {
        if (GetParam().drive == Drive::FastForward) Q_EMIT view->RightArrow->clicked();
        if (GetParam().drive == Drive::FastReverse) Q_EMIT view->LeftArrow->clicked();
    }

    // The case's ticks of the timer that drives its direction.
    void runTicks() {
        QTimer& timer = GetParam().drive == Drive::FastReverse ? view->ReverseScrollTimer : view->ScrollTimer;
        for (int i = 0; i < GetParam().ticks; ++i)
            tick(timer);
    }

    QImage screen() const { return window.screen()->grabWindow(window.winId()).toImage(); }

    QApplication& app = test::qtApp();
    test::TempDir dir;
    Settings settings{TextList::fromLines({"", "", "", "", "", "", "yes"})};
    SiteColumns sites;
    Background background = GetParam().background;
    QWidget window;
    QWidget* window_background = nullptr;
    CarouselView* view = nullptr;
};

TEST_P(CarouselViewTest, TheScreenShowsTheStateAfterScrolling) {
    pressArrow();
    runTicks();
    settle();

    const QImage shown = screen();
    ASSERT_EQ(shown.size(), QSize(kWidth, kHeight));
    const int left = view->LeftArrow->geometry().right() + 1;  // the strip between the arrows
    const int right = view->RightArrow->x();
    const int y = view->slotHeight() / 2;
    int slots_seen = 0, gaps_seen = 0;
    for (int k = 1; k <= LinkCarousel::kSlotCount; ++k) {
        const CarouselSlot& s = view->state().slot(k);
        SCOPED_TRACE("slot " + std::to_string(k) + " at " + std::to_string(s.left));
        ASSERT_FALSE(s.picture.empty());
        const int site = s.picture[4] - '0';  // "siteN.png"
        for (int x = s.left; x < s.left + LinkCarousel::kSlotWidth; x += 7) {
            if (x < left || x >= right) continue;
            EXPECT_EQ(shown.pixel(x, y), siteColour(site)) << "x " << x;
            ++slots_seen;
        }
        const int gap = s.left + LinkCarousel::kSlotWidth;  // one column to the right neighbour
        if (gap >= left && gap < right) {
            EXPECT_EQ(shown.pixel(gap, y), backgroundAt(gap, y)) << "gap at " << gap;
            ++gaps_seen;
        }
    }
    EXPECT_GT(slots_seen, 20);
    EXPECT_GE(gaps_seen, 3);
    // Left and right of the strip, the arrows' columns show the background where the arrows do not
    // reach: nothing of a slot shows outside the strip.
    EXPECT_EQ(shown.pixel(left - 1, 2), backgroundAt(left - 1, 2));
    EXPECT_EQ(shown.pixel(right, 2), backgroundAt(right, 2));
}

// Counts the paint events of every control of the window outside the strip.
class PaintsOutsideTheStrip final : public QObject {
public:
    explicit PaintsOutsideTheStrip(QWidget& window) {
        for (QWidget* w : window.findChildren<QWidget*>()) {
            if (w->objectName() == QStringLiteral("LinkStrip") || w->parentWidget() != &window) continue;
            w->installEventFilter(this);
        }
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

TEST_P(CarouselViewTest, StepsRepaintNothingOutsideTheStrip) {
    pressArrow();
    settle();
    PaintsOutsideTheStrip paints(window);
    runTicks();
    settle();
    // The window's background, the blank-outs, the arrows and the title stay as they were painted.
    EXPECT_EQ(paints.count, 0);
}

TEST_P(CarouselViewTest, ClicksAndHoverReachTheSiteShownAfterScrolling) {
    pressArrow();
    runTicks();
    settle();

    std::vector<std::string> opened;
    QObject::connect(view, &CarouselView::openRequested,
                     [&](const std::string& url) { opened.push_back(url); });
    for (int k = 1; k <= LinkCarousel::kSlotCount; ++k) {
        THighlightImage* slot = view->LinkScrollImages[static_cast<std::size_t>(k - 1)];
        // The widget a pointer at this slot's place on the window finds is the slot itself.
        const QPoint centre = slot->mapTo(&window, slot->rect().center());
        if (centre.x() <= view->LeftArrow->geometry().right() || centre.x() >= view->RightArrow->x())
            continue;
        EXPECT_EQ(window.childAt(centre), slot) << k;
        Q_EMIT slot->mouseEntered();
        EXPECT_EQ(view->LinkTitleLabel->text().toStdString(), view->state().slot(k).title);
        Q_EMIT slot->clicked();
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back(), view->state().slot(k).link);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scrolling, CarouselViewTest,
    testing::Values(ScrollCase{"ForwardOverFlatRows", Drive::Forward, 150, Background::AlongRowsFlat},
                    ScrollCase{"ForwardOverVaryingRows", Drive::Forward, 150, Background::VariesAlongRows},
                    ScrollCase{"FastForward", Drive::FastForward, 60, Background::VariesAlongRows},
                    ScrollCase{"FastReverse", Drive::FastReverse, 60, Background::VariesAlongRows},
                    ScrollCase{"FastReverseOverFlatRows", Drive::FastReverse, 60, Background::AlongRowsFlat}),
    [](const testing::TestParamInfo<ScrollCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tn
