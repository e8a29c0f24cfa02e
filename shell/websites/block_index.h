#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/text_list.h"
#include "platform/files.h"

namespace tn {

// A 64-bit hash of a run of bytes handed over piece by piece: the value does not depend on how the
// bytes were split. Fast (several bytes per cycle) and well mixed, not cryptographic: it tells a
// changed or damaged file from the one recorded, it does not resist a forger (who could as well
// write the list itself).
class StreamHash {
public:
    void add(std::string_view bytes);
    std::uint64_t value() const;

private:
    void mixBlock(const unsigned char* block);
    std::uint64_t lanes_[4] = {0x243F6A8885A308D3u, 0x13198A2E03707344u, 0xA4093822299F31D0u,
                               0x082EFA98EC4E6C89u};
    unsigned char pending_[32] = {};
    std::size_t pending_size_ = 0;
    std::uint64_t total_ = 0;
};
std::uint64_t hashBytes(std::string_view bytes);

// Which list file an index or an edit record describes: its stamp (size, times, inode) and the hash
// of its bytes.
struct ListIdentity {
    FileStamp stamp;
    std::uint64_t hash = 0;
    bool operator==(const ListIdentity&) const = default;
};

// The saved index of a blocked list: the entries in file order and the tables that find, for an
// address, an entry occurring in it, in one file that is mapped read-only at start-up, so that a
// list of millions of entries costs neither a rebuild nor a private copy.
//
// It answers as linearScanBlocks does (ASCII letters fold, any other byte must be equal, empty
// entries block nothing), minus the entries a caller declares erased.
//
// File format (version 3, the machine's byte order, recorded so that a file from a machine of the
// other order is refused). A header of 128 bytes:
//     0  "TNBLKIDX"              8  u32 0x01020304 (byte order)   12  u32 version
//    16  u64 bytes of the file   24  the list's stamp: u64 size, modified ns, changed ns, inode, device
//    64  u64 hash of the list file's bytes (StreamHash)          72  u64 entries (empty ones counted)
//    80  u64 bytes of all entries   88  u64 short entries   96  u64 duplicate pairs
//   104  u8 log2 of the long table's buckets, u8 of the medium table's, u8 log2 of the long filter's
//        bits, u8 of the medium filter's, u32 medium entries
//   112  u64 hash of bytes 128 to the end                          120  u64 hash of bytes 0 to 119
// then these sections, each starting at a multiple of 64 bytes, padded with zeros:
//   long      buckets of 64 bytes: u16 tag[6], u16 brief[6], u32 entry[6], u8 anchor[6], u8 length[6],
//             u8 used, u8 overflow, 2 zero bytes. Each entry of eight bytes or more sits in one slot,
//             filed under one of its 8-byte grams (folded; the eight bytes in the machine's order as
//             one u64): one of the rarest in the list whose bucket had room. The gram's hash picks
//             the bucket, its second hash is the tag, anchor is where the gram starts in the entry,
//             brief is 16 bits of a hash of the entry's folded text and length its length (255: that
//             or more), so most near misses are turned away without reading the entry. A full bucket
//             has overflow set and the entries it could not take lie in the buckets after it.
//   medium    the same for entries of five to seven bytes, under 5-byte grams (first byte highest).
//   offsets   u32[entries + 1]: where each entry starts in the text section; the last is its size.
//   shorts    {u64 key, u32 entry, u32 0} per entry of one to four bytes, sorted by key then entry;
//             key = length << 32 | the folded bytes, first byte highest.
//   dups      {u32 kept, u32 other} sorted: an entry of five bytes or more equal (folded) to a kept
//             one is not filed again but listed here, so erasing the kept one leaves the other in force.
//   singles   256 bits: a one-byte entry exists. pairs: 65536 bits: a 2-4 byte entry starts with those
//             two bytes.
//   filters   for the long table, then the medium one (u64 words): for the gram of every entry filed
//             in that table (8 to 16 bits per entry), word (gram * 0xA0761D6478BD642F) >> (70 - log2
//             bits) has bits h >> 58 and (h >> 52) & 63 set, h = gram * 0x8EBC6AF09C88C6E3, so a
//             check reads a table's bucket only where both bits of its window are set.
//   text      the entries' bytes, as in the list file, one after the other.
//
// Nothing read from the file is trusted: open() checks the header, and every offset, count and entry
// number read later is checked against the file's bounds before use, so a damaged body gives wrong
// answers at worst, never a crash; bodyHash() (the hash of the whole body, too slow to check at
// start-up) tells whether the body is the one written.
class BlockIndex {
public:
    // Writes the index of list, made from the list file identified by list_id, to out (nothing is
    // published: the caller commits).
    static void write(const TextList& list, const ListIdentity& list_id, IFileReplacement& out);
    // The same bytes in memory, for a data directory where the index cannot be saved.
    static std::string image(const TextList& list, const ListIdentity& list_id);

    // Opens an index image held by owner (a mapping or a string) after checking its header. Null when
    // the image is not a whole index of this version for this machine; why says what was wrong.
    static std::unique_ptr<BlockIndex> open(std::shared_ptr<const void> owner, std::string_view bytes,
                                            std::string* why = nullptr);

    // The header's size, and the hash it records of everything after it: the body is intact when the
    // file's bytes from kHeaderSize on hash to bodyHash(). (Checked from the file rather than through
    // the mapping, so that the check does not make every page of the index resident.)
    static constexpr std::size_t kHeaderSize = 128;
    std::uint64_t bodyHash() const { return body_hash_; }

    std::size_t size() const { return static_cast<std::size_t>(entries_); }
    // Entry id (< size()) as the list file holds it; an empty view when the file is damaged there.
    std::string_view at(std::size_t id) const;
    const ListIdentity& list() const { return list_; }
    // Identifies this very index (its header's hash), for records of edits made on top of it.
    std::uint64_t identity() const { return identity_; }
    std::size_t fileBytes() const { return bytes_.size(); }

    // The part of folded_url (an address whose ASCII letters are in lower case) where an entry occurs
    // whose id is not in erased (sorted), or an empty view.
    std::string_view findMatch(std::string_view folded_url, const std::vector<std::uint32_t>& erased) const;

    // One bucket of the table (see the format above).
    struct Bucket;

private:
    BlockIndex() = default;
    bool alive(std::uint32_t id, const std::vector<std::uint32_t>& erased) const;
    bool longAlive(std::uint32_t id, const std::vector<std::uint32_t>& erased) const;
    std::string_view findShort(std::string_view url, const std::vector<std::uint32_t>& erased) const;
    // One table of entries filed under grams of one length.
    struct GramTable {
        const Bucket* buckets = nullptr;
        unsigned bits = 1;
        std::size_t gram = 8;
        const std::uint64_t* filter = nullptr;
        unsigned filter_bits = 9;
    };
    std::string_view findGrams(std::string_view url, const std::vector<std::uint32_t>& erased) const;
    // The entry of table filed in the bucket chain from home under tag that occurs in url with its
    // gram at at, and is not erased; or an empty view.
    std::string_view probe(std::string_view url, const GramTable& table, std::uint64_t home,
                           std::uint16_t tag, std::size_t at, const std::vector<std::uint32_t>& erased) const;

    std::shared_ptr<const void> owner_;
    std::string_view bytes_;
    ListIdentity list_;
    std::uint64_t identity_ = 0;
    std::uint64_t body_hash_ = 0;
    std::uint64_t entries_ = 0;
    GramTable long_, medium_;
    bool has_medium_ = false;
    const std::uint32_t* offsets_ = nullptr;
    const unsigned char* shorts_ = nullptr;  // 16-byte records
    std::uint64_t short_count_ = 0;
    const std::uint32_t* dups_ = nullptr;  // pairs
    std::uint64_t dup_count_ = 0;
    const unsigned char* singles_ = nullptr;
    const unsigned char* pairs_ = nullptr;
    std::string_view text_;
};

}  // namespace tn
