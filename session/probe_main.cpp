// tumblenest-probe: the checks of `tumblenest-setup check` that need the shell's own libraries, run
// as the child's account.
//
//   tumblenest-probe sandbox   loads a page in the browser engine with its sandbox on; exit 0 when
//                              the page's renderer ran, 1 when it could not
//   tumblenest-probe keys      takes the key grabs the locked shell takes on $DISPLAY, prints each
//                              combination another program holds, and "the whole keyboard" when
//                              another program holds an active grab of the keyboard (the server
//                              refuses ours); exit 0 when there is none, 1 when some are held,
//                              2 when there is no display
#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lockdown/lockdown_sequences.h"
#include "platform/linux/x11_lockdown.h"

namespace {

int probeSandbox(int argc, char** argv) {
    // The point is the sandbox as the child's session has it: never switched off here.
    ::unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEnginePage page;
    int result = 1;
    const char* reason = "the page did not load within 60 seconds";
    QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, [&](auto, int code) {
        reason = "the renderer process ended at once";
        std::fprintf(stderr, "renderer ended with code %d\n", code);
        QApplication::exit(1);
    });
    // The script runs only inside a working renderer, so its answer proves one ran.
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) {
        if (!ok) {
            reason = "the page failed to load";
            QApplication::exit(1);
            return;
        }
        page.runJavaScript(QStringLiteral("6 * 7"), [&](const QVariant& value) {
            result = value.toInt() == 42 ? 0 : 1;
            if (result != 0) reason = "the page's script gave a wrong answer";
            QApplication::exit(result);
        });
    });
    QTimer::singleShot(60000, [] { QApplication::exit(1); });
    page.setHtml(QStringLiteral("<p>sandbox</p>"));
    const int code = QApplication::exec();
    if (code != 0) std::printf("%s\n", reason);
    return code == 0 ? 0 : 1;
}

int probeKeys() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return 2;
    tn::X11Lockdown lockdown;
    if (!lockdown.connected()) return 2;
    tn::keyLock(lockdown);
    tn::setCtrlAltDelDisabled(lockdown, true);
    lockdown.drain();
    const auto held = lockdown.conflicts();
    for (const auto& name : held)
        std::printf("%s\n", name.c_str());
    return held.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "sandbox") == 0) return probeSandbox(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "keys") == 0) return probeKeys();
    std::fprintf(stderr, "usage: tumblenest-probe sandbox|keys\n");
    return 64;
}
