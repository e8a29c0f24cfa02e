#pragma once

#include <QWidget>

#include "activities/activities_page.h"

class QListView;
class QPushButton;

namespace tn {

class ByteListModel;
class IDialogs;

// The administration panel's "Activities" page `ActivitiesTAB1`: the available activities (every
// folder the last scan found) beside the enabled ones, with buttons to enable one, enable all, or
// disable one. Edits change the enabled list in memory; the settings save writes it and rebuilds the
// child's activities page from it, after which reload() shows the lists the rebuild read back.
class ActivitySettingsPage final : public QWidget {
    Q_OBJECT
public:
    ActivitySettingsPage(ActivityLists& lists, IDialogs& dialogs, QWidget* parent = nullptr);
    ~ActivitySettingsPage() override;

    // Shows the lists again after someone else changed them (the rebuild of the activities page, an
    // update that delivered activities).
    void reload();

    // "Enable Activity": the selected available activity goes to the end of the enabled list.
    void Button13Click();
    // "Enable All Activities": the enabled list becomes the available list.
    void EnableAllActivitiesButtonClick();
    // "Disable Activity": after a "Warning" confirmation, the selected enabled activity leaves.
    void RemoveActivityButtonClick();

private:
    ActivityLists& lists_;
    IDialogs& dialogs_;
    ByteListModel* available_ = nullptr;
    ByteListModel* enabled_ = nullptr;
    QListView* ActivityNameListBox = nullptr;
    QListView* EnabledActivityListBox = nullptr;
    QPushButton* EnableAllActivitiesButton = nullptr;
    QPushButton* Button13 = nullptr;              // "Enable Activity"
    QPushButton* RemoveActivityButton = nullptr;  // "Disable Activity"
};

}  // namespace tn
