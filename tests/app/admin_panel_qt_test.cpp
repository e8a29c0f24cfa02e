// The administration panel as a host: pages go before the "About" item, the first one shows, and
// every settings page loads and saves its lines.
#include "app/admin_panel.h"

#include <gtest/gtest.h>

#include <QTabWidget>

#include "support/qt_support.h"

namespace tn {
namespace {

// A settings page over one line.
class LinePage final : public QWidget, public SettingsPage {
public:
    explicit LinePage(std::size_t line) : line_(line) {}
    void load(const Settings& settings) override { value_ = std::string(settings.line(line_)); }
    void save(Settings& settings) const override { settings.set(line_, value_ + "!"); }

private:
    std::size_t line_;
    std::string value_;
};

TEST(AdminPanelTest, PagesGoBeforeAboutAndTheirLinesAreLoadedAndSaved) {
    test::qtApp();
    int about = 0;
    AdminPanel panel;
    QObject::connect(&panel, &AdminPanel::aboutClicked, [&about] { ++about; });
    auto* first = new LinePage(3);
    panel.addPage(first, QStringLiteral("First"));
    panel.addPage(new LinePage(21), QStringLiteral("Second"));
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

    TextList lines;
    for (int i = 0; i < 25; ++i)
        lines.append(std::to_string(i));
    Settings settings(std::move(lines));
    panel.load(settings);
    panel.save(settings);
    EXPECT_EQ(settings.line(3), "3!");
    EXPECT_EQ(settings.line(21), "21!");
    EXPECT_EQ(settings.line(9), "9");
}

}  // namespace
}  // namespace tn
