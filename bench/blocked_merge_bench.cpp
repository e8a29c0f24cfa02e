// Merging the update server's blocked list into the shell's, against the sort command doing the same
// kind of work (folding letter case and dropping repeated lines) over the same lines, in the same run:
//   merge:     from the fetched file's bytes in memory to the merged list: splitting it into lines
//              (TextList::fromText) and mergeBlockedEntries into a BlockedList of 1,000,000 entries over
//              its saved index (as the shell holds it), with an un-blocked list of 100,000 entries
//   sort:      `LC_ALL=C sort -f -u` as a child process over a file holding the same 2,100,000 lines
//              (the blocked list, the un-blocked list and the fetched list), output to /dev/null
// Two fetched lists of 1,000,000 lines each:
//   mixed:     500,000 already blocked (a fifth of them in another letter case), 100,000 un-blocked by
//              the parent (half in another letter case), 50,000 repeated within the list, 350,000 new
//   all new:   1,000,000 entries the shell does not know, the most appends a merge can make
// Goal: each merge takes at most the time of the sort (ratio <= 1). The figures and verdicts are
// printed at the end of the run.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "bench_main.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text_list.h"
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
    std::string list_path;   // the blocked list file, with its saved index beside it
    tn::TextList unblocked;  // DeletedBlackListBox
    std::string fetched;     // the server file's bytes
    std::string sort_input;  // every line of the three lists
};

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

    s.list_path = tn::bench::workFolder() + (all_new ? "/blocked-new.ini" : "/blocked-mixed.ini");
    const std::string blocked_text = lines(blocked);
    writeFile(s.list_path, blocked_text);
    {
        // The first open makes and saves the index, as the shell's first start with the list would.
        tn::BlockedList list;
        list.open(s.list_path);
        list.waitReady();
    }
    const std::string unblocked_text = lines(unblocked);
    s.unblocked = tn::TextList::fromText(unblocked_text);
    s.fetched = lines(fetched);
    s.sort_input = blocked_text + unblocked_text + s.fetched;
    return s;
}

void merge(benchmark::State& state, bool all_new) {
    const Sample& s = sample(all_new);
    std::size_t added = 0;
    for (auto _ : state) {
        tn::BlockedList list;
        list.open(s.list_path);
        list.waitReady();
        std::string fetched = s.fetched;  // the merge takes the body over, as the update does
        const auto start = Clock::now();
        const tn::TextList lines_fetched = tn::TextList::fromText(std::move(fetched));
        added = tn::mergeBlockedEntries(list, s.unblocked, lines_fetched);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (list.size() != kBlocked + added) state.SkipWithError("the list lost entries");
    }
    state.counters["added"] = static_cast<double>(added);
}

void sortCommand(benchmark::State& state, bool all_new) {
    const Sample& s = sample(all_new);
    const std::string input = tn::bench::workFolder() + (all_new ? "/sort-new.txt" : "/sort-mixed.txt");
    writeFile(input, s.sort_input);
    char* const argv[] = {const_cast<char*>("sort"),
                          const_cast<char*>("-f"),
                          const_cast<char*>("-u"),
                          const_cast<char*>("-o"),
                          const_cast<char*>("/dev/null"),
                          const_cast<char*>(input.c_str()),
                          nullptr};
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
    for (auto _ : state) {
        const auto start = Clock::now();
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "sort", nullptr, nullptr, argv, env.data()) != 0) {
            state.SkipWithError("cannot start sort");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("sort failed");
    }
}

BENCHMARK_CAPTURE(merge, mixed, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(sortCommand, mixed, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(merge, all_new, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(sortCommand, all_new, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\n%-30s %12s %12s %8s %8s\n", "1M fetched into 1M, 100k un-blocked", "merge ms",
                    "sort ms", "ratio", "goal");
        line("mixed", "merge/mixed", "sortCommand/mixed");
        line("all new", "merge/all_new", "sortCommand/all_new");
    }

private:
    const double* find(const std::string& prefix) const {
        for (const auto& [name, time] : times_)
            if (name.rfind(prefix, 0) == 0) return &time;
        return nullptr;
    }
    void line(const char* what, const std::string& measured, const std::string& baseline) const {
        const double* m = find(measured);
        const double* b = find(baseline);
        if (!m || !b) {
            std::printf("%-30s missing (a run failed)\n", what);
            return;
        }
        const double ratio = *m / *b;
        std::printf("%-30s %12.1f %12.1f %7.2fx %8s\n", what, *m, *b, ratio,
                    ratio <= 1.0 ? "met" : "NOT MET");
    }
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return tn::bench::runBenchmarks(argc, argv, "tn-blocked-merge-bench", reporter,
                                    [&] { reporter.printSummary(); });
}
