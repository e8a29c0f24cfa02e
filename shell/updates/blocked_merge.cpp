#include "updates/blocked_merge.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ascii_fold.h"
#include "core/two_threads.h"
#include "websites/entry_reach.h"

namespace tn {

namespace {

std::uint64_t finalMix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53u;
    h ^= h >> 33;
    return h;
}

// A hash of the text as the filter compares it: the bytes are folded eight at a time on their way
// into the hash, so no folded copy is made.
std::uint64_t foldedHash(std::string_view s) {
    std::uint64_t h = 0x9e3779b97f4a7c15u ^ (s.size() * 0x100000001b3u);
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = std::rotl((h ^ foldWord(word)) * 0x9e3779b97f4a7c15u, 29);
    }
    if (n > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, n);
        h = std::rotl((h ^ foldWord(word)) * 0x9e3779b97f4a7c15u, 29);
    }
    return finalMix(h);
}

bool foldedEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    std::size_t n = a.size();
    for (; n >= 8; p += 8, q += 8, n -= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, p, 8);
        std::memcpy(&y, q, 8);
        if (x != y && foldWord(x) != foldWord(y)) return false;
    }
    for (; n > 0; --n, ++p, ++q) {
        if (*p != *q && asciiLower(*p) != asciiLower(*q)) return false;
    }
    return true;
}

// Below this many lines, a second thread would cost about what it saves.
constexpr std::size_t kTwoThreads = 4096;

// Splits [0, n) in two halves for two threads; small ranges stay on the calling thread.
void overHalves(std::size_t n, const std::function<void(std::size_t, std::size_t)>& work) {
    if (n < kTwoThreads) {
        work(0, n);
        return;
    }
    runOnTwoThreads([&] { work(0, n / 2); }, [&] { work(n / 2, n); });
}

// The distinct mergeable lines of the fetched list (which must outlive this), each its first
// occurrence, and which of them are still to be added. Made and searched on two threads: the lines
// are split by one bit of their folded hash into two open addressing tables, so equal lines (in any
// letter case) always meet in the same table and each table is filled by one thread, in the lines'
// order. A slot holds 32 bits of the hash (to skip most unequal lines without reading them) and the
// line's number + 1 (0: free).
class Candidates {
public:
    explicit Candidates(const TextList& fetched) : fetched_(fetched) {
        const std::size_t n = fetched.size();
        if (n >= std::numeric_limits<std::uint32_t>::max() / 2)
            throw std::length_error("too many fetched lines to merge");
        hashes_.resize(n);
        state_.assign(n, kNone);
        overHalves(n, [this](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                const std::string_view line = fetched_[i];
                if (!isMergeableEntry(line)) continue;
                hashes_[i] = foldedHash(line);
                state_[i] = kPending;
            }
        });
        // Sized from the count of each table's lines, so that no table can fill up whatever the
        // lines' hashes are.
        std::size_t counts[2] = {0, 0};
        for (std::size_t i = 0; i < n; ++i) {
            if (state_[i] == kPending) ++counts[tableOf(hashes_[i])];
        }
        std::size_t found[2] = {0, 0};
        const auto fill = [&](unsigned t) {
            Table& table = tables_[t];
            const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, counts[t] * 2));
            table.slots.assign(capacity, Slot{});
            table.mask = capacity - 1;
            for (std::size_t i = 0; i < n; ++i) {
                // The other thread writes the states of the other table's lines only: look at the
                // table first.
                if (tableOf(hashes_[i]) != t || state_[i] != kPending) continue;
                Slot* slot = find(fetched_[i], hashes_[i]);
                if (slot->id != 0) {
                    state_[i] = kNone;  // an earlier line in some letter case
                    continue;
                }
                *slot = Slot{static_cast<std::uint32_t>(hashes_[i] >> 32), static_cast<std::uint32_t>(i + 1)};
                state_[i] = kAlive;
                ++found[t];
            }
        };
        if (n < kTwoThreads) {
            fill(0);
            fill(1);
        } else {
            runOnTwoThreads([&] { fill(0); }, [&] { fill(1); });
        }
        alive_.store(found[0] + found[1], std::memory_order_relaxed);
    }

    // Rules out the candidates equal to one of the count entries entry(0) .. entry(count - 1) (ignoring
    // ASCII letter case), on two threads; entry must be safe to call from both. Stops early once every
    // candidate is ruled out.
    void ruleOut(std::size_t count, const std::function<std::string_view(std::size_t)>& entry) {
        overHalves(count, [&](std::size_t from, std::size_t to) { ruleOutRange(entry, from, to); });
    }

    std::size_t alive() const { return alive_.load(std::memory_order_relaxed); }

    // The lines not ruled out, in order.
    template <class Sink>
    void forEachAlive(Sink sink) const {
        for (std::size_t i = 0; i < state_.size(); ++i) {
            if (state_[i] == kAlive) sink(fetched_[i]);
        }
    }

private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t id = 0;
    };
    struct Table {
        std::vector<Slot> slots;
        std::size_t mask = 0;
    };
    // Per fetched line.
    static constexpr std::uint8_t kNone = 0;     // empty, not mergeable, or a repeat of an earlier line
    static constexpr std::uint8_t kPending = 1;  // mergeable, not yet placed
    static constexpr std::uint8_t kAlive = 2;    // a candidate, to be added
    static constexpr std::uint8_t kRuledOut = 3;

    static unsigned tableOf(std::uint64_t h) { return static_cast<unsigned>(h >> 63); }

    // The slot holding text, or the free slot where it would go.
    Slot* find(std::string_view text, std::uint64_t h) {
        Table& table = tables_[tableOf(h)];
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        for (std::size_t at = static_cast<std::size_t>(h) & table.mask;; at = (at + 1) & table.mask) {
            Slot& slot = table.slots[at];
            if (slot.id == 0) return &slot;
            if (slot.tag == tag && foldedEqual(fetched_[slot.id - 1], text)) return &slot;
        }
    }

    // The lookups of a few entries ahead are started early (their slots fetched from memory while the
    // current one is compared), since nearly every lookup in tables of megabytes misses the caches.
    void ruleOutRange(const std::function<std::string_view(std::size_t)>& entry, std::size_t from,
                      std::size_t to) {
        constexpr std::size_t kAhead = 8;
        struct Pending {
            std::string_view text;
            std::uint64_t hash = 0;
        };
        std::array<Pending, kAhead> ahead;
        const auto start = [&](std::size_t i) {
            Pending& p = ahead[i % kAhead];
            p.text = entry(i);
            p.hash = foldedHash(p.text);
            const Table& table = tables_[tableOf(p.hash)];
            __builtin_prefetch(&table.slots[static_cast<std::size_t>(p.hash) & table.mask]);
        };
        for (std::size_t i = from; i < std::min(to, from + kAhead); ++i)
            start(i);
        for (std::size_t i = from; i < to; ++i) {
            const Pending p = ahead[i % kAhead];
            if (i + kAhead < to) start(i + kAhead);
            const Slot* slot = find(p.text, p.hash);
            if (slot->id != 0) {
                std::atomic_ref<std::uint8_t> state(state_[slot->id - 1]);
                if (state.exchange(kRuledOut, std::memory_order_relaxed) == kAlive)
                    alive_.fetch_sub(1, std::memory_order_relaxed);
            }
            if (i % 1024 == 0 && alive() == 0) return;
        }
    }

    const TextList& fetched_;
    std::vector<std::uint64_t> hashes_;  // per fetched line (mergeable ones only)
    std::vector<std::uint8_t> state_;    // per fetched line
    Table tables_[2];
    std::atomic<std::size_t> alive_{0};
};

// Turns away, without a search, the lines that cannot occur in any of a few addresses: a line of four
// bytes or more occurs only where its first four bytes (folded) do, so one bit per hashed 4-gram of the
// addresses rules out nearly every line of a real list. Lines it lets pass are checked exactly.
class ReachScreen {
public:
    explicit ReachScreen(const std::vector<std::string_view>& addresses) {
        for (const std::string_view address : addresses) {
            longest_ = std::max(longest_, address.size());
            for (std::size_t i = 0; i + 4 <= address.size(); ++i)
                set(gramHash(address.data() + i));
        }
    }
    bool mayOccur(std::string_view line) const {
        if (line.size() > longest_) return false;
        return line.size() < 4 || test(gramHash(line.data()));
    }

private:
    static std::uint32_t gramHash(const char* p) {
        std::uint32_t gram;
        std::memcpy(&gram, p, 4);
        gram = static_cast<std::uint32_t>(foldWord(gram));
        return (gram * 0x9E3779B1u) >> 16;
    }
    void set(std::uint32_t h) { bits_[h >> 6] |= std::uint64_t{1} << (h & 63); }
    bool test(std::uint32_t h) const { return (bits_[h >> 6] >> (h & 63)) & 1; }
    std::vector<std::uint64_t> bits_ = std::vector<std::uint64_t>(1024);
    std::size_t longest_ = 0;
};

}  // namespace

bool isMergeableEntry(std::string_view line) {
    return !line.empty() && line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::size_t mergeBlockedEntries(BlockedList& blocked, const TextList& unblocked, const TextList& fetched) {
    Candidates candidates(fetched);
    candidates.ruleOut(unblocked.size(), [&unblocked](std::size_t i) { return unblocked[i]; });
    // size() waits for the list to be ready, after which at() only reads and may run on two threads.
    if (candidates.alive() > 0)
        candidates.ruleOut(blocked.size(), [&blocked](std::size_t i) { return blocked.at(i); });
    EntryGuard* guard = blocked.entryGuard();
    std::optional<ReachedAddresses> addresses;
    std::optional<ReachScreen> screen;
    if (guard && candidates.alive() > 0) {
        addresses.emplace(guard->addresses());
        std::vector<std::string_view> views{addresses->homeAddress()};
        for (std::size_t i = 0; i < addresses->siteCount(); ++i)
            views.push_back(addresses->site(i));
        screen.emplace(views);
    }
    std::vector<std::string_view> added;
    added.reserve(candidates.alive());
    candidates.forEachAlive([&](std::string_view line) {
        if (screen && screen->mayOccur(line)) {
            const EntryReach reach = addresses->reachOf(line);
            const std::string message = describeReach(line, reach, guard->names());
            if (!message.empty()) guard->note("From the update: " + message);
            if (reach.blocksEverything()) return;
        }
        added.push_back(line);
    });
    if (!added.empty()) blocked.append(added);
    return added.size();
}

}  // namespace tn
