#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/text_list.h"
#include "platform/files.h"
#include "websites/block_filter.h"
#include "websites/block_index.h"
#include "websites/entry_reach.h"

namespace tn {

// The blocked list: its entries, in file order, and the answer to "does this address contain an
// entry?" without scanning them. Every change goes through here, so the two never disagree: the
// next navigation after an edit already sees it.
//
// One copy of the entries. A list read from its file lives in the saved index next to it (see
// BlockIndex), mapped read-only; the edits of this session lie on top: the indexed entries erased
// since (their ids, sorted) and the entries appended since (a small TextList with a BlockFilter of
// its own). The list is, in order: the indexed entries not erased, then the appended ones.
//
// Files, for a list file "<name>.ini": "<name>.index" (the index) and "<name>.edits" (the edits saved
// on top of that index by save(), so that a session's few edits do not cost an index of millions of
// entries). Both are caches of the list file, never the truth: each records the stamp and the hash
// of the list file it describes, and one that does not match the list file as it is now, or that is
// truncated, damaged or foreign, is ignored and the index is made again from the list file.
//
// Opening costs a few system calls: the index is mapped and its header checked, and the list file's
// stamp compared. The rest runs on a thread of its own (the hash of the whole index and of the list
// file, and an index made again when anything disagrees); every member below waits for it first, so
// no address is ever checked against an index not known to match the list file. The one exception is
// blocks() while the index is made again (seconds for millions of entries): as soon as the list file
// has been read, it answers from the entries read, exactly, by a scan (quickScanBlocks), and a moment
// later from a grouping of them made first (PrefixScan), so the child's first pages are not held up
// for the whole index, and nothing is let through unchecked.
class BlockedList {
public:
    BlockedList() = default;
    ~BlockedList();
    BlockedList(const BlockedList&) = delete;
    BlockedList& operator=(const BlockedList&) = delete;

    // What open() found, once it is ready.
    enum class Source {
        Empty,          // no list file (or an empty one)
        Index,          // the saved index matched the list file
        IndexAndEdits,  // the saved index and the saved edits on top of it matched
        Rebuilt,        // the index was made again from the list file (why: see preparation())
    };

    // Reads the list file at list_path (missing: an empty list) through files, which must outlive
    // this object. Returns at once; the work goes on in the background (see above).
    void open(const std::string& list_path, IFileSystem& files);
    // Waits until the list opened is ready.
    void waitReady() const;
    Source source() const;
    // Why the saved index was not used ("" when it was), for the log; also why the list could not be
    // prepared.
    const std::string& preparation() const;
    // Why the list opened could not be prepared at all (out of memory, or past the index's limits),
    // or no error. Until the next open() or assign() such a list refuses every address (blocks() is
    // true) and save() writes nothing.
    std::error_code failure() const {
        waitReady();
        return failure_;
    }

    // Replaces the list file with the list (atomically), then records the edits on top of the index.
    // An unchanged list whose file is still the one opened is not written again. On failure the old
    // list file stays and the error says why. A list that could not be prepared (failure()) is not
    // saved: that error is returned.
    [[nodiscard]] std::error_code save(const std::string& list_path, IFileSystem& files);

    std::size_t size() const;
    // The entry at index (< size()), in file order; valid until the next edit.
    std::string_view at(std::size_t index) const;
    // The whole list, for tests and small lists.
    TextList toTextList() const;

    // Replaces the whole list (not saved; the next save writes it and indexes it afresh).
    void assign(TextList entries);
    void append(std::string_view entry);
    // The same as appending each of entries in order. A large batch (an update merged) is indexed
    // on two threads, so the merge of a long list waits about half as long for it. entries must not
    // point into this list.
    void append(const std::vector<std::string_view>& entries);
    void erase(std::size_t index);
    void clear() { assign(TextList{}); }

    // True when some non-empty entry occurs in url, ASCII letters matching in either case. Waits
    // for the list to be read, never for an index being made (see above).
    bool blocks(std::string_view url) const;
    // Whether blocks() would answer now by a scan, because an index is being made (for tests and
    // the log).
    bool scanning() const;

    // The approved addresses that entries merged into this list are checked against (null: none).
    // The guard must outlive its use here; whoever sets it clears it before it goes.
    void setEntryGuard(EntryGuard* guard) { guard_ = guard; }
    EntryGuard* entryGuard() const { return guard_; }

private:
    // Runs on the preparing thread: checks the index taken at open (expected: the list file's hash it
    // must have) or, with no index, makes one; reason says why there is none.
    void prepare(std::uint64_t expected_hash, std::string reason);
    void rebuild(std::string reason);
    std::size_t indexedAlive() const;
    std::size_t indexedId(std::size_t index) const;
    void writeText(const std::function<void(std::string_view)>& sink) const;
    // Starts the preparing thread on work, marking the handover below busy until work returns.
    void startPreparing(std::function<void()> work);

    // What the preparing thread hands to blocks() while it runs: the entries it read, once read, when
    // it makes the index again. Guarded by its mutex (the only state shared while the thread runs).
    struct Handover {
        std::mutex mutex;
        std::condition_variable changed;
        std::shared_ptr<const TextList> entries;
        std::shared_ptr<const PrefixScan> scan;  // of entries, once made
        bool done = true;
    };
    mutable Handover handover_;

    // Every member below is written by the preparing thread while it runs and read only after it has
    // been joined (waitReady), so none needs a lock.
    mutable std::thread preparing_;
    IFileSystem* files_ = nullptr;
    std::string list_path_, index_path_, edits_path_;

    std::unique_ptr<BlockIndex> index_;  // null: no indexed entries
    std::vector<std::uint32_t> erased_;  // ids of index_, sorted
    TextList added_;
    // The appended entries are mirrored by these two filters together (each entry in one of them):
    // a large batch is split between them so that both halves are indexed at once.
    BlockFilter added_filter_;
    BlockFilter added_filter_2_;
    Source source_ = Source::Empty;
    std::string preparation_;
    FileStamp opened_stamp_;   // of the list file as read
    bool changed_ = false;     // since it was read or saved
    std::error_code failure_;  // the preparing thread failed (see failure())
    EntryGuard* guard_ = nullptr;
};

}  // namespace tn
