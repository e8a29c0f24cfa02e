#include "platform/linux/linux_shell_open.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "common/ascii_fold.h"
#include "platform/shortcuts/shell_link_format.h"
#include "platform/shortcuts/shell_links.h"

namespace tn {
namespace {

// Descriptors above this are left to close_range; without it (old kernels) only these are closed.
constexpr int kFallbackDescriptorLimit = 4096;
// How far up its parents a process is followed in looking for this one.
constexpr int kLongestParentChain = 64;

// What /proc/PID/stat says about a process.
struct ProcessStat {
    char state = 0;
    int parent = 0;
    int session = 0;
};

std::optional<ProcessStat> readStat(int pid) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[1024];
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer, sizeof buffer - 1);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0) return std::nullopt;
    buffer[got] = '\0';
    // "pid (command) state ppid pgrp session ...": the command may hold spaces and parentheses,
    // so the fields are read after its last ")".
    const char* close = std::strrchr(buffer, ')');
    if (close == nullptr) return std::nullopt;
    ProcessStat stat;
    int group = 0;
    if (std::sscanf(close + 1, " %c %d %d %d", &stat.state, &stat.parent, &group, &stat.session) != 4)
        return std::nullopt;
    return stat;
}

std::vector<int> processIds() {
    std::vector<int> out;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return out;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && pid > 0) out.push_back(static_cast<int>(pid));
    }
    ::closedir(proc);
    return out;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// "https://…", "mailto:…": a scheme of two or more characters before the first ':' (one letter is a
// drive, "C:\…").
bool isAddress(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    if (!isAsciiLetter(text[0])) return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](char c) { return isAsciiLetterOrDigit(c) || c == '+' || c == '-' || c == '.'; });
}

std::string currentFolder() {
    std::string buffer(PATH_MAX, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {};
    buffer.resize(buffer.find('\0'));
    return buffer;
}

// The file exec is to run for name: a name with a "/" as it stands (made absolute, as the program
// changes folder before exec), any other the first executable of that name in PATH.
std::optional<std::string> findExecutable(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (name.front() == '/') return name;
        const std::string here = currentFolder();
        if (here.empty()) return std::nullopt;
        return here + "/" + name;
    }
    const char* env = std::getenv("PATH");
    const std::string path = env != nullptr && *env != '\0' ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find(':', begin);
        if (end == std::string::npos) end = path.size();
        const std::string folder = end == begin ? "." : path.substr(begin, end - begin);
        const std::string candidate = folder + "/" + name;
        if (isExecutableFile(candidate)) return candidate;
        begin = end + 1;
    }
    return std::nullopt;
}

// A file name as exec takes it: one without a "/" is in the current folder, not looked for in PATH.
std::string asPath(const std::string& file) {
    return file.find('/') == std::string::npos ? "./" + file : file;
}

// Child side: reports errno through the pipe and ends.
[[noreturn]] void fail(int report) {
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// Runs in the child of fork(): only async-signal-safe calls from here on.
[[noreturn]] void runDetached(const char* executable, char* const* argv, const char* folder, int report) {
    // A session of its own: the program outlives the shell and never gets the shell's terminal.
    if (::setsid() < 0) fail(report);
    // The program runs in a grandchild, which init adopts when this child ends at once: nobody
    // has to wait for it. _Fork runs no fork handlers, which may not be safe here.
    const pid_t grandchild = ::_Fork();
    if (grandchild < 0) fail(report);
    if (grandchild > 0) ::_exit(0);

    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr);

    if (folder != nullptr && ::chdir(folder) != 0) fail(report);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0) fail(report);
    if (null != STDIN_FILENO) ::close(null);
    // Every descriptor but the standard ones closes on exec, the report pipe included.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < kFallbackDescriptorLimit; ++fd) {
            if (fd != report) ::close(fd);
        }
    }
    ::execv(executable, argv);
    fail(report);
}

}  // namespace

LinuxShellOpen::LinuxShellOpen(IShellLinks& links, std::string opener)
    : links_(links), opener_(std::move(opener)) {}

std::optional<int> LinuxShellOpen::spawnDetached(const std::vector<std::string>& arguments,
                                                 const std::string& working_folder) {
    if (arguments.empty()) return std::nullopt;
    const auto executable = findExecutable(arguments.front());
    if (!executable) return std::nullopt;
    // Everything the child needs is built before fork: it may not allocate.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const char* folder = working_folder.empty() ? nullptr : working_folder.c_str();

    // Closed on exec: end of file says the program started, an errno says why it did not.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return std::nullopt;
    }
    if (child == 0) runDetached(executable->c_str(), argv.data(), folder, report[1]);
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // The child made the session (setsid), so its id is the session's.
    if (got != 0) return std::nullopt;
    return static_cast<int>(child);
}

bool LinuxShellOpen::spawn(const std::vector<std::string>& arguments, const std::string& working_folder) {
    last_program_ = spawnDetached(arguments, working_folder);
    if (last_program_) programs_.insert(*last_program_);
    return last_program_.has_value();
}

bool LinuxShellOpen::running(int program) {
    if (program <= 0) return false;
    for (const int pid : processIds()) {
        const auto stat = readStat(pid);
        if (stat && stat->session == program && stat->state != 'Z' && stat->state != 'X') return true;
    }
    return false;
}

std::optional<int> LinuxShellOpen::programOf(int pid) {
    if (pid <= 0) return std::nullopt;
    const auto stat = readStat(pid);
    if (!stat) return std::nullopt;
    if (programs_.count(stat->session) != 0) return stat->session;
    const int self = static_cast<int>(::getpid());
    // Up the parent chain, at most as many steps as there can be processes in a chain that matters.
    int parent = stat->parent;
    for (int step = 0; step < kLongestParentChain && parent > 1; ++step) {
        if (parent == self) return self;
        const auto up = readStat(parent);
        if (!up) break;
        parent = up->parent;
    }
    return std::nullopt;
}

bool LinuxShellOpen::open(const std::string& verb, const std::string& file, const std::string& parameters,
                          const std::string& working_folder) {
    last_program_.reset();
    if (!verb.empty() && !equalIgnoringAsciiCase(verb, "open")) return false;
    return openFile(file, parameters, working_folder, true);
}

bool LinuxShellOpen::openFile(const std::string& file, const std::string& parameters,
                              const std::string& working_folder, bool follow_links) {
    if (file.empty()) return false;
    const auto extra = splitCommandLine(parameters);
    if (!extra) return false;
    const auto withParameters = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), extra->begin(), extra->end());
        return arguments;
    };

    switch (shortcutFormat(file)) {
        case ShortcutFormat::DesktopEntry: {
            const auto target = links_.resolve(file);
            if (!target) return false;
            const auto command = splitCommandLine(target->path);
            if (!command || command->empty()) return false;
            return spawn(withParameters(*command),
                         target->working_folder.empty() ? working_folder : target->working_folder);
        }
        case ShortcutFormat::ShellLink: {
            if (!follow_links) return false;
            const auto target = links_.resolve(file);
            if (!target) return false;
            return openFile(target->path, parameters,
                            target->working_folder.empty() ? working_folder : target->working_folder, false);
        }
        case ShortcutFormat::None:
            break;
    }
    if (isExecutableFile(file)) return spawn(withParameters({asPath(file)}), working_folder);
    if (exists(file) || isAddress(file)) return spawn({opener_, file}, working_folder);
    const auto command = splitCommandLine(file);
    if (!command || command->empty()) return false;
    return spawn(withParameters(*command), working_folder);
}

bool LinuxShellOpen::start(const std::string& program, const std::string& working_folder) {
    last_program_.reset();
    if (program.empty()) return false;
    if (exists(program)) return spawn({asPath(program)}, working_folder);
    const auto command = splitCommandLine(program);
    if (!command || command->empty()) return false;
    return spawn(*command, working_folder);
}

}  // namespace tn
