/*
 * Judges an entry against the home page and the approved links, matching as the block filter does,
 * and words the parent's message about what the entry would block; EntryGuard keeps the latest
 * such messages.
 */
#include "websites/entry_reach.h"

#include <utility>

#include "common/ascii_fold.h"
#include "websites/link_carousel.h"

namespace tn {

namespace {

// Whether entry occurs in address as the filter compares them (ASCII letters in either case).
bool occursIn(std::string_view entry, std::string_view address) {
    // An empty entry matches nothing, and one longer than the address cannot occur in it.
    if (entry.empty() || entry.size() > address.size()) return false;
    // Both sides are folded so that ASCII letters compare in either case.
    const Folded folded_entry(entry);
    const Folded folded_address(address);
    return folded_address.view().find(folded_entry.view()) != std::string_view::npos;
}

std::string homePageAddress(const std::string& data_dir) {
    return "file://" + siteAddress(kHomeMarker, data_dir);
}

// A site's link as the browser is asked for it: the home marker opens the local home page.
std::string linkAddress(std::string_view link, const std::string& data_dir) {
    // The home marker among the approved links is judged as the home page's file address.
    if (link == kHomeMarker) return homePageAddress(data_dir);
    return std::string(link);
}

}  // namespace

ReachedAddresses::ReachedAddresses(const std::string& data_dir, const TextList& approved_links)
    : home_(homePageAddress(data_dir)) {
    sites_.reserve(approved_links.size());
    for (const std::string_view link : approved_links)
        sites_.push_back(linkAddress(link, data_dir));
}

EntryReach ReachedAddresses::reachOf(std::string_view entry) const {
    EntryReach reach;
    reach.home = occursIn(entry, home_);
    reach.site_count = sites_.size();
    // Indexes are pushed in order, so blocked_sites stays ascending.
    for (std::size_t i = 0; i < sites_.size(); ++i) {
        if (occursIn(entry, sites_[i])) reach.blocked_sites.push_back(i);
    }
    return reach;
}

void EntryGuard::note(std::string text) {
    // Past kKeptNotes the oldest note goes first, so the 21st note drops the first.
    if (notes_.size() >= kKeptNotes) notes_.erase(notes_.begin());
    notes_.push_back(std::move(text));
}

std::string describeReach(std::string_view entry, const EntryReach& reach, const TextList& names) {
    if (!reach.home && reach.blocked_sites.empty()) return {};
    std::string text = "\"" + std::string(entry) + "\" ";
    // With no approved sites, matching the home page alone counts as blocking everything.
    if (reach.blocksEverything()) {
        text += "would block the home page";
        if (reach.site_count > 0) text += " and every approved site";
        text += ", because every address holding it is blocked. It was not added.";
        return text;
    }
    text += "also blocks ";
    if (reach.home) text += reach.blocked_sites.empty() ? "the home page" : "the home page and ";
    constexpr std::size_t kNamed = 5;
    const std::size_t count = reach.blocked_sites.size();
    if (count > 0) {
        text += count == 1 ? "this approved site: " : std::to_string(count) + " approved sites: ";
        for (std::size_t k = 0; k < count && k < kNamed; ++k) {
            if (k > 0) text += ", ";
            text += names.at_or_empty(reach.blocked_sites[k]);
        }
        // With seven blocked sites, the first five are named, then " and 2 more".
        if (count > kNamed) text += " and " + std::to_string(count - kNamed) + " more";
    }
    text += ", because every address holding it is blocked.";
    return text;
}

}  // namespace tn
