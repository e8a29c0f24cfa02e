/*
 * Applies and lifts the desktop lockdown through the registry, ends and restarts desktop
 * processes, and logs each skipped elevation-prompt step. The lock writes the Explorer NoDesktop
 * policy around an item lock. The delayed step ends the sidebar and records in sidebar_flag_ that
 * it did, and restartSidebar reopens the sidebar only when that flag is set. Whether the desktop
 * guard key exists decides whether lock and unlock log the skip, and whether the lock ends the
 * desktop process.
 */
#include "lockdown/desktop_policy.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/ascii_fold.h"
#include "lockdown/lockdown_sequences.h"

namespace tn {
namespace {

using Root = IRegistry::Root;

// The part after the last '/', or the whole path when it has none: "/opt/x/sidebar" gives
// "sidebar".
std::string_view fileName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

DesktopPolicy::DesktopPolicy(IRegistry& registry, IShellOpen& shell, IProcesses& processes,
                             ILockdown& lockdown, bool end_desktop_on_unlock,
                             std::function<void()> schedule_follow_up, Log log)
    : registry_(registry),
      shell_(shell),
      processes_(processes),
      lockdown_(lockdown),
      end_desktop_on_unlock_(end_desktop_on_unlock),
      schedule_follow_up_(std::move(schedule_follow_up)),
      log_(std::move(log)) {
    if (!log_) {
        log_ = [](std::string_view line) {
            // %.*s with an explicit length, because a string_view need not end in a null
            // character.
            std::fprintf(stderr, "tumblenest: %.*s\n", static_cast<int>(line.size()), line.data());
        };
    }
}

void DesktopPolicy::skipUserAccountControlStep(std::string_view moment) {
    std::string line = "desktop policy ";
    line += moment;
    line +=
        ": the step that would switch off the elevation prompt is skipped; it would weaken the "
        "system's security";
    log_(line);
}

void DesktopPolicy::LockDownWindows7Click() {
    const bool guarded = registry_.keyExists(Root::CurrentUser, kDesktopGuardKey);
    if (guarded) skipUserAccountControlStep("lock");
    registry_.writeDword(Root::CurrentUser, kExplorerPolicyKey, "NoDesktop", 1, true);
    itemLock(lockdown_);
    registry_.writeDword(Root::CurrentUser, kExplorerPolicyKey, "NoDesktop", 1, true);
    if (guarded) endProcessesByName(kDesktopProcessName);
    if (schedule_follow_up_) schedule_follow_up_();
}

void DesktopPolicy::DelayLockdouwnW7Timer() {
    for (const auto& process : processes_.list()) {
        // Matched by exact, case-sensitive file name; a process whose terminate fails leaves the
        // flag as it was.
        if (process.executable.empty() || fileName(process.executable) != kSidebarProcessName) continue;
        if (processes_.terminate(process.pid)) sidebar_flag_ = true;
    }
    itemLock(lockdown_);
}

void DesktopPolicy::UnlockWindows7Click() {
    if (registry_.keyExists(Root::CurrentUser, kDesktopGuardKey)) skipUserAccountControlStep("unlock");
    // Deleting only from a key that exists: the unlock never creates the policy key.
    if (registry_.keyExists(Root::CurrentUser, kExplorerPolicyKey))
        registry_.deleteValue(Root::CurrentUser, kExplorerPolicyKey, "NoDesktop");
    if (registry_.keyExists(Root::CurrentUser, kExplorerPolicyKey))
        registry_.deleteValue(Root::CurrentUser, kExplorerPolicyKey, "NoSetTaskbar");
    if (end_desktop_on_unlock_) endProcessesByName(kDesktopProcessName);
}

void DesktopPolicy::restartSidebar(const std::string& verb) {
    if (sidebar_flag_) shell_.open(verb, kSidebarOpenName, "", "");
}

bool DesktopPolicy::endProcessesByName(const std::string& name) {
    if (name.empty()) return false;
    bool result = false;
    for (const auto& process : processes_.list()) {
        if (process.executable.empty()) continue;
        // A process matches by its file name or its whole path, ignoring ASCII case; result ends
        // as the outcome of the last match's terminate, and stays false when nothing matched.
        if (equalIgnoringAsciiCase(fileName(process.executable), name) ||
            equalIgnoringAsciiCase(process.executable, name))
            result = processes_.terminate(process.pid);
    }
    return result;
}

}  // namespace tn
