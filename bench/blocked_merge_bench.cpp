// Merging the update server's blocked list into the shell's, against the sort command doing the same
// kind of work (folding letter case and dropping repeated lines) over the same files, in the same run:
//   merge:     the whole operation a user waits for, from files to files: opening the blocked list of
//              1,000,000 entries over its saved index (as a start of the shell does, its checks
//              included), reading the un-blocked list (100,000 entries) and the fetched file, splitting
//              them into lines, mergeBlockedEntries, and saving the blocked list (BlockedList::save)
//   sort:      `LC_ALL=C sort -f -u -o FILE` as a child process over the same three files
// The two take turns (merge, sort, merge, sort, ...), so load from other work falls on both alike, and
// each pair starts from the same files. Two fetched lists of 1,000,000 lines each:
//   mixed:     500,000 already blocked (a fifth of them in another letter case), 100,000 un-blocked by
//              the parent (half in another letter case), 50,000 repeated within the list, 350,000 new
//   all new:   1,000,000 entries the shell does not know, the most appends a merge can make
// Goal: each merge takes at most half the time of the sort (ratio of medians <= 0.5). The figures and
// verdicts are printed at the end of the run. TN_MERGE_PAIRS=N sets the pairs per list (default 5).

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "bench_main.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text_list.h"
#include "platform/files.h"
#include "updates/blocked_merge.h"
#include "websites/blocked_list.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBlocked = 1'000'000;
constexpr std::size_t kUnblocked = 100'000;
constexpr std::size_t kFetched = 1'000'000;

// Host names as blocked lists hold them: a few labels of syllables and digits, then an ending; all
// distinct (a running number is mixed in), about 20 bytes long.
class Domains {
public:
    std::string next() {
        static constexpr std::array<const char*, 16> kSyllables = {"ba", "ko",  "ri",  "tes", "mun", "dal",
                                                                   "ve", "sor", "pi",  "lan", "gu",  "tro",
                                                                   "ne", "fa",  "chi", "wel"};
        static constexpr std::array<const char*, 8> kEndings = {".com", ".net", ".org",  ".io",
                                                                ".de",  ".fr",  ".info", ".co.uk"};
        std::string d;
        if (random_() % 3 == 0) d += "ads.";
        for (auto n = 2 + random_() % 3; n > 0; --n)
            d += kSyllables[random_() % kSyllables.size()];
        d += std::to_string(count_++ * 7919 % 10'000'019);
        d += kEndings[random_() % kEndings.size()];
        return d;
    }

private:
    std::mt19937 random_{20261213};
    std::uint64_t count_ = 0;
};

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string mixedCase(std::string s) {
    for (std::size_t i = 0; i < s.size(); i += 2)
        if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 'a' + 'A');
    return s;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

struct Sample {
    std::string list_path;       // the blocked list file, with its saved index beside it
    std::string blocked_text;    // its bytes, to start each pair from
    std::string unblocked_path;  // "deletedbl.ini"
    std::string fetched_path;    // the server file
};

std::string readWhole(const std::string& path) {
    std::string text;
    if (tn::defaultFileSystem().readFile(path, text)) throw std::runtime_error("cannot read " + path);
    return text;
}

std::string indexPath(const std::string& list_path) {
    return list_path.substr(0, list_path.size() - 4) + ".index";
}

std::string lines(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& e : entries) {
        text += e;
        text += "\r\n";
    }
    return text;
}

const Sample& sample(bool all_new) {
    static std::map<bool, Sample> samples;
    if (const auto it = samples.find(all_new); it != samples.end()) return it->second;
    Sample& s = samples[all_new];

    Domains domains;
    std::vector<std::string> blocked(kBlocked), unblocked(kUnblocked), fetched;
    for (std::string& e : blocked)
        e = domains.next();
    for (std::string& e : unblocked)
        e = domains.next();
    fetched.reserve(kFetched);
    std::mt19937 random(77);
    if (all_new) {
        while (fetched.size() < kFetched)
            fetched.push_back(domains.next());
    } else {
        for (std::size_t i = 0; i < 500'000; ++i)
            fetched.push_back(i % 5 == 0 ? upper(blocked[i * 2]) : blocked[i * 2]);
        for (std::size_t i = 0; i < kUnblocked; ++i)
            fetched.push_back(i % 2 == 0 ? mixedCase(unblocked[i]) : unblocked[i]);
        for (std::size_t i = 0; i < 350'000; ++i)
            fetched.push_back(domains.next());
        for (std::size_t i = 0; i < 50'000; ++i)
            fetched.push_back(fetched[random() % fetched.size()]);
        std::shuffle(fetched.begin(), fetched.end(), random);
    }

    const std::string prefix = tn::bench::workFolder() + (all_new ? "/new-" : "/mixed-");
    s.list_path = prefix + "blocked.ini";
    s.blocked_text = lines(blocked);
    writeFile(s.list_path, s.blocked_text);
    {
        // The first open makes and saves the index, as the shell's first start with the list would.
        tn::BlockedList list;
        list.open(s.list_path, tn::defaultFileSystem());
        list.waitReady();
    }
    s.unblocked_path = prefix + "deletedbl.ini";
    writeFile(s.unblocked_path, lines(unblocked));
    s.fetched_path = prefix + "blacklist.ini";
    writeFile(s.fetched_path, lines(fetched));
    return s;
}

// The list file as it was before any merge, with a saved index that matches it (the index records the
// list file's stamp, so it is made again for the rewritten file; not timed).
void restore(const Sample& s) {
    std::filesystem::remove(s.list_path.substr(0, s.list_path.size() - 4) + ".edits");
    writeFile(s.list_path, s.blocked_text);
    std::filesystem::remove(indexPath(s.list_path));
    tn::BlockedList list;
    list.open(s.list_path, tn::defaultFileSystem());
    list.waitReady();
}

int pairs() {
    if (const char* v = std::getenv("TN_MERGE_PAIRS")) {
        const int n = std::atoi(v);
        if (n > 0) return n;
    }
    return 5;
}

// One merge as the shell makes it, from files to files; the seconds it took.
double mergeOnce(const Sample& s, std::size_t& added) {
    const auto start = Clock::now();
    tn::BlockedList list;
    list.open(s.list_path, tn::defaultFileSystem());
    const tn::TextList unblocked = tn::TextList::fromText(readWhole(s.unblocked_path));
    const tn::TextList fetched = tn::TextList::fromText(readWhole(s.fetched_path));
    added = tn::mergeBlockedEntries(list, unblocked, fetched);
    if (list.save(s.list_path, tn::defaultFileSystem()))
        throw std::runtime_error("the merged list was not saved");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (list.size() != kBlocked + added) throw std::runtime_error("the list lost entries");
    return seconds;
}

// The sort command over the same three files, into a file; the seconds it took.
double sortOnce(const Sample& s) {
    const std::string output = tn::bench::workFolder() + "/sorted.txt";
    std::vector<std::string> args{"sort",           "-f",          "-u", "-o", output, s.list_path,
                                  s.unblocked_path, s.fetched_path};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        if (var.rfind("LC_", 0) != 0 && var.rfind("LANG", 0) != 0) env_strings.push_back(var);
    }
    env_strings.emplace_back("LC_ALL=C");
    std::vector<char*> env;
    for (std::string& var : env_strings)
        env.push_back(var.data());
    env.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "sort", nullptr, nullptr, argv.data(), env.data()) != 0)
        throw std::runtime_error("cannot start sort");
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("sort failed");
    return seconds;
}

struct Pairs {
    std::vector<double> merge_s, sort_s;
    std::size_t added = 0;
};
std::map<std::string, Pairs> g_pairs;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Merge and sort in turn, each pair from the same files.
void mergeAgainstSort(benchmark::State& state, bool all_new) {
    const Sample& s = sample(all_new);
    Pairs& p = g_pairs[all_new ? "all new" : "mixed"];
    p = {};
    for (auto _ : state) {
        try {
            for (int i = 0; i < pairs(); ++i) {
                restore(s);
                p.merge_s.push_back(mergeOnce(s, p.added));
                restore(s);
                p.sort_s.push_back(sortOnce(s));
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.counters["merge_ms"] = 1e3 * median(p.merge_s);
    state.counters["sort_ms"] = 1e3 * median(p.sort_s);
    state.counters["added"] = static_cast<double>(p.added);
}

BENCHMARK_CAPTURE(mergeAgainstSort, mixed, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(mergeAgainstSort, all_new, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The figures come from the pairs themselves, whatever the reporting flags ask of the framework.
void printSummary() {
    std::printf("\n%-30s %12s %12s %8s %8s   (medians of %d interleaved pairs)\n",
                "1M fetched into 1M, 100k un-blocked", "merge ms", "sort ms", "ratio", "goal", pairs());
    for (const char* what : {"mixed", "all new"}) {
        const auto it = g_pairs.find(what);
        if (it == g_pairs.end() || it->second.merge_s.empty() || it->second.sort_s.empty()) {
            std::printf("%-30s missing (a run failed)\n", what);
            continue;
        }
        const double m = 1e3 * median(it->second.merge_s), b = 1e3 * median(it->second.sort_s);
        const double ratio = m / b;
        std::printf("%-30s %12.1f %12.1f %7.2fx %8s\n", what, m, b, ratio, ratio <= 0.5 ? "met" : "NOT MET");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::ConsoleReporter reporter;
    return tn::bench::runBenchmarks(argc, argv, "tn-blocked-merge-bench", reporter, printSummary);
}
