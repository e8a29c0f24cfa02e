#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/shell_assembly.h"
#include "core/settings.h"
#include "support/shell_services.h"
#include "support/temp_dir.h"
#include "support/x_input.h"
#include "support/x_server.h"

namespace tn::test {

// Points this process's Qt at the X server (on its first use: Qt binds itself to one display for the
// life of the process, so each test that calls this runs in a process of its own).
void useDisplay(const XServer& server);

// The whole shell assembled in this process on the recording doubles, from a copy of the built shell in
// folder (settings as shipped, with the parent password "parent", changed by adjust), shown full screen.
AssembledShell startCopiedShell(RecordingServices& doubles, const std::string& folder,
                                const std::function<void(Settings&)>& adjust);

// What a test of the whole shell on an X server of its own holds; the shell goes first, the server last.
struct XShellParts {
    std::unique_ptr<XServer> server;
    std::unique_ptr<XConnection> x;
    TempDir dir;
    RecordingServices doubles;
    std::unique_ptr<AssembledShell> shell;
    TForm1* form = nullptr;
};

}  // namespace tn::test
