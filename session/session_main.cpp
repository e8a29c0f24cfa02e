// tumblenest-session: the program a child's X session runs. It starts the shell from the child's data
// directory and starts it again when it dies, until the parent leaves it with "Exit Program".
//
//   tumblenest-session [DATA_DIRECTORY]
//
// Without an argument the data directory is /var/lib/tumblenest/<the user's name>/, as
// tumblenest-setup makes it. The shell resolves its data directory from /proc/self/exe, so the
// executable started is the copy inside that folder.
//
// The runner is a child subreaper (prctl), so processes whose parent ends are handed to it instead of
// to init. That is how it follows an update: the shell starts the updater and ends with code 0; the
// updater swaps the executable, starts the shell again and ends; the new shell then becomes the
// runner's child, and its end is judged like the first one's. The runner tracks the updater by its
// process id and decides only once it has reaped it: an updater that ends with no shell on its way
// (it started none, or the one it started died first) leaves the runner to start one, and a shell
// the updater started is never doubled by one of the runner's own.
#include <errno.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "restart_policy.h"

namespace {

using tn::session::RestartPolicy;
using tn::session::SessionStep;
using tn::session::ShellEnd;

volatile sig_atomic_t g_stop = 0;
volatile pid_t g_shell = -1;

void onStopSignal(int) {
    g_stop = 1;
    // Passed on, so the shell runs its orderly close (it saves the settings) before the session ends.
    if (g_shell > 0) ::kill(g_shell, SIGTERM);
}

std::string defaultDataDirectory() {
    const passwd* pw = ::getpwuid(::getuid());
    if (pw == nullptr) return {};
    return std::string("/var/lib/tumblenest/") + pw->pw_name + "/";
}

// The browser engine's sandbox is never switched off in a child's session: the root-only switch is
// for trials and tests run as root.
void keepTheSandbox() {
    ::unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    if (const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) {
        std::istringstream words(flags);
        std::string word, kept;
        while (words >> word)
            if (word != "--no-sandbox" && word != "--disable-setuid-sandbox")
                kept += (kept.empty() ? "" : " ") + word;
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", kept.c_str(), 1);
    }
}

pid_t startShell(const std::string& executable) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "tumblenest-session: cannot start %s: %s\n", executable.c_str(),
                     std::strerror(errno));
        ::_exit(127);
    }
    return pid;
}

// The runner's own children (adopted ones included) that run one of `executables`, each with the
// index of the executable it runs. Each process is looked at once, so a process that is replacing
// its executable shows as running either the old one or the new one, never as neither.
struct Running {
    pid_t pid;
    std::size_t executable;
};
std::vector<Running> childrenRunning(const std::vector<std::string>& executables) {
    std::vector<Running> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    const std::string self = std::to_string(::getpid());
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status("/proc/" + name + "/status");
        std::string line;
        bool ours = false;
        while (std::getline(status, line))
            if (line.rfind("PPid:", 0) == 0) {
                std::istringstream value(line.substr(5));
                std::string ppid;
                value >> ppid;
                ours = ppid == self;
                break;
            }
        if (!ours) continue;
        std::vector<char> buf(4096);
        const ssize_t n = ::readlink(("/proc/" + name + "/exe").c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) continue;
        const std::string exe(buf.data(), static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < executables.size(); ++i)
            // A swapped executable shows as "(deleted)" in processes that still run the old one.
            if (exe == executables[i] || exe == executables[i] + " (deleted)") {
                found.push_back({static_cast<pid_t>(std::stoi(name)), i});
                break;
            }
    }
    ::closedir(proc);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data_dir = argc > 1 ? argv[1] : defaultDataDirectory();
    if (data_dir.empty()) {
        std::fprintf(stderr, "tumblenest-session: no data directory for this user\n");
        return 1;
    }
    if (data_dir.back() != '/') data_dir += '/';
    const std::string shell = data_dir + "tumblenest";
    const std::string updater = data_dir + "update";
    keepTheSandbox();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &sa, nullptr);

    RestartPolicy policy(5, std::chrono::seconds(60));
    g_shell = startShell(shell);
    bool handing_over = false;  // the shell ended for an update: waiting for the updater's new shell
    // The updaters of a hand-over that the runner has not reaped yet. Once it has reaped them all,
    // every process they started is the runner's own child (the kernel hands a dying process's
    // children to the subreaper before its end can be reaped), so a shell on its way is then seen
    // for certain: as a child still running the updater's executable, or already the shell's.
    std::vector<pid_t> updaters;
    const auto shellEnded = [&]() {
        if (policy.onShellEnd({false, -1}, RestartPolicy::Clock::now()) == SessionStep::GiveUp) {
            std::fprintf(stderr, "tumblenest-session: the shell keeps ending; the session ends\n");
            return false;
        }
        std::fprintf(stderr, "tumblenest-session: no shell after the update; starting it again\n");
        g_shell = startShell(shell);
        return true;
    };
    for (;;) {
        int status = 0;
        // During a hand-over the runner also looks for the new shell between ends: the updater's
        // child is adopted only once it runs the shell's executable, which may be after the updater
        // itself has ended.
        const pid_t pid = ::waitpid(-1, &status, handing_over ? WNOHANG : 0);
        if (pid < 0 && errno == EINTR) continue;
        if (pid < 0 && !handing_over) return 0;  // no child left at all
        if (pid > 0 && pid == g_shell) {
            g_shell = -1;
            const ShellEnd end{WIFSIGNALED(status),
                               WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status)};
            if (g_stop) return 0;
            if (!end.signaled && end.code == 0) {
                // The shell's children are the runner's by now: an updater it started is among them.
                updaters.clear();
                for (const Running& r : childrenRunning({updater}))
                    updaters.push_back(r.pid);
                if (!updaters.empty()) {
                    handing_over = true;
                    continue;
                }
            }
            switch (policy.onShellEnd(end, RestartPolicy::Clock::now())) {
                case SessionStep::End:
                    return 0;
                case SessionStep::Restart:
                    std::fprintf(stderr, "tumblenest-session: the shell %s %d; starting it again\n",
                                 end.signaled ? "was killed by signal" : "ended with code", end.code);
                    g_shell = startShell(shell);
                    break;
                case SessionStep::GiveUp:
                    std::fprintf(stderr, "tumblenest-session: the shell keeps ending; the session ends\n");
                    return 1;
            }
        } else if (handing_over) {
            if (g_stop) return 0;
            if (pid > 0) std::erase(updaters, pid);
            // One look at the runner's children decides: a shell is adopted; a child still running
            // the updater's executable may yet become one (or is an updater still at work).
            const auto running = childrenRunning({shell, updater});
            const auto adopted = std::find_if(running.begin(), running.end(),
                                              [](const Running& r) { return r.executable == 0; });
            if (adopted != running.end()) {
                g_shell = adopted->pid;
                handing_over = false;
                updaters.clear();
            } else if (updaters.empty() && running.empty()) {
                // Every updater was reaped and nothing it started can become a shell: it started none,
                // or the one it started died before it was adopted. The child must not be left
                // without one.
                handing_over = false;
                if (!shellEnded()) return 1;
            } else if (pid <= 0) {
                ::usleep(50'000);
            }
        }
        // Any other process is a program the child started whose parent has ended: it is reaped
        // and otherwise left alone.
    }
}
