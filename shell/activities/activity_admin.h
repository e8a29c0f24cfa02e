#pragma once

#include <cstddef>
#include <optional>

#include "activities/activities_page.h"

namespace tn {

// The parent's edits of the enabled activities on the administration panel. They change the lists in
// memory only; the settings save writes the enabled list to "files/activities.ini" and rebuilds the
// activities page from it, so the child's page shows them after the next save.

// Enable Activity: the available activity at `index` goes to the end of the enabled list, even when
// it is enabled already (it then shows twice). Nothing happens (false) without an index or past the
// end of the available list.
bool enableActivity(ActivityLists& lists, std::optional<std::size_t> index);

// Enable All: the enabled list becomes a copy of the available list, in scan order; a hand-made
// order and any duplicates are gone. An empty available list empties the enabled list.
void enableAllActivities(ActivityLists& lists);

// Disable Activity: the enabled entry at `index` leaves the enabled list. Nothing happens (false)
// without an index or past the end.
bool disableActivity(ActivityLists& lists, std::optional<std::size_t> index);

}  // namespace tn
