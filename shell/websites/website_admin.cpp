/*
 * Edits the approved-site columns, the suggested-site adoption and the blocked list in memory,
 * each guarded by an optional index that means "nothing selected" when empty. Only
 * addSuggestedSite also rebuilds the record lines, from the columns through joinSiteRecords; the
 * others leave their callers to keep any other copy in step.
 */
#include "websites/website_admin.h"

namespace tn {

bool removeSite(SiteColumns& sites, std::optional<std::size_t> index) {
    // The titles column is the bound: an index valid for titles is the one the page showed, even
    // if another column has come up short.
    if (!index || *index >= sites.titles.size()) return false;
    const std::size_t i = *index;
    // The columns are kept equal in length by everything that edits them; a shorter one is left as
    // it is rather than read past its end.
    if (i < sites.links.size()) sites.links.erase(i);
    if (i < sites.thumbnails.size()) sites.thumbnails.erase(i);
    sites.titles.erase(i);
    return true;
}

SuggestionResult addSuggestedSite(TextList& record_lines, SiteColumns& sites,
                                  const TextList& suggested_records, std::size_t suggested_titles,
                                  std::optional<std::size_t> index) {
    // NothingSelected is checked against the count of suggestion titles first, so a title with no
    // matching record line is told apart as NoRecord.
    if (!index || *index >= suggested_titles) return SuggestionResult::NothingSelected;
    if (*index >= suggested_records.size()) return SuggestionResult::NoRecord;
    const std::optional<SiteRecord> site = splitSiteRecord(suggested_records[*index]);
    if (!site) return SuggestionResult::NotASite;
    sites.titles.append(site->title);
    sites.links.append(site->link);
    sites.thumbnails.append(site->thumbnail);
    // The record lines are replaced as a whole from the columns, so any removal made only in the
    // columns shows up here too.
    record_lines = joinSiteRecords(sites);
    return SuggestionResult::Added;
}

BlockedEntryCheck checkBlockedEntry(std::string_view text) {
    if (text.empty()) return BlockedEntryCheck::Empty;
    // The explicit length 3 keeps the NUL in the set; a plain literal would end at it and let NUL
    // through.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return BlockedEntryCheck::HasLineBreak;
    return BlockedEntryCheck::Ok;
}

bool removeBlockedEntry(BlockedList& blocked, TextList& unblocked, std::optional<std::size_t> index) {
    if (!index || *index >= blocked.size()) return false;
    // The entry is copied into the un-blocked list before the erase, which would otherwise leave
    // nothing at that index to copy.
    unblocked.append(blocked.at(*index));
    blocked.erase(*index);
    return true;
}

}  // namespace tn
