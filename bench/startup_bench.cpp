// The real shell's start-up with a blocked list of 5,000,000 entries against the same shell with a
// list of one entry, measured in the same run. Each start copies the built shell into a fresh folder,
// writes the list, starts the shell on a private Xvfb (1280x1024) with openbox and the shipped
// window-manager configuration, and measures
//   - the time from starting the process until its main window ("Tumblenest") is mapped,
//   - the time until its first navigation was let through: the home page file is opened (watched with
//     inotify; the engine opens it only after the navigation filter allowed it),
//   - the shell's peak resident memory (VmHWM) a few seconds after the window, once the home page
//     has loaded and the list has been checked or indexed,
// as the median of a few starts. The cases take turns (empty, indexed, stale, empty, ...), so load
// from other work falls on all of them alike. Cases:
//   empty     a list of one entry
//   indexed   5M entries whose saved index matches the list (the usual start)
//   stale     5M entries with no saved index (the first start after the list file changed): the index
//             is made in the background while navigations are answered from the list read.
// Goals: window of "indexed" within 1.3x "empty"; first navigation of "stale" within 2x "empty"; peak
// memory of "indexed" and of "stale" at most the empty shell's plus 2x the list file's bytes.
//
// TN_STARTUP_RUNS=N sets the starts per case (default 3).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/shell_copy.h"
#include "support/temp_dir.h"
#include "support/x_server.h"
#include "websites/blocked_list.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kEntries = 5'000'000;

struct Figures {
    std::vector<double> window_s;
    std::vector<double> navigation_s;
    std::vector<double> peak_mb;
    double file_mb = 0;
};
std::map<std::string, Figures> g_results;

int runs() {
    if (const char* s = std::getenv("TN_STARTUP_RUNS")) {
        const int n = std::atoi(s);
        if (n > 0) return n;
    }
    return 3;
}

// Host names of two to four labels, as block lists hold them (about 18 bytes a line on average).
const std::string& bigList() {
    static const std::string text = [] {
        std::mt19937 random(77);
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        static constexpr const char* kEndings[] = {"com", "net", "org", "io", "de", "ru", "info", "xyz"};
        std::string out;
        out.reserve(kEntries * 20);
        for (std::size_t i = 0; i < kEntries; ++i) {
            const int labels = 1 + static_cast<int>(random() % 3);
            for (int l = 0; l < labels; ++l) {
                for (auto n = 3 + random() % 7; n > 0; --n)
                    out += kLetters[random() % 36];
                out += '.';
            }
            out += kEndings[random() % 8];
            out += "\r\n";
        }
        return out;
    }();
    return text;
}

// Whether a viewable window named "Tumblenest" sits at the top level or, under a window manager, in a
// frame one level below it.
bool namedViewable(Display* display, Window parent_window, int depth) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent_window, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            found = std::string(name) == "Tumblenest";
            XFree(name);
        }
        if (!found && depth > 0) found = namedViewable(display, children[i], depth - 1);
    }
    if (children) XFree(children);
    return found;
}

bool windowMapped(Display* display) {
    return namedViewable(display, DefaultRootWindow(display), 1);
}

double peakMegabytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// Watches one file for being opened.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0)
            throw std::runtime_error("cannot watch " + path);
    }
    ~OpenWatch() { ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    // True once the file has been opened since the watch began (waits up to timeout_ms for it).
    bool opened(int timeout_ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return false;
        alignas(inotify_event) char buffer[4096];
        return ::read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
};

// One start of the shell with the named case's list.
void startOnce(const std::string& name) {
    Figures& f = g_results[name];
    tn::test::TempDir dir;
    tn::test::copyShell(dir.path());
    const std::string list_path = dir.file("files/blocked.ini");
    dir.write("files/blocked.ini", name == "empty" ? std::string("nothing.example\r\n") : bigList());
    f.file_mb = static_cast<double>(std::filesystem::file_size(list_path)) / 1e6;
    if (name == "indexed") {
        // The index a previous start would have saved, made by the shell's own code.
        tn::BlockedList list;
        list.open(list_path, tn::defaultFileSystem());
        list.waitReady();
    }

    tn::test::XServer x({.window_manager = true,
                         .width = 1280,
                         .height = 1024,
                         .window_manager_config = std::string(TN_SOURCE_DIR) + "/scripts/openbox-child.xml"});
    if (!x.ok()) throw std::runtime_error("Xvfb did not start");
    Display* display = XOpenDisplay(x.display().c_str());
    if (!display) throw std::runtime_error("cannot open the display");
    XSetErrorHandler(ignoreXErrors);
    OpenWatch home(dir.file("files/index.htm"));

    std::map<std::string, std::string> env{{"DISPLAY", x.display()}, {"QT_QPA_PLATFORM", "xcb"}};
    if (::geteuid() == 0) env["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
    const auto start = Clock::now();
    const auto since = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    tn::test::ChildProcess shell({dir.file("tumblenest")}, env);
    double window_s = 0, navigation_s = 0;
    while ((window_s == 0 || navigation_s == 0) && shell.running() && since() < 120) {
        if (navigation_s == 0 && home.opened(window_s == 0 ? 2 : 20)) navigation_s = since();
        if (window_s == 0 && windowMapped(display)) window_s = since();
    }
    // The peak after the home page and the list's background work (an index made while a pair of
    // cores is busy can take longer than this; the figure is then a floor).
    while (shell.running() && since() < window_s + 8)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double peak = peakMegabytes(shell.pid());
    const bool survived = shell.running();
    shell.kill(SIGTERM);
    if (shell.wait(std::chrono::seconds(10)) < 0) shell.kill(SIGKILL);
    shell.wait(std::chrono::seconds(5));
    ::kill(-shell.pid(), SIGKILL);
    XCloseDisplay(display);
    if (window_s == 0 || navigation_s == 0 || !survived)
        throw std::runtime_error(name +
                                 ": the shell did not show its window or its home page, or ended early");
    f.window_s.push_back(window_s);
    f.navigation_s.push_back(navigation_s);
    f.peak_mb.push_back(peak);
}

constexpr const char* kCases[] = {"empty", "indexed", "stale"};

// Every case in turn, a few times over.
void BM_StartUp(benchmark::State& state) {
    for (auto _ : state) {
        try {
            for (int run = 0; run < runs(); ++run) {
                for (const char* name : kCases)
                    startOnce(name);
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

BENCHMARK(BM_StartUp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-9s %12s %16s %12s %10s   (median of %d starts, cases interleaved)\n", "list", "window",
                "first navigation", "peak memory", "file", runs());
    for (const char* name : kCases) {
        const Figures& f = g_results[name];
        if (f.window_s.empty()) continue;
        std::printf("%-9s %10.3f s %14.3f s %9.0f MB %7.0f MB\n", name, median(f.window_s),
                    median(f.navigation_s), median(f.peak_mb), f.file_mb);
    }
    const Figures& empty = g_results["empty"];
    const Figures& indexed = g_results["indexed"];
    const Figures& stale = g_results["stale"];
    if (empty.window_s.empty() || indexed.window_s.empty() || stale.window_s.empty()) return 0;
    const double window = median(indexed.window_s) / median(empty.window_s);
    const double navigation = median(stale.navigation_s) / median(empty.navigation_s);
    const double indexed_extra = median(indexed.peak_mb) - median(empty.peak_mb);
    const double stale_extra = median(stale.peak_mb) - median(empty.peak_mb);
    const double limit_mb = 2 * indexed.file_mb;
    std::printf("\n%-56s %10s %10s\n", "goal", "measured", "limit");
    std::printf("%-56s %8.2f x %8.2f x   %s\n", "window shown, 5M indexed / empty list", window, 1.3,
                window <= 1.3 ? "met" : "NOT MET");
    std::printf("%-56s %8.2f x %8.2f x   %s\n", "first navigation, 5M stale / empty list", navigation, 2.0,
                navigation <= 2.0 ? "met" : "NOT MET");
    std::printf("%-56s %7.0f MB %7.0f MB   %s\n", "peak memory above the empty shell's, indexed (2x file)",
                indexed_extra, limit_mb, indexed_extra <= limit_mb ? "met" : "NOT MET");
    std::printf("%-56s %7.0f MB %7.0f MB   %s\n", "peak memory above the empty shell's, stale (2x file)",
                stale_extra, limit_mb, stale_extra <= limit_mb ? "met" : "NOT MET");
    return 0;
}
