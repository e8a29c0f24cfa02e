#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/main_form.h"
#include "app/shell_assembly.h"
#include "core/settings.h"
#include "platform/doubles/faulty_file_system.h"
#include "platform/doubles/recording.h"
#include "platform/doubles/scripted_http_client.h"
#include "platform/doubles/settable_clock.h"
#include "support/qt_support.h"

namespace tn::test {

// The smallest valid settings file: 25 empty lines but the volume position (line 5) "5".
inline std::string minimalSettingsText() {
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += (i == 5 ? "5" : "") + std::string("\r\n");
    return text;
}

// An archive extractor for shells whose tests script no packages: every archive is unreadable.
class NoArchives final : public IZipArchive {
public:
    long entryCount(const std::string&) override { return -1; }
    std::error_code extractAll(const std::string&, const std::string&, const ZipLimits&) override {
        return std::make_error_code(std::errc::invalid_argument);
    }
};

// Every platform stand-in the main window needs, as recording doubles sharing one call log.
struct RecordingServices {
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    RecordingLockdown lockdown{log};
    RecordingKeyboardHook hook{log};
    RecordingDesktop desktop{log};
    RecordingSoundSystem sounds{log};
    ScriptedDialogs dialogs;
    RecordingWindows windows{log};
    RecordingShellOpen shell_open{log};
    RecordingShellLinks shell_links{log};
    RecordingDisplayMode display{log};
    MemoryRegistry registry{log};
    RecordingWaveOut wave_out{log};
    RecordingProcesses processes{log};
    ScriptedHttpClient http;
    ScriptedHttpClient picture_http;
    NoArchives zip;
    RecordingTaskbarProgress taskbar{log};
    // The real file system, failing where a test says so.
    FaultyFileSystem files;
    // The time the shell was made, until a test moves it.
    SettableClock clock{SystemClock().nowSeconds()};
    bool full_build = true;
    bool caps_lock = false;

    ShellServices services(std::function<void()> terminate) {
        return ShellServices{lockdown,
                             hook,
                             desktop,
                             sounds,
                             dialogs,
                             windows,
                             shell_open,
                             shell_links,
                             display,
                             registry,
                             wave_out,
                             processes,
                             full_build,
                             [this] { return caps_lock; },
                             std::move(terminate),
                             http,
                             picture_http,
                             zip,
                             full_build ? &taskbar : nullptr,
                             files,
                             clock};
    }

    // The shell as the program assembles it, on these doubles, from the data directory data_dir
    // (ending in "/"), whose settings file must be valid.
    AssembledShell startShell(
        const std::string& data_dir, std::function<void()> terminate = [] {},
        ShellStage stage = ShellStage::Complete) {
        Settings settings;
        EXPECT_FALSE(
            loadSettingsFile(data_dir + "files/config.ini", "config.ini", settings, defaultFileSystem()));
        return assembleShell(services(std::move(terminate)), data_dir, std::move(settings), stage);
    }
};

}  // namespace tn::test
