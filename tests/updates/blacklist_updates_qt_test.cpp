// The hourly blocked-list update inside the assembled shell: its timer, the hidden button on the
// "Web Filtering" page that the timer clicks, the page showing what the merge added, and the settings
// save writing it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <string>

#include "access/scramble.h"
#include "app/admin_panel.h"
#include "app/main_form.h"
#include "app/shell_assembly.h"
#include "support/qt_support.h"
#include "support/shell_services.h"
#include "support/temp_dir.h"
#include "updates/qt/blacklist_updates.h"
#include "websites/qt/web_filtering_page.h"

namespace tn {
namespace {

class BlacklistUpdatesTest : public ::testing::Test {
protected:
    // Writes the files the shell reads at start-up: a home page, a blocked list with one entry, a
    // deletedbl.ini with one entry, and a config.ini that starts with ScrambleText output followed
    // by minimal settings. The shell is then assembled up to ShellStage::StartedUp.
    BlacklistUpdatesTest() {
        test::qtApp();
        dir.write("files/index.htm", "<html><body>home</body></html>");
        dir.write("files/blank.html", "<html></html>");
        dir.write("files/blocked.ini", "old.example\r\n");
        dir.write("files/deletedbl.ini", "Removed.Example\r\n");
        dir.write("files/activities.ini", "");
        dir.write("files/config.ini", ScrambleText("parent") + test::minimalSettingsText());
        shell = std::make_unique<AssembledShell>(doubles.startShell(
            dir.path() + "/", [] {}, ShellStage::StartedUp));
        // The fetch address is this base plus "blacklist.ini", the URL the replies below are
        // scripted for.
        shell->form().model().SettingsList.set(setting::kServerBaseAddress, "http://updates.test/");
    }

    test::TempDir dir;
    test::RecordingServices doubles;
    std::unique_ptr<AssembledShell> shell;
};

TEST_F(BlacklistUpdatesTest, EveryHourTheServersListIsMergedAndShown) {
    BlacklistUpdates* updates = shell->blacklistUpdates();
    ASSERT_NE(updates, nullptr);
    EXPECT_TRUE(updates->timer()->isActive());
    // An interval of 3,600,000 ms is one hour.
    EXPECT_EQ(updates->timer()->interval(), 3600000);
    EXPECT_EQ(updates->timer()->objectName(), QStringLiteral("BlacklistUpdateTimer"));

    WebFilteringPage* page = shell->pages().web_filtering;
    auto* button = page->findChild<QPushButton*>(QStringLiteral("UpdateBlackListButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button, &page->updateBlackListButton());
    // The page on the screen (its list reads the blocked list once shown).
    shell->form().show();
    auto* tabs = test::control<AdminPanel>(&shell->form(), "TestPanel")
                     ->findChild<QTabWidget*>(QStringLiteral("SpTBXTabControl1"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentWidget(page);
    test::control<AdminPanel>(&shell->form(), "TestPanel")->show();
    ASSERT_TRUE(page->isVisible());
    // The button the timer clicks sits on the visible page but is itself hidden.
    EXPECT_FALSE(button->isVisible());
    auto* list = page->findChild<QAbstractItemView*>(QStringLiteral("BlockedSiteListBox"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->model(), nullptr);
    // The single row is the one entry read from blocked.ini.
    ASSERT_EQ(list->model()->rowCount(), 1);

    // OLD.example matches the existing entry in another case, and removed.example matches the
    // deletedbl.ini entry. new.example appears twice, so it is added once and the list grows from
    // one row to two.
    doubles.http.replyText("http://updates.test/blacklist.ini",
                           "OLD.example\r\nremoved.example\r\nnew.example\r\nnew.example\r\n");
    // Calls the timer slot directly instead of waiting an hour. The request goes out at once, but
    // nothing is merged until runAll delivers the reply.
    updates->BlacklistUpdateTimerTimer();
    EXPECT_EQ(doubles.http.urls(), (std::vector<std::string>{"http://updates.test/blacklist.ini"}));
    doubles.http.runAll();

    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), QStringLiteral("new.example"));
    EXPECT_TRUE(shell->form().model().BlockedSiteListBox.blocks("http://new.example/"));
    EXPECT_EQ(dir.read("files/blocked.ini"), "old.example\r\n");  // memory only, until the save

    ASSERT_TRUE(shell->form().SaveSettingsButtonClick());
    // Saving appends the merged entry to blocked.ini, while deletedbl.ini, which the merge only
    // read, keeps its content.
    EXPECT_EQ(dir.read("files/blocked.ini"), "old.example\r\nnew.example\r\n");
    EXPECT_EQ(dir.read("files/deletedbl.ini"), "Removed.Example\r\n");
}

TEST_F(BlacklistUpdatesTest, AFetchUnderWayWhenTheShellGoesIsStopped) {
    doubles.http.replyText("http://updates.test/blacklist.ini", "new.example\r\n");
    shell->blacklistUpdates()->BlacklistUpdateTimerTimer();
    ASSERT_EQ(doubles.http.pending(), 1u);
    // Destroying the shell stops the transfer, so no reply is left pending.
    shell->reset();
    EXPECT_EQ(doubles.http.pending(), 0u);
    doubles.http.runAll();  // nothing left to run into the destroyed lists
}

}  // namespace
}  // namespace tn
