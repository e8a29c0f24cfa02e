// The main() of the test binaries that need Qt: test discovery runs without a display, and Qt
// defaults are set before anything Qt is created.
#include <gtest/gtest.h>

#include <dirent.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// A test that hangs is ended by ctest's timeout without a word about where it stood. A watchdog
// asks the main thread, shortly before that timeout, to write its stack to stderr, so the log of
// a rare hang says where it happened.
constexpr auto kWatchdogDelay = std::chrono::seconds(100);

void writeStack(int) {
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    static const char header[] = "\n*** test still running: main thread stack ***\n";
    (void)!::write(STDERR_FILENO, header, sizeof header - 1);
    ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
}

void startWatchdog() {
    ::signal(SIGUSR2, writeStack);
    const pthread_t main_thread = ::pthread_self();
    std::thread([main_thread] {
        std::this_thread::sleep_for(kWatchdogDelay);
        ::pthread_kill(main_thread, SIGUSR2);
    }).detach();
}

// Kills every process this one started and every process those started: the web engine's zygote
// and renderers. They hold the test's standard output, and ctest waits for its end of that pipe to
// close, so one that outlives the test (a zygote still starting when the test process left was seen
// waiting for ever with no parent) turns a passed test into a time-out.
void killDescendants() {
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
            if (pid <= 0) continue;
            // "pid (name) state ppid ...": a name may hold spaces and ')', so read after the last one.
            std::ifstream stat_file(std::string("/proc/") + entry->d_name + "/stat");
            std::string stat;
            std::getline(stat_file, stat);
            const auto close = stat.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            int parent = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2)
                children[static_cast<pid_t>(parent)].push_back(pid);
        }
        ::closedir(proc);
    }
    // Killed top down; a child orphaned on the way is still on the list taken before.
    std::vector<pid_t> pending{::getpid()};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        for (const pid_t child : children[parent]) {
            ::kill(child, SIGKILL);
            pending.push_back(child);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        // Outside a login session Qt wants a private runtime folder; make one rather than warn.
        char dir[] = "/tmp/tumblenest-runtime-XXXXXX";
        if (::mkdtemp(dir)) qputenv("XDG_RUNTIME_DIR", dir);
    }
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") && geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    testing::InitGoogleTest(&argc, argv);
    startWatchdog();
    const int result = RUN_ALL_TESTS();
    // The process leaves at once, without its exit handlers: the application object and the browser
    // engine are never torn down in a test process, and the engine's handlers at exit were seen to
    // stall past the time-out on a loaded machine after every test had passed. Nothing a test checks
    // happens there; the shell's own orderly exit is tested on the real program.
    std::fflush(stdout);
    std::fflush(stderr);
    killDescendants();
    std::_Exit(result);
}
