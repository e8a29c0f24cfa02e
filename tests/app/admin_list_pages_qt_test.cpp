// The list pages of the administration panel inside the assembled shell: their place in the panel,
// an entry blocked or allowed on "Web Filtering" deciding the browser pane's next navigation at once,
// and the settings save writing what the pages changed.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineView>
#include <filesystem>
#include <string>
#include <vector>

#include "access/scramble.h"
#include "activities/qt/activity_settings_page.h"
#include "app/admin_panel.h"
#include "app/main_form.h"
#include "app/shell_assembly.h"
#include "snapshot/qt/web_snapshot.h"
#include "support/http_server.h"
#include "support/qt_support.h"
#include "support/shell_services.h"
#include "support/temp_dir.h"
#include "support/web_view_support.h"
#include "updates/qt/updates_page.h"
#include "websites/qt/approved_links_page.h"
#include "websites/qt/browser_pane.h"
#include "websites/qt/web_filtering_page.h"

namespace tn {
namespace {

using test::waitFor;
using Lines = std::vector<std::string>;

// Looks up a named descendant of page. When it is missing, it records a non-fatal failure carrying
// the name and returns null, so callers that go on to use the result check it with ASSERT_NE
// first.
template <class T>
T* child(QWidget* page, const char* name) {
    T* found = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class AdminListPagesTest : public ::testing::Test {
protected:
    // The Qt application must exist before any widget, and every file is written before startShell
    // because the shell reads them as it starts.
    AdminListPagesTest() {
        test::qtApp();
        dir.write("files/index.htm", "<html><body>home</body></html>");
        dir.write("files/blank.html", "<html></html>");
        // "old.example" begins on the blocked list; un-blocking it later has to move it into
        // deletedbl.ini after "earlier".
        dir.write("files/blocked.ini", "old.example\r\n");
        dir.write("files/deletedbl.ini", "earlier\r\n");
        dir.write("files/activities.ini", "");
        dir.write("files/summary.ini", "Nothing new\r\n");
        // Two activities, each with a thumbnail and its .html, .swf and .txt files, fill the
        // available list with two rows, while the empty activities.ini leaves none enabled.
        for (const char* name : {"Paint", "Piano"}) {
            const std::string folder = std::string("Activities/") + name + "/";
            dir.write(folder + "150x150.jpg", "");
            for (const char* ext : {".html", ".swf", ".txt"})
                dir.write(folder + name + ext, "");
        }
        // A stored password: the first start's password form would otherwise wait for an answer.
        dir.write("files/config.ini", ScrambleText("parent") + test::minimalSettingsText());
        shell = std::make_unique<AssembledShell>(doubles.startShell(dir.path() + "/"));
    }
    // Loads url into the browser pane and reports whether the pane refused it: "Content Blocked!" lit
    // and no request reached the server.
    bool refused(const std::string& path) {
        // The label is hidden first so that seeing it lit afterwards can only come from this
        // navigation. The request count taken before tells a load that reached the server apart
        // from one that did not.
        BrowserPane* pane = test::control<BrowserPane>(&shell->form(), "BrowserPane");
        pane->WebBlockedLabel->hide();
        const std::size_t before = server.requests().size();
        pane->navigate(server.url(path));
        // Either outcome ends the wait; the extra settle gives the other signal time to show too,
        // so a refusal that also leaked a request still reports false.
        if (waitFor([&] { return pane->WebBlockedLabel->isVisible() || server.requests().size() > before; }))
            test::settle();
        return pane->WebBlockedLabel->isVisible() && !server.requested(path);
    }

    test::TempDir dir;
    test::HttpServer server;
    test::RecordingServices doubles;
    std::unique_ptr<AssembledShell> shell;
};

// The three list pages sit at indexes 3 to 5, after "Allowed Programs" and before "Updates" and
// "About".
TEST_F(AdminListPagesTest, PagesFollowTheProgramsPageInThePanelsOrder) {
    auto* tabs =
        child<QTabWidget>(test::control<AdminPanel>(&shell->form(), "TestPanel"), "SpTBXTabControl1");
    ASSERT_NE(tabs, nullptr);
    std::vector<QString> captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions.push_back(tabs->tabText(i));
    EXPECT_EQ(captions, (std::vector<QString>{"General", "Timer", "Allowed Programs", "Activities",
                                              "Web Filtering", "Approved Links", "Updates", "About"}));
    EXPECT_EQ(tabs->widget(3), shell->pages().activities);
    EXPECT_EQ(tabs->widget(4), shell->pages().web_filtering);
    EXPECT_EQ(tabs->widget(5), shell->pages().approved_links);
    // The error log and the update notes sit on the "Updates" page.
    EXPECT_EQ(
        test::control<QPlainTextEdit>(&shell->form(), "ErrorMessageMemo")->parentWidget()->parentWidget(),
        shell->pages().updates);
    // The summary file's "Nothing new\r\n" shows without its line ending.
    EXPECT_EQ(child<QPlainTextEdit>(shell->pages().updates, "UpdateSummary")->toPlainText(),
              QStringLiteral("Nothing new"));
}

// No add-website form exists before the first click. Two rounds that return the same pointer show
// the form is built once and then reused.
TEST_F(AdminListPagesTest, AddNewWebsiteOpensTheAddWebsiteFormMadeOnce) {
    EXPECT_EQ(shell->webSnap(), nullptr);
    auto* add = child<QPushButton>(shell->pages().approved_links, "Button4");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    TWebSnap* first = nullptr;
    for (int time = 0; time < 2; ++time) {
        bool shown = false;
        // The check is queued before the click because click() only returns once the modal form's
        // own event loop ends; this callback runs inside that loop, sees the form visible and
        // modal, and rejects it.
        QTimer::singleShot(0, [&] {
            TWebSnap* snap = shell->webSnap();
            shown = snap && snap->isVisible() && snap->isModal();
            if (snap) snap->reject();
        });
        add->click();
        EXPECT_TRUE(shown);
        TWebSnap* snap = shell->webSnap();
        EXPECT_TRUE(snap && !snap->isVisible());
        if (time == 0) first = snap;
        EXPECT_EQ(snap, first);
    }
}

TEST_F(AdminListPagesTest, AnEntryAddedOrRemovedOnThePageDecidesTheNextNavigation) {
    server.page("/watch-Forbidden.html", "should not load");
    server.page("/old.example.html", "allowed once un-blocked");
    shell->form().show();
    WebFilteringPage* page = shell->pages().web_filtering;
    // The parent opens the panel on the page.
    child<QTabWidget>(test::control<AdminPanel>(&shell->form(), "TestPanel"), "SpTBXTabControl1")
        ->setCurrentWidget(page);
    test::control<AdminPanel>(&shell->form(), "TestPanel")->show();

    // The entry is typed in capitals, so the lowercase "Forbidden" in the path below checks that
    // matching ignores letter case.
    child<QLineEdit>(page, "BlockedEdit")->setText(QStringLiteral("FORBIDDEN"));
    child<QPushButton>(page, "SpTBXButton1")->click();
    EXPECT_TRUE(refused("/watch-Forbidden.html"));  // at once, letter case ignored
    EXPECT_TRUE(refused("/old.example.html"));

    auto* list = child<QAbstractItemView>(page, "BlockedSiteListBox");
    // Row 0 is the preloaded "old.example"; the newly added "FORBIDDEN" comes after it, which is
    // why only FORBIDDEN remains in blocked.ini at the save.
    list->setCurrentIndex(list->model()->index(0, 0));
    // Removal asks for confirmation; the recorded dialog double answers yes once.
    doubles.dialogs.answers = {true};
    child<QPushButton>(page, "SpTBXButton2")->click();
    EXPECT_FALSE(refused("/old.example.html"));
    // Un-blocking takes effect without a save: the very next navigation reaches the server.
    EXPECT_TRUE(server.requested("/old.example.html"));

    // The save writes the lists as the page holds them: the blocked file with the removed entry
    // gone, and the removed entry appended to the deleted file.
    ASSERT_TRUE(shell->form().SaveSettingsButtonClick());
    EXPECT_EQ(dir.read("files/blocked.ini"), "FORBIDDEN\r\n");
    EXPECT_EQ(dir.read("files/deletedbl.ini"), "earlier\r\nold.example\r\n");
}

TEST_F(AdminListPagesTest, ActivitiesEnabledOnThePageReachTheChildsPageAtTheSave) {
    ActivitySettingsPage* page = shell->pages().activities;
    auto* available = child<QAbstractItemView>(page, "ActivityNameListBox");
    ASSERT_EQ(available->model()->rowCount(), 2);
    // Row 1 of the two available activities is Piano.
    available->setCurrentIndex(available->model()->index(1, 0));
    child<QPushButton>(page, "Button13")->click();
    // Enabling only changes the page; the file and the children's Activities.html stay untouched
    // until the save.
    EXPECT_EQ(dir.read("files/activities.ini"), "");  // nothing written before the save
    EXPECT_EQ(dir.read("Activities/Activities.html").find("Piano/Piano.html"), std::string::npos);

    ASSERT_TRUE(shell->form().SaveSettingsButtonClick());
    EXPECT_EQ(dir.read("files/activities.ini"), "Piano\r\n");
    EXPECT_NE(dir.read("Activities/Activities.html").find("Piano/Piano.html"), std::string::npos);
    // The save read the lists back; the page shows them.
    auto* enabled = child<QAbstractItemView>(page, "EnabledActivityListBox");
    ASSERT_EQ(enabled->model()->rowCount(), 1);
    EXPECT_EQ(enabled->model()->index(0, 0).data().toString(), QStringLiteral("Piano"));
}

}  // namespace
}  // namespace tn
