#pragma once

#include <functional>
#include <string>

#include "core/settings.h"
#include "updates/update_engine.h"

namespace tn {

// The message boxes, the cursor and the restart of the update checks, behind an interface so that the
// logic runs without a window. Both boxes return once answered; the shell's event loop keeps running
// meanwhile.
class IUpdatePrompts {
public:
    virtual ~IUpdatePrompts() = default;
    // A box with an OK button; an empty caption is the application's own.
    virtual void information(const std::string& text, const std::string& caption) = 0;
    // A Yes/No box; true only for Yes.
    virtual bool ask(const std::string& text, const std::string& caption) = 0;
    virtual void setBusyCursor(bool busy) = 0;
    // "Update Complete!" was answered Yes: the restart sequence through the updater (it ends the shell).
    virtual void restartThroughUpdater() = 0;
};

inline constexpr const char* kUpdateComplete = "Update Complete";
// Said instead when the run reported files or packages it did not install.
inline constexpr const char* kUpdateCompleteWithProblems =
    "Update Complete, but not everything could be installed: the Updates page lists what and why.";
inline constexpr const char* kNoUpdateNeeded = "No Update Needed";

enum class CheckResult {
    UpdateComplete,  // the engine ran (to its end, or to an empty archive): the server stamp is installed
    NoUpdateNeeded,  // the installed stamp is not older: only the time of the check was recorded
    Failed,          // a stamp that is no number, or a run that ended on an error: nothing recorded
};

// The update checks around the engine: CheckAndUpdate, the automatic check of UpdateTimer and the
// check by hand of ManualUpdateButton. One check at a time: a check asked for while another runs
// (the timer firing while a run's message box is open, say) does nothing. Lines 7 and 8 change in
// memory; the engine writes the settings file, and the next save writes them.
class UpdateCheck {
public:
    // now_stamp gives the current yyyymmddhhnn (currentStamp of the shell's clock); a std::function
    // because the caller picks it (a test sets the stamp itself).
    UpdateCheck(UpdateEngine& engine, Settings& settings, IUpdatePrompts& prompts,
                std::function<std::string()> now_stamp);

    // Unless force, compares the stamps first; runs the engine when the server's is newer or when forced.
    void CheckAndUpdate(bool force, std::function<void(CheckResult)> done);
    // A tick of UpdateTimer. It shows no box of its own, not even for a stamp that is no number (it
    // would come back at every tick); the engine's messages are still shown.
    void UpdateTimerTimer();
    // ManualUpdateButton's click. While a check or a run is under way it starts nothing; the page
    // shows the run as busy.
    void ManualUpdateButtonClick();
    bool busy() const { return busy_; }

private:
    // quiet: a stamp that is no number is not reported (the automatic check on the child's screen).
    void checkAndUpdate(bool force, bool quiet, std::function<void(CheckResult)> done);
    void afterManualCheck(CheckResult result);
    void afterUpdateAnyway(CheckResult result);
    void finishManual();
    // busy_, mirrored on the Updates page.
    void setBusy(bool busy);
    void completed();

    UpdateEngine& engine_;
    Settings& settings_;
    IUpdatePrompts& prompts_;
    std::function<std::string()> now_;
    bool busy_ = false;
};

}  // namespace tn
