#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/text_list.h"
#include "websites/blocked_list.h"
#include "websites/site_record.h"

namespace tn {

// The parent's edits of the approved sites and of the blocked list, as the administration pages make
// them. Everything here changes the lists in memory only; the settings save writes them. The pages
// ask for confirmation before calling the removals; these functions decide nothing about that.

// Remove website: the site at `index` leaves the three columns (links, then thumbnails, then titles),
// which stay of equal length. The record lines and the thumbnail file are not touched. Nothing happens
// (false) without an index or past the end.
bool removeSite(SiteColumns& sites, std::optional<std::size_t> index);

enum class SuggestionResult {
    Added,
    NothingSelected,  // no index, or past the end of the titles
    NoRecord,         // the records file holds no line for that title
    NotASite,         // the record line has fewer than three fields
};

// Add suggested website: the record at `index` of `suggested_records` (the line that belongs to title
// `index` of the suggestions) becomes the last approved site. Its fields are appended to the columns
// and the record lines are made anew from the columns, so a site removed or added since the last save
// stays removed or added. No duplicate check: adopting a suggestion twice lists it twice. The
// suggestion stays offered. A record that is missing or is not a site changes nothing.
SuggestionResult addSuggestedSite(TextList& record_lines, SiteColumns& sites,
                                  const TextList& suggested_records, std::size_t suggested_titles,
                                  std::optional<std::size_t> index);

enum class BlockedEntryCheck {
    Ok,
    Empty,        // nothing typed: an empty entry would block nothing
    HasLineBreak  // CR, LF or NUL: the saved file would split it into other entries
};

// Whether text can become an entry of the blocked list. Anything else is taken exactly as typed: no
// trimming, letter case kept (the filter ignores ASCII case anyway), duplicates allowed.
BlockedEntryCheck checkBlockedEntry(std::string_view text);

// Remove blocked entry: the entry at `index` is recorded in the un-blocked list (so that blocked-list
// updates never bring it back) and then leaves the blocked list, whose filter forgets it at once
// (another copy of the same entry keeps blocking). Nothing happens (false) without an index or past
// the end.
bool removeBlockedEntry(BlockedList& blocked, TextList& unblocked, std::optional<std::size_t> index);

}  // namespace tn
