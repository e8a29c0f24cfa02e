/*
 * Starts an Xvfb server, and optionally openbox on it, as child processes, and stops them again in
 * the destructor; ChildProcess does the same for any other program. Every child comes from one
 * fork/exec helper that puts it in its own process group and has it killed when the test process
 * dies. The constructor learns the display number through a pipe that Xvfb writes to, then waits
 * until the window manager both announces itself and manages a probe window; display_ stays empty
 * when any step fails. ChildProcess records when it has reaped the child, so a reaped child is not
 * waited for or signalled again.
 */
#include "support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace tn::test {
namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            int keep_fd = -1) {
    const pid_t pid = ::fork();
    // The parent gets the child's pid, or -1 when fork fails; everything below runs only in the
    // child.
    if (pid != 0) return pid;
    // Child: its own process group, and killed with the test process, so that a test that dies never
    // leaves an X server or a shell running.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Entries in env override the inherited environment before exec, e.g. DISPLAY for the window
    // manager.
    for (const auto& [k, v] : env)
        ::setenv(k.c_str(), v.c_str(), 1);
    // A child given a descriptor to write to, like Xvfb's -displayfd pipe, keeps its stdout and
    // stderr as well.
    if (keep_fd < 0) {
        // Quiet children: their chatter would bury the test's own output.
        const int null = ::open("/dev/null", O_WRONLY);
        // Setting TN_TEST_VERBOSE to any value keeps the children's output.
        if (null >= 0 && std::getenv("TN_TEST_VERBOSE") == nullptr) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
    }
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execvp needs a null-terminated array and searches PATH for argv[0]; 127 is the shell's usual
    // code for a command that could not be run.
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

bool windowManagerRunning(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    // A running EWMH window manager sets this root property to one window id, so exactly one item
    // means one is present.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &items, &after, &data) == Success &&
                       items == 1;
    if (data) XFree(data);
    XCloseDisplay(d);
    return found;
}

// openbox names itself before it acts on map requests, and a window mapped in between stays unmapped;
// a probe window that it has taken on (given WM_STATE) shows that it is ready.
bool windowManagerManages(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    const Atom wm_state = XInternAtom(d, "WM_STATE", False);
    bool managed = false;
    // Up to 20 probes of 500 ms each, so about ten seconds at most plus server round trips.
    for (int attempt = 0; attempt < 20 && !managed; ++attempt) {
        // A fresh 10x10 window per attempt, destroyed afterwards either way, so failed probes do
        // not pile up.
        const Window probe = XCreateSimpleWindow(d, XDefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(d, probe);
        XSync(d, False);
        managed = eventually(
            [&] {
                Atom type = None;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char* data = nullptr;
                // The window manager adds WM_STATE to a window it has taken on, so any item of
                // that property is proof.
                const bool has = XGetWindowProperty(d, probe, wm_state, 0, 2, False, AnyPropertyType, &type,
                                                    &format, &items, &after, &data) == Success &&
                                 items > 0;
                if (data) XFree(data);
                return has;
            },
            std::chrono::milliseconds(500));
        XDestroyWindow(d, probe);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return managed;
}

}  // namespace

XServer::XServer(Options options) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    // Depth 24 at the requested size: 1024x768x24 with the default options.
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    // -displayfd gets the pipe's write end, which the child inherits because the pipe was made
    // without close-on-exec; -noreset keeps the server from resetting when its last client
    // disconnects.
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                     "-noreset"},
                    {}, fds[1]);
    ::close(fds[1]);
    // Xvfb writes the display number it picked once it accepts connections.
    std::string number;
    // The parent's write end is already closed, so a read of 0 means Xvfb exited without writing.
    // Reading stops at the first newline or after 20 seconds.
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[32];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<std::size_t>(n));
        if (number.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    // Strips trailing newlines and spaces: "1\n" becomes "1" and the display ":1".
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty()) return;
    display_ = ":" + number;
    if (options.window_manager) {
        std::vector<std::string> argv{"openbox", "--sm-disable"};
        if (!options.window_manager_config.empty()) {
            argv.push_back("--config-file");
            argv.push_back(options.window_manager_config);
        }
        window_manager_ = spawn(argv, {{"DISPLAY", display_}});
        // Waits up to the default 10 seconds for the name, then for a managed probe; failing
        // either leaves display_ empty so ok() is false, while the destructor still stops both
        // children.
        if (!eventually([&] { return windowManagerRunning(display_); }) || !windowManagerManages(display_)) {
            display_.clear();
        }
    }
}

XServer::~XServer() {
    // The window manager goes first, before the server it is a client of.
    for (pid_t pid : {window_manager_, server_}) {
        if (pid <= 0) continue;
        ::kill(pid, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // SIGTERM first, then polls every 10 ms for up to 5 seconds; after that SIGKILL and a
        // blocking wait, so no zombie is left behind.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env)
    : pid_(spawn(argv, env)) {}

ChildProcess::~ChildProcess() {
    // running() also reaps a child that has already exited, so a finished child is not killed.
    if (pid_ > 0 && running()) {
        ::kill(pid_, SIGKILL);
        wait(std::chrono::seconds(5));
    }
}

bool ChildProcess::running() {
    if (reaped_ || pid_ <= 0) return false;
    int status = 0;
    // r == pid_ means the child exited and is reaped now; 0 means it still runs; -1, an error,
    // also reads as not running.
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        status_ = status;
        reaped_ = true;
        return false;
    }
    return r == 0;
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    // -1 when the child still runs at the timeout; it is not signalled here.
    if (!eventually([&] { return !running(); }, timeout)) return -1;
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    // A child ended by SIGKILL (9) gives 137, the shell's convention.
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
}

void ChildProcess::kill(int signal) {
    // Once reaped, the pid may already belong to another process, so it is not signalled.
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

}  // namespace tn::test
