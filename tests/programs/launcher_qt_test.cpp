// The Software tab's launcher buttons and the launch, with recording doubles.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "app/main_form.h"
#include "app/shell_assembly.h"
#include "programs/qt/virtual_desktop.h"
#include "support/qt_support.h"
#include "support/shell_services.h"
#include "support/temp_dir.h"

namespace tn {
namespace {

class LauncherTest : public ::testing::Test {
protected:
    // Four names but only three paths, all CRLF-ended. The second path is a shortcut whose target
    // and folder the link double reports.
    LauncherTest() {
        test::qtApp();
        std::filesystem::create_directories(dir.file("Activities"));
        dir.write("files/activities.ini", "");
        dir.write("files/config.ini", test::minimalSettingsText());
        // The % and & check that names reach the buttons as written. Qt treats & as a mnemonic,
        // hence the && in the button text below.
        dir.write("files/appnames.ini", "Calculator\r\nPaint 100%\r\nDraw & Play\r\nNo path\r\n");
        dir.write("files/apppaths.ini", "/usr/bin/xcalc\r\n/opt/paint.lnk\r\n/opt/draw\r\n");
        doubles.shell_links.links["/opt/paint.lnk"] = {"/opt/paint/paint", "/opt/paint"};
    }
    // Panel1 is made 600 wide, so the button widths below are 600 / 2 − 6 = 294. The log is
    // cleared so each test sees only its own calls.
    AssembledShell start() {
        auto form = doubles.startShell(dir.path() + "/");
        test::control<QWidget>(&*form, "Panel1")->resize(600, 400);
        doubles.log->calls.clear();
        return form;
    }
    // Direct children only, so widgets nested deeper in the panel are not counted.
    std::vector<QPushButton*> buttons(TForm1& form) {
        std::vector<QPushButton*> out;
        for (QPushButton* b :
             test::control<QWidget>(&form, "Panel1")->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
            out.push_back(b);
        return out;
    }

    test::TempDir dir;
    test::RecordingServices doubles;
};

TEST_F(LauncherTest, OneButtonPerProgramPairTwoToARow) {
    auto form = start();
    form->SpTBXTabItem3Click();
    const auto list = buttons(*form);
    // The fourth name has no path: only the three pairs get buttons.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->objectName(), QStringLiteral("TEMPBUTTON0"));
    EXPECT_EQ(list[0]->geometry(), QRect(2, 29, 294, 25));
    EXPECT_EQ(list[1]->geometry(), QRect(298, 29, 294, 25));
    EXPECT_EQ(list[2]->geometry(), QRect(2, 58, 294, 25));
    EXPECT_EQ(list[1]->text(), QStringLiteral("Paint 100%"));
    EXPECT_EQ(list[2]->text().replace(QStringLiteral("&&"), QStringLiteral("&")),
              QStringLiteral("Draw & Play"));
    // The panel's width decides the buttons' width, also after a resize.
    test::control<QWidget>(&*form, "Panel1")->resize(400, 400);
    // The resize alone may not reach a hidden panel, so the event is sent by hand. At a width of
    // 400 the right button is 194 wide at x 198.
    QResizeEvent resized(QSize(400, 400), QSize(600, 400));  // a hidden panel hears of it once shown
    QCoreApplication::sendEvent(test::control<QWidget>(&*form, "Panel1"), &resized);
    EXPECT_EQ(list[1]->geometry(), QRect(198, 29, 194, 25));
}

// Each click on the Software tab replaces the buttons with new ones and plays the slip sound,
// hence two sounds.
TEST_F(LauncherTest, SelectingSoftwareTwiceRebuildsTheButtons) {
    auto form = start();
    form->SpTBXTabItem3Click();
    const QPushButton* first = buttons(*form).front();
    form->SpTBXTabItem3Click();
    EXPECT_EQ(buttons(*form).size(), 3u);
    EXPECT_NE(buttons(*form).front(), first);
    EXPECT_EQ(doubles.log->starting("play slip").size(), 2u);
}

TEST_F(LauncherTest, LaunchOpensAProgramOrLeavesAShortcutToTheDelayedStart) {
    auto form = start();
    // Entry 0 is a plain program. It opens at once, leaves no pending target, and shows the
    // virtual desktop with its delay timer idle.
    form->Launch(0);
    EXPECT_EQ(doubles.log->starting("shellOpen").size(), 1u);
    EXPECT_TRUE(form->pendingShortcutTarget().empty());
    EXPECT_TRUE(form->virtualDesktop()->isVisible());
    EXPECT_TRUE(form->virtualDesktop()->delayTimer() && !form->virtualDesktop()->delayTimer()->isActive());
    form->virtualDesktop()->ExitButtonClick();
    EXPECT_FALSE(form->virtualDesktop()->isVisible());

    doubles.log->calls.clear();
    // Entry 1 is a .lnk. Its target, from the link double, waits as the pending target for the
    // delay timer instead of opening now.
    form->Launch(1);
    // A shortcut starts once: its target, by the virtual desktop's delayed start.
    EXPECT_TRUE(doubles.log->starting("shellOpen").empty());
    EXPECT_EQ(form->pendingShortcutTarget(), "/opt/paint/paint");
    EXPECT_TRUE(form->virtualDesktop()->delayTimer()->isActive());
    form->virtualDesktop()->ExitButtonClick();
}

}  // namespace
}  // namespace tn
