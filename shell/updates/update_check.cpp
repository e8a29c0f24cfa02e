/*
 * Runs the version checks around UpdateEngine. A check compares the server's stamp, the first line
 * of UpdateMemo1 filled by FetchServerVersion, with the installed one. It starts the engine's run
 * (Button14Click) only when the server's stamp is newer or the check is forced. The timer path and
 * the manual path both fetch the server version first and then call checkAndUpdate. busy_ lets
 * only one of them run at a time, and setBusy mirrors it onto the display. The manual path chains
 * callbacks through afterManualCheck and afterUpdateAnyway, and every branch except the restart
 * ends in finishManual.
 */
#include "updates/update_check.h"

#include "updates/update_texts.h"

namespace tn {

UpdateCheck::UpdateCheck(UpdateEngine& engine, Settings& settings, IUpdatePrompts& prompts,
                         std::function<std::string()> now_stamp)
    : engine_(engine), settings_(settings), prompts_(prompts), now_(std::move(now_stamp)) {}

void UpdateCheck::setBusy(bool busy) {
    busy_ = busy;
    engine_.display().busy = busy;
    engine_.showDisplay();
}

void UpdateCheck::completed() {
    // The closing message depends on whether the engine counted any problems during the run.
    prompts_.information(engine_.problemCount() == 0 ? kUpdateComplete : kUpdateCompleteWithProblems,
                         "Done!");
}

void UpdateCheck::CheckAndUpdate(bool force, std::function<void(CheckResult)> done) {
    checkAndUpdate(force, false, std::move(done));
}

void UpdateCheck::checkAndUpdate(bool force, bool quiet, std::function<void(CheckResult)> done) {
    if (!force) {
        const std::string_view server_line = engine_.UpdateMemo1.at_or_empty(0);
        const auto server = parseStamp(server_line);
        const auto installed = parseStamp(engine_.display().version);
        // Either stamp failing to parse fails the check. The quoted text is the one that failed,
        // cut to its first 40 characters.
        if (!server || !installed) {
            const std::string bad(!server ? server_line : std::string_view(engine_.display().version));
            if (!quiet)
                prompts_.information("\"" + bad.substr(0, 40) + "\" is not a valid version stamp.", "");
            done(CheckResult::Failed);
            return;
        }
        // Equal stamps count as up to date, and then only the time of the check is recorded.
        if (*installed >= *server) {
            settings_.set(setting::kLastUpdateCheck, now_());
            done(CheckResult::NoUpdateNeeded);
            return;
        }
    }
    engine_.display().please_wait_visible = true;
    engine_.showDisplay();
    engine_.Button14Click([this, done = std::move(done)](RunEnd how) {
        // A failed or refused run records nothing. Any other end, such as a complete run or one
        // stopped at an empty archive, is reported as UpdateComplete.
        if (how == RunEnd::Failed || how == RunEnd::Refused) {
            done(CheckResult::Failed);
            return;
        }
        // An empty fetch keeps the installed stamp: an empty line 8 would fail every later comparison.
        const std::string_view fetched = engine_.UpdateMemo1.at_or_empty(0);
        if (!fetched.empty()) settings_.set(setting::kVersionStamp, fetched);
        // The display is read back from the settings, so after an empty fetch it keeps showing the
        // installed stamp.
        engine_.display().version = std::string(settings_.line(setting::kVersionStamp));
        settings_.set(setting::kLastUpdateCheck, now_());
        engine_.showDisplay();
        done(CheckResult::UpdateComplete);
    });
}

void UpdateCheck::UpdateTimerTimer() {
    if (busy_ || engine_.running()) return;
    if (!settings_.yes(setting::kAutomaticUpdates)) return;
    // Beyond busy, the setting and the due time, a tick does nothing, so the timer can fire often
    // at little cost.
    if (!automaticCheckDue(now_(), settings_.line(setting::kLastUpdateCheck))) return;
    setBusy(true);
    engine_.FetchServerVersion([this](bool found) {
        if (!found) {
            setBusy(false);
            return;
        }
        // The result is ignored here: whatever it is, the automatic check only has to clear busy.
        checkAndUpdate(false, true, [this](CheckResult) { setBusy(false); });
    });
}

void UpdateCheck::ManualUpdateButtonClick() {
    if (busy_ || engine_.running()) return;
    setBusy(true);
    // The manual path also sets the busy cursor, which finishManual resets.
    prompts_.setBusyCursor(true);
    engine_.display().please_wait_caption = "Please wait while, checking for updates.";
    engine_.display().please_wait_visible = true;
    engine_.showDisplay();
    engine_.FetchServerVersion([this](bool found) {
        if (!found) {
            prompts_.information("Unable to Connect to Server", "");
            finishManual();
            return;
        }
        // Not forced: a server stamp that is not newer comes back as NoUpdateNeeded, which leads
        // to the "update anyway" question.
        CheckAndUpdate(false, [this](CheckResult result) { afterManualCheck(result); });
    });
}

void UpdateCheck::afterManualCheck(CheckResult result) {
    switch (result) {
        case CheckResult::UpdateComplete:
            // No restart is offered here: a new executable is installed when the shell is next left.
            completed();
            finishManual();
            return;
        case CheckResult::NoUpdateNeeded:
            if (!prompts_.ask("You already have the most current version. Do you want to update anyway?",
                              "Update Anyway?")) {
                finishManual();
                return;
            }
            // Forced, this second check skips the stamp comparison and runs the engine directly.
            CheckAndUpdate(true, [this](CheckResult again) { afterUpdateAnyway(again); });
            return;
        case CheckResult::Failed:
            finishManual();
            return;
    }
}

void UpdateCheck::afterUpdateAnyway(CheckResult result) {
    if (result == CheckResult::UpdateComplete) {
        // When a new executable was fetched, a restart is offered instead of the plain completion
        // message.
        if (engine_.newExecutableFlag()) {
            if (prompts_.ask("Update is complete. Please restart Tumblenest so the upgrades may take affect",
                             "Update Complete!")) {
                // The restart ends the shell, so busy and the cursor are cleared here and
                // finishManual is not reached.
                setBusy(false);
                prompts_.setBusyCursor(false);
                prompts_.restartThroughUpdater();
                return;
            }
            // Declining the restart only hides the progress; finishManual below still runs.
            engine_.hideProgress();
        } else {
            completed();
        }
    }
    // Reached for a failed forced run too, so a forced update that fails shows no message of its
    // own here.
    finishManual();
}

void UpdateCheck::finishManual() {
    prompts_.setBusyCursor(false);
    engine_.hideProgress();
    setBusy(false);
}

}  // namespace tn
