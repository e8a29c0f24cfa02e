#pragma once

#include "core/settings.h"

namespace tn {

// A page of the administration panel that edits settings lines: it shows its own lines and writes
// them back, and no other code copies them in between. The panel loads every such page from the
// model's settings at start-up and has each save into them before the settings file is written, so a
// new box means a change to its page alone.
class SettingsPage {
public:
    // Shows the page's lines as they are in `settings`.
    virtual void load(const Settings& settings) = 0;
    // Writes the page's lines into `settings`, leaving every other line alone.
    virtual void save(Settings& settings) const = 0;

protected:
    ~SettingsPage() = default;
};

}  // namespace tn
