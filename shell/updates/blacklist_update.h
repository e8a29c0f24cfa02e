#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/settings.h"
#include "core/text_list.h"
#include "platform/network.h"
#include "websites/blocked_list.h"

namespace tn {

// The update server's blocked list, relative to the server base address.
inline constexpr const char* kServerBlacklistName = "blacklist.ini";
// The most bytes taken of it: about ten million entries of the usual length, more than the largest
// published lists; a larger (or endless) answer fails the fetch instead of filling the memory.
inline constexpr std::int64_t kBlacklistCap = std::int64_t{256} << 20;

// The blocked-list update (`UpdateBlackListButtonClick`): fetches "blacklist.ini" from the update
// server with the update client and merges its lines into the blocked list (mergeBlockedEntries).
// The fetch runs in the background through the client; the merge runs on the owner's thread when the
// whole file has arrived. The file is read as a list file (lines end at CR LF, CR or LF; a NUL ends
// it), so an entry never carries a line break into the blocked list's file.
//
// A failed fetch (no server, no file, an error status, a file over kBlacklistCap) merges nothing and
// says nothing: the next update tries again. The merge changes the list in memory only; the next
// settings save writes it.
class BlacklistUpdate {
public:
    struct Lists {
        BlockedList& blocked;       // BlockedSiteListBox
        const TextList& unblocked;  // DeletedBlackListBox
    };
    // Told after every merge (every fetch that succeeded), so that views of the blocked list can follow.
    class Listener {
    public:
        virtual ~Listener() = default;
        // added: the number of entries the merge added, 0 included.
        virtual void blockedListMerged(std::size_t added) = 0;
    };
    // The server base address is read from settings line 10 when an update starts (the update engine
    // may change it). Everything passed must outlive this object.
    BlacklistUpdate(Lists lists, IHttpClient& http, const Settings& settings, Listener& listener);
    // Stops a fetch under way: nothing is merged after the object is gone.
    ~BlacklistUpdate();
    BlacklistUpdate(const BlacklistUpdate&) = delete;
    BlacklistUpdate& operator=(const BlacklistUpdate&) = delete;

    // Starts an update. While one is under way a second click starts nothing: the fetch in flight
    // reads the same file and its merge follows at once.
    void UpdateBlackListButtonClick();
    bool running() const { return transfer_ != 0; }

private:
    class Buffer;
    void finished(bool ok);

    Lists lists_;
    IHttpClient& http_;
    const Settings& settings_;
    Listener& listener_;
    std::shared_ptr<Buffer> buffer_;
    IHttpClient::TransferId transfer_ = 0;
};

}  // namespace tn
