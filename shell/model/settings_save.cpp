/*
 * Clears ListBox1, which the list save rebuilds from the site columns, locks Ctrl+Alt+Del on a yes
 * setting, then writes the lists.
 */
#include "model/settings_save.h"

#include "lockdown/lockdown_sequences.h"

namespace tn {

SaveResult saveSettings(ShellModel& model, ILockdown& lockdown, const std::string& data_dir,
                        IFileSystem& files, const std::function<void()>& after_blocked) {
    model.ListBox1.clear();
    if (model.SettingsList.yes(setting::kDisableCtrlAltDel)) setCtrlAltDelDisabled(lockdown, true);

    return saveModelLists(model, data_dir, files, after_blocked);
}

}  // namespace tn
