// The child's window while an update brings a package of 200 MiB: a window that repaints at 60 Hz on
// the GUI thread, the thread the update engine runs on in the shell, while the engine downloads the
// package from nginx on 127.0.0.1 (started by this benchmark, serving from disk) and unpacks it,
// against the same window idle for as long. The rounds alternate, update then idle, so that a change
// of the machine's load lands on both. Per mode, over all rounds:
//   longest gap:  the longest time between two painted frames (what a child sees as a freeze)
//   median round: the median of each round's longest gap
//   p99 gap:      the 99th percentile of the gaps between frames
// and, for the update, the longest single task the engine ran on the GUI thread, with the step it
// began in: where a gap comes from when it is not the machine's load.
// Goal: the longest gap during the update within 50 ms of the idle window's (no freeze a child would
// notice beyond what the idle window shows on this machine). Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include <zip.h>

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "platform/linux/curl_http_client.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "updates/update_engine.h"
#include "updates/update_fixture.h"
#include "updates/update_manifest.h"

namespace {

using namespace tn;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kRounds = 5;
constexpr int kEntries = 20;
constexpr std::size_t kEntryBytes = std::size_t{10} << 20;  // 20 x 10 MiB: 200 MiB, incompressible

// A window that asks for a frame every 16 ms and notes when each one is painted.
class FrameWindow : public QWidget {
public:
    FrameWindow() {
        resize(800, 600);
        connect(&timer_, &QTimer::timeout, this, [this] { update(); });
        timer_.start(16);
    }
    void restart() { frames.clear(); }
    std::vector<Clock::time_point> frames;

protected:
    void paintEvent(QPaintEvent*) override {
        frames.push_back(Clock::now());
        QPainter painter(this);
        const int x = static_cast<int>(frames.size() * 7 % static_cast<std::size_t>(width()));
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(x, 100, 120, 120, Qt::blue);
    }

private:
    QTimer timer_;
};

struct Round {
    double longest_ms = 0;
    std::vector<double> gaps_ms;
};

// The longest task posted to the GUI thread during an update, and the engine's caption when it began.
struct LongestTask {
    const UpdateEngine* engine = nullptr;
    double ms = 0;
    std::string began_in;
};
LongestTask longest_task;

Round measure(const FrameWindow& window) {
    Round round;
    for (std::size_t i = 1; i < window.frames.size(); ++i) {
        const double gap =
            std::chrono::duration<double, std::milli>(window.frames[i] - window.frames[i - 1]).count();
        round.gaps_ms.push_back(gap);
        round.longest_ms = std::max(round.longest_ms, gap);
    }
    return round;
}

// The package: kEntries entries of random bytes, deflated at the fastest level as a packer would.
bool makePackage(const std::string& path) {
    std::string block(kEntryBytes, '\0');
    std::mt19937 random(7);
    for (char& c : block)
        c = static_cast<char>(random());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    for (int i = 0; i < kEntries; ++i) {
        zip_source_t* source = zip_source_buffer(archive, block.data(), block.size(), 0);
        const std::string name = "BigPack/part" + std::to_string(i) + ".bin";
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    return zip_close(archive) == 0;
}

// A server folder that offers the package and nothing else (every list present, so no run reports a
// missing one).
bool makeServer(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder + "/software", error);
    if (error) return false;
    for (const char* name : serverTextFiles())
        if (writeFileAtomically(folder + "/" + name, "", defaultFileSystem())) return false;
    return !writeFileAtomically(folder + "/software.ini", "BigPack", defaultFileSystem()) &&
           !writeFileAtomically(folder + "/currentversion.ini", "202612110000", defaultFileSystem()) &&
           makePackage(folder + "/software/BigPack");
}

// Runs the event loop until done holds, checking every few milliseconds.
void runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(5);
    loop.exec();
}

// Runs the event loop until a frame is painted after the moment now: a task that held the thread at
// the very end of a round counts in its gaps.
void runToNextFrame(const FrameWindow& window) {
    const auto now = Clock::now();
    runUntil([&] { return !window.frames.empty() && window.frames.back() > now; });
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

void report(const char* mode, const std::vector<Round>& rounds) {
    std::vector<double> longest, gaps;
    for (const Round& r : rounds) {
        longest.push_back(r.longest_ms);
        gaps.insert(gaps.end(), r.gaps_ms.begin(), r.gaps_ms.end());
    }
    std::printf("%-8s longest gap %7.1f ms   median round %7.1f ms   p99 gap %6.1f ms   (%zu frames)\n", mode,
                *std::max_element(longest.begin(), longest.end()), percentile(longest, 0.5),
                percentile(gaps, 0.99), gaps.size() + rounds.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!test::NginxServer::installed()) {
        std::fprintf(stderr, "nginx is not installed (%s); scripts/install-deps.sh installs it\n",
                     test::NginxServer::kProgram);
        return 1;
    }
    const test::TempDir work;
    const std::string served = work.file("served");
    std::printf("making the server folder (a package of %zu MiB)...\n", kEntries * kEntryBytes >> 20);
    if (!makeServer(served)) {
        std::fprintf(stderr, "the server folder could not be made\n");
        return 1;
    }
    const test::NginxServer nginx(work.file("nginx"), served);
    if (nginx.port() == 0) {
        std::fprintf(stderr, "nginx did not start: %s\n", nginx.errors().c_str());
        return 1;
    }
    (void)writeFileAtomically(served + "/currentserver.ini", nginx.url(), defaultFileSystem());

    const PostToOwner post = [](std::function<void()> task) {
        QMetaObject::invokeMethod(
            qApp,
            [task = std::move(task)] {
                const auto start = Clock::now();
                const std::string caption =
                    longest_task.engine ? longest_task.engine->display().please_wait_caption : "";
                task();
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (ms > longest_task.ms) longest_task = {longest_task.engine, ms, caption};
            },
            Qt::QueuedConnection);
    };
    FrameWindow window;
    window.show();
    runUntil([&] { return window.frames.size() > 10; });

    std::vector<Round> updating, idle;
    for (int round = 0; round < kRounds; ++round) {
        // An update into a fresh data directory, so that the package is fetched and unpacked each time.
        Clock::duration took{};
        {
            test::UpdateRig rig(nginx.url());
            CurlHttpClient client(post);
            CurlHttpClient pictures(post);
            rig.makeEngine(client, pictures, {}, post);
            longest_task = {rig.engine.get(), 0, ""};
            std::optional<RunEnd> end;
            window.restart();
            const auto start = Clock::now();
            rig.engine->Button14Click([&](RunEnd how) { end = how; });
            runUntil([&] { return end.has_value(); });
            runToNextFrame(window);
            took = Clock::now() - start;
            updating.push_back(measure(window));
            if (end != RunEnd::Complete ||
                !rig.exists("Software/BigPack/part" + std::to_string(kEntries - 1) + ".bin"))
                std::fprintf(stderr, "round %d: the package was not installed\n", round);
            longest_task.engine = nullptr;
            rig.engine.reset();
        }
        window.restart();
        const auto start = Clock::now();
        runUntil([&] { return Clock::now() - start >= took; });
        runToNextFrame(window);
        idle.push_back(measure(window));
        std::printf(
            "round %d: update %.1f s, longest gap %.1f ms (longest task %.1f ms, begun in \"%s\"); "
            "idle, longest gap %.1f ms\n",
            round, std::chrono::duration<double>(took).count(), updating.back().longest_ms, longest_task.ms,
            longest_task.began_in.c_str(), idle.back().longest_ms);
        std::fflush(stdout);
    }
    report("update", updating);
    report("idle", idle);
    double worst_update = 0, worst_idle = 0;
    for (const Round& r : updating)
        worst_update = std::max(worst_update, r.longest_ms);
    for (const Round& r : idle)
        worst_idle = std::max(worst_idle, r.longest_ms);
    std::printf("goal: longest gap during the update within 50 ms of idle: %.1f ms over  %s\n",
                worst_update - worst_idle, worst_update - worst_idle <= 50 ? "met" : "MISSED");
    return 0;
}
