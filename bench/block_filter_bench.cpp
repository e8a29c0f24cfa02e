// Checking urls against a blocked list of domains as the shell does (BlockedList over its saved index,
// mapped from its file), against the plain linear scan of the same list, measured in the same run:
//   check:   per-url time of BlockedList::blocks (median and p99 over 100,000 urls, each timed on its
//            own) at 10k / 100k / 1M / 5M entries, and of linearScanBlocks at 10k / 100k / 1M (fewer
//            urls); the in-memory BlockFilter (which holds a session's appended entries) for reference
//   build:   making the saved index from a 1,000,000-line list file (what a start after the list file
//            changed does in the background), wall time (the work runs on threads of the list's own),
//            and the CPU time of all threads for information
//   stale:   a start after the 5M list file changed (no saved index), against a list of one entry, in
//            turns: the time from open() to the first answer (the home page's address), the time of the
//            first check while the index is being made and of the later ones, and the time until the
//            index is ready
//   edit:    one append and one erase on a list of 1M entries
//   size:    the saved index file's bytes against the list file's
// The linear scan baseline folds the list once (not again for every url), as a fair plain scan would.
// Goals: median at 5M under 1 us and within 1.5x the median at 100k (measured in turns, url by
// url); p99 at 5M under 20 us; at least 1000x faster than the linear scan at 1M; an index made at 0.5 s
// per million entries or less; 0 disagreements with the linear scan (on every url at 10k, on the first
// ones at the larger sizes). The figures and verdicts are printed at the end of the run.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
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
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/list_file.h"
#include "core/text_list.h"
#include "websites/block_filter.h"
#include "websites/blocked_list.h"

namespace {

using Clock = std::chrono::steady_clock;

// Created in main, removed when the run ends.

constexpr std::size_t kUrls = 100'000;

// Words of a blocked list and of the web: a few dozen real ones, used often, and 20,000 made of
// syllables; and, as in real lists, machine-made labels of random letters and digits.
class Words {
public:
    explicit Words(std::mt19937& random) {
        static constexpr std::array<const char*, 32> kCommon = {
            "ads",    "tracker", "cdn",     "pixel",   "metrics",   "stats",  "analytics", "img",
            "static", "click",   "beacon",  "sync",    "log",       "api",    "adserver",  "banner",
            "promo",  "media",   "news",    "shop",    "games",     "video",  "mail",      "cloud",
            "play",   "secure",  "content", "landing", "telemetry", "widget", "track",     "count"};
        static constexpr std::array<const char*, 24> kOnsets = {"b", "c", "d",  "f",  "g",  "h",  "j",  "k",
                                                                "l", "m", "n",  "p",  "r",  "s",  "t",  "v",
                                                                "w", "z", "br", "cl", "st", "tr", "ch", "sh"};
        static constexpr std::array<const char*, 9> kVowels = {"a", "e",  "i",  "o", "u",
                                                               "y", "ai", "ou", "ea"};
        static constexpr std::array<const char*, 8> kCodas = {"", "", "n", "r", "s", "t", "l", "x"};
        for (const char* w : kCommon)
            words_.emplace_back(w);
        for (int i = 0; i < 20000; ++i) {
            std::string w;
            for (auto n = 1 + random() % 3; n > 0; --n) {
                w += kOnsets[random() % kOnsets.size()];
                w += kVowels[random() % kVowels.size()];
                w += kCodas[random() % kCodas.size()];
            }
            words_.push_back(std::move(w));
        }
    }

    // Common words a quarter of the time, as on the web; now and then a machine-made label.
    std::string pick(std::mt19937& random) const {
        const auto roll = random() % 100;
        if (roll < 25) return words_[random() % 32];
        if (roll < 33) {
            static constexpr char kAlnum[] = "abcdefghijklmnopqrstuvwxyz0123456789";
            std::string label(6 + random() % 7, ' ');
            for (char& c : label)
                c = kAlnum[random() % 36];
            return label;
        }
        return words_[random() % words_.size()];
    }

private:
    std::vector<std::string> words_;
};

const char* tld(std::mt19937& random) {
    static constexpr std::array<const char*, 12> kEndings = {"com", "net", "org",  "io",  "co.uk", "de",
                                                             "fr",  "ru",  "info", "biz", "xyz",   "com"};
    return kEndings[random() % kEndings.size()];
}

// A host name: zero to three labels before a name that often carries a number, then an ending.
std::string domain(const Words& words, std::mt19937& random) {
    std::string d;
    const auto roll = random() % 100;
    for (int n = roll < 30 ? 0 : roll < 75 ? 1 : roll < 93 ? 2 : 3; n > 0; --n) {
        d += words.pick(random);
        if (random() % 3 == 0) d += std::to_string(random() % 100);
        d += '.';
    }
    d += words.pick(random);
    switch (random() % 4) {
        case 0:
            d += "-" + words.pick(random);
            break;
        case 1:
            d += std::to_string(random() % 100000);
            break;
        case 2:
            d += "-" + std::to_string(random() % 1000);
            break;
        default:
            break;
    }
    d += '.';
    d += tld(random);
    return d;
}

// One line of the list: mostly host names, some path words and host-plus-path entries.
std::string blockedEntry(const Words& words, std::mt19937& random) {
    switch (random() % 20) {
        case 0:
            return "/" + words.pick(random) + "-" + words.pick(random) + "/";
        case 1:
            return words.pick(random) + "_" + words.pick(random) + ".js";
        case 2:
            return domain(words, random) + "/" + words.pick(random) + "/";
        default:
            return domain(words, random);
    }
}

std::string makeListText(std::size_t lines) {
    std::mt19937 random(20240601);
    const Words words(random);
    std::string text;
    text.reserve(lines * 30);
    for (std::size_t i = 0; i < lines; ++i) {
        text += blockedEntry(words, random);
        text += "\r\n";
    }
    return text;
}

// Urls as a child's browser asks for them: a host, a path of a few words, sometimes a page and a query.
// Every fifth holds an entry of the list, in the host, the path or the query. The others are drawn
// again while they hold one by accident (the filter says so; the linear scan confirms the filter on
// the first urls), so that a fifth are blocked at every list size.
template <class Blocks>
std::vector<std::string> makeUrls(const tn::TextList& list, Blocks blocks, std::size_t count) {
    std::mt19937 random(4242);
    const Words words(random);
    std::vector<std::string> urls;
    urls.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const bool blocked = i % 5 == 0;
        const std::string listed(blocked ? list[random() % list.size()] : std::string_view());
        const auto where = random() % 3;
        std::string url;
        for (int attempt = 0; attempt < 20; ++attempt) {
            url = random() % 4 == 0 ? "http://" : "https://";
            if (random() % 2 == 0) url += "www.";
            url += blocked && where == 0 ? listed : domain(words, random);
            for (auto n = random() % 4; n > 0; --n)
                url += "/" + words.pick(random);
            if (random() % 3 == 0) url += "/" + words.pick(random) + ".html";
            if (blocked && where == 1) url += "/" + listed;
            if (where == 2 || random() % 3 == 0) {
                url += "?id=" + std::to_string(random() % 1000000) +
                       "&ref=" + (blocked ? listed : words.pick(random));
            }
            if (blocked || !blocks(url)) break;
        }
        urls.push_back(std::move(url));
    }
    std::shuffle(urls.begin(), urls.end(), random);
    return urls;
}

struct Sample {
    std::string text;  // the list file's bytes
    tn::TextList list;
    tn::BlockedList blocked;  // over its saved index
    std::vector<std::string> urls;
    double build_seconds = 0;
    double index_bytes = 0;
};

void writeFile(const std::string& path, std::string_view bytes);

const Sample& sample(std::size_t lines) {
    static std::map<std::size_t, Sample> samples;
    auto it = samples.find(lines);
    if (it != samples.end()) return it->second;
    Sample& s = samples[lines];
    s.text = makeListText(lines);
    s.list = tn::TextList::fromText(s.text);
    if (s.list.size() != lines) throw std::runtime_error("bad sample");
    const std::string path = tn::bench::workFolder() + "/sample-" + std::to_string(lines) + ".ini";
    writeFile(path, s.text);
    {
        // The first open makes and saves the index; the second maps it, as a start of the shell does.
        tn::BlockedList first;
        const auto start = Clock::now();
        first.open(path, tn::defaultFileSystem());
        first.waitReady();
        s.build_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    s.blocked.open(path, tn::defaultFileSystem());
    if (s.blocked.source() != tn::BlockedList::Source::Index) throw std::runtime_error("index not saved");
    s.index_bytes = static_cast<double>(
        std::filesystem::file_size(tn::bench::workFolder() + "/sample-" + std::to_string(lines) + ".index"));
    s.urls = makeUrls(
        s.list, [&s](const std::string& url) { return s.blocked.blocks(url); }, kUrls);
    return s;
}

// Figures for the summary, by list size.
struct Figures {
    double filter_median_ns = 0, filter_p99_ns = 0, filter_mean_ns = 0, blocked_share = 0;
    double linear_median_ns = 0;
    std::size_t linear_urls = 0;
    double memory_bytes = 0, file_bytes = 0;
    std::size_t mismatches = 0;
    std::size_t filter_mismatches = 0;  // against the in-memory filter, on every url
};
std::map<std::size_t, Figures> g_figures;
double g_build_from_file_s = 0;
double g_build_cpu_s = 0;

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
double g_clock_ns = 0;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

template <class Check>
std::vector<double> timeEach(const std::vector<std::string>& urls, std::size_t count, Check check,
                             std::size_t& hits) {
    std::vector<double> ns;
    ns.reserve(count);
    hits = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& url = urls[i % urls.size()];
        const auto start = Clock::now();
        const bool blocked = check(url);
        const auto stop = Clock::now();
        benchmark::DoNotOptimize(blocked);
        hits += blocked;
        ns.push_back(std::chrono::duration<double, std::nano>(stop - start).count());
    }
    return ns;
}

// Each of the 100,000 urls timed on its own, for the median and the tail.
void BM_FilterPerUrl(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    const Sample& s = sample(lines);
    Figures& f = g_figures[lines];
    for (auto _ : state) {
        std::size_t hits = 0;
        const auto ns = timeEach(
            s.urls, s.urls.size(), [&](const std::string& u) { return s.blocked.blocks(u); }, hits);
        f.filter_median_ns = percentile(ns, 0.5);
        f.filter_p99_ns = percentile(ns, 0.99);
        f.blocked_share = static_cast<double>(hits) / static_cast<double>(s.urls.size());
    }
    f.memory_bytes = s.index_bytes;
    f.file_bytes = static_cast<double>(s.text.size());
    state.counters["median_ns"] = f.filter_median_ns;
    state.counters["p99_ns"] = f.filter_p99_ns;
    state.counters["blocked"] = f.blocked_share;
    state.counters["mem/file"] = f.memory_bytes / f.file_bytes;
    state.counters["build_s"] = s.build_seconds;
}

// The growth from 100k to 5M entries: a check on each list in turns, url by url (which goes first
// alternates), so that a change of the machine's load lands on both sides alike.
double g_growth = 0;
void BM_GrowthInterleaved(benchmark::State& state) {
    const Sample& small = sample(100'000);
    const Sample& big = sample(5'000'000);
    for (auto _ : state) {
        std::vector<double> small_ns, big_ns;
        small_ns.reserve(kUrls);
        big_ns.reserve(kUrls);
        for (std::size_t i = 0; i < kUrls; ++i) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool on_small = (turn == 0) == (i % 2 == 0);
                const Sample& s = on_small ? small : big;
                const auto start = Clock::now();
                const bool blocked = s.blocked.blocks(s.urls[i]);
                const auto stop = Clock::now();
                benchmark::DoNotOptimize(blocked);
                (on_small ? small_ns : big_ns)
                    .push_back(std::chrono::duration<double, std::nano>(stop - start).count());
            }
        }
        g_growth = percentile(big_ns, 0.5) / percentile(small_ns, 0.5);
        state.counters["median_100k_ns"] = percentile(small_ns, 0.5);
        state.counters["median_5M_ns"] = percentile(big_ns, 0.5);
    }
    state.counters["ratio"] = g_growth;
}

// Checks back to back, for the mean without the clock reads in between.
void BM_Filter(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    const Sample& s = sample(lines);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.blocked.blocks(s.urls[i]));
        if (++i == s.urls.size()) i = 0;
    }
}

// The in-memory filter (which holds the entries a session appends) on the same urls, for reference.
void BM_InMemoryFilterPerUrl(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    const Sample& s = sample(lines);
    const tn::BlockFilter filter(s.list);
    for (auto _ : state) {
        std::size_t hits = 0;
        const auto ns = timeEach(
            s.urls, s.urls.size(), [&](const std::string& u) { return filter.blocks(u); }, hits);
        state.counters["median_ns"] = percentile(ns, 0.5);
        state.counters["p99_ns"] = percentile(ns, 0.99);
    }
    // Every url of the set, answered by both (the in-memory filter is itself checked against the
    // linear scan by the tests).
    Figures& f = g_figures[lines];
    f.filter_mismatches = 0;
    for (const std::string& url : s.urls)
        f.filter_mismatches += s.blocked.blocks(url) != filter.blocks(url);
    if (f.filter_mismatches != 0) state.SkipWithError("the saved index disagrees with the in-memory filter");
}

// The plain scan at its best: every entry folded once beforehand, the url folded once per check.
class FoldedScan {
public:
    explicit FoldedScan(const tn::TextList& list) {
        std::string folded;
        for (const std::string_view entry : list) {
            if (entry.empty()) continue;
            folded.assign(entry);
            for (char& c : folded)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            entries_.append(folded);
        }
    }
    bool blocks(std::string_view url) const {
        std::string folded(url);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        for (const std::string_view entry : entries_)
            if (folded.find(entry) != std::string::npos) return true;
        return false;
    }

private:
    tn::TextList entries_;
};

// The linear scan on the first urls of the same set; the filter must agree with it on each.
void BM_LinearPerUrl(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    const auto count = static_cast<std::size_t>(state.range(1));
    const Sample& s = sample(lines);
    Figures& f = g_figures[lines];
    const FoldedScan scan(s.list);
    for (auto _ : state) {
        std::size_t hits = 0;
        const auto ns = timeEach(
            s.urls, count, [&](const std::string& u) { return scan.blocks(u); }, hits);
        f.linear_median_ns = percentile(ns, 0.5);
        f.linear_urls = count;
    }
    f.mismatches = 0;
    for (std::size_t i = 0; i < count; ++i)
        f.mismatches += s.blocked.blocks(s.urls[i]) != tn::linearScanBlocks(s.list, s.urls[i]);
    if (f.mismatches != 0) state.SkipWithError("the filter disagrees with the linear scan");
    state.counters["median_ns"] = f.linear_median_ns;
}

void writeFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) throw std::runtime_error(std::string("write: ") + std::strerror(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
}

// What a start after the list file changed does: read the list file, make the index and save it.
void BM_BuildFromFile(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    const std::string path = tn::bench::workFolder() + "/blocked-" + std::to_string(lines) + ".ini";
    const std::string index = tn::bench::workFolder() + "/blocked-" + std::to_string(lines) + ".index";
    writeFile(path, makeListText(lines));
    const double cpu_before = processCpuSeconds();
    for (auto _ : state) {
        std::filesystem::remove(index);
        tn::BlockedList list;
        list.open(path, tn::defaultFileSystem());
        if (list.source() != tn::BlockedList::Source::Rebuilt || list.size() != lines) {
            state.SkipWithError("build failed");
        }
    }
    // All threads' CPU per build, which the load of the machine does not inflate as it does the wall.
    g_build_cpu_s = (processCpuSeconds() - cpu_before) / static_cast<double>(state.iterations());
    state.counters["cpu_s"] = g_build_cpu_s;
}

// A start after the list file changed: the 5M list with no saved index against a list of one entry,
// in turns. Times from open() (wall).
struct StaleFigures {
    std::vector<double> first_answer_s, one_entry_first_answer_s, check_while_building_s, ready_s;
    std::vector<double> later_checks_s;  // the checks after the first while the index is made
};
StaleFigures g_stale;
double g_stale_entries_m = 0;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_StaleStart(benchmark::State& state) {
    const Sample& big = sample(5'000'000);
    g_stale_entries_m = 5.0;
    const std::string folder = tn::bench::workFolder();
    writeFile(folder + "/stale-big.ini", big.text);
    writeFile(folder + "/stale-one.ini", "nothing.example\r\n");
    const std::string home = "file:///opt/tumblenest/files/index.htm";
    g_stale = {};
    for (auto _ : state) {
        for (int run = 0; run < 3; ++run) {
            for (const char* name : {"one", "big"}) {
                const std::string path = folder + "/stale-" + name + ".ini";
                std::filesystem::remove(folder + "/stale-" + name + ".index");
                tn::BlockedList list;
                const auto start = Clock::now();
                list.open(path, tn::defaultFileSystem());
                const bool home_blocked = list.blocks(home);
                const double first = std::chrono::duration<double>(Clock::now() - start).count();
                if (home_blocked) state.SkipWithError("the home page was refused");
                if (std::string(name) == "one") {
                    g_stale.one_entry_first_answer_s.push_back(first);
                    continue;
                }
                g_stale.first_answer_s.push_back(first);
                // The first check right after the first answer, then more while the index is made (a
                // page's requests), a few milliseconds apart.
                for (std::size_t i = 0; i < 200 && list.scanning(); ++i) {
                    const auto check = Clock::now();
                    benchmark::DoNotOptimize(
                        list.blocks(big.urls[(static_cast<std::size_t>(run) * 200 + i) % big.urls.size()]));
                    const double took = std::chrono::duration<double>(Clock::now() - check).count();
                    (i == 0 ? g_stale.check_while_building_s : g_stale.later_checks_s).push_back(took);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                list.waitReady();
                g_stale.ready_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            }
        }
    }
    state.counters["first_ms"] = 1e3 * median(g_stale.first_answer_s);
    state.counters["ready_s"] = median(g_stale.ready_s);
}

// One entry appended and erased again, as the parent's edits and merged updates do, on a large list.
void BM_AddRemove(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    Sample& s = const_cast<Sample&>(sample(lines));
    std::mt19937 random(7);
    const Words words(random);
    std::vector<std::string> fresh;
    for (int i = 0; i < 4096; ++i)
        fresh.push_back(domain(words, random));
    std::size_t i = 0;
    for (auto _ : state) {
        s.blocked.append(fresh[i]);
        s.blocked.erase(s.blocked.size() - 1);
        i = (i + 1) & 4095;
    }
}

void BM_ClockRead(benchmark::State& state) {
    std::vector<double> ns;
    for (auto _ : state) {
        ns.clear();
        for (int i = 0; i < 100000; ++i) {
            const auto start = Clock::now();
            const auto stop = Clock::now();
            ns.push_back(std::chrono::duration<double, std::nano>(stop - start).count());
        }
        g_clock_ns = percentile(ns, 0.5);
    }
    state.counters["median_ns"] = g_clock_ns;
}

BENCHMARK(BM_ClockRead)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Arg(5'000'000);
BENCHMARK(BM_InMemoryFilterPerUrl)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterPerUrl)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowthInterleaved)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearPerUrl)
    ->Args({10'000, 2'000})
    ->Args({100'000, 200})
    ->Args({1'000'000, 20})
    ->Args({5'000'000, 4})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFromFile)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddRemove)->Arg(1'000'000);
BENCHMARK(BM_StaleStart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console output, plus the mean time per check of BM_Filter and the build time kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string& name = run.run_name.function_name;
            const std::size_t lines = std::strtoull(run.run_name.args.c_str(), nullptr, 10);
            const double ns = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond   ? 1e6
                                                           : run.time_unit == benchmark::kMicrosecond ? 1e3
                                                                                                      : 1.0);
            if (name == "BM_Filter") g_figures[lines].filter_mean_ns = ns;
            if (name == "BM_BuildFromFile") g_build_from_file_s = ns / 1e9;
            if (name == "BM_AddRemove") add_remove_ns_ = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\nper check (each url timed on its own; one clock read pair costs %.0f ns, included)\n",
                    g_clock_ns);
        std::printf("%-9s %9s %9s %9s %8s %16s %10s %9s %9s\n", "entries", "median", "p99", "mean", "blocked",
                    "linear med/urls", "ratio", "index", "idx/file");
        for (const auto& [lines, f] : g_figures) {
            if (f.filter_median_ns == 0) continue;
            char linear[32] = "-";
            char ratio[32] = "-";
            if (f.linear_median_ns > 0) {
                std::snprintf(linear, sizeof linear, "%.0f us/%zu", f.linear_median_ns / 1e3, f.linear_urls);
                std::snprintf(ratio, sizeof ratio, "%.0fx", f.linear_median_ns / f.filter_median_ns);
            }
            std::printf("%-9zu %6.0f ns %6.0f ns %6.0f ns %7.1f%% %16s %10s %6.0f MB %8.2fx\n", lines,
                        f.filter_median_ns, f.filter_p99_ns, f.filter_mean_ns, 100 * f.blocked_share, linear,
                        ratio, f.memory_bytes / 1e6, f.memory_bytes / f.file_bytes);
        }
        std::printf("append + erase of one entry at 1M: %.0f ns\n", add_remove_ns_);

        std::printf("\n%-44s %14s %12s %7s\n", "goal", "measured", "limit", "");
        const auto at = [](std::size_t lines) {
            const auto it = g_figures.find(lines);
            return it == g_figures.end() ? Figures{} : it->second;
        };
        const Figures k100 = at(100'000), m1 = at(1'000'000), m5 = at(5'000'000);
        goal("speed-up over linear scan at 1M (medians)", m1.linear_median_ns / m1.filter_median_ns, 1000,
             true, "x");
        goal("median check at 5M", m5.filter_median_ns / 1e3, 1, false, "us");
        goal("p99 check at 5M", m5.filter_p99_ns / 1e3, 20, false, "us");
        goal("median@5M / median@100k (interleaved)",
             g_growth > 0 ? g_growth : m5.filter_median_ns / k100.filter_median_ns, 1.5, false, "x");
        goal("index made from a 1M-line file, wall per million", g_build_from_file_s, 0.5, false, "s");
        std::printf("(for information) CPU of that build, all threads: %.2f s per million\n", g_build_cpu_s);
        if (!g_stale.first_answer_s.empty()) {
            std::printf(
                "stale 5M list: first answer %.0f ms after open (one-entry list: %.1f ms), the first check "
                "while the index is made %.1f ms, the %zu later ones %.3f ms (median), index ready after "
                "%.2f s (%.2f s per million)\n",
                1e3 * median(g_stale.first_answer_s), 1e3 * median(g_stale.one_entry_first_answer_s),
                1e3 * median(g_stale.check_while_building_s), g_stale.later_checks_s.size(),
                1e3 * median(g_stale.later_checks_s), median(g_stale.ready_s),
                median(g_stale.ready_s) / g_stale_entries_m);
        }
        std::printf("(for information) saved index / list file bytes at 5M: %.2fx\n",
                    m5.memory_bytes / m5.file_bytes);
        std::size_t mismatches = 0;
        for (const auto& [lines, f] : g_figures)
            mismatches += f.mismatches + f.filter_mismatches;
        std::printf("%-44s %14zu %12s %7s\n", "urls where the index and an oracle differ", mismatches, "0",
                    mismatches == 0 ? "met" : "MISSED");
    }

private:
    static void goal(const char* what, double value, double limit, bool at_least, const char* unit) {
        const bool known = value > 0 && value == value && value < 1e300;
        const bool met = known && (at_least ? value >= limit : value <= limit);
        std::printf("%-44s %12.2f %s %s %8.1f %s %7s\n", what, known ? value : 0.0, unit,
                    at_least ? ">=" : "<=", limit, unit, known ? (met ? "met" : "MISSED") : "n/a");
    }

    double add_remove_ns_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    SummaryReporter reporter;
    return tn::bench::runBenchmarks(argc, argv, "tn-filter-bench", reporter,
                                    [&] { reporter.printSummary(); });
}
