// The "Activities" page of the administration panel on lists of its own, with scripted message boxes.
#include "activities/qt/activity_settings_page.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QPushButton>
#include <string>
#include <vector>

#include "support/qt_support.h"

namespace tn {
namespace {

using Lines = std::vector<std::string>;

// Reads the rows through the view's model rather than from the lists, so the checks see what is
// displayed.
Lines shown(QListView* view) {
    Lines out;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        out.push_back(view->model()->index(row, 0).data().toString().toStdString());
    return out;
}

class ActivitySettingsPageTest : public ::testing::Test {
protected:
    ActivitySettingsPageTest() {
        lists.ActivityNameListBox = TextList::fromLines({"Paint", "Puzzle", "Piano"});
        lists.EnabledActivityListBox = TextList::fromLines({"Piano"});
    }
    QListView* view(const char* name) { return page.findChild<QListView*>(QString::fromLatin1(name)); }
    void click(const char* name) { page.findChild<QPushButton*>(QString::fromLatin1(name))->click(); }

    // Members are initialised in declaration order, so the application object exists before the
    // page's widgets are made.
    QApplication& app = test::qtApp();  // before the page
    ActivityLists lists;
    test::ScriptedDialogs dialogs;
    // The page is built over lists and dialogs, which are declared earlier so that they exist
    // first.
    ActivitySettingsPage page{lists, dialogs};
};

TEST_F(ActivitySettingsPageTest, EnableDisableAndEnableAllShowInTheEnabledList) {
    auto* available = view("ActivityNameListBox");
    auto* enabled = view("EnabledActivityListBox");
    EXPECT_EQ(shown(available), (Lines{"Paint", "Puzzle", "Piano"}));

    // Button13 enables the selected available row, and with no selection the enabled list stays
    // the same.
    click("Button13");  // nothing selected
    EXPECT_EQ(shown(enabled), Lines{"Piano"});
    available->setCurrentIndex(available->model()->index(2, 0));
    click("Button13");
    EXPECT_EQ(shown(enabled), (Lines{"Piano", "Piano"}));

    click("RemoveActivityButton");  // nothing selected: no question
    EXPECT_TRUE(dialogs.shown.empty());
    enabled->setCurrentIndex(enabled->model()->index(1, 0));
    // The answers are used in order: the first question is declined and the second accepted.
    dialogs.answers = {false, true};
    click("RemoveActivityButton");
    EXPECT_EQ(lists.EnabledActivityListBox.toVector(), (Lines{"Piano", "Piano"}));
    click("RemoveActivityButton");
    // Both questions carry the same text, naming the selected entry.
    EXPECT_EQ(dialogs.shown,
              (std::vector<QString>(2, QStringLiteral("Are you sure you want to delete the Piano Link?"))));
    EXPECT_EQ(shown(enabled), Lines{"Piano"});

    click("EnableAllActivitiesButton");
    EXPECT_EQ(shown(enabled), (Lines{"Paint", "Puzzle", "Piano"}));
    EXPECT_EQ(lists.EnabledActivityListBox.toVector(), (Lines{"Paint", "Puzzle", "Piano"}));
}

TEST_F(ActivitySettingsPageTest, AListShorterThanTheViewKnowsReadsAsEmptyRowsUntilReload) {
    auto* enabled = view("EnabledActivityListBox");
    const QModelIndex stale = enabled->model()->index(0, 0);
    // After the list is emptied, the old index reads as invalid data. reload then brings the
    // view's row count back in line with the list.
    lists.EnabledActivityListBox.clear();  // a rebuild emptied it behind the view's back
    EXPECT_FALSE(stale.data().isValid());
    page.reload();
    EXPECT_EQ(enabled->model()->rowCount(), 0);
}

}  // namespace
}  // namespace tn
