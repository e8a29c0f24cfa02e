/*
 * Starts the shell on a private X server for tests and waits for its window, with until() as the
 * polling helper. The constructor stops at the first failed step, leaving form_ null and problem_
 * set.
 */
#include "support/shell_on_x.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "support/qt_support.h"
#include "support/shell_copy.h"

namespace tn::test {

bool until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return eventually(
        [&] {
            // Events are processed on every poll so the shell can progress while the test waits.
            QCoreApplication::processEvents();
            return condition();
        },
        timeout);
}

void countdownOnStillSites(Settings& settings) {
    settings.set(setting::kTimerAtEveryStart, "yes");
    settings.set(setting::kTimerLength, "0");
    settings.set(setting::kLinkScrolling, "no");
}

ShellOnX::ShellOnX(XServer::Options screen, const std::function<void(Settings&)>& adjust) {
    if (QCoreApplication::instance() != nullptr) {
        problem_ = "needs a process of its own";
        return;
    }
    server_ = std::make_unique<XServer>(screen);
    if (!server_->ok()) {
        problem_ = "the X server did not start";
        return;
    }
    // Set before qtApp creates the application, which binds to this display for the process's
    // life.
    qputenv("DISPLAY", server_->display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qtApp();

    copyShell(dir_.path());
    Settings settings;
    // A result that tests true is taken as a failed load.
    if (loadSettingsFile(dir_.file("files/config.ini"), "config.ini", settings, defaultFileSystem())) {
        problem_ = "the copy's settings do not load";
        return;
    }
    adjust(settings);
    shell_ = std::make_unique<AssembledShell>(
        assembleShell(doubles_.services([] {}), dir_.path() + "/", std::move(settings)));
    TForm1* form = shell_->get();
    form->setGeometry(QGuiApplication::primaryScreen()->geometry());
    form->showFullScreen();
    // Waits up to 10 s for the window to be both visible and exposed.
    if (!until([&] { return form->isVisible() && form->windowHandle()->isExposed(); })) {
        problem_ = "the shell's window was never shown";
        return;
    }
    form_ = form;
}

ShellOnX::~ShellOnX() {
    // The shell goes first; server_, declared first, is destroyed after the other members.
    closeShell();
}

}  // namespace tn::test
