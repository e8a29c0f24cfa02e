#include "websites/block_index.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/ascii_fold.h"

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
constexpr std::uint32_t kVersion = 2;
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
// Beside each gram table, a bit per hashed gram that some entry is filed under, about eight bits per
// entry: a few megabytes at millions of entries, which stay in the cache, so that a window of an
// address whose gram is filed nowhere (nearly all of them) costs no read of the table itself.
constexpr std::uint64_t kFilterMultiplier = 0xA0761D6478BD642Fu;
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
// entry is filed under, never an answer.
class RaritySketch {
public:
    explicit RaritySketch(std::size_t windows) {
        bits_ = 16;
        while (bits_ < 24 && (std::size_t{1} << bits_) < windows)
            ++bits_;
        counts_.assign(std::size_t{1} << bits_, 0);
    }
    void count(std::uint64_t gram) {
        bump(gram * kHomeMultiplier);
        bump(gram * kTagMultiplier);
    }
    unsigned read(std::uint64_t gram) const {
        return std::min(counts_[(gram * kHomeMultiplier) >> (64 - bits_)],
                        counts_[(gram * kTagMultiplier) >> (64 - bits_)]);
    }

private:
    void bump(std::uint64_t h) {
        std::uint8_t& c = counts_[h >> (64 - bits_)];
        if (c != 255) ++c;
    }
    unsigned bits_;
    std::vector<std::uint8_t> counts_;
};

// Files every entry of gram..limit bytes (limit excluded) of list in buckets under one of its grams of
// that length; equal entries (letter case aside) are filed once, the others listed in dups.
std::uint64_t filterBit(std::uint64_t key, unsigned filter_bits) {
    return (key * kFilterMultiplier) >> (64 - filter_bits);
}

void fileEntries(const TextList& list, std::size_t gram, std::size_t limit, std::vector<Bucket>& buckets,
                 unsigned& bits, std::vector<std::uint64_t>& filter, unsigned& filter_bits,
                 std::vector<std::array<std::uint32_t, 2>>& dups, std::size_t& filed) {
    const std::size_t count = list.size();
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
    const auto mark = [&](std::uint64_t key) {
        const std::uint64_t bit = filterBit(key, filter_bits);
        filter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    };
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;

    RaritySketch rarity(windows);
    std::string folded;
    const auto fold = [&folded](std::string_view entry) -> const unsigned char* {
        folded.resize(entry.size());
        foldInto(entry, folded.data());
        return reinterpret_cast<const unsigned char*>(folded.data());
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view entry = list[i];
        if (entry.size() < gram || entry.size() >= limit) continue;
        const unsigned char* f = fold(entry);
        const std::size_t candidates = std::min(entry.size() - gram + 1, kAnchorCandidates);
        for (std::size_t p = 0; p < candidates; ++p)
            rarity.count(packGram(f + p, gram));
    }

    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view entry = list[i];
        if (entry.size() < gram || entry.size() >= limit) continue;
        const auto id = static_cast<std::uint32_t>(i);
        const unsigned char* f = fold(entry);
        // The entry's rarest grams, rarest first (ties: the earlier one).
        const std::size_t candidates = std::min(entry.size() - gram + 1, kAnchorCandidates);
        std::array<std::pair<unsigned, std::size_t>, kChoices> choices;
        std::size_t chosen = 0;
        for (std::size_t p = 0; p < candidates; ++p) {
            const std::pair<unsigned, std::size_t> c{rarity.read(packGram(f + p, gram)), p};
            if (chosen == kChoices && !(c < choices[kChoices - 1])) continue;
            std::size_t k = chosen < kChoices ? chosen++ : kChoices - 1;
            for (; k > 0 && c < choices[k - 1]; --k)
                choices[k] = choices[k - 1];
            choices[k] = c;
        }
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
        const auto place = [&](Bucket& bucket, std::size_t anchor, std::uint16_t tag) {
            const unsigned s = bucket.used++;
            bucket.tags[s] = tag;
            bucket.briefs[s] = brief;
            bucket.ids[s] = id;
            bucket.anchors[s] = static_cast<std::uint8_t>(anchor);
            bucket.lengths[s] = length;
        };
        bool placed = false;
        for (std::size_t k = 0; k < chosen && !placed; ++k) {
            const std::uint64_t key = packGram(f + choices[k].second, gram);
            Bucket& bucket = buckets[(key * kHomeMultiplier) >> (64 - bits)];
            const auto tag = static_cast<std::uint16_t>((key * kTagMultiplier) >> 48);
            placed = holdsEqual(bucket, choices[k].second);
            if (!placed && bucket.used < kSlots) {
                place(bucket, choices[k].second, tag);
                mark(key);
                placed = true;
            }
        }
        // Every choice full: under the rarest gram, in the first bucket with room after its own.
        const std::uint64_t key = packGram(f + choices[0].second, gram);
        const auto tag = static_cast<std::uint16_t>((key * kTagMultiplier) >> 48);
        for (std::uint64_t at = (key * kHomeMultiplier) >> (64 - bits); !placed; at = (at + 1) & mask) {
            Bucket& bucket = buckets[at];
            placed = holdsEqual(bucket, choices[0].second);
            if (!placed && bucket.used < kSlots) {
                place(bucket, choices[0].second, tag);
                mark(key);
                placed = true;
            }
            if (!placed) bucket.overflow = 1;
        }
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
    if (has_medium_ && url.size() >= kMediumGram) {
        // The medium table's filter words are asked for now, so they arrive while the long table is read.
        const auto* u = reinterpret_cast<const unsigned char*>(url.data());
        const std::size_t windows = std::min<std::size_t>(url.size() - kMediumGram + 1, 64);
        for (std::size_t at = 0; at < windows; ++at)
            __builtin_prefetch(
                &medium_.filter[filterBit(packGram(u + at, kMediumGram), medium_.filter_bits) >> 6]);
    }
    found = findLong(url, long_, erased);
    if (found.empty() && has_medium_) found = findLong(url, medium_, erased);
    return found;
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

std::string_view BlockIndex::findLong(std::string_view url, const GramTable& table,
                                      const std::vector<std::uint32_t>& erased) const {
    const std::size_t n = url.size();
    const std::size_t gram = table.gram;
    if (n < gram) return {};
    const auto* u = reinterpret_cast<const unsigned char*>(url.data());
    const unsigned shift = 64 - table.bits;
    const std::uint64_t mask = (std::uint64_t{1} << table.bits) - 1;
    // Windows are taken in blocks: every bucket of a block is asked for before any is read, so the
    // memory system fetches them side by side instead of one after the other.
    // The filter is asked first: only the windows whose gram some entry may be filed under (its bit
    // set) go on to the table.
    constexpr std::size_t kBlock = 64;
    std::array<std::uint64_t, kBlock> keys;
    std::array<std::uint64_t, kBlock> homes;
    std::array<std::uint16_t, kBlock> tags;
    std::array<std::uint8_t, kBlock> starts;  // of the windows that passed the filter, in the block
    const std::size_t windows = n - gram + 1;
    for (std::size_t first = 0; first < windows; first += kBlock) {
        const std::size_t count = std::min(kBlock, windows - first);
        for (std::size_t k = 0; k < count; ++k) {
            keys[k] = packGram(u + first + k, gram);
            __builtin_prefetch(&table.filter[filterBit(keys[k], table.filter_bits) >> 6]);
        }
        std::size_t passed = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint64_t bit = filterBit(keys[k], table.filter_bits);
            if (!((table.filter[bit >> 6] >> (bit & 63)) & 1)) continue;
            homes[passed] = (keys[k] * kHomeMultiplier) >> shift;
            tags[passed] = static_cast<std::uint16_t>((keys[k] * kTagMultiplier) >> 48);
            starts[passed] = static_cast<std::uint8_t>(k);
            __builtin_prefetch(&table.buckets[homes[passed]]);
            ++passed;
        }
        for (std::size_t k = 0; k < passed; ++k) {
            const std::size_t at = first + starts[k];  // where the window starts in url
            const __m128i want = _mm_set1_epi16(static_cast<short>(tags[k]));
            std::uint64_t b = homes[k];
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
                    if (length < kNoBrief && (briefHash(u + start, length) >> 48) != bucket.briefs[s])
                        continue;
                    const std::uint32_t id = bucket.ids[s];
                    const std::string_view entry = this->at(id);
                    if (entry.size() < gram || entry.size() > n - start) continue;
                    if (!equalFolded(url.substr(start, entry.size()), entry)) continue;
                    if (longAlive(id, erased)) return url.substr(start, entry.size());
                }
                if (!bucket.overflow) break;
            }
        }
    }
    return {};
}

}  // namespace tn
