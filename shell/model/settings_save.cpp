#include "model/settings_save.h"

#include "lockdown/lockdown_sequences.h"

namespace tn {

SaveResult saveSettings(ShellModel& model, const AdminChecks& checks, ILockdown& lockdown,
                        const std::string& data_dir, const std::function<void()>& after_blocked) {
    Settings& s = model.SettingsList;
    model.ListBox1.clear();
    s.setYes(setting::kDisableCtrlAltDel, checks.ctrl_alt_del);
    if (checks.ctrl_alt_del) setCtrlAltDelDisabled(lockdown, true);
    s.setYes(setting::kShowVolumeControl, checks.volume_control);
    s.setYes(setting::kLinkScrolling, checks.link_scroll);
    s.setYes(setting::kAutomaticUpdates, checks.auto_update);
    s.setYes(setting::kEnableNewActivities, checks.auto_enable_activities);
    s.setYes(setting::kBlockPopUps, checks.block_popups);
    s.setYes(setting::kTimerAtEveryStart, checks.default_timer);
    s.setYes(setting::kLargeLinkPopUp, checks.large_link_popup);
    if (checks.server_address) s.set(setting::kServerBaseAddress, *checks.server_address);

    return saveModelLists(model, data_dir, after_blocked);
}

}  // namespace tn
