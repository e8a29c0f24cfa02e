/*
 * Reads the model's lists from the data directory at start-up and writes the saved ones back in a
 * fixed order, stopping at the first file that fails. The blocked list opens and saves through its
 * own object; every other list goes through the list-file helpers. Site records live in two forms:
 * loading splits ListBox1 into the site columns, and saving joins the columns back into ListBox1
 * before it is written.
 */
#include "model/model_files.h"

#include <utility>

#include "core/list_file.h"

namespace tn {

void loadModelLists(ShellModel& model, const std::string& data_dir, IFileSystem& files) {
    const auto load = [&](const char* relative, TextList& list) {
        loadListFile(data_dir + relative, list, nullptr, files);
    };
    model.BlockedSiteListBox.open(data_dir + "files/blocked.ini", files);
    load("files/sites.ini", model.ListBox1);
    load("files/appnames.ini", model.AppNameListBox);
    load("files/apppaths.ini", model.AppPathListBox);
    load("files/deletedbl.ini", model.DeletedBlackListBox);
    load("files/SuggestedWebsites.ini", model.SuggestedSiteLinks);
    load("files/Suggestedsitetitles.ini", model.SuggestedWebsitesListBox);
    load("files/summary.ini", model.UpdateSummary);
    // The columns start empty, so only the records just read fill them.
    model.sites = SiteColumns{};
    splitSiteRecords(model.ListBox1, model.sites);
}

std::string SaveResult::message() const {
    if (ok) return {};
    return "The settings could not be saved: \"" + failed_file + "\" could not be written (" + reason +
           ").\n\nThe files saved before it keep the new settings; \"" + failed_file +
           "\" and the files after it keep their previous content. Free some space or fix the folder's "
           "permissions, then save again.";
}

SaveResult saveModelLists(ShellModel& model, const std::string& data_dir, IFileSystem& files,
                          const std::function<void()>& after_blocked) {
    const auto write = [&](const char* relative, const TextList& list) -> SaveResult {
        // A failed write names the relative path, as "files/apppaths.ini", and the error's text.
        if (const std::error_code error = saveListFile(data_dir + relative, list, files))
            return {false, relative, error.message()};
        return {};
    };
    if (const std::error_code error = model.BlockedSiteListBox.save(data_dir + "files/blocked.ini", files))
        return {false, "files/blocked.ini", error.message()};
    // after_blocked runs only once the blocked list was written.
    if (after_blocked) after_blocked();
    model.ListBox1 = joinSiteRecords(model.sites);
    const std::pair<const char*, const TextList*> lists[] = {
        {"files/sites.ini", &model.ListBox1},
        {"files/appnames.ini", &model.AppNameListBox},
        {"files/apppaths.ini", &model.AppPathListBox},
        {"files/activities.ini", &model.activities.EnabledActivityListBox},
        {"files/deletedbl.ini", &model.DeletedBlackListBox},
        {"files/config.ini", &model.SettingsList.lines()},
    };
    for (const auto& [relative, list] : lists) {
        // The first failure returns at once, so the files after it keep their old content.
        if (SaveResult r = write(relative, *list); !r.ok) return r;
    }
    return {};
}

}  // namespace tn
