// Reading and writing a blocked list of millions of domains, against what the bare system calls cost
// for the same bytes:
//   read:  loadListFile (read + split into entries)  vs  read() into a new buffer + counting line ends
//          (a new buffer, as any loader that hands the bytes back needs; read() into one buffer kept
//          from run to run is shown as well, for reference)
//   write: saveListFile (atomic, synced)              vs  one plain write(), and write() + fsync()
//          (the list as read from its file, whose buffer already holds the written form, and the
//          same list built entry by entry, whose bytes must be copied together)
// The subjects and baselines of one list size take turns: each round runs every one of them once, in
// an order that shifts by one from round to round, so load from other work falls on all of them alike
// and none always runs just after another. Every write starts with nothing waiting to go to disk.
// Goals: reading within 3x its baseline, writing within 3x a plain write(); the ratios of the medians
// are printed at the end. TN_LIST_ROUNDS=N sets the rounds per size (default 7).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "bench_main.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/list_file.h"
#include "core/text_list.h"

namespace {

// Created in main, removed when the run ends.

// A domain list with a realistic mix: mostly two to four labels, some short, some long chains.
std::string makeDomainText(std::size_t lines) {
    static constexpr std::array<const char*, 20> kWords = {
        "ads", "tracker", "cdn",      "pixel",  "metrics", "stats",    "analytics",
        "img", "static",  "click",    "beacon", "sync",    "t",        "s",
        "log", "api",     "adserver", "banner", "promo",   "telemetry"};
    static constexpr std::array<const char*, 10> kEndings = {"com", "net", "org",  "io",  "co.uk",
                                                             "de",  "fr",  "info", "biz", "xyz"};
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
    std::uniform_int_distribution<std::size_t> ending(0, kEndings.size() - 1);
    std::uniform_int_distribution<int> number(0, 99999);
    std::discrete_distribution<int> subdomains({15, 45, 25, 10, 5});
    std::string text;
    text.reserve(lines * 32);
    for (std::size_t i = 0; i < lines; ++i) {
        for (int n = subdomains(random); n > 0; --n) {
            text += kWords[word(random)];
            if (n % 2 == 0) text += "-" + std::to_string(number(random) % 100);
            text += '.';
        }
        text += kWords[word(random)];
        text += '-';
        text += std::to_string(number(random));
        text += '.';
        text += kEndings[ending(random)];
        text += "\r\n";
    }
    return text;
}

struct Sample {
    std::string path;    // the list file, as saveListFile writes it
    std::string text;    // its bytes
    tn::TextList list;   // read from the file
    tn::TextList built;  // the same entries, appended one by one
};

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) throw std::runtime_error(std::string("write: ") + std::strerror(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

const Sample& sample(std::size_t lines) {
    static std::map<std::size_t, Sample> samples;
    auto it = samples.find(lines);
    if (it != samples.end()) return it->second;
    Sample s;
    s.path = tn::bench::workFolder() + "/list-" + std::to_string(lines) + ".ini";
    s.text = makeDomainText(lines);
    const int fd = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + s.path);
    writeAll(fd, s.text);
    ::fsync(fd);
    ::close(fd);
    if (!tn::loadListFile(s.path, s.list, nullptr, tn::defaultFileSystem()) || s.list.size() != lines)
        throw std::runtime_error("bad sample");
    for (const std::string_view line : s.list)
        s.built.append(line);
    return samples.emplace(lines, std::move(s)).first->second;
}

std::string outputPath() {
    return tn::bench::workFolder() + "/out.ini";
}

int rounds() {
    if (const char* v = std::getenv("TN_LIST_ROUNDS")) {
        const int n = std::atoi(v);
        if (n > 0) return n;
    }
    return 7;
}

// The baseline: read size bytes of fd into buffer with read(), close fd, count the line ends.
std::size_t readAndCountLineEnds(int fd, char* buffer, std::size_t size) {
    std::size_t used = 0;
    while (used < size) {
        const ssize_t n = ::read(fd, buffer + used, size - used);
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::size_t line_ends = 0;
    const char* p = buffer;
    const char* const end = p + used;
    while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        ++line_ends;
        p = static_cast<const char*>(hit) + 1;
    }
    return line_ends;
}

void readBaseline(const Sample& s, char*) {
    const int fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    std::unique_ptr<char[]> buffer(new char[size]);
    const std::size_t line_ends = readAndCountLineEnds(fd, buffer.get(), size);
    benchmark::DoNotOptimize(line_ends);
    if (line_ends != s.list.size()) throw std::runtime_error("wrong line count");
}

void readReusedBuffer(const Sample& s, char* buffer) {
    const int fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
    const std::size_t line_ends = readAndCountLineEnds(fd, buffer, s.text.size());
    benchmark::DoNotOptimize(line_ends);
}

void loadList(const Sample& s, char*) {
    tn::TextList list;
    tn::loadListFile(s.path, list, nullptr, tn::defaultFileSystem());
    benchmark::DoNotOptimize(list.size());
    if (list.size() != s.list.size()) throw std::runtime_error("wrong entry count");
}

void plainWrite(const Sample& s, bool sync) {
    const int fd = ::open(outputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    writeAll(fd, s.text);
    if (sync) ::fsync(fd);
    ::close(fd);
}

void writeBaseline(const Sample& s, char*) {
    plainWrite(s, false);
}
void writeFsyncBaseline(const Sample& s, char*) {
    plainWrite(s, true);
}
void saveList(const Sample& s, char*) {
    if (tn::saveListFile(outputPath(), s.list, tn::defaultFileSystem()))
        throw std::runtime_error("save failed");
}
void saveBuilt(const Sample& s, char*) {
    if (tn::saveListFile(outputPath(), s.built, tn::defaultFileSystem()))
        throw std::runtime_error("save failed");
}

struct Case {
    const char* name;
    void (*run)(const Sample&, char* reused_buffer);
    bool writes;
};
constexpr Case kCases[] = {
    {"read", readBaseline, false},   {"read reused", readReusedBuffer, false},  {"load", loadList, false},
    {"write", writeBaseline, true},  {"write+fsync", writeFsyncBaseline, true}, {"save", saveList, true},
    {"save built", saveBuilt, true},
};

// Seconds per run, keyed by "case/lines".
std::map<std::string, std::vector<double>> g_seconds;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Every case of one list size, in turns.
void BM_ListFile(benchmark::State& state) {
    const std::size_t lines = static_cast<std::size_t>(state.range(0));
    const Sample& s = sample(lines);
    const std::unique_ptr<char[]> buffer(new char[s.text.size() + 1]);
    std::memset(buffer.get(), 0, s.text.size() + 1);
    constexpr std::size_t n = std::size(kCases);
    for (auto _ : state) {
        try {
            for (int round = 0; round < rounds(); ++round) {
                for (std::size_t i = 0; i < n; ++i) {
                    const Case& c = kCases[(i + static_cast<std::size_t>(round)) % n];
                    // One write's dirty pages are not flushed on the next one's time.
                    if (c.writes) ::sync();
                    const auto start = std::chrono::steady_clock::now();
                    c.run(s, buffer.get());
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    g_seconds[std::string(c.name) + "/" + std::to_string(lines)].push_back(seconds);
                }
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    for (const Case& c : kCases)
        state.counters[std::string(c.name) + "_ms"] =
            1e3 * median(g_seconds[std::string(c.name) + "/" + std::to_string(lines)]);
}

BENCHMARK(BM_ListFile)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void line(std::size_t lines, const char* what, const char* measured, const char* baseline, double goal) {
    const std::string suffix = "/" + std::to_string(lines);
    const auto m = g_seconds.find(measured + suffix);
    const auto b = g_seconds.find(baseline + suffix);
    if (m == g_seconds.end() || b == g_seconds.end() || m->second.empty() || b->second.empty()) {
        std::printf("%-10zu %-28s missing (a run failed)\n", lines, what);
        return;
    }
    const double ms = 1e3 * median(m->second), bs = 1e3 * median(b->second);
    const double ratio = ms / bs;
    const std::string verdict = goal <= 0 ? "" : ratio <= goal ? "met" : "MISSED";
    std::printf("%-10zu %-28s %12.1f %12.1f %7.2fx %6s\n", lines, what, ms, bs, ratio, verdict.c_str());
}

// The figures come from the rounds themselves, whatever the reporting flags ask of the framework.
void printRatios() {
    std::printf("\n%-10s %-28s %12s %12s %8s %6s   (medians of %d interleaved rounds)\n", "lines",
                "comparison", "measured ms", "baseline ms", "ratio", "goal", rounds());
    for (const std::size_t lines : {std::size_t{1'000'000}, std::size_t{5'000'000}}) {
        line(lines, "read+split / read()", "load", "read", 3.0);
        line(lines, "read+split / read() reused", "load", "read reused", 0.0);
        line(lines, "atomic save / write()", "save", "write", 3.0);
        line(lines, "atomic save / write()+fsync", "save", "write+fsync", 0.0);
        line(lines, "save built / write()", "save built", "write", 3.0);
        line(lines, "save built / write()+fsync", "save built", "write+fsync", 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::ConsoleReporter reporter;
    return tn::bench::runBenchmarks(argc, argv, "tn-list-bench", reporter, printRatios);
}
