#include "updates/blocked_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "websites/entry_reach.h"

namespace tn {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

TextList listOf(const Lines& lines) {
    TextList list;
    for (const std::string& line : lines)
        list.append(line);
    return list;
}

struct MergeCase {
    const char* name;
    Lines blocked;
    Lines unblocked;
    Lines fetched;
    Lines added;  // what ends up after the blocked list's entries, in order
};

std::ostream& operator<<(std::ostream& out, const MergeCase& c) {
    return out << c.name;
}

const MergeCase kMergeCases[] = {
    {"NewEntriesInServerOrder", {"old.example"}, {}, {"b.example", "a.example"}, {"b.example", "a.example"}},
    {"PresentInAnotherCase", {"Games.Example"}, {}, {"games.example", "GAMES.EXAMPLE", "new"}, {"new"}},
    {"UnblockedInAnotherCase",
     {},
     {"Kept.Example"},
     {"kept.example", "KEPT.example", "x.example"},
     {"x.example"}},
    {"DuplicatesWithinFetchedAddedOnceFirstCase",
     {},
     {},
     {"Twice.example", "twice.EXAMPLE", "other", "TWICE.EXAMPLE", "other"},
     {"Twice.example", "other"}},
    {"EmptyLinesSkipped", {}, {}, {"", "a", "", ""}, {"a"}},
    {"LineBreaksAndNulNeverEnterTheList", {}, {}, {"a\nb", "c\rd", "e\0f"s, "ok"}, {"ok"}},
    // Only ASCII letters fold: other bytes that differ by the case bit, and UTF-8 letters, stay apart.
    {"OnlyAsciiLettersFold",
     {"[x]", "\xc3\xa4.example", "a@b"},
     {},
     {"{x}", "{X}", "\xc3\x84.example", "a`b", "[X]"},
     {"{x}", "\xc3\x84.example", "a`b"}},
    // Long entries are compared eight bytes at a time; a difference in the last byte or in the
    // middle of a word still counts.
    {"LongEntries",
     {"www.Some-Long-Domain-Name.example/path/"},
     {"unblocked-long-entry-of-many-bytes.example"},
     {"WWW.SOME-LONG-DOMAIN-NAME.EXAMPLE/PATH/", "www.some-long-domain-name.example/path!",
      "Unblocked-Long-Entry-of-many-bytes.EXAMPLE", "unblocked-long-entry-of-many-bytes.exampl",
      "www.some-lonG-domain-name.example/path/x"},
     {"www.some-long-domain-name.example/path!", "unblocked-long-entry-of-many-bytes.exampl",
      "www.some-lonG-domain-name.example/path/x"}},
    {"NothingFetched", {"a"}, {"b"}, {}, {}},
    {"EveryLineKnown", {"a", "b"}, {"c"}, {"B", "C", "A"}, {}},
    {"PrefixesAndExtensionsAreOtherEntries",
     {"example.com"},
     {},
     {"example.co", "example.com.", "xexample.com"},
     {"example.co", "example.com.", "xexample.com"}},
};

class MergeCases : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCases, AddsWhatNeitherListHolds) {
    const MergeCase& c = GetParam();
    BlockedList blocked;
    blocked.assign(listOf(c.blocked));
    const TextList unblocked = listOf(c.unblocked);
    const std::size_t added = mergeBlockedEntries(blocked, unblocked, listOf(c.fetched));
    Lines expected = c.blocked;
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(blocked.toTextList().toVector(), expected);
    EXPECT_EQ(added, c.added.size());
    EXPECT_EQ(unblocked.toVector(), c.unblocked);
}

INSTANTIATE_TEST_SUITE_P(BlockedMergeTest, MergeCases, ::testing::ValuesIn(kMergeCases),
                         [](const testing::TestParamInfo<MergeCase>& p) {
                             return std::string(p.param.name);
                         });

// The list read from its file lives in its saved index, with the session's edits on top; the merge
// must see all of it (erased entries included: they are gone) and the filter must know what it added.
TEST(BlockedMergeTest, MergesIntoAListOverItsSavedIndex) {
    test::TempDir dir;
    dir.write("blocked.ini", "indexed.example\r\nremoved.example\r\nkept.example\r\n");
    BlockedList blocked;
    blocked.open(dir.file("blocked.ini"), defaultFileSystem());
    blocked.erase(1);
    blocked.append("Added.Example");
    const TextList unblocked = TextList::fromLines({"removed.example"});

    const TextList fetched = TextList::fromLines(
        {"INDEXED.example", "removed.EXAMPLE", "added.example", "kept.example", "fresh.example"});
    EXPECT_EQ(mergeBlockedEntries(blocked, unblocked, fetched), 1u);
    EXPECT_EQ(blocked.toTextList().toVector(),
              (Lines{"indexed.example", "kept.example", "Added.Example", "fresh.example"}));
    EXPECT_TRUE(blocked.blocks("http://www.FRESH.example/"));
    EXPECT_FALSE(blocked.blocks("http://removed.example/"));

    // Saved and read back, the merged entry is part of the list.
    ASSERT_FALSE(blocked.save(dir.file("blocked.ini"), defaultFileSystem()));
    BlockedList again;
    again.open(dir.file("blocked.ini"), defaultFileSystem());
    EXPECT_EQ(again.toTextList().toVector(), blocked.toTextList().toVector());
}

// With a guard on the list, a fetched line that would leave the child nothing (the home page and
// every approved site) stays out, and one that blocks some approved sites goes in; both are noted.
// Lines of every length meet the quick screen in front of the exact check.
TEST(BlockedMergeTest, AGuardKeepsOutLinesThatBlockEverythingAndNotesTheOthers) {
    SiteColumns sites;
    sites.titles = TextList::fromLines({"Kids", "Home"});
    sites.links = TextList::fromLines({"http://Kids.Example/games", "HOMEHOMEHOME"});
    EntryGuard guard("/opt/tn/", sites);
    BlockedList blocked;
    blocked.setEntryGuard(&guard);
    const TextList fetched = TextList::fromLines({"/", "e", "bad.example", "S.EXAMPLE/G", "index.htm", "://",
                                                  "some-entry-longer-than-any-address-"
                                                  "of-the-approved-sites-or-home-page",
                                                  "tn/files/index.htm", "kids.example/games"});
    EXPECT_EQ(mergeBlockedEntries(blocked, TextList{}, fetched), 6u);
    EXPECT_EQ(blocked.toTextList().toVector(),
              (Lines{"bad.example", "S.EXAMPLE/G", "index.htm",
                     "some-entry-longer-than-any-address-of-the-approved-sites-or-home-page",
                     "tn/files/index.htm", "kids.example/games"}));
    ASSERT_EQ(guard.notes().size(), 7u);
    EXPECT_EQ(guard.notes()[0],
              "From the update: \"/\" would block the home page and every approved site, "
              "because every address holding it is blocked. It was not added.");
    EXPECT_EQ(guard.notes()[2],
              "From the update: \"S.EXAMPLE/G\" also blocks this approved site: Kids, because "
              "every address holding it is blocked.");
}

// The rule written plainly, on folded copies in ordered sets.
Lines oracleMerge(const Lines& blocked, const Lines& unblocked, const Lines& fetched) {
    const auto fold = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    std::set<std::string> known;
    for (const std::string& e : blocked)
        known.insert(fold(e));
    for (const std::string& e : unblocked)
        known.insert(fold(e));
    Lines out = blocked;
    for (const std::string& e : fetched) {
        if (e.empty() || e.find_first_of("\r\n"s + '\0') != std::string::npos) continue;
        if (known.insert(fold(e)).second) out.push_back(e);
    }
    return out;
}

// Random lists over a few letters in both cases (and now and then a byte that must not fold, or a
// line break), short enough that equal entries in other cases are common and long enough to cross
// the eight-byte words the merge compares.
TEST(BlockedMergeTest, RandomListsMatchThePlainRule) {
    std::mt19937 random(7);
    const std::string alphabet = "abAB.@`[{\xc3\x84";
    const auto entry = [&] {
        std::string e(random() % 19, ' ');
        for (char& c : e)
            c = random() % 50 == 0 ? '\n' : alphabet[random() % alphabet.size()];
        return e;
    };
    const auto lines = [&](std::size_t n) {
        Lines out(n);
        for (std::string& e : out)
            e = entry();
        return out;
    };
    // The last rounds are long enough for the merge to split its work between two threads.
    for (int round = 0; round < 43; ++round) {
        const std::size_t scale = round < 40 ? 1 : 40;
        const Lines blocked_lines = lines(random() % 300 * scale);
        const Lines unblocked_lines = lines(random() % 60 * scale);
        const Lines fetched_lines = lines((300 + random() % 300) * scale);
        BlockedList blocked;
        blocked.assign(listOf(blocked_lines));
        const Lines expected = oracleMerge(blocked_lines, unblocked_lines, fetched_lines);
        const std::size_t added =
            mergeBlockedEntries(blocked, listOf(unblocked_lines), listOf(fetched_lines));
        ASSERT_EQ(blocked.toTextList().toVector(), expected) << "round " << round;
        EXPECT_EQ(added, expected.size() - blocked_lines.size());
    }
}

}  // namespace
}  // namespace tn
