// The administration panel as a host: pages go before the "About" item, the first one shows, and
// the settings save's checks gather every page's boxes.
#include "app/admin_panel.h"

#include <gtest/gtest.h>

#include <QTabWidget>

#include "support/qt_support.h"

namespace tn {
namespace {

TEST(AdminPanelTest, PagesGoBeforeAboutAndTheirChecksAreGathered) {
    test::qtApp();
    int about = 0;
    AdminPanel::Hooks hooks;
    hooks.about = [&about] { ++about; };
    AdminPanel panel(nullptr, std::move(hooks));
    auto* first = new QWidget;
    panel.addPage(first, QStringLiteral("First"), [](AdminChecks& c) { c.ctrl_alt_del = true; });
    panel.addPage(new QWidget, QStringLiteral("Second"), [](AdminChecks& c) { c.default_timer = true; });
    panel.addPage(new QWidget, QStringLiteral("Third"));

    auto* tabs = panel.findChild<QTabWidget*>(QStringLiteral("SpTBXTabControl1"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("First"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Third"));
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("About"));
    EXPECT_EQ(tabs->currentWidget(), first);
    EXPECT_EQ(about, 0);  // adding pages is no click on "About"

    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(3);
    EXPECT_EQ(about, 1);
    EXPECT_EQ(tabs->currentIndex(), 1);

    AdminChecks checks = panel.checks();
    EXPECT_TRUE(checks.ctrl_alt_del);
    EXPECT_TRUE(checks.default_timer);
    EXPECT_FALSE(checks.auto_update);
}

}  // namespace
}  // namespace tn
