#pragma once

#include <functional>
#include <string>

#include "model/model_files.h"
#include "model/shell_model.h"
#include "platform/lockdown.h"

namespace tn {

// The settings save's writing part, once the administration panel's pages have written their lines
// into the model's settings, in its fixed order:
//  1. line 3 "yes" locks Ctrl+Alt+Del at once (a "no" waits for the return to locked mode);
//  2. the model's saved lists (saveModelLists): "files/blocked.ini", then `after_blocked` (the
//     carousel takes the site lists), then the site records rebuilt from the site columns into
//     "files/sites.ini", then "files/appnames.ini", "files/apppaths.ini", "files/activities.ini",
//     "files/deletedbl.ini" and "files/config.ini".
// Every file is replaced atomically; the first one that cannot be written stops the save there.
SaveResult saveSettings(ShellModel& model, ILockdown& lockdown, const std::string& data_dir,
                        IFileSystem& files, const std::function<void()>& after_blocked);

}  // namespace tn
