// The General page: each box loads from and collects into its own setting, and the password boxes.
#include "app/general_page.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "core/startup_settings.h"
#include "support/qt_support.h"

namespace tn {
namespace {

TEST(GeneralPageTest, EachBoxCarriesItsOwnSetting) {
    test::qtApp();
    GeneralPage page;
    // One setting on at a time, so that two boxes swapped on the way in or out show.
    for (int on = 0; on < 6; ++on) {
        StartupSettings s;
        s.large_link_popup = on == 0;
        s.ctrl_alt_del_disabled = on == 1;
        s.show_volume_control = on == 2;
        s.link_scrolling = on == 3;
        s.enable_new_activities = on == 4;
        s.block_popups = on == 5;
        page.load(s);
        AdminChecks c;
        page.collect(c);
        EXPECT_EQ(c.large_link_popup, on == 0) << on;
        EXPECT_EQ(page.largeLinkPopUpChecked(), on == 0) << on;
        EXPECT_EQ(c.ctrl_alt_del, on == 1) << on;
        EXPECT_EQ(c.volume_control, on == 2) << on;
        EXPECT_EQ(c.link_scroll, on == 3) << on;
        EXPECT_EQ(page.linkScrollChecked(), on == 3) << on;
        EXPECT_EQ(c.auto_enable_activities, on == 4) << on;
        EXPECT_EQ(c.block_popups, on == 5) << on;
    }
    page.setVolumeControlChecked(true);
    page.setLinkScrollChecked(true);
    AdminChecks c;
    page.collect(c);
    EXPECT_TRUE(c.volume_control);
    EXPECT_TRUE(c.link_scroll);
    EXPECT_FALSE(c.ctrl_alt_del);
}

TEST(GeneralPageTest, PasswordBoxesAreReadClearedAndSaveIsReported) {
    test::qtApp();
    GeneralPage page;
    int saves = 0;
    QObject::connect(&page, &GeneralPage::passwordSaveClicked, [&saves] { ++saves; });
    const auto edit = [&page](const char* name) {
        return page.findChild<QLineEdit*>(QString::fromLatin1(name));
    };
    edit("Edit1")->setText(QStringLiteral("old"));
    edit("Edit2")->setText(QStringLiteral("new"));
    edit("Edit3")->setText(QStringLiteral("newer"));
    const GeneralPage::PasswordEntry entry = page.passwordEntry();
    EXPECT_EQ(entry.current, "old");
    EXPECT_EQ(entry.new_password, "new");
    EXPECT_EQ(entry.confirmation, "newer");

    page.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    EXPECT_EQ(saves, 1);
    page.clearNewPassword();
    EXPECT_EQ(edit("Edit1")->text(), QStringLiteral("old"));
    EXPECT_TRUE(edit("Edit2")->text().isEmpty());
    EXPECT_TRUE(edit("Edit3")->text().isEmpty());
    edit("Edit2")->setText(QStringLiteral("new"));
    page.findChild<QPushButton*>(QStringLiteral("Button7"))->click();  // "Cancel"
    EXPECT_EQ(page.passwordEntry().current, "");
    EXPECT_EQ(page.passwordEntry().new_password, "");
    EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace tn
