/*
 * Ties a test process to a private X server and builds the whole shell on it. useDisplay sets
 * DISPLAY and the xcb platform, then calls qtApp(). startCopiedShell, run after it, copies the
 * built shell into folder, loads its shipped config.ini, lets the test adjust the settings, and
 * shows the assembled shell full screen across the primary screen.
 */
#include "support/x_shell.h"

#include <QGuiApplication>
#include <QScreen>

#include "support/qt_support.h"
#include "support/shell_copy.h"
#include "support/x_server.h"

namespace tn::test {

void useDisplay(const XServer& server) {
    qputenv("DISPLAY", server.display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qtApp();
}

AssembledShell startCopiedShell(RecordingServices& doubles, const std::string& folder,
                                const std::function<void(Settings&)>& adjust) {
    copyShell(folder);
    Settings settings;
    EXPECT_FALSE(loadSettingsFile(folder + "/files/config.ini", "config.ini", settings));
    adjust(settings);
    AssembledShell shell = assembleShell(doubles.services([] {}), folder + "/", std::move(settings));
    shell->setGeometry(QGuiApplication::primaryScreen()->geometry());
    shell->showFullScreen();
    return shell;
}

}  // namespace tn::test
