#include "websites/blocked_list.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "websites/ascii_fold.h"

namespace tn {
namespace {

// The saved edits: which list file they make of which index.
//   0  "TNBLKEDT"   8  u32 0x01020304   12  u32 version 1   16  u64 bytes of the file
//  24  the list's stamp (5 x u64)   64  u64 the list file's hash   72  u64 the index's identity
//  80  u64 erased ids   88  u64 appended entries
//  96  the erased ids (u32 each, ascending), then per appended entry a u32 length and its bytes,
//      then a u64 hash of everything before it.
constexpr char kEditsMagic[8] = {'T', 'N', 'B', 'L', 'K', 'E', 'D', 'T'};
constexpr std::uint32_t kByteOrder = 0x01020304u;
constexpr std::uint32_t kEditsVersion = 1;
constexpr std::size_t kEditsHeader = 96;
// Edits carried on top of an index before the list is indexed again at the next start (see prepare).
constexpr std::size_t kMostEdits = 100'000;

struct Edits {
    ListIdentity list;
    std::uint64_t index_identity = 0;
    std::vector<std::uint32_t> erased;
    TextList added;
};

template <class T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
bool take(std::string_view& in, T& value) {
    if (in.size() < sizeof value) return false;
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return true;
}

std::string encodeEdits(const ListIdentity& list, std::uint64_t index_identity,
                        const std::vector<std::uint32_t>& erased, const TextList& added) {
    std::string out;
    out.append(kEditsMagic, sizeof kEditsMagic);
    put(out, kByteOrder);
    put(out, kEditsVersion);
    put<std::uint64_t>(out, 0);  // the size, filled in below
    for (const std::uint64_t v : {list.stamp.size, list.stamp.modified_ns, list.stamp.changed_ns,
                                  list.stamp.inode, list.stamp.device}) {
        put(out, v);
    }
    put(out, list.hash);
    put(out, index_identity);
    put<std::uint64_t>(out, erased.size());
    put<std::uint64_t>(out, added.size());
    for (const std::uint32_t id : erased)
        put(out, id);
    for (const std::string_view entry : added) {
        put(out, static_cast<std::uint32_t>(entry.size()));
        out.append(entry);
    }
    const std::uint64_t size = out.size() + 8;
    std::memcpy(out.data() + 16, &size, 8);
    put(out, hashBytes(out));
    return out;
}

bool decodeEdits(std::string_view bytes, std::size_t indexed, Edits& out) {
    if (bytes.size() < kEditsHeader + 8) return false;
    std::uint64_t stored_hash;
    std::memcpy(&stored_hash, bytes.data() + bytes.size() - 8, 8);
    if (hashBytes(bytes.substr(0, bytes.size() - 8)) != stored_hash) return false;
    std::string_view in = bytes.substr(0, bytes.size() - 8);
    char magic[8];
    std::uint32_t order, version;
    std::uint64_t size, erased_count, added_count;
    if (!take(in, magic) || std::memcmp(magic, kEditsMagic, 8) != 0) return false;
    if (!take(in, order) || order != kByteOrder || !take(in, version) || version != kEditsVersion)
        return false;
    if (!take(in, size) || size != bytes.size()) return false;
    FileStamp& s = out.list.stamp;
    if (!take(in, s.size) || !take(in, s.modified_ns) || !take(in, s.changed_ns) || !take(in, s.inode) ||
        !take(in, s.device) || !take(in, out.list.hash) || !take(in, out.index_identity) ||
        !take(in, erased_count) || !take(in, added_count)) {
        return false;
    }
    if (erased_count > indexed || erased_count > in.size() / 4) return false;
    out.erased.resize(static_cast<std::size_t>(erased_count));
    for (std::uint32_t& id : out.erased) {
        take(in, id);
        // Ascending and inside the index, or the record is not one this code wrote.
        if (id >= indexed || (&id != out.erased.data() && id <= *(&id - 1))) return false;
    }
    for (std::uint64_t i = 0; i < added_count; ++i) {
        std::uint32_t length;
        if (!take(in, length) || length > in.size()) return false;
        out.added.append(in.substr(0, length));
        in.remove_prefix(length);
    }
    return in.empty();
}

// "<folder>/blocked.ini" -> "<folder>/blocked" + suffix.
std::string besideList(const std::string& list_path, const char* suffix) {
    const std::size_t slash = list_path.rfind('/');
    const std::size_t dot = list_path.rfind('.');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? list_path.substr(0, dot) : list_path) + suffix;
}

}  // namespace

BlockedList::~BlockedList() {
    if (preparing_.joinable()) preparing_.join();
}

void BlockedList::waitReady() const {
    if (preparing_.joinable()) preparing_.join();
}

BlockedList::Source BlockedList::source() const {
    waitReady();
    return source_;
}

const std::string& BlockedList::preparation() const {
    waitReady();
    return preparation_;
}

void BlockedList::open(const std::string& list_path, IFileSystem& files) {
    waitReady();
    files_ = &files;
    list_path_ = list_path;
    index_path_ = besideList(list_path, ".index");
    edits_path_ = besideList(list_path, ".edits");
    index_.reset();
    erased_.clear();
    added_.clear();
    added_filter_.clear();
    source_ = Source::Empty;
    preparation_.clear();
    changed_ = false;

    FileStamp stamp;
    if (files.stampOf(list_path, stamp) || stamp.size == 0) {
        opened_stamp_ = stamp;
        return;
    }
    std::unique_ptr<IMappedFile> mapped;
    std::string why;
    if (const std::error_code error = files.mapFile(index_path_, mapped)) {
        why = "no saved index (" + error.message() + ")";
    } else {
        std::shared_ptr<const IMappedFile> owner(std::move(mapped));
        const std::string_view bytes = owner->bytes();
        std::string refusal;
        std::unique_ptr<BlockIndex> index = BlockIndex::open(owner, bytes, &refusal);
        if (!index) {
            why = "the saved index is " + refusal;
        } else if (index->list().stamp == stamp) {
            index_ = std::move(index);
            source_ = Source::Index;
            opened_stamp_ = stamp;
            const std::uint64_t expected = index_->list().hash;
            startPreparing([this, expected] { prepare(expected, {}); });
            return;
        } else {
            std::string record;
            Edits edits;
            if (!files.readFile(edits_path_, record) && decodeEdits(record, index->size(), edits) &&
                edits.index_identity == index->identity() && edits.list.stamp == stamp) {
                index_ = std::move(index);
                erased_ = std::move(edits.erased);
                added_ = std::move(edits.added);
                source_ = Source::IndexAndEdits;
                opened_stamp_ = stamp;
                const std::uint64_t expected = edits.list.hash;
                startPreparing([this, expected] { prepare(expected, {}); });
                return;
            }
            why = "the list file changed since it was indexed";
        }
    }
    startPreparing([this, why] { rebuild(why); });
}

void BlockedList::startPreparing(std::function<void()> work) {
    {
        const std::lock_guard lock(handover_.mutex);
        handover_.done = false;
        handover_.scan.reset();
        handover_.entries.reset();
    }
    preparing_ = std::thread([this, work = std::move(work)] {
        // Marked done however the work ends, or a waiting blocks() would wait for ever.
        struct Finish {
            Handover& h;
            ~Finish() {
                {
                    const std::lock_guard lock(h.mutex);
                    h.done = true;
                    h.scan.reset();
                    h.entries.reset();
                }
                h.changed.notify_all();
            }
        } finish{handover_};
        work();
    });
}

void BlockedList::prepare(std::uint64_t expected_hash, std::string reason) {
    // Many edits on top of the index (an update merged a long list): one index again is cheaper than
    // carrying them in memory at every start.
    if (added_.size() + erased_.size() > std::max<std::size_t>(kMostEdits, index_->size() / 4))
        return rebuild("many edits since the list was indexed");
    StreamHash body;
    std::uint64_t seen = 0;
    const std::error_code read_error = files_->readPieces(index_path_, [&](std::string_view piece) {
        if (seen < BlockIndex::kHeaderSize) {
            const std::size_t skip = std::min<std::uint64_t>(BlockIndex::kHeaderSize - seen, piece.size());
            seen += skip;
            piece.remove_prefix(skip);
        }
        body.add(piece);
    });
    if (read_error || body.value() != index_->bodyHash()) return rebuild("the saved index is damaged");
    StreamHash hash;
    const std::error_code error =
        files_->readPieces(list_path_, [&hash](std::string_view piece) { hash.add(piece); });
    if (error || hash.value() != expected_hash)
        return rebuild("the list file's bytes differ from the ones indexed");
    added_filter_.rebuild(added_);
    preparation_ = std::move(reason);
}

void BlockedList::rebuild(std::string reason) {
    index_.reset();
    erased_.clear();
    added_.clear();
    added_filter_.clear();
    preparation_ = std::move(reason);
    source_ = Source::Rebuilt;

    // The stamp before and after the read must agree, or the file changed while it was read.
    std::string text;
    FileStamp before, after;
    for (int attempt = 0; attempt < 3; ++attempt) {
        files_->stampOf(list_path_, before);
        if (const std::error_code error = files_->readFile(list_path_, text)) {
            preparation_ += "; the list file could not be read (" + error.message() + ")";
            source_ = Source::Empty;
            opened_stamp_ = before;
            return;
        }
        files_->stampOf(list_path_, after);
        if (before == after) break;
    }
    opened_stamp_ = after;
    const ListIdentity id{after, hashBytes(text)};
    const auto shared = std::make_shared<const TextList>(TextList::fromText(std::move(text)));
    const TextList& list = *shared;
    if (list.empty()) {
        source_ = Source::Empty;
        return;
    }
    // From here on blocks() answers from these entries while the index is made of them.
    {
        const std::lock_guard lock(handover_.mutex);
        handover_.entries = shared;
    }
    handover_.changed.notify_all();
    // Then, within a moment, from a grouping of them that turns away most entries unread (without
    // the memory for it, the plain scan goes on answering).
    try {
        auto scan = std::make_shared<const PrefixScan>(list);
        const std::lock_guard lock(handover_.mutex);
        handover_.scan = std::move(scan);
    } catch (const std::bad_alloc&) {
    }
    // Making the index takes seconds of both cores; the window and the child's first pages (whose
    // checks scan the entries meanwhile) come first. The helper thread of the build inherits this.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), ::getpriority(PRIO_PROCESS, 0) + 10);

    std::unique_ptr<IFileReplacement> out = files_->replaceFile(index_path_);
    BlockIndex::write(list, id, *out);
    std::error_code error = out->commit();
    if (!error) {
        files_->remove(edits_path_);
        std::unique_ptr<IMappedFile> mapped;
        error = files_->mapFile(index_path_, mapped);
        if (!error) {
            std::shared_ptr<const IMappedFile> owner(std::move(mapped));
            index_ = BlockIndex::open(owner, owner->bytes());
            // Replaced between our write and our mapping: keep to the list just read.
            if (index_ && index_->list() != id) index_.reset();
        }
    }
    if (!index_) {
        if (error) preparation_ += "; the index could not be saved (" + error.message() + ")";
        auto image = std::make_shared<std::string>(BlockIndex::image(list, id));
        index_ = BlockIndex::open(image, *image);
    }
}

std::error_code BlockedList::save(const std::string& list_path, IFileSystem& files) {
    waitReady();
    FileStamp now;
    if (!changed_ && list_path == list_path_ && !files.stampOf(list_path, now) && now == opened_stamp_ &&
        source_ != Source::Empty) {
        return {};
    }
    StreamHash hash;
    std::unique_ptr<IFileReplacement> out = files.replaceFile(list_path);
    writeText([&](std::string_view piece) {
        hash.add(piece);
        out->write(piece);
    });
    if (const std::error_code error = out->commit()) return error;
    const std::string index_path = besideList(list_path, ".index");
    const std::string edits_path = besideList(list_path, ".edits");
    ListIdentity id{{}, hash.value()};
    files.stampOf(list_path, id.stamp);
    if (index_ && list_path == list_path_) {
        // The edits on top of the saved index; an error here only costs an index made again later.
        std::unique_ptr<IFileReplacement> record = files.replaceFile(edits_path);
        record->write(encodeEdits(id, index_->identity(), erased_, added_));
        record->commit();
    } else {
        // No saved index to build on (the list was replaced as a whole, or it is saved elsewhere):
        // index what was written.
        const TextList list = toTextList();
        std::unique_ptr<IFileReplacement> index = files.replaceFile(index_path);
        BlockIndex::write(list, id, *index);
        if (!index->commit()) files.remove(edits_path);
    }
    if (list_path == list_path_) {
        opened_stamp_ = id.stamp;
        changed_ = false;
    }
    return {};
}

std::size_t BlockedList::indexedAlive() const {
    return index_ ? index_->size() - erased_.size() : 0;
}

std::size_t BlockedList::indexedId(std::size_t index) const {
    // erased_[j] - j indexed entries are alive before the j-th erased one; the entry sought lies past
    // every erased id for which that count is at most index.
    std::size_t lo = 0, hi = erased_.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (erased_[mid] - mid <= index) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return index + lo;
}

std::size_t BlockedList::size() const {
    waitReady();
    return indexedAlive() + added_.size();
}

std::string_view BlockedList::at(std::size_t index) const {
    waitReady();
    const std::size_t alive = indexedAlive();
    return index < alive ? index_->at(indexedId(index)) : added_[index - alive];
}

TextList BlockedList::toTextList() const {
    TextList list;
    for (std::size_t i = 0, n = size(); i < n; ++i)
        list.append(at(i));
    return list;
}

void BlockedList::writeText(const std::function<void(std::string_view)>& sink) const {
    std::string piece;
    piece.reserve((1 << 20) + 4096);
    const std::size_t n = size();
    for (std::size_t i = 0, e = 0; i < n; ++i) {
        std::string_view entry;
        if (index_ && i < indexedAlive()) {
            // Walking the ids in order, stepping over the erased ones, is cheaper than a search each.
            std::size_t id = i + e;
            while (e < erased_.size() && erased_[e] == id) {
                ++e;
                ++id;
            }
            entry = index_->at(id);
        } else {
            entry = added_[i - indexedAlive()];
        }
        piece.append(entry);
        piece.append("\r\n");
        if (piece.size() >= (1 << 20)) {
            sink(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) sink(piece);
}

void BlockedList::assign(TextList entries) {
    waitReady();
    index_.reset();
    erased_.clear();
    added_ = std::move(entries);
    added_filter_.rebuild(added_);
    changed_ = true;
}

void BlockedList::append(std::string_view entry) {
    waitReady();
    added_.append(entry);
    added_filter_.add(added_[added_.size() - 1]);
    changed_ = true;
}

void BlockedList::erase(std::size_t index) {
    waitReady();
    const std::size_t alive = indexedAlive();
    if (index < alive) {
        const auto id = static_cast<std::uint32_t>(indexedId(index));
        erased_.insert(std::upper_bound(erased_.begin(), erased_.end(), id), id);
    } else {
        // The filter counts equal entries, so removing one copy keeps any duplicate in force.
        added_filter_.remove(added_[index - alive]);
        added_.erase(index - alive);
    }
    changed_ = true;
}

bool BlockedList::scanning() const {
    const std::lock_guard lock(handover_.mutex);
    return !handover_.done && handover_.entries;
}

bool BlockedList::blocks(std::string_view url) const {
    if (preparing_.joinable()) {
        std::shared_ptr<const TextList> entries;
        std::shared_ptr<const PrefixScan> scan;
        {
            std::unique_lock lock(handover_.mutex);
            handover_.changed.wait(lock, [this] { return handover_.done || handover_.entries; });
            if (!handover_.done) {
                entries = handover_.entries;
                scan = handover_.scan;
            }
        }
        // The index is still being made of these entries, and nothing else is in force (every edit
        // waits for the index): either scan gives the index's answer.
        if (scan) return scan->blocks(url);
        if (entries) return quickScanBlocks(*entries, url);
    }
    waitReady();
    if (index_) {
        const Folded folded(url);
        if (!index_->findMatch(folded.view(), erased_).empty()) return true;
    }
    return added_filter_.size() != 0 && added_filter_.blocks(url);
}

}  // namespace tn
