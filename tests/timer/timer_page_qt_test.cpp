// The Timer page: what start-up armed shows on it, and its button is reported.
#include "timer/qt/timer_page.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "support/qt_support.h"
#include "timer/play_timer.h"

namespace tn {
namespace {

TEST(TimerPageTest, ShowsTheArmingAndReportsItsButton) {
    test::qtApp();
    TimerPage page;
    EXPECT_EQ(page.selectedLength(), std::nullopt);
    page.load(StartupArming{false, std::nullopt});
    EXPECT_EQ(page.selectedLength(), std::nullopt);
    EXPECT_FALSE(page.defaultTimerChecked());
    page.load(StartupArming{true, 5});
    EXPECT_EQ(page.selectedLength(), 5);
    EXPECT_TRUE(page.defaultTimerChecked());

    int clicks = 0;
    QObject::connect(&page, &TimerPage::timerButtonClicked, [&clicks] { ++clicks; });
    auto* button = page.findChild<QPushButton*>(QStringLiteral("TimerButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(clicks, 1);
    page.showButtonCaption("Clear Timer");
    EXPECT_EQ(button->text(), QStringLiteral("Clear Timer"));
}

}  // namespace
}  // namespace tn
