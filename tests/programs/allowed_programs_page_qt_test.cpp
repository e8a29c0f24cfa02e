// The administration panel's Allowed Programs page: the shortcut tree, adding and removing.
#include "programs/qt/allowed_programs_page.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdlib>

#include "platform/doubles/recording.h"
#include "platform/shortcuts/shell_links.h"
#include "support/qt_support.h"
#include "support/temp_dir.h"

namespace tn {
namespace {

// Builds a throwaway menu in a temporary folder and points the menu lookup at it before the tree
// loads. The page edits the fixture's own names and paths lists, which start as the single pair
// Paint and /usr/bin/paint.
class ProgramsPageTest : public ::testing::Test {
protected:
    ProgramsPageTest() {
        // Names as menus write them: after a group of another kind, localised, spaced, escaped.
        dir.write("menu/applications/Games/chess.desktop",
                  "[Desktop Action New]\nName=New Game\n[Desktop Entry]\nType=Application\nName[de]=Schach\n"
                  "Name = Chess\\sfor\\sTwo\nExec=chess\n");
        dir.write("menu/applications/notes.txt", "not a shortcut");
        dir.write("menu/applications/xcalc.desktop", "[Desktop Entry]\nType=Application\nExec=xcalc\n");
        // Set before loadShortcutTree below, which reads the menus through these variables.
        // XDG_DATA_DIRS names a folder that is never made, so only the temporary menu feeds the
        // tree.
        setenv("XDG_DATA_HOME", dir.file("menu").c_str(), 1);
        setenv("XDG_DATA_DIRS", dir.file("none").c_str(), 1);
        page.loadShortcutTree();
    }
    // Removes the variables so later tests start without them.
    ~ProgramsPageTest() override {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_DATA_DIRS");
    }
    QTreeWidget* tree() { return page.findChild<QTreeWidget*>(QStringLiteral("ShellTreeView1")); }
    QPushButton* add() { return page.findChild<QPushButton*>(QStringLiteral("Button9")); }
    QListWidget* allowed() { return page.findChild<QListWidget*>(QStringLiteral("AppNameListBox")); }
    // Returns the first exact match anywhere in the tree, or nullptr, so a missing entry fails an
    // assertion rather than crashing.
    QTreeWidgetItem* item(const QString& name) {
        const auto found = tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }

    // Members start in declaration order, so the application exists before the page below is
    // built.
    QApplication& app = test::qtApp();  // before any widget
    test::TempDir dir;
    // Index i of names pairs with index i of paths.
    TextList names = TextList::fromLines({"Paint"});
    TextList paths = TextList::fromLines({"/usr/bin/paint"});
    LinuxShellLinks links{defaultFileSystem()};
    test::ScriptedDialogs dialogs;
    AllowedProgramsPage page{{names, paths, links}, dialogs};
};

TEST_F(ProgramsPageTest, TheTreeShowsFoldersAndShortcutsAndAddsTheSelectedOne) {
    ASSERT_NE(item(QStringLiteral("Games")), nullptr);
    // A desktop entry shows its Name; one without a name keeps its file name.
    ASSERT_NE(item(QStringLiteral("Chess for Two")), nullptr);
    // The named entry is listed once, by its Name only. The spaced key and the \s escapes give
    // Chess for Two, and the German and action names are passed over.
    EXPECT_EQ(item(QStringLiteral("chess.desktop")), nullptr);
    EXPECT_EQ(item(QStringLiteral("notes.txt")), nullptr);

    tree()->setCurrentItem(item(QStringLiteral("Games")));
    EXPECT_FALSE(add()->isEnabled());  // a folder cannot be added
    // Selecting a shortcut enables the add button. Button9Click then appends the name without
    // .desktop and the file's full path.
    tree()->setCurrentItem(item(QStringLiteral("xcalc.desktop")));
    EXPECT_TRUE(add()->isEnabled());
    page.Button9Click();
    EXPECT_EQ(names.toVector(), (std::vector<std::string>{"Paint", "xcalc"}));
    EXPECT_EQ(paths[1], dir.file("menu/applications/xcalc.desktop"));
    // The list widget follows the names list: Paint and xcalc.
    EXPECT_EQ(allowed()->count(), 2);

    // The named entry adds its file, as the file name did.
    tree()->setCurrentItem(item(QStringLiteral("Chess for Two")));
    page.Button9Click();
    EXPECT_EQ(paths[2], dir.file("menu/applications/Games/chess.desktop"));
}

TEST_F(ProgramsPageTest, BrowsingAddsAFileOnceAndRemoveNeedsASelection) {
    // Each browse takes the next scripted file. Once they run out, the dialog counts as cancelled,
    // as the third click shows.
    dialogs.files = {QStringLiteral("/opt/games/paint.exe"), QStringLiteral("/usr/bin/xeyes")};
    page.SpTBXButton4Click();
    // paint.exe gives paint, which matches Paint when case is ignored, so it is refused and the
    // message quotes the picked name.
    EXPECT_EQ(dialogs.shown.back(), QStringLiteral("Item \"paint\" already exists"));
    page.SpTBXButton4Click();
    EXPECT_EQ(names.toVector(), (std::vector<std::string>{"Paint", "xeyes"}));
    page.SpTBXButton4Click();  // cancelled: nothing happens
    EXPECT_EQ(names.size(), 2u);

    // With no row selected, remove leaves both lists alone.
    allowed()->setCurrentRow(-1);
    page.Button11Click();
    EXPECT_EQ(names.size(), 2u);
    allowed()->setCurrentRow(0);
    page.Button11Click();
    EXPECT_EQ(names.toVector(), std::vector<std::string>{"xeyes"});
    EXPECT_EQ(paths.toVector(), std::vector<std::string>{"/usr/bin/xeyes"});
}

}  // namespace
}  // namespace tn
