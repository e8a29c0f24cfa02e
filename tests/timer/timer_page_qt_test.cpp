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
    const auto saved_line21 = [&page] {
        TextList lines;
        for (int i = 0; i < 25; ++i)
            lines.append("");
        Settings s(std::move(lines));
        page.save(s);
        return std::string(s.line(setting::kTimerAtEveryStart));
    };
    page.showArming(StartupArming{false, std::nullopt});
    EXPECT_EQ(page.selectedLength(), std::nullopt);
    EXPECT_EQ(saved_line21(), "no");
    page.showArming(StartupArming{true, 5});
    EXPECT_EQ(page.selectedLength(), 5);
    EXPECT_EQ(saved_line21(), "yes");
    // The box also loads from line 21 with the panel's other pages.
    TextList lines;
    for (int i = 0; i < 25; ++i)
        lines.append("");
    page.load(Settings(std::move(lines)));
    EXPECT_EQ(saved_line21(), "no");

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
