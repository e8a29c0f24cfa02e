/*
 * Checks the layout arithmetic for the main screen. layoutMainTabs turns a screen size into the
 * rectangles and sizes of the main pages, roundHalfEven does the rounding behind them, and
 * placeTopRight places the corner controls along the top edge.
 */
#include "core/screen_layout.h"

#include <gtest/gtest.h>

namespace tn {
namespace {

struct LayoutCase {
    int w, h;
    Rect page_control;
    int tab_height;
    int strip_height;
    int pictures_left;
    Rect admin_tabs;
};

TEST(ScreenLayoutTest, MainTabsFollowTheScreen) {
    // In every case the admin tabs start 35 pixels down and fill the rest of the height (768 − 35
    // = 733), and pictures_left is half the width, so 801 / 2 = 400.5 becomes 400.
    const LayoutCase cases[] = {
        {1024, 768, {20, 60, 984, 708}, 35, 60, 512, {0, 35, 1024, 733}},
        {1280, 1024, {25, 80, 1230, 944}, 47, 80, 640, {0, 35, 1280, 989}},
        // 15.6 → 16, 46.8 → 47, 31.2 → 31; 27.65 → 28; 400.5 → 400 (ties to even)
        {801, 600, {16, 47, 770, 553}, 28, 47, 400, {0, 35, 801, 565}},
    };
    for (const auto& c : cases) {
        const MainLayout l = layoutMainTabs(c.w, c.h);
        EXPECT_EQ(l.page_control, c.page_control) << c.w << "x" << c.h;
        EXPECT_EQ(l.tab_height, c.tab_height) << c.w << "x" << c.h;
        EXPECT_EQ(l.test_panel, (Rect{0, 0, c.w, c.h}));
        EXPECT_EQ(l.strip_height, c.strip_height);
        EXPECT_EQ(l.pictures_left, c.pictures_left);
        EXPECT_EQ(l.admin_tabs, c.admin_tabs);
        // The bottom edge is the screen's (the margins left and right may differ by a pixel of rounding).
        EXPECT_EQ(l.page_control.top + l.page_control.height, c.h);
    }
}

TEST(ScreenLayoutTest, RoundsHalfToEven) {
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(2.4999), 2);
}

TEST(ScreenLayoutTest, GearsInTheCornerAndTheSliderLeftOfThem) {
    // 997 is 1024 − 27, and 936 lies a further 41 + 20 pixels to the left.
    const TopRightPlacement p = placeTopRight(1024, 27, 41);
    EXPECT_EQ(p.gears_left, 997);
    EXPECT_EQ(p.volume_left, 936);
}

}  // namespace
}  // namespace tn
