// Time-up on a real X server without a window manager: real clicks on the carousel, the large link
// panel and the tab strip change nothing any more, while the gear still opens the password prompt.
#include <gtest/gtest.h>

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

#include "access/password_check.h"
#include "app/main_form.h"
#include "app/shell_assembly.h"
#include "core/settings.h"
#include "support/shell_services.h"
#include "support/temp_dir.h"
#include "support/x_input.h"
#include "support/x_server.h"
#include "support/x_shell.h"
#include "timer/timer_controls.h"
#include "timer/times_up.h"
#include "websites/browser_pane.h"
#include "websites/carousel_view.h"
#include "websites/highlight_image.h"
#include "websites/link_panel_view.h"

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
        // Qt binds itself to one display for the life of the process; ctest runs each test alone.
        if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs a process of its own";
        parts_.server = std::make_unique<test::XServer>();
        ASSERT_TRUE(parts_.server->ok());
        test::useDisplay(*parts_.server);
        parts_.x = std::make_unique<test::XConnection>(parts_.server->display());
        ASSERT_TRUE(parts_.x->ok());

        // The shipped data (sites, thumbnails), with the timer armed at start for 5 minutes and a
        // carousel that stands still, so that a slot stays where it was seen.
        parts_.shell = std::make_unique<AssembledShell>(
            test::startCopiedShell(parts_.doubles, parts_.dir.path(), [](Settings& s) {
                s.set(setting::kTimerAtEveryStart, "yes");
                s.set(setting::kTimerLength, "0");
                s.set(setting::kLinkScrolling, "no");
            }));
        parts_.form = parts_.shell->get();
        ASSERT_TRUE(
            until([&] { return parts_.form->isVisible() && parts_.form->windowHandle()->isExposed(); }));
    }
    void TearDown() override { parts_.shell.reset(); }

    static bool until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
        return test::eventually(
            [&] {
                QCoreApplication::processEvents();
                return condition();
            },
            timeout);
    }
    // A real click in the middle of a widget, then time for the shell to react.
    void click(QWidget* w) {
        const QPoint p = w->mapToGlobal(w->rect().center());
        parts_.x->click(p.x(), p.y());
        until([] { return false; }, 300ms);
    }
    Seen seen() const {
        return {parts_.form->browserPane()->WebBrowser1->url(), parts_.form->linkPanel()->isVisible(),
                parts_.form->linkPanel()->state().cursor(), parts_.form->pageControl()->currentIndex()};
    }

    test::XShellParts parts_;
};

TEST_F(TimeUpX11Test, OnlyTheGearAndTheBoxTakeClicksOnceTimeIsUp) {
    CarouselView* carousel = parts_.form->carousel();
    LinkPanelView* panel = parts_.form->linkPanel();
    // The home page has loaded. The clicks land: before time-up the large panel pages.
    ASSERT_TRUE(
        until([&] { return !seen().url.isEmpty(); }, 30s));  // the engine starts slowly on a busy machine
    panel->show();
    panel->raise();
    ASSERT_TRUE(until([&] { return panel->isVisible(); }));
    click(panel->Button15);  // "X"
    ASSERT_TRUE(until([&] { return !panel->isVisible(); })) << "the click missed the panel";
    panel->show();
    panel->raise();
    ASSERT_TRUE(until([&] { return panel->isVisible(); }));

    TimerControls* timer = parts_.form->timerControls();
    while (!timer->timer().timeUp())
        timer->ParentTimerTimer();
    ASSERT_TRUE(until([&] { return parts_.form->timesUp()->isVisible(); }));
    const QRect tab_strip(
        parts_.form->pageControl()->mapToGlobal(parts_.form->pageControl()->tabBar()->geometry().topLeft()),
        parts_.form->pageControl()->tabBar()->size());

    const Seen before = seen();
    for (QWidget* target :
         {static_cast<QWidget*>(carousel->LinkScrollImages[2]), static_cast<QWidget*>(carousel->RightArrow),
          static_cast<QWidget*>(panel->images[0]), static_cast<QWidget*>(panel->Image5),
          static_cast<QWidget*>(panel->Button15)}) {
        click(target);
    }
    for (int i = 0; i < 3; ++i) {  // where the three tabs were
        parts_.x->click(tab_strip.left() + tab_strip.width() * (2 * i + 1) / 6, tab_strip.center().y());
        until([] { return false; }, 200ms);
    }
    EXPECT_EQ(seen(), before);
    EXPECT_TRUE(parts_.form->timesUp()->isVisible());

    // The gear still opens the prompt (answered from the event loop: the gear does not wait for it).
    bool prompt_opened = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!parts_.form->passwordCheck()->isVisible()) return;
        prompt_opened = true;
        parts_.form->passwordCheck()->Button2Click();  // Cancel
    });
    watch.start();
    click(parts_.form->gears());
    EXPECT_TRUE(until([&] { return prompt_opened && !parts_.form->passwordCheck()->isVisible(); }));
    EXPECT_EQ(seen().url, before.url);  // the gear closes the large panel itself
}

}  // namespace
}  // namespace tn
