#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/settings.h"
#include "support/shell_services.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace tn::test {

// The shipped shell (a copy of the built data directory) assembled on the recording doubles and
// shown full screen on a private X server without a window manager. Qt binds itself to one display
// for the life of the process, so a process holds one; ctest runs each test in a process of its own.
class ShellOnX {
public:
    // adjust changes the copy's settings before the shell starts.
    ShellOnX(XServer::Options screen, const std::function<void(Settings&)>& adjust);
    // The X server ends last: Qt stays connected to it until the process exits.
    ~ShellOnX();

    // Destroys the shell's windows (the X server keeps running).
    void closeShell() {
        shell_.reset();
        form_ = nullptr;
    }

    // Whether the server started and the shell's window is shown; why not, when it is not.
    bool ok() const { return form_ != nullptr; }
    const char* problem() const { return problem_; }
    // The process had a Qt application already (tests run one after another in one process).
    bool needsOwnProcess() const { return server_ == nullptr && problem_ != nullptr; }

    const std::string& display() const { return server_->display(); }
    AssembledShell& shell() { return *shell_; }
    TForm1* form() const { return form_; }

private:
    std::unique_ptr<XServer> server_;
    TempDir dir_;
    RecordingServices doubles_;
    std::unique_ptr<AssembledShell> shell_;
    TForm1* form_ = nullptr;
    const char* problem_ = nullptr;
};

// Settings for a shell whose countdown shows from the start (5 minutes) over a carousel that stands
// still, so that a slot stays where it was seen.
void countdownOnStillSites(Settings& settings);

// Processes events until condition holds or timeout passes; returns its last value.
bool until(const std::function<bool()>& condition,
           std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace tn::test
