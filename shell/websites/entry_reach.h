#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text_list.h"
#include "websites/site_record.h"

namespace tn {

// What a blocked entry would refuse among the addresses the child is meant to reach: the home page
// and the approved sites. The filter's rule stays as it is (an entry blocks every address holding it,
// ASCII letter case aside), so an entry pasted from a ready-made list such as "/", "com" or ".js"
// blocks every site; this tells the parent before that happens.
struct EntryReach {
    bool home = false;                       // the entry occurs in the home page's address
    std::vector<std::size_t> blocked_sites;  // indexes of the approved links it occurs in, ascending
    std::size_t site_count = 0;              // approved links looked at
    // Refused: it would leave the child nothing at all, the home page and every approved site.
    bool blocksEverything() const { return home && blocked_sites.size() == site_count; }
};

// The addresses an entry is judged against: the home page's as the browser shows it, and each approved
// link as the carousel opens it (the home marker stands for the home page).
class ReachedAddresses {
public:
    ReachedAddresses(const std::string& data_dir, const TextList& approved_links);
    EntryReach reachOf(std::string_view entry) const;
    const std::string& homeAddress() const { return home_; }
    std::size_t siteCount() const { return sites_.size(); }
    std::string_view site(std::size_t index) const { return sites_[index]; }

private:
    std::string home_;
    std::vector<std::string> sites_;
};

// The parent's message about an entry that would block approved sites or the home page; "" when it
// blocks none of them. names: the approved sites' titles (or links) by index, as the parent knows
// them; at most a few are named, then how many more.
std::string describeReach(std::string_view entry, const EntryReach& reach, const TextList& names);

// The approved sites and home page that entries merged from the update server are checked against,
// and the messages about the ones refused or reaching approved sites, kept until the parent has seen
// them. The blocked list carries one (BlockedList::setEntryGuard) so that every merge finds it.
class EntryGuard {
public:
    // data_dir and sites must outlive the guard; the sites are read at each use, so edits count.
    EntryGuard(std::string data_dir, const SiteColumns& sites)
        : data_dir_(std::move(data_dir)), sites_(sites) {}
    ReachedAddresses addresses() const { return ReachedAddresses(data_dir_, sites_.links); }
    const TextList& names() const { return sites_.titles; }

    // The most recent messages are kept, the oldest dropped beyond kKeptNotes.
    static constexpr std::size_t kKeptNotes = 20;
    void note(std::string text);
    const std::vector<std::string>& notes() const { return notes_; }
    void clearNotes() { notes_.clear(); }

private:
    std::string data_dir_;
    const SiteColumns& sites_;
    std::vector<std::string> notes_;
};

}  // namespace tn
