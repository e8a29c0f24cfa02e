#pragma once

#include <functional>
#include <string>

#include "model/shell_model.h"
#include "platform/files.h"

namespace tn {

// The model's list files, read at start-up and written by the settings save, all in this one place
// so that what is read and what is written stay the same set. Paths are relative to the data
// directory.
//
// Saved and read back at the next start (the save's order):
//   "files/blocked.ini"     BlockedSiteListBox (with its saved index "files/blocked.index" and
//                           edits "files/blocked.edits", caches made again when stale)
//   "files/sites.ini"       ListBox1, joined from the site columns on saving, split into them on reading
//   "files/appnames.ini"    AppNameListBox
//   "files/apppaths.ini"    AppPathListBox
//   "files/activities.ini"  activities.EnabledActivityListBox
//   "files/deletedbl.ini"   DeletedBlackListBox
//   "files/config.ini"      SettingsList
// Two of them are read elsewhere, each by the code that must check or rebuild what it reads: the
// settings file by the program entry, which validates it before the main window exists
// (loadSettingsFile), and the enabled activities by every rebuild of the activities page
// (rebuildActivitiesPage), which start-up runs right after loading the lists.
//
// Read only (written by the updates, never by the settings save):
//   "files/SuggestedWebsites.ini"    SuggestedSiteLinks
//   "files/Suggestedsitetitles.ini"  SuggestedWebsitesListBox
//   "files/summary.ini"              UpdateSummary

// The start-up reading of the lists above that are not read elsewhere. A file that cannot be read
// gives an empty list. The site columns are made anew from the record lines.
void loadModelLists(ShellModel& model, const std::string& data_dir, IFileSystem& files);

struct SaveResult {
    bool ok = true;
    // When not ok: the file that could not be written (relative to the data directory, as
    // "files/sites.ini") and why. The files before it in the order are written; none after it.
    std::string failed_file;
    std::string reason;
    // The message the parent sees for a failure.
    std::string message() const;
};

// The writing of the saved lists, in the order above: "files/blocked.ini", then `after_blocked` (the
// carousel takes the site lists), then the record lines rebuilt from the site columns into ListBox1
// and "files/sites.ini", then the rest. Every file is replaced atomically; the first one that cannot
// be written stops the save there.
SaveResult saveModelLists(ShellModel& model, const std::string& data_dir, IFileSystem& files,
                          const std::function<void()>& after_blocked);

}  // namespace tn
