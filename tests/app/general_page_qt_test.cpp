// The General page: each box loads from and saves into its own settings line, and the password boxes.
#include "app/general_page.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "support/qt_support.h"

namespace tn {
namespace {

Settings emptySettings() {
    TextList lines;
    for (int i = 0; i < 25; ++i)
        lines.append("");
    return Settings(std::move(lines));
}

TEST(GeneralPageTest, EachBoxLoadsAndSavesItsOwnLine) {
    test::qtApp();
    GeneralPage page;
    const std::size_t lines[] = {setting::kDisableCtrlAltDel, setting::kShowVolumeControl,
                                 setting::kLinkScrolling,     setting::kEnableNewActivities,
                                 setting::kBlockPopUps,       setting::kLargeLinkPopUp};
    // One line "yes" at a time (line 24 "no" at a time, as it is on unless exactly "no"), so that two
    // boxes swapped on the way in or out show.
    for (const std::size_t on : lines) {
        Settings in = emptySettings();
        in.set(on, on == setting::kLargeLinkPopUp ? "no" : "yes");
        page.load(in);
        EXPECT_EQ(page.linkScrollChecked(), on == setting::kLinkScrolling) << on;
        EXPECT_EQ(page.largeLinkPopUpChecked(), on != setting::kLargeLinkPopUp) << on;
        EXPECT_EQ(page.autoEnableActivitiesChecked(), on == setting::kEnableNewActivities) << on;
        Settings out = emptySettings();
        out.set(1, "kept");
        page.save(out);
        for (const std::size_t line : lines) {
            const bool yes = line == setting::kLargeLinkPopUp ? on != line : on == line;
            EXPECT_EQ(out.line(line), yes ? "yes" : "no") << "line " << line << " with " << on;
        }
        EXPECT_EQ(out.line(1), "kept");  // the page writes its own lines only
    }
}

TEST(GeneralPageTest, LoadReadsTheLinesAsTheFileHasThem) {
    test::qtApp();
    GeneralPage page;
    Settings s = emptySettings();
    page.load(s);
    EXPECT_TRUE(page.largeLinkPopUpChecked());  // an empty line 24 keeps the large link pop-up on
    s.set(setting::kLinkScrolling, "Yes");      // only "yes" is yes
    s.set(setting::kLargeLinkPopUp, "No");
    s.set(setting::kProxyAddress, "proxy.local");
    s.set(setting::kProxyPort, "3128");
    page.load(s);
    EXPECT_FALSE(page.linkScrollChecked());
    EXPECT_TRUE(page.largeLinkPopUpChecked());
    EXPECT_EQ(page.proxyAddress(), "proxy.local");
    EXPECT_EQ(page.proxyPort(), "3128");
    // The proxy lines are the "Apply" button's: a save leaves them alone.
    Settings out = emptySettings();
    page.save(out);
    EXPECT_EQ(out.line(setting::kProxyAddress), "");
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
