/*
 * Tests ParentalSession, which drives the lockdown, the keyboard hook, the desktop and a
 * DesktopPolicy, by recording every call those doubles receive in one log. A table of cases runs
 * each session step on a fresh Session and compares the whole call sequence: item and key locks,
 * the policy's lock and unlock, Ctrl+Alt+Delete, the sidebar restart and the hook release. A
 * second test checks the state the lockdown double holds after a release and a relock, rather than
 * its calls.
 */
#include "lockdown/parental_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/doubles/recording.h"

namespace tn {
namespace {

using Calls = std::vector<std::string>;
const std::string kPolicy = std::string("HKCU\\") + kExplorerPolicyKey;

// Eleven item numbers; state 1 locks them and state 0 frees them.
Calls items(int state) {
    Calls calls;
    for (int item : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14})
        calls.push_back("wlDisableItem " + std::to_string(item) + " " + std::to_string(state));
    return calls;
}
// Ctrl+Alt+Escape, Alt+Tab, Ctrl+Alt+F4, Super.
Calls keys(int state) {
    const std::string s = " " + std::to_string(state);
    return {"wlDisableKey 0 27 3" + s, "wlDisableKey 0 9 1" + s, "wlDisableKey 0 115 3" + s,
            "wlDisableKey 0 0 8" + s};
}
Calls ctrlAltDel(int state) {
    return {"wlDisableKey 0 46 3 " + std::to_string(state)};
}
// The whole DesktopPolicy lock as it appears inside a relock: the write, the eleven item locks,
// the write again, then the follow-up.
Calls policyLock() {
    const std::string write = "registry write " + kPolicy + " NoDesktop=1";
    Calls calls{write};
    for (auto& c : items(1))
        calls.push_back(c);
    calls.push_back(write);
    calls.push_back("follow-up scheduled");
    return calls;
}
// The desktop process (pid 101) is ended by the full build's unlock.
Calls policyUnlock() {
    // The sidebar, pid 107, does not match explorer.exe, so it never appears here.
    return {"registry delete " + kPolicy + " NoDesktop", "registry delete " + kPolicy + " NoSetTaskbar",
            "terminate 101"};
}
Calls sidebar(const std::string& verb) {
    return {"shellOpen [" + verb + "] [sidebar] [] []"};
}
Calls concat(std::initializer_list<Calls> parts) {
    Calls all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The doubles share one log, so each case sees the order of calls across the lockdown, the keyboard
// hook, the desktop and the desktop policy.
struct Session {
    // Members are initialised before this body runs, in declaration order, so the log, the
    // doubles, the policy and the session all exist when the follow-up runs; the log comes first
    // because every double takes it.
    explicit Session(bool sidebar_ended) {
        registry.createKey(IRegistry::Root::CurrentUser, kExplorerPolicyKey);
        processes.processes = {{101, "/opt/win/explorer.exe"}, {107, "/opt/gadgets/sidebar.exe"}};
        // A follow-up of an earlier lock that ended the sidebar: the session brings it back.
        if (sidebar_ended) policy.DelayLockdouwnW7Timer();
        // Clearing here leaves only the calls of the step under test, not the follow-up's
        // termination of 107 and its item locks.
        log->calls.clear();
    }
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    RecordingLockdown lockdown{log};
    RecordingKeyboardHook hook{log};
    RecordingDesktop desktop{log};
    MemoryRegistry registry{log};
    RecordingShellOpen shell{log};
    RecordingProcesses processes{log};
    // Passing true turns on ending the desktop on unlock, which is why policyUnlock ends with
    // terminate 101.
    DesktopPolicy policy{registry,
                         shell,
                         processes,
                         lockdown,
                         true,
                         [this] { log->add("follow-up scheduled"); },
                         [](std::string_view) {}};
    ParentalSession session{lockdown, hook, desktop, policy};
};

// The sidebar is reopened only when an earlier follow-up ended it: with "open" right after the
// policy unlock when a password is stored, with an empty verb after the Ctrl+Alt+Delete release
// when none is, and last, after the save callback, on close.
TEST(ParentalSessionSequencesTest, EachSequenceCallsInItsFixedOrder) {
    const struct {
        const char* name;
        bool sidebar_ended;
        std::function<void(Session&)> run;
        Calls expected;
    } cases[] = {
        {"start-up lock", false, [](Session& s) { s.session.lockAtStart(); }, concat({items(1), keys(1)})},
        {"Ctrl+Alt+Delete on", false, [](Session& s) { s.session.setCtrlAltDelDisabled(true); },
         ctrlAltDel(1)},
        {"Ctrl+Alt+Delete off", false, [](Session& s) { s.session.setCtrlAltDelDisabled(false); },
         ctrlAltDel(0)},
        {"let in without a stored password",
         true,
         [](Session& s) { s.session.openForParent(); },
         {"showTaskBar", "FreeHook"}},
        {"release, password stored", true, [](Session& s) { s.session.release(true); },
         concat({items(0), policyUnlock(), sidebar("open"), keys(0), ctrlAltDel(0), {"FreeHook"}})},
        {"release, no password stored", true, [](Session& s) { s.session.release(false); },
         concat({items(0), policyUnlock(), keys(0), ctrlAltDel(0), sidebar(""), {"FreeHook"}})},
        {"release, no sidebar ended", false, [](Session& s) { s.session.release(true); },
         concat({items(0), policyUnlock(), keys(0), ctrlAltDel(0), {"FreeHook"}})},
        {"return to locked mode, Ctrl+Alt+Delete locked", false, [](Session& s) { s.session.relock(true); },
         concat({items(1), keys(1), policyLock(), ctrlAltDel(1), items(1)})},
        {"return to locked mode, Ctrl+Alt+Delete free", false, [](Session& s) { s.session.relock(false); },
         concat({items(1), keys(1), policyLock(), ctrlAltDel(0), items(1)})},
        {"close", true, [](Session& s) { s.session.close([&s] { s.log->add("save"); }); },
         concat({{"FreeHook"}, items(0), policyUnlock(), keys(0), {"save"}, sidebar("")})},
        {"close, no sidebar ended", false, [](Session& s) { s.session.close([&s] { s.log->add("save"); }); },
         concat({{"FreeHook"}, items(0), policyUnlock(), keys(0), {"save"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(c.sidebar_ended);
        c.run(s);
        EXPECT_EQ(s.log->calls, c.expected);
    }
}

// What a real lockdown has in force after the parent's release and the return to locked mode.
TEST(ParentalSessionSequencesTest, ReleaseLiftsEveryLockAndRelockRestoresThem) {
    Session s(false);
    s.session.lockAtStart();
    s.session.setCtrlAltDelDisabled(true);
    s.session.release(true);
    // The release frees the items and keys set by the start-up lock, and also the Ctrl+Alt+Delete
    // lock added after it.
    EXPECT_TRUE(s.lockdown.disabledItems().empty());
    EXPECT_FALSE(s.lockdown.keyDisabled(46, 3));
    EXPECT_FALSE(s.lockdown.keyDisabled(9, 1));

    // relock(false) restores all eleven items and the start-up keys but leaves Ctrl+Alt+Delete
    // free, so relock does not bring back the earlier Ctrl+Alt+Delete lock by itself.
    s.session.relock(false);
    EXPECT_EQ(s.lockdown.disabledItems().size(), 11u);
    EXPECT_TRUE(s.lockdown.keyDisabled(9, 1));
    EXPECT_TRUE(s.lockdown.keyDisabled(0, 8));
    EXPECT_FALSE(s.lockdown.keyDisabled(46, 3));
}

}  // namespace
}  // namespace tn
