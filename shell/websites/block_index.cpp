#include "websites/block_index.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "websites/ascii_fold.h"

namespace tn {

// ---- StreamHash -------------------------------------------------------------------------------------

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9u;

std::uint64_t rotl(std::uint64_t v, int by) {
    return std::rotl(v, by);
}

std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint64_t avalanche(std::uint64_t h) {
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    return h ^ (h >> 32);
}

}  // namespace

void StreamHash::mixBlock(const unsigned char* block) {
    for (int i = 0; i < 4; ++i)
        lanes_[i] = rotl(lanes_[i] + load64(block + 8 * i) * kPrime2, 31) * kPrime1;
}

void StreamHash::add(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    total_ += n;
    if (pending_size_ > 0) {
        const std::size_t take = std::min(n, sizeof pending_ - pending_size_);
        std::memcpy(pending_ + pending_size_, p, take);
        pending_size_ += take;
        p += take;
        n -= take;
        if (pending_size_ < sizeof pending_) return;
        mixBlock(pending_);
        pending_size_ = 0;
    }
    for (; n >= 32; p += 32, n -= 32)
        mixBlock(p);
    std::memcpy(pending_, p, n);
    pending_size_ = n;
}

std::uint64_t StreamHash::value() const {
    std::uint64_t h = rotl(lanes_[0], 1) + rotl(lanes_[1], 7) + rotl(lanes_[2], 12) + rotl(lanes_[3], 18);
    for (const std::uint64_t lane : lanes_)
        h = (h ^ (lane * kPrime2)) * kPrime1 + kPrime3;
    h += total_;
    std::size_t i = 0;
    for (; i + 8 <= pending_size_; i += 8)
        h = rotl(h ^ (load64(pending_ + i) * kPrime2), 27) * kPrime1 + kPrime3;
    for (; i < pending_size_; ++i)
        h = rotl(h ^ (pending_[i] * kPrime1), 11) * kPrime2;
    return avalanche(h);
}

std::uint64_t hashBytes(std::string_view bytes) {
    StreamHash hash;
    hash.add(bytes);
    return hash.value();
}

// ---- Layout -----------------------------------------------------------------------------------------

struct BlockIndex::Bucket {
    std::uint16_t tags[6];    // of the gram each entry is filed under
    std::uint16_t briefs[6];  // 16 bits of the hash of each entry's folded text
    std::uint32_t ids[6];
    std::uint8_t anchors[6];  // where the gram starts in the entry
    std::uint8_t lengths[6];  // the entry's length; 255: that long or longer (no brief)
    std::uint8_t used;
    std::uint8_t overflow;
    std::uint8_t zero[2];
};
static_assert(sizeof(BlockIndex::Bucket) == 64);

namespace {

using Bucket = BlockIndex::Bucket;

constexpr char kMagic[8] = {'T', 'N', 'B', 'L', 'K', 'I', 'D', 'X'};
constexpr std::uint32_t kByteOrder = 0x01020304u;
constexpr std::uint32_t kVersion = 3;
constexpr std::size_t kHeaderBytes = BlockIndex::kHeaderSize;
// Entries of eight bytes or more are filed under 8-byte grams, entries of five to seven bytes under
// 5-byte grams, each kind in a table of its own. Long grams matter: in a list of millions of host
// names made of a few tens of thousands of words, every 5-byte gram inside a word is shared by
// thousands of entries, while one across two words ("ord1.wor") is shared by few.
constexpr std::size_t kLongGram = 8;
constexpr std::size_t kMediumGram = 5;
constexpr std::size_t kSlots = 6;
constexpr std::size_t kNoBrief = 255;
// Grams considered when filing an entry (its anchor must fit a byte): enough for any realistic entry to
// find a rare one, without costing time in proportion to an entry of megabytes.
constexpr std::size_t kAnchorCandidates = 250;
// Entries of five bytes or more per bucket, on average, at most: buckets stay at most 5/6 full, and
// as an entry may go under any of its rarest grams (the first whose bucket has room), a bucket almost
// never overflows, and a check reads about one cache line per position of the address.
constexpr std::size_t kEntriesPerBucket = 5;
// The grams of an entry tried, rarest first, before it goes to the bucket after a full one.
constexpr std::size_t kChoices = 8;
constexpr std::uint64_t kHomeMultiplier = 0x9E3779B97F4A7C15u;
// Beside each gram table, a filter of the hashed grams that some entry is filed under, 8 to 16 bits
// per entry: a few megabytes at millions of entries, which mostly stay in the cache, so that a window
// of an address whose gram is filed nowhere (nearly all of them) costs no read of the table itself.
// Two bits per gram, both in one word: a fraction of the false passes of one bit, for the same single
// read.
constexpr std::uint64_t kFilterMultiplier = 0xA0761D6478BD642Fu;
constexpr std::uint64_t kFilterBitsMultiplier = 0x8EBC6AF09C88C6E3u;
constexpr unsigned kMinFilterBits = 9;  // one 64-byte line
constexpr unsigned kMaxFilterBits = 35;
constexpr std::size_t kFilterBitsPerEntry = 8;
constexpr std::uint64_t kTagMultiplier = 0xD6E8FEB86659FD93u;

struct Header {
    char magic[8];
    std::uint32_t byte_order;
    std::uint32_t version;
    std::uint64_t file_bytes;
    std::uint64_t stamp[5];
    std::uint64_t list_hash;
    std::uint64_t entries;
    std::uint64_t text_bytes;
    std::uint64_t short_count;
    std::uint64_t dup_count;
    std::uint8_t long_bits;           // log2 of the buckets of the 8-byte gram table
    std::uint8_t medium_bits;         // and of the 5-byte gram table
    std::uint8_t long_filter_bits;    // log2 of the bits of the 8-byte grams' filter
    std::uint8_t medium_filter_bits;  // and of the 5-byte grams' one
    std::uint32_t medium_count;       // entries of five to seven bytes
    std::uint64_t body_hash;
    std::uint64_t header_hash;
};
static_assert(sizeof(Header) == kHeaderBytes);

std::size_t roundUp64(std::size_t n) {
    return (n + 63) & ~std::size_t{63};
}

// Where each section starts, from the counts of the header.
struct Layout {
    std::size_t buckets, medium_buckets, offsets, shorts, dups, singles, pairs, long_filter, medium_filter,
        text, end;

    static bool of(const Header& h, Layout& out) {
        // Counts from a damaged header must not overflow the sums below.
        constexpr std::uint64_t kLimit = std::uint64_t{1} << 40;
        const std::uint64_t entries = h.entries, short_count = h.short_count, dup_count = h.dup_count;
        if (entries >= 0xFFFFFFFFu || short_count > entries || dup_count > entries || h.long_bits > 32 ||
            h.medium_bits > 32 || h.long_bits == 0 || h.medium_bits == 0 || h.text_bytes > kLimit ||
            h.long_filter_bits < kMinFilterBits || h.long_filter_bits > kMaxFilterBits ||
            h.medium_filter_bits < kMinFilterBits || h.medium_filter_bits > kMaxFilterBits) {
            return false;
        }
        const std::uint64_t text_bytes = h.text_bytes;
        out.buckets = kHeaderBytes;
        out.medium_buckets = out.buckets + (std::size_t{64} << h.long_bits);
        out.offsets = out.medium_buckets + (std::size_t{64} << h.medium_bits);
        out.shorts = roundUp64(out.offsets + 4 * (static_cast<std::size_t>(entries) + 1));
        out.dups = roundUp64(out.shorts + 16 * static_cast<std::size_t>(short_count));
        out.singles = roundUp64(out.dups + 8 * static_cast<std::size_t>(dup_count));
        out.pairs = roundUp64(out.singles + 32);
        out.long_filter = roundUp64(out.pairs + 8192);
        out.medium_filter = out.long_filter + (std::size_t{1} << h.long_filter_bits) / 8;
        out.text = roundUp64(out.medium_filter + (std::size_t{1} << h.medium_filter_bits) / 8);
        out.end = roundUp64(out.text + static_cast<std::size_t>(text_bytes));
        return true;
    }
};

// The gram of `length` (5 or 8) bytes at p as one number; a check computes the same from the address.
std::uint64_t packGram(const unsigned char* p, std::size_t length) {
    if (length == kLongGram) return load64(p);
    return (std::uint64_t{p[0]} << 32) | (std::uint64_t{p[1]} << 24) | (std::uint64_t{p[2]} << 16) |
           (std::uint64_t{p[3]} << 8) | std::uint64_t{p[4]};
}

// A quick hash of an entry's folded text; its top 16 bits are kept beside the entry in its bucket, so
// that most places where only its gram occurs are turned away without reading the entry.
std::uint64_t briefHash(const unsigned char* p, std::size_t n) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15u;
    std::uint64_t h = n * kMul;
    for (; n >= 8; p += 8, n -= 8) {
        h = (h ^ load64(p)) * kMul;
        h ^= h >> 29;
    }
    if (n > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, n);
        h = (h ^ word) * kMul;
        h ^= h >> 29;
    }
    h *= kMul;
    return h ^ (h >> 32);
}

std::uint64_t shortKey(std::string_view folded) {
    std::uint64_t key = 0;
    for (const char c : folded)
        key = (key << 8) | static_cast<unsigned char>(c);
    return (std::uint64_t{folded.size()} << 32) | key;
}

bool testBit(const unsigned char* bits, std::size_t i) {
    return (bits[i >> 3] >> (i & 7)) & 1;
}

bool equalFolded(std::string_view folded, std::string_view original) {
    if (folded.size() != original.size()) return false;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (folded[i] != asciiLower(original[i])) return false;
    }
    return true;
}

bool isErased(std::uint32_t id, const std::vector<std::uint32_t>& erased) {
    return !erased.empty() && std::binary_search(erased.begin(), erased.end(), id);
}

// Everything but the text section, built in memory from a list; the text is streamed from the list.
struct Built {
    Header header{};
    Layout layout{};
    std::vector<Bucket> buckets;  // of the 8-byte grams
    std::vector<Bucket> medium_buckets;
    std::vector<std::uint64_t> long_filter, medium_filter;
    unsigned long_filter_bits = kMinFilterBits, medium_filter_bits = kMinFilterBits;
    std::vector<std::array<std::uint32_t, 4>> shorts;  // key low, key high, id, 0
    std::vector<std::array<std::uint32_t, 2>> dups;
    std::array<unsigned char, 32> singles{};
    std::vector<unsigned char> pairs = std::vector<unsigned char>(8192);
};

// Gram rarity: two saturating byte counters per gram, the smaller one read. Only steers which gram an
// entry is filed under, never an answer. A gram's two counters lie in one 64-byte line, so that
// counting or reading it costs one memory access, and the lines of many grams are asked for before
// any is used. Counters are bumped from two threads at once with relaxed atomic loads and stores: a
// bump lost to a race only makes an estimate a little low.
class RaritySketch {
public:
    explicit RaritySketch(std::size_t windows) {
        line_bits_ = 10;
        while (line_bits_ < 16 && (std::size_t{64} << line_bits_) < windows)
            ++line_bits_;
        counts_.assign(std::size_t{64} << line_bits_, 0);
    }
    void prefetch(std::uint64_t gram) const { __builtin_prefetch(&counts_[line(gram)]); }
    void count(std::uint64_t gram) {
        const std::size_t at = line(gram);
        const std::uint64_t h = gram * kTagMultiplier;
        bump(counts_[at + (h >> 58)]);
        bump(counts_[at + ((h >> 52) & 63)]);
    }
    unsigned read(std::uint64_t gram) const {
        const std::size_t at = line(gram);
        const std::uint64_t h = gram * kTagMultiplier;
        return std::min(load(counts_[at + (h >> 58)]), load(counts_[at + ((h >> 52) & 63)]));
    }

private:
    std::size_t line(std::uint64_t gram) const {
        return static_cast<std::size_t>((gram * kHomeMultiplier) >> (64 - line_bits_)) * 64;
    }
    static std::uint8_t load(const std::uint8_t& c) {
        return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(c)).load(std::memory_order_relaxed);
    }
    static void bump(std::uint8_t& c) {
        const std::atomic_ref<std::uint8_t> counter(c);
        const std::uint8_t now = counter.load(std::memory_order_relaxed);
        if (now != 255) counter.store(static_cast<std::uint8_t>(now + 1), std::memory_order_relaxed);
    }
    unsigned line_bits_;
    std::vector<std::uint8_t> counts_;
};

// A gram's two bits in its table's filter lie in one 64-bit word: the word, and the bits within it.
std::uint64_t filterWord(std::uint64_t key, unsigned filter_bits) {
    return (key * kFilterMultiplier) >> (64 - (filter_bits - 6));
}
std::uint64_t filterMask(std::uint64_t key) {
    const std::uint64_t h = key * kFilterBitsMultiplier;
    return (std::uint64_t{1} << (h >> 58)) | (std::uint64_t{1} << ((h >> 52) & 63));
}

// Runs part(0, 2) on a second thread and part(1, 2) on this one, or part(0, 1) alone when no thread is
// to be had; rethrows what either threw.
template <class Part>
void onTwoCores(Part&& part) {
    std::exception_ptr helper_error;
    std::thread helper;
    try {
        helper = std::thread([&] {
            try {
                part(0, 2);
            } catch (...) {
                helper_error = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        part(0, 1);
        return;
    }
    try {
        part(1, 2);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (helper_error) std::rethrow_exception(helper_error);
}

// Entries taken in chunks: the grams of a chunk are chosen on two cores while the chunk before is
// filed, which must run in list order on one.
constexpr std::size_t kChunk = 16384;

// What filing needs of an entry, worked out beforehand: its rarest grams, rarest first (ties: the
// earlier one).
struct Choice {
    std::uint64_t first_home;  // bucket of the rarest gram, to be asked for ahead
    std::array<std::uint8_t, kChoices> anchors;
    std::uint8_t count;  // 0: the entry is not of this table
};

// Files every entry of gram..limit bytes (limit excluded) of list in buckets under one of its grams of
// that length; equal entries (letter case aside) are filed once, the others listed in dups.
void fileEntries(const TextList& list, std::size_t gram, std::size_t limit, std::vector<Bucket>& buckets,
                 unsigned& bits, std::vector<std::uint64_t>& filter, unsigned& filter_bits,
                 std::vector<std::array<std::uint32_t, 2>>& dups, std::size_t& filed) {
    const std::size_t count = list.size();
    const auto ours = [&](std::string_view entry) { return entry.size() >= gram && entry.size() < limit; };
    std::size_t entries = 0, windows = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = list[i].size();
        if (n < gram || n >= limit) continue;
        ++entries;
        windows += std::min(n - gram + 1, kAnchorCandidates);
    }
    filed = entries;
    bits = 1;
    while ((std::size_t{1} << bits) * kEntriesPerBucket < entries)
        ++bits;
    buckets.assign(std::size_t{1} << bits, Bucket{});
    filter_bits = kMinFilterBits;
    while (filter_bits < kMaxFilterBits && (std::size_t{1} << filter_bits) < entries * kFilterBitsPerEntry)
        ++filter_bits;
    filter.assign((std::size_t{1} << filter_bits) / 64, 0);
    if (entries == 0) return;
    const auto mark = [&](std::uint64_t key) { filter[filterWord(key, filter_bits)] |= filterMask(key); };
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    const auto homeOf = [&](std::uint64_t key) { return (key * kHomeMultiplier) >> (64 - bits); };
    const auto fold = [](std::string_view entry, std::string& folded) -> const unsigned char* {
        folded.resize(entry.size());
        foldInto(entry, folded.data());
        return reinterpret_cast<const unsigned char*>(folded.data());
    };
    // Calls use(gram) for the candidate grams of entries [from, to) of this table, a batch at a time
    // with the batch's sketch lines asked for first.
    RaritySketch rarity(windows);
    const auto eachBatch = [&](std::size_t from, std::size_t to, auto&& use) {
        std::string folded;
        std::array<std::uint64_t, 256> batch;
        std::size_t used = 0;
        const auto flush = [&] {
            for (std::size_t k = 0; k < used; ++k)
                rarity.prefetch(batch[k]);
            for (std::size_t k = 0; k < used; ++k)
                use(batch[k]);
            used = 0;
        };
        for (std::size_t i = from; i < to; ++i) {
            const std::string_view entry = list[i];
            if (!ours(entry)) continue;
            const unsigned char* f = fold(entry, folded);
            const std::size_t candidates = std::min(entry.size() - gram + 1, kAnchorCandidates);
            for (std::size_t p = 0; p < candidates; ++p) {
                if (used == batch.size()) flush();
                batch[used++] = packGram(f + p, gram);
            }
        }
        flush();
    };
    onTwoCores([&](std::size_t part, std::size_t parts) {
        eachBatch(count * part / parts, count * (part + 1) / parts,
                  [&](std::uint64_t g) { rarity.count(g); });
    });

    // The rarest grams of entries [from, to), into out (indexed from from). Entries are taken in
    // batches whose sketch lines are all asked for before any is read.
    const auto choose = [&](std::size_t from, std::size_t to, Choice* out) {
        std::string folded;
        constexpr std::size_t kBatchGrams = 1024;
        static_assert(kBatchGrams >= 2 * kAnchorCandidates);
        std::vector<std::uint64_t> grams(kBatchGrams);
        struct Span {
            std::size_t entry, first, count;
        };
        std::array<Span, 64> spans;
        for (std::size_t i = from; i < to;) {
            std::size_t used = 0, taken = 0;
            for (; i < to && taken < spans.size() && used + kAnchorCandidates <= kBatchGrams; ++i) {
                out[i - from].count = 0;
                const std::string_view entry = list[i];
                if (!ours(entry)) continue;
                const unsigned char* f = fold(entry, folded);
                const std::size_t candidates = std::min(entry.size() - gram + 1, kAnchorCandidates);
                spans[taken++] = {i, used, candidates};
                for (std::size_t p = 0; p < candidates; ++p) {
                    grams[used + p] = packGram(f + p, gram);
                    rarity.prefetch(grams[used + p]);
                }
                used += candidates;
            }
            for (std::size_t e = 0; e < taken; ++e) {
                const Span& span = spans[e];
                std::array<std::pair<unsigned, std::size_t>, kChoices> best;
                std::size_t chosen = 0;
                for (std::size_t p = 0; p < span.count; ++p) {
                    const std::pair<unsigned, std::size_t> candidate{rarity.read(grams[span.first + p]), p};
                    if (chosen == kChoices && !(candidate < best[kChoices - 1])) continue;
                    std::size_t k = chosen < kChoices ? chosen++ : kChoices - 1;
                    for (; k > 0 && candidate < best[k - 1]; --k)
                        best[k] = best[k - 1];
                    best[k] = candidate;
                }
                Choice& c = out[span.entry - from];
                for (std::size_t k = 0; k < chosen; ++k)
                    c.anchors[k] = static_cast<std::uint8_t>(best[k].second);
                c.count = static_cast<std::uint8_t>(chosen);
                c.first_home = homeOf(grams[span.first + best[0].second]);
            }
        }
    };

    std::string folded;
    const auto place = [&](std::size_t id_index, const Choice& c) {
        const std::string_view entry = list[id_index];
        const auto id = static_cast<std::uint32_t>(id_index);
        const unsigned char* f = fold(entry, folded);
        const auto length = static_cast<std::uint8_t>(std::min(entry.size(), kNoBrief));
        const auto brief = static_cast<std::uint16_t>(briefHash(f, entry.size()) >> 48);
        // An entry equal to one filed already (letter case aside) tries the same grams in the same
        // order and meets the same full buckets, so it finds the other where the other was filed; it
        // is recorded as a duplicate instead of filed twice.
        const auto holdsEqual = [&](const Bucket& bucket, std::size_t anchor) {
            for (unsigned s = 0; s < bucket.used; ++s) {
                if (bucket.anchors[s] == anchor && bucket.lengths[s] == length && bucket.briefs[s] == brief &&
                    equalFolded(folded, list[bucket.ids[s]])) {
                    dups.push_back({bucket.ids[s], id});
                    return true;
                }
            }
            return false;
        };
        const auto put = [&](Bucket& bucket, std::size_t anchor, std::uint16_t tag) {
            const unsigned s = bucket.used++;
            bucket.tags[s] = tag;
            bucket.briefs[s] = brief;
            bucket.ids[s] = id;
            bucket.anchors[s] = static_cast<std::uint8_t>(anchor);
            bucket.lengths[s] = length;
        };
        for (std::size_t k = 0; k < c.count; ++k) {
            const std::uint64_t key = packGram(f + c.anchors[k], gram);
            Bucket& bucket = buckets[homeOf(key)];
            if (holdsEqual(bucket, c.anchors[k])) return;
            if (bucket.used < kSlots) {
                put(bucket, c.anchors[k], static_cast<std::uint16_t>((key * kTagMultiplier) >> 48));
                mark(key);
                return;
            }
        }
        // Every choice full: under the rarest gram, in the first bucket with room after its own.
        const std::uint64_t key = packGram(f + c.anchors[0], gram);
        const auto tag = static_cast<std::uint16_t>((key * kTagMultiplier) >> 48);
        for (std::uint64_t at = homeOf(key);; at = (at + 1) & mask) {
            Bucket& bucket = buckets[at];
            if (holdsEqual(bucket, c.anchors[0])) return;
            if (bucket.used < kSlots) {
                put(bucket, c.anchors[0], tag);
                mark(key);
                return;
            }
            bucket.overflow = 1;
        }
    };

    // Chunk after chunk: the next one's grams are chosen (on two cores) while this one is filed.
    std::vector<Choice> current(kChunk), next(kChunk);
    const auto chooseChunk = [&](std::size_t from, std::vector<Choice>& out) {
        const std::size_t to = std::min(count, from + kChunk);
        onTwoCores([&](std::size_t part, std::size_t parts) {
            const std::size_t a = from + (to - from) * part / parts,
                              b = from + (to - from) * (part + 1) / parts;
            choose(a, b, out.data() + (a - from));
        });
    };
    chooseChunk(0, current);
    for (std::size_t from = 0; from < count; from += kChunk) {
        const std::size_t to = std::min(count, from + kChunk);
        std::exception_ptr ahead_error;
        std::thread ahead;
        if (to < count) {
            try {
                ahead = std::thread([&] {
                    try {
                        choose(to, std::min(count, to + kChunk), next.data());
                    } catch (...) {
                        ahead_error = std::current_exception();
                    }
                });
            } catch (const std::system_error&) {
                choose(to, std::min(count, to + kChunk), next.data());
            }
        }
        try {
            constexpr std::size_t kAhead = 8;
            for (std::size_t i = from; i < std::min(to, from + kAhead); ++i)
                if (current[i - from].count) __builtin_prefetch(&buckets[current[i - from].first_home]);
            for (std::size_t i = from; i < to; ++i) {
                if (i + kAhead < to && current[i + kAhead - from].count)
                    __builtin_prefetch(&buckets[current[i + kAhead - from].first_home]);
                if (current[i - from].count) place(i, current[i - from]);
            }
        } catch (...) {
            if (ahead.joinable()) ahead.join();
            throw;
        }
        if (ahead.joinable()) ahead.join();
        if (ahead_error) std::rethrow_exception(ahead_error);
        current.swap(next);
    }
}

Built build(const TextList& list, const ListIdentity& list_id) {
    const std::size_t count = list.size();
    if (count >= 0xFFFFFFFFu) throw std::length_error("blocked list too long to index");
    Built b;
    // The offsets section is written from the list itself (emitBody), not held here.
    std::uint64_t text_bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        text_bytes += list[i].size();
        if (text_bytes > 0xFFFFFFFFu) throw std::length_error("blocked list too large to index");
    }

    unsigned long_bits = 0, medium_bits = 0;
    std::size_t long_count = 0, medium_count = 0;
    // The two tables are independent: the medium one is filed on a second core (when there is one)
    // while this thread files the long one.
    std::vector<std::array<std::uint32_t, 2>> medium_dups;
    std::exception_ptr medium_error;
    const auto fileMedium = [&] {
        try {
            fileEntries(list, kMediumGram, kLongGram, b.medium_buckets, medium_bits, b.medium_filter,
                        b.medium_filter_bits, medium_dups, medium_count);
        } catch (...) {
            medium_error = std::current_exception();
        }
    };
    std::thread medium;
    try {
        medium = std::thread(fileMedium);
    } catch (const std::system_error&) {
        fileMedium();  // no thread to be had: one after the other
    }
    try {
        fileEntries(list, kLongGram, std::numeric_limits<std::size_t>::max(), b.buckets, long_bits,
                    b.long_filter, b.long_filter_bits, b.dups, long_count);
    } catch (...) {
        if (medium.joinable()) medium.join();
        throw;
    }
    if (medium.joinable()) medium.join();
    if (medium_error) std::rethrow_exception(medium_error);
    b.dups.insert(b.dups.end(), medium_dups.begin(), medium_dups.end());

    std::string folded;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view entry = list[i];
        if (entry.empty() || entry.size() >= kMediumGram) continue;
        folded.resize(entry.size());
        foldInto(entry, folded.data());
        const auto* f = reinterpret_cast<const unsigned char*>(folded.data());
        const std::uint64_t key = shortKey(folded);
        b.shorts.push_back({static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32),
                            static_cast<std::uint32_t>(i), 0});
        if (entry.size() == 1) {
            b.singles[f[0] >> 3] |= static_cast<unsigned char>(1u << (f[0] & 7));
        } else {
            const std::size_t pair = (std::size_t{f[0]} << 8) | f[1];
            b.pairs[pair >> 3] |= static_cast<unsigned char>(1u << (pair & 7));
        }
    }
    std::sort(b.shorts.begin(), b.shorts.end(), [](const auto& x, const auto& y) {
        const std::uint64_t kx = (std::uint64_t{x[1]} << 32) | x[0], ky = (std::uint64_t{y[1]} << 32) | y[0];
        return kx != ky ? kx < ky : x[2] < y[2];
    });
    std::sort(b.dups.begin(), b.dups.end());

    Header& h = b.header;
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.byte_order = kByteOrder;
    h.version = kVersion;
    h.stamp[0] = list_id.stamp.size;
    h.stamp[1] = list_id.stamp.modified_ns;
    h.stamp[2] = list_id.stamp.changed_ns;
    h.stamp[3] = list_id.stamp.inode;
    h.stamp[4] = list_id.stamp.device;
    h.list_hash = list_id.hash;
    h.entries = count;
    h.text_bytes = text_bytes;
    h.short_count = b.shorts.size();
    h.dup_count = b.dups.size();
    h.long_bits = static_cast<std::uint8_t>(long_bits);
    h.medium_bits = static_cast<std::uint8_t>(medium_bits);
    h.long_filter_bits = static_cast<std::uint8_t>(b.long_filter_bits);
    h.medium_filter_bits = static_cast<std::uint8_t>(b.medium_filter_bits);
    h.medium_count = static_cast<std::uint32_t>(medium_count);
    Layout::of(h, b.layout);
    h.file_bytes = b.layout.end;
    return b;
}

// Hands the body (everything after the header) to sink in file order, zero padding included.
template <class Sink>
void emitBody(const Built& b, const TextList& list, Sink&& sink) {
    static constexpr char kZeros[64] = {};
    std::size_t at = kHeaderBytes;
    const auto section = [&](std::size_t start, const void* data, std::size_t size) {
        while (at < start) {
            const std::size_t pad = std::min(start - at, sizeof kZeros);
            sink(std::string_view(kZeros, pad));
            at += pad;
        }
        if (size > 0) sink(std::string_view(static_cast<const char*>(data), size));
        at += size;
    };
    section(b.layout.buckets, b.buckets.data(), b.buckets.size() * sizeof(Bucket));
    section(b.layout.medium_buckets, b.medium_buckets.data(), b.medium_buckets.size() * sizeof(Bucket));
    section(b.layout.offsets, nullptr, 0);
    {
        // Where each entry starts in the text section, then the section's size, a block at a time.
        std::array<std::uint32_t, 16384> block;
        std::size_t used = 0;
        std::uint32_t offset = 0;
        const auto put = [&](std::uint32_t value) {
            block[used++] = value;
            if (used == block.size()) {
                sink(std::string_view(reinterpret_cast<const char*>(block.data()), used * 4));
                at += used * 4;
                used = 0;
            }
        };
        for (const std::string_view entry : list) {
            put(offset);
            offset += static_cast<std::uint32_t>(entry.size());  // the total was checked to fit
        }
        put(offset);
        if (used > 0) {
            sink(std::string_view(reinterpret_cast<const char*>(block.data()), used * 4));
            at += used * 4;
        }
    }
    section(b.layout.shorts, b.shorts.data(), b.shorts.size() * 16);
    section(b.layout.dups, b.dups.data(), b.dups.size() * 8);
    section(b.layout.singles, b.singles.data(), b.singles.size());
    section(b.layout.pairs, b.pairs.data(), b.pairs.size());
    section(b.layout.long_filter, b.long_filter.data(), b.long_filter.size() * 8);
    section(b.layout.medium_filter, b.medium_filter.data(), b.medium_filter.size() * 8);
    section(b.layout.text, nullptr, 0);
    // The entries' bytes, gathered into pieces of a megabyte so the sink sees few calls.
    std::string piece;
    piece.reserve(1 << 20);
    for (const std::string_view entry : list) {
        if (piece.size() + entry.size() > (1u << 20) && !piece.empty()) {
            sink(std::string_view(piece));
            piece.clear();
        }
        if (entry.size() > (1u << 20)) {
            sink(entry);
        } else {
            piece.append(entry);
        }
        at += entry.size();
    }
    if (!piece.empty()) sink(std::string_view(piece));
    section(b.layout.end, nullptr, 0);
}

// Fills in the two hashes of the header (a pass over the body without writing it).
void seal(Built& b, const TextList& list) {
    StreamHash body;
    emitBody(b, list, [&body](std::string_view bytes) { body.add(bytes); });
    b.header.body_hash = body.value();
    b.header.header_hash = hashBytes(std::string_view(reinterpret_cast<const char*>(&b.header), 120));
}

}  // namespace

void BlockIndex::write(const TextList& list, const ListIdentity& list_id, IFileReplacement& out) {
    Built b = build(list, list_id);
    seal(b, list);
    out.write(std::string_view(reinterpret_cast<const char*>(&b.header), sizeof b.header));
    emitBody(b, list, [&out](std::string_view bytes) { out.write(bytes); });
}

std::string BlockIndex::image(const TextList& list, const ListIdentity& list_id) {
    Built b = build(list, list_id);
    seal(b, list);
    std::string bytes;
    bytes.reserve(b.layout.end);
    bytes.append(reinterpret_cast<const char*>(&b.header), sizeof b.header);
    emitBody(b, list, [&bytes](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

std::unique_ptr<BlockIndex> BlockIndex::open(std::shared_ptr<const void> owner, std::string_view bytes,
                                             std::string* why) {
    const auto refuse = [why](const char* reason) -> std::unique_ptr<BlockIndex> {
        if (why) *why = reason;
        return nullptr;
    };
    if (bytes.size() < kHeaderBytes) return refuse("shorter than its header");
    // A mapping starts on a page; a string's bytes on 16 at least: enough for every field read.
    if (reinterpret_cast<std::uintptr_t>(bytes.data()) % 16 != 0) return refuse("not aligned in memory");
    Header h;
    std::memcpy(&h, bytes.data(), sizeof h);
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) return refuse("not an index of a blocked list");
    if (h.byte_order != kByteOrder) return refuse("written by a machine of another byte order");
    if (h.version != kVersion) return refuse("of another version");
    if (hashBytes(bytes.substr(0, 120)) != h.header_hash) return refuse("header damaged");
    if (h.file_bytes != bytes.size()) return refuse("truncated or extended");
    Layout layout;
    if (!Layout::of(h, layout) || layout.end != bytes.size() || h.medium_count > h.entries) {
        return refuse("sections inconsistent with the header");
    }
    std::unique_ptr<BlockIndex> index(new BlockIndex);
    index->owner_ = std::move(owner);
    index->bytes_ = bytes;
    index->list_.stamp = {h.stamp[0], h.stamp[1], h.stamp[2], h.stamp[3], h.stamp[4]};
    index->list_.hash = h.list_hash;
    index->identity_ = h.header_hash;
    index->body_hash_ = h.body_hash;
    index->entries_ = h.entries;
    const char* base = bytes.data();
    index->long_ = {reinterpret_cast<const Bucket*>(base + layout.buckets), h.long_bits, kLongGram,
                    reinterpret_cast<const std::uint64_t*>(base + layout.long_filter), h.long_filter_bits};
    index->medium_ = {reinterpret_cast<const Bucket*>(base + layout.medium_buckets), h.medium_bits,
                      kMediumGram, reinterpret_cast<const std::uint64_t*>(base + layout.medium_filter),
                      h.medium_filter_bits};
    index->has_medium_ = h.medium_count > 0;
    index->offsets_ = reinterpret_cast<const std::uint32_t*>(base + layout.offsets);
    index->shorts_ = reinterpret_cast<const unsigned char*>(base + layout.shorts);
    index->short_count_ = h.short_count;
    index->dups_ = reinterpret_cast<const std::uint32_t*>(base + layout.dups);
    index->dup_count_ = h.dup_count;
    index->singles_ = reinterpret_cast<const unsigned char*>(base + layout.singles);
    index->pairs_ = reinterpret_cast<const unsigned char*>(base + layout.pairs);
    index->text_ = std::string_view(base + layout.text, static_cast<std::size_t>(h.text_bytes));
    return index;
}

std::string_view BlockIndex::at(std::size_t id) const {
    if (id >= entries_) return {};
    const std::uint32_t start = offsets_[id], end = offsets_[id + 1];
    if (start > end || end > text_.size()) return {};
    return text_.substr(start, end - start);
}

bool BlockIndex::alive(std::uint32_t id, const std::vector<std::uint32_t>& erased) const {
    return !isErased(id, erased);
}

bool BlockIndex::longAlive(std::uint32_t id, const std::vector<std::uint32_t>& erased) const {
    if (!isErased(id, erased)) return true;
    // Erased: an equal entry listed as its duplicate keeps the text in force.
    const std::uint32_t* first = dups_;
    const std::uint32_t* last = dups_ + 2 * dup_count_;
    std::size_t lo = 0, hi = static_cast<std::size_t>(dup_count_);
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (first[2 * mid] < id) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    for (const std::uint32_t* p = first + 2 * lo; p < last && p[0] == id; p += 2) {
        if (p[1] < entries_ && !isErased(p[1], erased)) return true;
    }
    return false;
}

std::string_view BlockIndex::findMatch(std::string_view url, const std::vector<std::uint32_t>& erased) const {
    std::string_view found;
    if (short_count_ > 0) found = findShort(url, erased);
    if (!found.empty()) return found;
    return findGrams(url, erased);
}

std::string_view BlockIndex::findShort(std::string_view url, const std::vector<std::uint32_t>& erased) const {
    const auto* u = reinterpret_cast<const unsigned char*>(url.data());
    const std::size_t n = url.size();
    const auto keyAt = [this](std::size_t i) {
        std::uint64_t key;
        std::memcpy(&key, shorts_ + 16 * i, 8);
        return key;
    };
    const auto idAt = [this](std::size_t i) {
        std::uint32_t id;
        std::memcpy(&id, shorts_ + 16 * i + 8, 4);
        return id;
    };
    // Whether a live entry has this key: the first record of the key, then its equals.
    const auto live = [&](std::uint64_t key) {
        std::size_t lo = 0, hi = static_cast<std::size_t>(short_count_);
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (keyAt(mid) < key) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        for (; lo < short_count_ && keyAt(lo) == key; ++lo) {
            if (alive(idAt(lo), erased)) return true;
        }
        return false;
    };
    for (std::size_t p = 0; p < n; ++p) {
        if (testBit(singles_, u[p]) && live((std::uint64_t{1} << 32) | u[p])) return url.substr(p, 1);
        if (p + 1 >= n || !testBit(pairs_, (std::size_t{u[p]} << 8) | u[p + 1])) continue;
        std::uint64_t packed = u[p];
        for (std::size_t length = 2; length <= 4 && p + length <= n; ++length) {
            packed = (packed << 8) | u[p + length - 1];
            if (live((std::uint64_t{length} << 32) | packed)) return url.substr(p, length);
        }
    }
    return {};
}

// Both tables in one pass: for a block of windows, the filter words of both are asked for, then
// read, then the buckets of the windows that passed in either are asked for, then read, so that a
// check waits for memory twice per block rather than twice per table.
std::string_view BlockIndex::findGrams(std::string_view url, const std::vector<std::uint32_t>& erased) const {
    const std::size_t n = url.size();
    const auto* u = reinterpret_cast<const unsigned char*>(url.data());
    const std::size_t long_windows = n >= kLongGram ? n - kLongGram + 1 : 0;
    const std::size_t medium_windows = has_medium_ && n >= kMediumGram ? n - kMediumGram + 1 : 0;
    const std::size_t windows = std::max(long_windows, medium_windows);
    // Long enough for nearly every address to be one block.
    constexpr std::size_t kBlock = 128;
    std::array<std::uint64_t, kBlock> long_keys, medium_keys;
    struct Passed {
        std::uint64_t home;
        std::uint16_t tag;
        std::uint8_t start;  // of the window, in the block
    };
    std::array<Passed, kBlock> long_passed, medium_passed;
    const auto pass = [](const GramTable& table, std::uint64_t key, std::size_t k,
                         Passed* out) -> std::size_t {
        if ((table.filter[filterWord(key, table.filter_bits)] & filterMask(key)) != filterMask(key)) return 0;
        const std::uint64_t home = (key * kHomeMultiplier) >> (64 - table.bits);
        *out = {home, static_cast<std::uint16_t>((key * kTagMultiplier) >> 48), static_cast<std::uint8_t>(k)};
        __builtin_prefetch(&table.buckets[home]);
        return 1;
    };
    for (std::size_t first = 0; first < windows; first += kBlock) {
        const std::size_t long_count = first < long_windows ? std::min(kBlock, long_windows - first) : 0;
        const std::size_t medium_count =
            first < medium_windows ? std::min(kBlock, medium_windows - first) : 0;
        for (std::size_t k = 0; k < long_count; ++k) {
            long_keys[k] = packGram(u + first + k, kLongGram);
            __builtin_prefetch(&long_.filter[filterWord(long_keys[k], long_.filter_bits)]);
        }
        for (std::size_t k = 0; k < medium_count; ++k) {
            medium_keys[k] = packGram(u + first + k, kMediumGram);
            __builtin_prefetch(&medium_.filter[filterWord(medium_keys[k], medium_.filter_bits)]);
        }
        std::size_t long_passes = 0, medium_passes = 0;
        for (std::size_t k = 0; k < long_count; ++k)
            long_passes += pass(long_, long_keys[k], k, &long_passed[long_passes]);
        for (std::size_t k = 0; k < medium_count; ++k)
            medium_passes += pass(medium_, medium_keys[k], k, &medium_passed[medium_passes]);
        for (std::size_t k = 0; k < long_passes; ++k) {
            const Passed& p = long_passed[k];
            const std::string_view found = probe(url, long_, p.home, p.tag, first + p.start, erased);
            if (!found.empty()) return found;
        }
        for (std::size_t k = 0; k < medium_passes; ++k) {
            const Passed& p = medium_passed[k];
            const std::string_view found = probe(url, medium_, p.home, p.tag, first + p.start, erased);
            if (!found.empty()) return found;
        }
    }
    return {};
}

std::string_view BlockIndex::probe(std::string_view url, const GramTable& table, std::uint64_t home,
                                   std::uint16_t tag, std::size_t at,
                                   const std::vector<std::uint32_t>& erased) const {
    const std::size_t n = url.size();
    const auto* u = reinterpret_cast<const unsigned char*>(url.data());
    const std::uint64_t mask = (std::uint64_t{1} << table.bits) - 1;
    const __m128i want = _mm_set1_epi16(static_cast<short>(tag));
    std::uint64_t b = home;
    for (std::uint64_t walked = 0; walked <= mask; ++walked, b = (b + 1) & mask) {
        const Bucket& bucket = table.buckets[b];
        const __m128i have = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bucket.tags));
        // Two mask bits per matching 16-bit tag; only the used slots count.
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(want, have)));
        hits &= (1u << (2 * std::min<unsigned>(bucket.used, kSlots))) - 1;
        while (hits != 0) {
            const unsigned s = static_cast<unsigned>(std::countr_zero(hits)) / 2;
            hits &= ~(3u << (2 * s));
            const std::size_t anchor = bucket.anchors[s];
            if (anchor > at) continue;
            const std::size_t start = at - anchor;
            const std::size_t length = bucket.lengths[s];
            if (length > n - start) continue;
            if (length < kNoBrief && (briefHash(u + start, length) >> 48) != bucket.briefs[s]) continue;
            const std::uint32_t id = bucket.ids[s];
            const std::string_view entry = this->at(id);
            if (entry.size() < table.gram || entry.size() > n - start) continue;
            if (!equalFolded(url.substr(start, entry.size()), entry)) continue;
            if (longAlive(id, erased)) return url.substr(start, entry.size());
        }
        if (!bucket.overflow) break;
    }
    return {};
}

}  // namespace tn
