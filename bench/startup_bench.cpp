// The real shell's start-up with a blocked list of 5,000,000 entries against the same shell with an
// empty list, measured in the same run. Each case copies the built shell into a fresh folder, writes
// the list, starts the shell on a private Xvfb (1280x1024) and measures
//   - the time from starting the process until its main window ("Tumblenest") is mapped,
//   - the shell's peak resident memory (VmHWM) a few seconds later, after its home page has loaded and
//     the list has been checked against its saved index,
// as the median of a few starts. Cases:
//   empty     a list of one entry
//   indexed   5M entries whose saved index matches the list (the usual start)
//   stale     5M entries with no saved index (the first start after the list file changed), for
//             information: the window comes at once, navigations wait for the index.
// Goals: window of "indexed" within 1.3x "empty"; peak memory of "indexed" at most the empty shell's
// plus 2x the list file's bytes.
//
// TN_STARTUP_RUNS=N sets the starts per case (default 3).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <signal.h>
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

bool windowMapped(Display* display) {
    Window root = DefaultRootWindow(display), parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return false;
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
    }
    if (children) XFree(children);
    return found;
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

void measure(benchmark::State& state, const std::string& name) {
    Figures& f = g_results[name];
    for (auto _ : state) {
        for (int run = 0; run < runs(); ++run) {
            tn::test::TempDir dir;
            tn::test::copyShell(dir.path());
            const std::string list_path = dir.file("files/blocked.ini");
            dir.write("files/blocked.ini", name == "empty" ? std::string("nothing.example\r\n") : bigList());
            f.file_mb = static_cast<double>(std::filesystem::file_size(list_path)) / 1e6;
            if (name == "indexed") {
                // The index a previous start would have saved, made by the shell's own code.
                tn::BlockedList list;
                list.open(list_path);
                list.waitReady();
            }

            tn::test::XServer x({.window_manager = false, .width = 1280, .height = 1024});
            if (!x.ok()) throw std::runtime_error("Xvfb did not start");
            Display* display = XOpenDisplay(x.display().c_str());
            if (!display) throw std::runtime_error("cannot open the display");
            XSetErrorHandler(ignoreXErrors);

            std::map<std::string, std::string> env{{"DISPLAY", x.display()}, {"QT_QPA_PLATFORM", "xcb"}};
            if (::geteuid() == 0) env["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
            const auto start = Clock::now();
            tn::test::ChildProcess shell({dir.file("tumblenest")}, env);
            bool seen = false;
            while (!seen && shell.running() && Clock::now() - start < std::chrono::seconds(60)) {
                seen = windowMapped(display);
                if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            const double window_s = std::chrono::duration<double>(Clock::now() - start).count();
            std::this_thread::sleep_for(std::chrono::seconds(5));
            const double peak = peakMegabytes(shell.pid());
            const bool survived = shell.running();
            shell.kill(SIGTERM);
            if (shell.wait(std::chrono::seconds(10)) < 0) shell.kill(SIGKILL);
            shell.wait(std::chrono::seconds(5));
            ::kill(-shell.pid(), SIGKILL);
            XCloseDisplay(display);
            if (!seen || !survived) {
                state.SkipWithError("the shell did not show its window or ended early");
                return;
            }
            f.window_s.push_back(window_s);
            f.peak_mb.push_back(peak);
        }
    }
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_StartEmpty(benchmark::State& state) {
    measure(state, "empty");
}
void BM_StartIndexed(benchmark::State& state) {
    measure(state, "indexed");
}
void BM_StartStale(benchmark::State& state) {
    measure(state, "stale");
}

BENCHMARK(BM_StartEmpty)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartIndexed)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartStale)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-9s %12s %12s %10s   (median of %d starts)\n", "list", "window", "peak memory", "file",
                runs());
    for (const char* name : {"empty", "indexed", "stale"}) {
        const Figures& f = g_results[name];
        if (f.window_s.empty()) continue;
        std::printf("%-9s %10.3f s %9.0f MB %7.0f MB\n", name, median(f.window_s), median(f.peak_mb),
                    f.file_mb);
    }
    const Figures& empty = g_results["empty"];
    const Figures& indexed = g_results["indexed"];
    if (empty.window_s.empty() || indexed.window_s.empty()) return 0;
    const double ratio = median(indexed.window_s) / median(empty.window_s);
    const double extra = median(indexed.peak_mb) - median(empty.peak_mb);
    std::printf("\n%-52s %10s %10s\n", "goal", "measured", "limit");
    std::printf("%-52s %8.2f x %8.2f x   %s\n", "window shown, 5M indexed / empty list", ratio, 1.3,
                ratio <= 1.3 ? "met" : "NOT MET");
    std::printf("%-52s %7.0f MB %7.0f MB   %s\n", "peak memory above the empty shell's (limit 2x file)",
                extra, 2 * indexed.file_mb, extra <= 2 * indexed.file_mb ? "met" : "NOT MET");
    return 0;
}
