// Time-up on a real X server without a window manager: real clicks on the carousel, the large link
// panel and the tab strip change nothing any more, while the gear still opens the password prompt.
#include <gtest/gtest.h>

#include "support/qt_support.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <QWindow>
#include <memory>
#include <string>

#include "access/qt/password_check.h"
#include "app/main_form.h"
#include "app/shell_assembly.h"
#include "core/settings.h"
#include "support/shell_on_x.h"
#include "support/x_input.h"
#include "support/x_server.h"
#include "timer/qt/timer_controls.h"
#include "timer/qt/times_up.h"
#include "websites/qt/browser_pane.h"
#include "websites/qt/carousel_view.h"
#include "websites/qt/highlight_image.h"
#include "websites/qt/link_panel_view.h"

namespace tn {
namespace {

using namespace std::chrono_literals;

// What a click on the child's side of the window could change.
struct Seen {
    QUrl url;
    bool link_panel_visible = false;
    int link_panel_cursor = 0;
    int tab = 0;
    bool operator==(const Seen&) const = default;
};

class TimeUpX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The shipped data (sites, thumbnails), with the timer armed at start for 5 minutes and a
        // carousel that stands still, so that a slot stays where it was seen.
        x_shell_ = std::make_unique<test::ShellOnX>(test::XServer::Options{}, test::countdownOnStillSites);
        if (x_shell_->needsOwnProcess()) GTEST_SKIP() << x_shell_->problem();
        ASSERT_TRUE(x_shell_->ok()) << x_shell_->problem();
        form_ = x_shell_->form();
        x_ = std::make_unique<test::XConnection>(x_shell_->display());
        ASSERT_TRUE(x_->ok());
    }
    void TearDown() override {
        if (x_shell_) x_shell_->closeShell();
    }

    static bool until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
        return test::until(condition, timeout);
    }
    // A real click in the middle of a widget, then time for the shell to react.
    void click(QWidget* w) {
        const QPoint p = w->mapToGlobal(w->rect().center());
        x_->click(p.x(), p.y());
        until([] { return false; }, 300ms);
    }
    Seen seen() const {
        return {test::control<BrowserPane>(&*form_, "BrowserPane")->WebBrowser1->url(),
                test::control<LinkPanelView>(&*form_, "LinkPanel")->isVisible(),
                test::control<LinkPanelView>(&*form_, "LinkPanel")->state().cursor(),
                test::control<QTabWidget>(&*form_, "PageControl1")->currentIndex()};
    }

    std::unique_ptr<test::ShellOnX> x_shell_;
    std::unique_ptr<test::XConnection> x_;
    TForm1* form_ = nullptr;
};

TEST_F(TimeUpX11Test, OnlyTheGearAndTheBoxTakeClicksOnceTimeIsUp) {
    CarouselView* carousel = test::control<CarouselView>(&*form_, "Carousel");
    LinkPanelView* panel = test::control<LinkPanelView>(&*form_, "LinkPanel");
    // The home page has loaded (on a loaded machine the engine takes its time). The clicks land:
    // before time-up the large panel pages.
    ASSERT_TRUE(until([&] { return !seen().url.isEmpty(); }, 60s));
    panel->show();
    panel->raise();
    ASSERT_TRUE(until([&] { return panel->isVisible(); }));
    click(panel->Button15);  // "X"
    ASSERT_TRUE(until([&] { return !panel->isVisible(); })) << "the click missed the panel";
    panel->show();
    panel->raise();
    ASSERT_TRUE(until([&] { return panel->isVisible(); }));

    TimerControls* timer = test::control<TimerControls>(&*form_, "TimerControls");
    while (!timer->timer().timeUp())
        timer->ParentTimerTimer();
    ASSERT_TRUE(until([&] { return form_->timesUp()->isVisible(); }));
    const QRect tab_strip(
        test::control<QTabWidget>(&*form_, "PageControl1")
            ->mapToGlobal(test::control<QTabWidget>(&*form_, "PageControl1")->tabBar()->geometry().topLeft()),
        test::control<QTabWidget>(&*form_, "PageControl1")->tabBar()->size());

    const Seen before = seen();
    for (QWidget* target :
         {static_cast<QWidget*>(carousel->LinkScrollImages[2]), static_cast<QWidget*>(carousel->RightArrow),
          static_cast<QWidget*>(panel->images[0]), static_cast<QWidget*>(panel->Image5),
          static_cast<QWidget*>(panel->Button15)}) {
        click(target);
    }
    for (int i = 0; i < 3; ++i) {  // where the three tabs were
        x_->click(tab_strip.left() + tab_strip.width() * (2 * i + 1) / 6, tab_strip.center().y());
        until([] { return false; }, 200ms);
    }
    EXPECT_EQ(seen(), before);
    EXPECT_TRUE(form_->timesUp()->isVisible());

    // The gear still opens the prompt (answered from the event loop: the gear does not wait for it).
    bool prompt_opened = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!form_->passwordCheck()->isVisible()) return;
        prompt_opened = true;
        form_->passwordCheck()->Button2Click();  // Cancel
    });
    watch.start();
    click(test::control<QLabel>(&*form_, "Gears"));
    EXPECT_TRUE(until([&] { return prompt_opened && !form_->passwordCheck()->isVisible(); }));
    EXPECT_EQ(seen().url, before.url);  // the gear closes the large panel itself
}

}  // namespace
}  // namespace tn
