#include "updates/blocked_merge.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ascii_fold.h"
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

// The distinct mergeable lines of the fetched list (which must outlive this), in their first
// occurrence's order, in an open addressing table keyed by the folded hash. A slot holds 32 bits of
// the hash (to skip most unequal entries without reading them) and the candidate's number + 1 (0: free).
class Candidates {
public:
    explicit Candidates(const TextList& fetched) {
        if (fetched.size() >= std::numeric_limits<std::uint32_t>::max() / 2)
            throw std::length_error("too many fetched lines to merge");
        const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, fetched.size() * 2));
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        lines_.reserve(fetched.size());
        for (const std::string_view line : fetched) {
            if (!isMergeableEntry(line)) continue;
            const std::uint64_t h = foldedHash(line);
            Slot* slot = find(line, h);
            if (slot->id != 0) continue;  // an earlier line in some letter case
            lines_.push_back(line);
            *slot = Slot{static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(lines_.size())};
        }
        ruled_out_.assign(lines_.size(), 0);
        alive_ = lines_.size();
    }

    // Rules out the candidate equal to entry (ignoring ASCII letter case), if there is one.
    void ruleOut(std::string_view entry) {
        const Slot* slot = find(entry, foldedHash(entry));
        if (slot->id == 0) return;
        std::uint8_t& out = ruled_out_[slot->id - 1];
        if (!out) {
            out = 1;
            --alive_;
        }
    }

    std::size_t alive() const { return alive_; }

    // The lines not ruled out, in order.
    template <class Sink>
    void forEachAlive(Sink sink) const {
        for (std::size_t c = 0; c < lines_.size(); ++c) {
            if (!ruled_out_[c]) sink(lines_[c]);
        }
    }

private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t id = 0;
    };

    // The slot holding text, or the free slot where it would go.
    Slot* find(std::string_view text, std::uint64_t h) {
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        for (std::size_t at = static_cast<std::size_t>(h) & mask_;; at = (at + 1) & mask_) {
            Slot& slot = slots_[at];
            if (slot.id == 0) return &slot;
            if (slot.tag == tag && foldedEqual(lines_[slot.id - 1], text)) return &slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::vector<std::string_view> lines_;  // the candidates, in order: views into the fetched list
    std::vector<std::uint8_t> ruled_out_;  // per candidate
    std::size_t alive_ = 0;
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
    for (std::size_t i = 0; i < unblocked.size() && candidates.alive() > 0; ++i)
        candidates.ruleOut(unblocked[i]);
    for (std::size_t i = 0, n = blocked.size(); i < n && candidates.alive() > 0; ++i)
        candidates.ruleOut(blocked.at(i));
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
    std::size_t added = 0;
    candidates.forEachAlive([&](std::string_view line) {
        if (screen && screen->mayOccur(line)) {
            const EntryReach reach = addresses->reachOf(line);
            const std::string message = describeReach(line, reach, guard->names());
            if (!message.empty()) guard->note("From the update: " + message);
            if (reach.blocksEverything()) return;
        }
        blocked.append(line);
        ++added;
    });
    return added;
}

}  // namespace tn
