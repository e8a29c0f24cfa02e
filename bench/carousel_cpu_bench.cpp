// The CPU the real shell uses while its link carousel scrolls, against the same shell with scrolling
// switched off (settings line 6 "no"), on the screen a child sees: the parent password set (no
// first-run form), 20 sites with thumbnails of their own, openbox with the shipped window-manager
// configuration, 1280x1024. Each case copies the built shell into a fresh folder and runs it on a
// private Xvfb; both shells run side by side for the whole measurement, and once both windows are up
// and the first page has loaded, samples of the two take turns (off, on, off, on, ...), so load from
// other work falls on both alike. A sample reads the CPU time (user + system) of
//   - the shell process itself,
//   - its descendants (the web engine's helper and renderer processes),
//   - the X server, which does the drawing the shell asks for,
// at the start and the end of its window. Figures are percent of one core, medians of the samples.
// Goal: the shell's own CPU while scrolling is at most 1% of one core.
//
// TN_CAROUSEL_SECONDS=N sets each sample's window (default 10), TN_CAROUSEL_SAMPLES=N the samples per
// case (default 5).

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/shell_copy.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSiteCount = 20;
constexpr double kGoalPercent = 1.0;
constexpr std::size_t kLinkScrollingLine = 6;

struct Figures {
    std::vector<double> shell, descendants, x_server;  // percent of one core, per sample
    int descendant_count = 0;
    bool window_seen = false;
};

// Keyed by "on" / "off"; filled by the benchmark, printed by main.
std::map<std::string, Figures> g_results;

int fromEnvironment(const char* name, int fallback) {
    if (const char* s = std::getenv(name)) {
        const int n = std::atoi(s);
        if (n > 0) return n;
    }
    return fallback;
}
int windowSeconds() {
    return fromEnvironment("TN_CAROUSEL_SECONDS", 10);
}
int samples() {
    return fromEnvironment("TN_CAROUSEL_SAMPLES", 5);
}

struct ProcStat {
    pid_t ppid = 0;
    unsigned long long ticks = 0;  // utime + stime
    unsigned long long start = 0;  // start time since boot, tells a reused pid apart
    std::string comm;
};

// Fields of /proc/PID/stat after the command name, which may itself hold spaces and parentheses.
bool readStat(pid_t pid, ProcStat& out) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    out.comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;)
        fields.push_back(f);
    // fields[0] is the state (field 3 of the file), so field N is fields[N - 3].
    if (fields.size() < 20) return false;
    out.ppid = static_cast<pid_t>(std::stol(fields[1]));
    out.ticks = std::stoull(fields[11]) + std::stoull(fields[12]);
    out.start = std::stoull(fields[19]);
    return true;
}

std::map<pid_t, ProcStat> allProcesses() {
    std::map<pid_t, ProcStat> out;
    DIR* dir = ::opendir("/proc");
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        ProcStat s;
        if (readStat(static_cast<pid_t>(pid), s)) out.emplace(static_cast<pid_t>(pid), s);
    }
    ::closedir(dir);
    return out;
}

// Every process below root (not root itself), found through the parent links.
std::map<pid_t, ProcStat> descendantsOf(pid_t root, const std::map<pid_t, ProcStat>& all) {
    std::map<pid_t, std::vector<pid_t>> children;
    for (const auto& [pid, s] : all)
        children[s.ppid].push_back(pid);
    std::map<pid_t, ProcStat> out;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        const pid_t p = todo.back();
        todo.pop_back();
        const auto it = children.find(p);
        if (it == children.end()) continue;
        for (pid_t c : it->second) {
            if (out.emplace(c, all.at(c)).second) todo.push_back(c);
        }
    }
    return out;
}

// CPU ticks used between two snapshots; a process that appeared in between counts from zero. One that
// ended in between is lost, which for the long-lived engine processes does not happen in practice.
unsigned long long ticksBetween(const std::map<pid_t, ProcStat>& before,
                                const std::map<pid_t, ProcStat>& after) {
    unsigned long long sum = 0;
    for (const auto& [pid, s] : after) {
        const auto b = before.find(pid);
        const bool same = b != before.end() && b->second.start == s.start;
        sum += same ? s.ticks - b->second.ticks : s.ticks;
    }
    return sum;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}

std::string joinCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

// The copied shell's data (its parent password kept): scrolling on or off, and 20 sites, each with a
// thumbnail file of its own (copies of the shipped pictures), so the carousel decodes and scales 20
// pictures as it goes round.
void prepareData(const tn::test::TempDir& dir, bool scrolling) {
    std::vector<std::string> config = splitLines(dir.read("files/config.ini"));
    if (config.size() < 25) config.resize(25);
    config[kLinkScrollingLine] = scrolling ? "yes" : "no";
    dir.write("files/config.ini", joinCrLf(config));

    std::vector<fs::path> pictures;
    for (const auto& e : fs::directory_iterator(dir.file("files/links"))) {
        if (e.is_regular_file()) pictures.push_back(e.path());
    }
    std::sort(pictures.begin(), pictures.end());
    if (pictures.empty()) throw std::runtime_error("no thumbnails in the staged files/links");

    std::vector<std::string> sites;
    for (int i = 1; i <= kSiteCount; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", i);
        const std::string thumbnail = std::string("site") + number + ".jpg";
        fs::copy_file(pictures[static_cast<std::size_t>(i - 1) % pictures.size()],
                      dir.file("files/links/" + thumbnail), fs::copy_options::overwrite_existing);
        sites.push_back(std::string("Site number ") + number + " #| https://site" + number + ".example/ #| " +
                        thumbnail);
    }
    dir.write("files/sites.ini", joinCrLf(sites));
}

// The shell renames its window "Tumblenest" once its main form is set up. Asked through xdotool, so
// that this file needs no Xlib; without xdotool the shell simply gets a few seconds.
bool waitForWindow(const std::string& display, tn::test::ChildProcess& shell) {
    const std::string probe = "DISPLAY=" + display + " xdotool search --name '^Tumblenest$' >/dev/null 2>&1";
    bool have_tool = true;
    const bool seen = tn::test::eventually(
        [&] {
            if (!shell.running()) return true;
            const int rc = std::system(probe.c_str());
            if (rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 127) have_tool = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return !have_tool || (rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
        },
        std::chrono::seconds(30));
    if (!have_tool) std::this_thread::sleep_for(std::chrono::seconds(5));
    return seen && have_tool && shell.running();
}

// The X servers this process has started.
std::set<pid_t> xvfbProcesses() {
    std::set<pid_t> out;
    for (const auto& [pid, stat] : descendantsOf(::getpid(), allProcesses())) {
        if (stat.comm == "Xvfb") out.insert(pid);
    }
    return out;
}

// One copy of the shell on its own X server with openbox, running until destroyed.
class RunningShell {
public:
    explicit RunningShell(bool scrolling)
        : earlier_servers_(xvfbProcesses()),
          x_({.window_manager = true,
              .width = 1280,
              .height = 1024,
              .window_manager_config = std::string(TN_SOURCE_DIR) + "/scripts/openbox-child.xml"}) {
        tn::test::copyShell(dir_.path());
        prepareData(dir_, scrolling);
        if (!x_.ok()) throw std::runtime_error("Xvfb did not start");
        // This server's process: the Xvfb below this process that was not there before.
        for (const pid_t pid : xvfbProcesses()) {
            if (!earlier_servers_.count(pid)) x_pid_ = pid;
        }
        std::map<std::string, std::string> env{{"DISPLAY", x_.display()}, {"QT_QPA_PLATFORM", "xcb"}};
        if (::geteuid() == 0) env["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
        shell_ =
            std::make_unique<tn::test::ChildProcess>(std::vector<std::string>{dir_.file("tumblenest")}, env);
        window_seen_ = waitForWindow(x_.display(), *shell_);
        if (!shell_->running()) throw std::runtime_error("the shell ended before the measurement");
    }
    ~RunningShell() {
        shell_->kill(SIGTERM);
        if (shell_->wait(std::chrono::seconds(10)) < 0) shell_->kill(SIGKILL);
        shell_->wait(std::chrono::seconds(5));
        // Engine processes that outlive the shell share its process group.
        ::kill(-shell_->pid(), SIGKILL);
    }
    RunningShell(const RunningShell&) = delete;
    RunningShell& operator=(const RunningShell&) = delete;

    struct Snapshot {
        ProcStat shell, x;
        std::map<pid_t, ProcStat> descendants;
    };
    Snapshot snapshot() const {
        const auto all = allProcesses();
        Snapshot s;
        if (const auto it = all.find(shell_->pid()); it != all.end()) s.shell = it->second;
        if (const auto it = all.find(x_pid_); it != all.end()) s.x = it->second;
        s.descendants = descendantsOf(shell_->pid(), all);
        return s;
    }
    bool running() { return shell_->running(); }
    bool windowSeen() const { return window_seen_; }

private:
    tn::test::TempDir dir_;
    std::set<pid_t> earlier_servers_;
    tn::test::XServer x_;
    pid_t x_pid_ = -1;
    std::unique_ptr<tn::test::ChildProcess> shell_;
    bool window_seen_ = false;
};

// One sample of shell: its CPU over a window of the set length.
void sample(RunningShell& shell, Figures& f) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto before = shell.snapshot();
    std::this_thread::sleep_for(std::chrono::seconds(windowSeconds()));
    const auto after = shell.snapshot();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!shell.running()) throw std::runtime_error("the shell ended during the measurement");
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const auto percent = [&](unsigned long long ticks) {
        return 100.0 * static_cast<double>(ticks) / tick / seconds;
    };
    f.shell.push_back(percent(after.shell.ticks - before.shell.ticks));
    f.descendants.push_back(percent(ticksBetween(before.descendants, after.descendants)));
    f.x_server.push_back(percent(after.x.ticks - before.x.ticks));
    f.descendant_count = static_cast<int>(after.descendants.size());
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_ShellCpu(benchmark::State& state) {
    for (auto _ : state) {
        try {
            RunningShell off(false);
            RunningShell on(true);
            // The engine's first page load and the first paints are start-up work, not scrolling.
            std::this_thread::sleep_for(std::chrono::seconds(3));
            Figures& f_off = g_results["off"];
            Figures& f_on = g_results["on"];
            f_off = {};
            f_on = {};
            f_off.window_seen = off.windowSeen();
            f_on.window_seen = on.windowSeen();
            for (int i = 0; i < samples(); ++i) {
                sample(off, f_off);
                sample(on, f_on);
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    const Figures& on = g_results["on"];
    const Figures& off = g_results["off"];
    state.counters["shell_cpu_pct"] = median(on.shell);
    state.counters["shell_off_cpu_pct"] = median(off.shell);
    state.counters["xvfb_cpu_pct"] = median(on.x_server);
    if (!on.window_seen || !off.window_seen)
        state.SetLabel("main window not seen; measured after a fixed wait");
}
BENCHMARK(BM_ShellCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void printSummary() {
    const auto on = g_results.find("on");
    const auto off = g_results.find("off");
    if (on == g_results.end() || off == g_results.end() || on->second.shell.empty() ||
        off->second.shell.empty()) {
        std::printf("\nno summary: a case did not complete\n");
        return;
    }
    std::printf(
        "\n%d sites, 1280x1024 with openbox, password set; medians of %zu samples of %d s per case, "
        "interleaved; percent of one core\n",
        kSiteCount, on->second.shell.size(), windowSeconds());
    std::printf("%-22s %10s %10s %10s\n", "", "scrolling", "off", "on-off");
    const auto row = [](const char* what, const std::vector<double>& a, const std::vector<double>& b) {
        std::printf("%-22s %10.2f %10.2f %10.2f\n", what, median(a), median(b), median(a) - median(b));
    };
    row("shell", on->second.shell, off->second.shell);
    row("shell descendants", on->second.descendants, off->second.descendants);
    row("X server", on->second.x_server, off->second.x_server);
    std::printf("shell samples, scrolling:");
    for (const double v : on->second.shell)
        std::printf(" %.2f", v);
    std::printf("\nshell samples, off:      ");
    for (const double v : off->second.shell)
        std::printf(" %.2f", v);
    const double shell = median(on->second.shell);
    std::printf("\ngoal: shell while scrolling <= %.1f%% of one core: %.2f%% %s\n", kGoalPercent, shell,
                shell <= kGoalPercent ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
