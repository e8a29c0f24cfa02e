#pragma once

#include <QWidget>

#include "core/text_list.h"
#include "websites/blocked_list.h"
#include "websites/entry_reach.h"

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tn {

class ByteListModel;
class UniformListView;
class IDialogs;

// The administration panel's "Web Filtering" page `SpTBXTabSheet5`: the blocked list, an edit box to
// add an entry and a button to remove one. The list control is a view over the model's blocked list,
// which may hold millions of entries: it reads only the rows on the screen and copies nothing. Every
// edit goes through the blocked list itself, whose filter follows each entry added or removed, so
// the browsers refuse or allow an address from the very next request. A removed entry is also
// recorded in the un-blocked list (DeletedBlackListBox), which keeps updates from bringing it back.
class WebFilteringPage final : public QWidget {
    Q_OBJECT
public:
    struct Lists {
        BlockedList& blocked;  // BlockedSiteListBox
        TextList& unblocked;   // DeletedBlackListBox
        // The approved sites and the data directory (for the home page's address): entries that would
        // block them are reported, and refused when they would block the home page and every site.
        // Without them entries are taken unchecked.
        const SiteColumns* sites = nullptr;
        std::string data_dir = {};
    };
    WebFilteringPage(Lists lists, IDialogs& dialogs, QWidget* parent = nullptr);
    ~WebFilteringPage() override;

    // Shows the blocked list again after someone else changed it (an update's merge).
    void reload();

    // "Add": the text of the edit box becomes the last entry, exactly as typed; the edit box keeps
    // it. An empty text or one with a line break is refused with a message, and so is an entry that
    // would block the home page and every approved site; one that blocks some of them is added and
    // the parent told which.
    void SpTBXButton1Click();
    // "Remove": after a "Warning" confirmation, the selected entry moves to the un-blocked list.
    void SpTBXButton2Click();

    // The hidden button beside the blocked list whose click runs the blocked-list update; the update
    // connects itself to it (the hourly timer clicks it).
    QPushButton& updateBlackListButton() const { return *UpdateBlackListButton; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showNotes();

    Lists lists_;
    IDialogs& dialogs_;
    // Checks merged entries too while the page lives (set on the blocked list).
    std::unique_ptr<EntryGuard> guard_;
    QLabel* MergeNotes = nullptr;
    ByteListModel* model_ = nullptr;
    QLineEdit* BlockedEdit = nullptr;
    QPushButton* SpTBXButton1 = nullptr;  // "Add"
    UniformListView* BlockedSiteListBox = nullptr;
    QPushButton* SpTBXButton2 = nullptr;  // "Remove"
    QPushButton* UpdateBlackListButton = nullptr;
};

}  // namespace tn
