/*
 * Applies the administration panel's three edits to the enabled list in memory only, taking each
 * index from the available or the enabled list.
 */
#include "activities/activity_admin.h"

namespace tn {

bool enableActivity(ActivityLists& lists, std::optional<std::size_t> index) {
    // An index equal to the size is rejected as well: with three available names, index 3 returns
    // false and adds nothing.
    if (!index || *index >= lists.ActivityNameListBox.size()) return false;
    lists.EnabledActivityListBox.append(lists.ActivityNameListBox[*index]);
    return true;
}

void enableAllActivities(ActivityLists& lists) {
    lists.EnabledActivityListBox = lists.ActivityNameListBox;
}

bool disableActivity(ActivityLists& lists, std::optional<std::size_t> index) {
    if (!index || *index >= lists.EnabledActivityListBox.size()) return false;
    lists.EnabledActivityListBox.erase(*index);
    return true;
}

}  // namespace tn
