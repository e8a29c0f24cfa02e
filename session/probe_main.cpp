// tumblenest-probe: the checks of `tumblenest-setup check` that need the shell's own libraries, run
// as the child's account.
//
//   tumblenest-probe sandbox   loads a page in the browser engine with its sandbox on; exit 0 when
//                              the page's renderer ran inside PID and user namespaces of its own,
//                              1 when it could not run or ran without them
//   tumblenest-probe keys      takes the key grabs the locked shell takes on $DISPLAY, prints each
//                              combination another program holds, and "the whole keyboard" when
//                              another program holds an active grab of the keyboard (the server
//                              refuses ours); exit 0 when there is none, 1 when some are held,
//                              2 when there is no display
//   tumblenest-probe wm        prints the name of the window manager running on $DISPLAY; exit 0
//                              when one runs, 1 when none does, 2 when there is no display
#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "lockdown/lockdown_sequences.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_lockdown.h"

namespace {

std::string readProcFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// How many PID namespaces deep a process sits: the number of ids on its "NSpid:" status line.
int pidNamespaceDepth(const std::string& pid) {
    std::istringstream status(readProcFile("/proc/" + pid + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("NSpid:", 0) != 0) continue;
        std::istringstream ids(line.substr(6));
        int depth = 0;
        for (std::string id; ids >> id;)
            ++depth;
        return depth;
    }
    return 0;
}

// Why the renderer process pid is not fully sandboxed, or null when it runs in a PID namespace and
// a user namespace of its own. The engine's seccomp filter alone (a renderer without namespaces, as
// where the kernel refuses them to the engine) still runs pages, so a loaded page proves nothing.
const char* namespaceProblem(long long renderer) {
    if (renderer <= 0) return "the renderer's process is not known";
    const std::string pid = std::to_string(renderer);
    const int depth = pidNamespaceDepth(pid);
    if (depth == 0) return "the renderer's process cannot be read";
    if (depth <= pidNamespaceDepth("self"))
        return "the renderer shares the browser's PID namespace (no namespace sandbox)";
    // A process in a user namespace of its own maps ids differently from ours.
    if (readProcFile("/proc/" + pid + "/uid_map") == readProcFile("/proc/self/uid_map"))
        return "the renderer shares the browser's user namespace (no namespace sandbox)";
    return nullptr;
}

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
            if (result == 0) {
                if (const char* problem = namespaceProblem(page.renderProcessPid())) {
                    reason = problem;
                    result = 1;
                }
            }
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

int probeWindowManager() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return 2;
    const tn::X11Connection x(display);
    if (!x.connected()) return 2;
    // A window manager that follows the desktop conventions names a window of its own on the root
    // window, and that window names it.
    for (const tn::XWindow root : x.roots()) {
        const auto check = x.windowProperty(root, "_NET_SUPPORTING_WM_CHECK");
        if (!check || *check == 0) continue;
        const std::string name = x.title(*check);
        std::printf("%s\n", name.empty() ? "an unnamed window manager" : name.c_str());
        return 0;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "sandbox") == 0) return probeSandbox(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "keys") == 0) return probeKeys();
    if (argc == 2 && std::strcmp(argv[1], "wm") == 0) return probeWindowManager();
    std::fprintf(stderr, "usage: tumblenest-probe sandbox|keys|wm\n");
    return 64;
}
