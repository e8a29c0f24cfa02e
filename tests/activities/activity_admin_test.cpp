// The parent's edits of the enabled activities.
#include "activities/activity_admin.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tn {
namespace {

using Lines = std::vector<std::string>;

// The cases show several rules. enableActivity appends the available name at the given row, even
// one already enabled. disableActivity removes the given row, so index 2 drops the second "x" and
// keeps the first. Either call with no row or a row past the end returns false and changes
// nothing. enableAllActivities replaces the enabled list with the available list, which drops
// duplicates and names no longer available.
TEST(ActivityAdminTest, EnableDisableAndEnableAll) {
    struct Case {
        const char* what;
        Lines available;
        Lines enabled;
        std::function<bool(ActivityLists&)> edit;
        bool changed;
        Lines after;
    };
    const Case cases[] = {
        {"enable appends",
         {"a", "b"},
         {"b"},
         [](ActivityLists& l) { return enableActivity(l, 0); },
         true,
         {"b", "a"}},
        {"enable twice lists twice",
         {"a", "b"},
         {"b"},
         [](ActivityLists& l) { return enableActivity(l, 1); },
         true,
         {"b", "b"}},
        {"enable without selection",
         {"a"},
         {"b"},
         [](ActivityLists& l) { return enableActivity(l, std::nullopt); },
         false,
         {"b"}},
        {"enable past the end",
         {"a"},
         {"b"},
         [](ActivityLists& l) { return enableActivity(l, 1); },
         false,
         {"b"}},
        {"disable",
         {"a"},
         {"x", "y", "x"},
         [](ActivityLists& l) { return disableActivity(l, 2); },
         true,
         {"x", "y"}},
        {"disable without selection",
         {"a"},
         {"x"},
         [](ActivityLists& l) { return disableActivity(l, std::nullopt); },
         false,
         {"x"}},
        {"disable past the end",
         {"a"},
         {"x"},
         [](ActivityLists& l) { return disableActivity(l, 1); },
         false,
         {"x"}},
        {"enable all replaces order and duplicates",
         {"a", "b", "c"},
         {"c", "c", "gone"},
         [](ActivityLists& l) {
             // enableAllActivities gives no result, so the lambda returns true to fit the table's
             // changed column.
             enableAllActivities(l);
             return true;
         },
         true,
         {"a", "b", "c"}},
        {"enable all with nothing available",
         {},
         {"c"},
         [](ActivityLists& l) {
             enableAllActivities(l);
             return true;
         },
         true,
         {}},
    };
    for (const Case& c : cases) {
        ActivityLists lists;
        for (const auto& a : c.available)
            lists.ActivityNameListBox.append(a);
        for (const auto& e : c.enabled)
            lists.EnabledActivityListBox.append(e);
        EXPECT_EQ(c.edit(lists), c.changed) << c.what;
        EXPECT_EQ(lists.EnabledActivityListBox.toVector(), c.after) << c.what;
        // The available list is never changed by any edit.
        EXPECT_EQ(lists.ActivityNameListBox.toVector(), c.available) << c.what;
    }
}

}  // namespace
}  // namespace tn
