#pragma once

#include <QWidget>
#include <string>

#include "core/text_list.h"
#include "platform/system.h"

class QListWidget;
class QPushButton;
class QTreeWidget;

namespace tn {

class IDialogs;

// The administration panel's "Allowed Programs" page `ProgramsTAB1`: the tree of the application
// menus' shortcuts, the allowed programs' names and the buttons that add and remove them. It edits
// the name and path lists in place (through AllowedPrograms, which holds the rules).
class AllowedProgramsPage final : public QWidget {
    Q_OBJECT
public:
    struct Programs {
        TextList& names;  // AppNameListBox's entries
        TextList& paths;  // the paths paired with them
        IShellLinks& links;
    };
    AllowedProgramsPage(Programs programs, IDialogs& dialogs, QWidget* parent = nullptr);

    // Shows the program names of the lists again (after a change by someone else, e.g. an update).
    void refreshPrograms();
    // Fills the shortcut tree from the application menu folders.
    void loadShortcutTree();

    // The page's handlers.
    void ShellTreeView1Click();
    void Button9Click();       // "Add>>"
    void Button11Click();      // "<<Remove"
    void SpTBXButton4Click();  // "Browse Computer"

private:
    void addProgram(const std::string& picked_path);

    Programs programs_;
    IDialogs& dialogs_;
    QTreeWidget* ShellTreeView1 = nullptr;
    QListWidget* AppNameListBox = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* Button11 = nullptr;
    QPushButton* SpTBXButton4 = nullptr;
};

}  // namespace tn
