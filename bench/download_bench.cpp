// Downloading a 200 MiB file from a server on 127.0.0.1 that this benchmark starts (it serves the file
// from disk with sendfile), three ways in the same run:
//   client:      the update client on libcurl, streamed through FileDownload into a hidden temporary
//                that is synced and renamed over the target
//   curl -o:     the curl command writing the same file (no sync: its bytes may still be in memory)
//   curl + sync: the curl command followed by an fsync of its file, the same durability as ours
//   client, plain file: the client writing into the file with plain write()s and no sync, the same
//                durability as curl -o, which shows what the client itself costs
// Goal: the client within 1.1x of curl -o. The sync a safe replacement needs waits for the disk, which
// curl -o does not do; when the disk is slower than the loopback network that wait is what remains. Then the
// process's peak memory while the client downloads 20 MiB and 200 MiB: it must not grow with the file (goal:
// the two peaks within 4 MiB).

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include "bench_main.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/curl_http_client.h"
#include "support/post_queue.h"
#include "updates/file_download.h"

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kLargeFile = 200 * kMiB;
constexpr std::int64_t kSmallFile = 20 * kMiB;

// Serves every file of one folder, one connection after another, straight from the disk.
class FileServer {
public:
    explicit FileServer(std::string folder) : folder_(std::move(folder)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FileServer() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::string url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            answer(client);
            ::close(client);
        }
    }
    void answer(int client) {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const ssize_t n = ::read(client, buf, sizeof buf);
            if (n <= 0) return;
            head.append(buf, static_cast<std::size_t>(n));
        }
        const auto start = head.find(" /") + 2;
        const std::string name = head.substr(start, head.find(' ', start) - start);
        const int fd = ::open((folder_ + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            const std::string missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            ::send(client, missing.data(), missing.size(), MSG_NOSIGNAL);
            if (fd >= 0) ::close(fd);
            return;
        }
        const std::string reply =
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(st.st_size) +
            "\r\n\r\n";
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        off_t offset = 0;
        while (offset < st.st_size) {
            if (::sendfile(client, fd, &offset, static_cast<std::size_t>(st.st_size - offset)) <= 0) break;
        }
        ::close(fd);
    }

    std::string folder_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

struct Setup {
    std::string served = tn::bench::workFolder() + "/served";
    std::string out = tn::bench::workFolder() + "/out";
    std::unique_ptr<FileServer> server;
    tn::test::PostQueue queue;
    std::unique_ptr<tn::CurlHttpClient> client;
};

void makeFile(const std::string& path, std::int64_t size) {
    std::vector<char> block(static_cast<std::size_t>(kMiB));
    std::mt19937 random(7);
    for (char& c : block)
        c = static_cast<char>(random());
    std::ofstream file(path, std::ios::binary);
    for (std::int64_t written = 0; written < size; written += kMiB)
        file.write(block.data(), static_cast<std::streamsize>(block.size()));
}

Setup& setup() {
    static Setup s;
    if (!s.server) {
        if (!std::filesystem::exists(s.served + "/large.bin")) {
            std::filesystem::create_directories(s.served);
            std::filesystem::create_directories(s.out);
            makeFile(s.served + "/large.bin", kLargeFile);
            makeFile(s.served + "/small.bin", kSmallFile);
        }
        s.server = std::make_unique<FileServer>(s.served);
        s.client = std::make_unique<tn::CurlHttpClient>(s.queue.poster());
    }
    return s;
}

// Downloads name with the client into the output folder; false on failure.
bool clientDownload(const std::string& name) {
    Setup& s = setup();
    bool done = false;
    bool ok = false;
    tn::HttpEvents events;
    events.done = [&](const tn::HttpResult& result) {
        done = true;
        ok = result.ok();
        if (!ok) std::fprintf(stderr, "download failed: %s\n", result.error.c_str());
    };
    s.client->start(
        tn::fileDownloadRequest(s.server->url(name), s.out + "/" + name, 1LL << 32, tn::defaultFileSystem()),
        events);
    s.queue.runUntil([&] { return done; }, std::chrono::minutes(5));
    return ok;
}

// The body into a file with plain write()s, nothing more.
class PlainFile final : public tn::IBodySink {
public:
    explicit PlainFile(const std::string& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    ~PlainFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool write(std::string_view bytes) override {
        return fd_ >= 0 && ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    std::error_code finish(bool) override { return {}; }

private:
    int fd_;
};

bool clientPlainDownload(const std::string& name) {
    Setup& s = setup();
    bool done = false;
    bool ok = false;
    tn::HttpEvents events;
    events.done = [&](const tn::HttpResult& result) {
        done = true;
        ok = result.ok();
    };
    tn::HttpRequest request;
    request.url = s.server->url(name);
    request.max_bytes = 1LL << 32;
    request.sink = std::make_shared<PlainFile>(s.out + "/" + name);
    s.client->start(request, events);
    s.queue.runUntil([&] { return done; }, std::chrono::minutes(5));
    return ok;
}

bool curlDownload(const std::string& name, bool sync) {
    Setup& s = setup();
    const std::string target = s.out + "/" + name;
    const std::string command = "curl -s -f -o '" + target + "' '" + s.server->url(name) + "'";
    if (std::system(command.c_str()) != 0) return false;
    if (sync) {
        const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) return false;
        ::close(fd);
    }
    return true;
}

// Between iterations: no output file, and no dirty pages of an earlier one left to write back.
void settle(benchmark::State& state) {
    state.PauseTiming();
    std::filesystem::remove(setup().out + "/large.bin");
    ::sync();
    state.ResumeTiming();
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * kLargeFile);
}

void BM_Client(benchmark::State& state) {
    for (auto _ : state) {
        settle(state);
        if (!clientDownload("large.bin")) state.SkipWithError("client download failed");
    }
    setBytes(state);
}

void BM_CurlCommand(benchmark::State& state) {
    for (auto _ : state) {
        settle(state);
        if (!curlDownload("large.bin", false)) state.SkipWithError("curl failed");
    }
    setBytes(state);
}

void BM_CurlCommandSync(benchmark::State& state) {
    for (auto _ : state) {
        settle(state);
        if (!curlDownload("large.bin", true)) state.SkipWithError("curl failed");
    }
    setBytes(state);
}

void BM_ClientPlainFile(benchmark::State& state) {
    for (auto _ : state) {
        settle(state);
        if (!clientPlainDownload("large.bin")) state.SkipWithError("client download failed");
    }
    setBytes(state);
}

BENCHMARK(BM_ClientPlainFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Client)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlCommand)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlCommandSync)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process's peak resident memory (kB) since the last reset.
long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool repeated = run.repetitions > 1;
            if (run.error_occurred) continue;
            if (repeated ? (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                         : run.run_type == Run::RT_Iteration) {
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\n%-34s %12s %12s %8s %8s\n", "comparison (200 MiB)", "measured ms", "baseline ms",
                    "ratio", "goal");
        line("client / curl -o", "BM_Client", "BM_CurlCommand", 1.1);
        line("client, plain file / curl -o", "BM_ClientPlainFile", "BM_CurlCommand", 0.0);
        line("client / curl -o + fsync", "BM_Client", "BM_CurlCommandSync", 0.0);

        // Peak memory, measured after the timed runs so their pages do not count.
        setup();
        resetPeak();
        const long base = peakKilobytes();
        const bool small_ok = clientDownload("small.bin");
        const long small = peakKilobytes();
        resetPeak();
        const bool large_ok = clientDownload("large.bin");
        const long large = peakKilobytes();
        const long growth = large - small;
        std::printf(
            "\npeak resident memory: before %ld kB, 20 MiB download %ld kB, 200 MiB download %ld kB\n", base,
            small, large);
        std::printf("growth with the file's size: %ld kB (goal: within 4096 kB) %s\n", growth,
                    small_ok && large_ok && growth <= 4096 ? "met" : "MISSED");
    }

private:
    void line(const char* what, const std::string& measured, const std::string& baseline, double goal) const {
        const auto m = times_.find(measured);
        const auto b = times_.find(baseline);
        if (m == times_.end() || b == times_.end()) {
            std::printf("%-34s missing (a run failed)\n", what);
            return;
        }
        const double ratio = m->second / b->second;
        const std::string verdict = goal <= 0 ? "" : ratio <= goal ? "met" : "MISSED";
        std::printf("%-34s %12.1f %12.1f %7.2fx %8s\n", what, m->second, b->second, ratio, verdict.c_str());
    }
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    const int status = tn::bench::runBenchmarks(argc, argv, "tn-download-bench", reporter, [&] {
        reporter.printSummary();
        // The client and the server go before the work folder is removed.
        setup().client.reset();
        setup().server.reset();
    });
    return status;
}
