#pragma once

#include <cstddef>
#include <string_view>

#include "core/text_list.h"
#include "websites/blocked_list.h"

namespace tn {

// Whether a fetched line can become an entry of the blocked list: not empty, and free of CR, LF and
// NUL. An empty entry blocks nothing; a line break would split the entry in two when the list file
// is read back, and a NUL would end the list file there, losing every entry after it.
bool isMergeableEntry(std::string_view line);

// The merge rule of the blocked-list update. Every line of fetched, in order, is appended to the end
// of blocked unless
//   - blocked already holds it as a whole entry, or
//   - unblocked (the entries the parent took off the blocked list) holds it as a whole entry, or
//   - an earlier line of fetched was taken for it (a line the server file holds twice is added once),
//   - or it is not mergeable (isMergeableEntry: empty lines are skipped, not added).
// Every comparison ignores ASCII letter case exactly as the filter does ('A'-'Z' against 'a'-'z';
// other bytes must be equal): "Example.COM" on the server neither comes back after the parent removed
// "example.com" nor adds a second copy of it. An added entry keeps the letter case of its first line.
// Entries go through BlockedList::append, so the filter knows each one at once and the saved index is
// not rebuilt. Returns the number of entries added.
//
// When the blocked list carries an entry guard (BlockedList::setEntryGuard), a line that would block
// the home page and every approved site is not added, and a line that would block some of them is
// added; either way the guard keeps a message for the parent.
//
// Time: one pass over fetched, one over unblocked and (unless every fetched line is already ruled
// out) one over blocked, each entry's folded bytes hashed in place (no copy per entry), plus the
// appends; each pass and the indexing of the added entries run on two threads. Memory: about 20
// bytes per fetched line for the tables and the lines' states and hashes.
std::size_t mergeBlockedEntries(BlockedList& blocked, const TextList& unblocked, const TextList& fetched);

}  // namespace tn
