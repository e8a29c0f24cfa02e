// The parent's edits of the approved sites and the blocked list, on the lists themselves.
#include "websites/website_admin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tn {
namespace {

using Lines = std::vector<std::string>;

SiteColumns columns(std::initializer_list<std::string_view> titles) {
    SiteColumns c;
    for (std::string_view t : titles) {
        c.titles.append(t);
        c.links.append(std::string("https://") + std::string(t) + ".example/");
        c.thumbnails.append(std::string(t) + ".jpg");
    }
    return c;
}

TEST(RemoveSiteTest, TakesTheSameIndexOutOfEveryColumn) {
    struct Case {
        std::optional<std::size_t> index;
        bool removed;
        Lines titles;
    };
    // Each case starts from fresh columns a, b, c. Index 1 takes out "b" and leaves a, c in all
    // three columns; index 3 equals the size, so it counts as past the end and nothing changes.
    const Case cases[] = {
        {0, true, {"b", "c"}},
        {1, true, {"a", "c"}},
        {2, true, {"a", "b"}},
        {3, false, {"a", "b", "c"}},             // past the end
        {std::nullopt, false, {"a", "b", "c"}},  // nothing selected
    };
    for (const Case& c : cases) {
        SiteColumns sites = columns({"a", "b", "c"});
        EXPECT_EQ(removeSite(sites, c.index), c.removed);
        EXPECT_EQ(sites.titles.toVector(), c.titles);
        // ASSERT rather than EXPECT on the sizes, because the loop below indexes links and
        // thumbnails by the expected title count and must not run past a shorter column.
        ASSERT_EQ(sites.links.size(), c.titles.size());
        ASSERT_EQ(sites.thumbnails.size(), c.titles.size());
        for (std::size_t i = 0; i < c.titles.size(); ++i) {
            EXPECT_EQ(sites.links[i], "https://" + c.titles[i] + ".example/");
            EXPECT_EQ(sites.thumbnails[i], c.titles[i] + ".jpg");
        }
    }
}

// Fields of a record line are split by " #| ". Records 0 and 2 are usable, and record 2's extra
// fourth field does not stop it. Record 1 has two fields only.
class SuggestedSiteTest : public ::testing::Test {
protected:
    TextList records = TextList::fromLines({"Zoo #| https://zoo.example/ #| zoo.jpg", "Broken #| only-two",
                                            "Music #| https://music.example/ #| music.jpg #| extra"});
    // With four titles over three records, index 3 is a valid title with no record line behind it,
    // which is the case that yields NoRecord.
    std::size_t titles = 4;  // one title more than records: the files disagree
};

TEST_F(SuggestedSiteTest, AdoptingKeepsEveryUnsavedEditAndRebuildsTheRecordLines) {
    SiteColumns sites = columns({"a", "b", "c"});
    TextList record_lines = joinSiteRecords(sites);
    ASSERT_TRUE(removeSite(sites, 1));  // removed, not yet saved
    sites.titles.append("captured");    // added by the add-website form, not yet saved
    sites.links.append("https://captured.example/");
    sites.thumbnails.append("captured.jpg");

    // Index 2 picks the Music record. Its row is appended after the unsaved "captured" row, and
    // the removal of "b" stays done.
    EXPECT_EQ(addSuggestedSite(record_lines, sites, records, titles, 2), SuggestionResult::Added);
    EXPECT_EQ(sites.titles.toVector(), (Lines{"a", "c", "captured", "Music"}));
    EXPECT_EQ(sites.links[3], "https://music.example/");
    EXPECT_EQ(sites.thumbnails[3], "music.jpg");
    EXPECT_EQ(record_lines, joinSiteRecords(sites));

    // No duplicate check: the same suggestion twice lists the site twice.
    EXPECT_EQ(addSuggestedSite(record_lines, sites, records, titles, 0), SuggestionResult::Added);
    EXPECT_EQ(addSuggestedSite(record_lines, sites, records, titles, 0), SuggestionResult::Added);
    EXPECT_EQ(sites.titles.toVector(), (Lines{"a", "c", "captured", "Music", "Zoo", "Zoo"}));
}

// Whatever the reason given, neither the columns nor the record lines may change.
TEST_F(SuggestedSiteTest, NothingChangesWithoutAUsableRecord) {
    struct Case {
        std::optional<std::size_t> index;
        SuggestionResult result;
    };
    // Index 4 equals the title count, one past the last, so it is reported as nothing selected
    // rather than as NoRecord.
    const Case cases[] = {
        {std::nullopt, SuggestionResult::NothingSelected},
        {4, SuggestionResult::NothingSelected},  // past the titles
        {3, SuggestionResult::NoRecord},         // a title without its record line
        {1, SuggestionResult::NotASite},         // two fields only
    };
    for (const Case& c : cases) {
        SiteColumns sites = columns({"a"});
        TextList record_lines = TextList::fromLines({"kept as it is"});
        EXPECT_EQ(addSuggestedSite(record_lines, sites, records, titles, c.index), c.result);
        EXPECT_EQ(sites.titles.toVector(), Lines{"a"});
        EXPECT_EQ(sites.links.size(), 1u);
        EXPECT_EQ(sites.thumbnails.size(), 1u);
        EXPECT_EQ(record_lines.toVector(), Lines{"kept as it is"});
    }
}

TEST(BlockedEntryTest, OnlyEmptyTextsAndLineBreaksAreRefused) {
    struct Case {
        std::string text;
        BlockedEntryCheck check;
    };
    // Only an empty text, \n, \r or a NUL byte is refused. Spaces, letter case and non-ASCII bytes
    // pass unchanged. The NUL case is built with an explicit length of 8 so the byte stays inside
    // the string instead of ending the literal.
    const Case cases[] = {
        {"example.com", BlockedEntryCheck::Ok},
        {" spaced ", BlockedEntryCheck::Ok},  // taken exactly as typed
        {"Mixed.CASE", BlockedEntryCheck::Ok},
        {"\xC3\xA9t\xC3\xA9", BlockedEntryCheck::Ok},
        {"", BlockedEntryCheck::Empty},
        {"two\nlines", BlockedEntryCheck::HasLineBreak},
        {"two\rlines", BlockedEntryCheck::HasLineBreak},
        {std::string("nul\0byte", 8), BlockedEntryCheck::HasLineBreak},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkBlockedEntry(c.text), c.check) << c.text;
}

// An entry removed at an index is appended to the end of unblocked and stops blocking at once. An
// invalid index returns false and leaves both lists as they were.
TEST(BlockedEntryTest, RemovalRecordsTheEntryAndUnblocksAtOnce) {
    BlockedList blocked;
    blocked.assign(TextList::fromLines({"Bad.Example", "word", "word"}));
    TextList unblocked = TextList::fromLines({"older"});
    EXPECT_TRUE(blocked.blocks("http://bad.example/"));  // letter case ignored

    EXPECT_FALSE(removeBlockedEntry(blocked, unblocked, std::nullopt));
    // 3 equals the size of the blocked list, so it is past the end.
    EXPECT_FALSE(removeBlockedEntry(blocked, unblocked, 3));
    EXPECT_EQ(blocked.size(), 3u);
    EXPECT_EQ(unblocked.toVector(), Lines{"older"});

    EXPECT_TRUE(removeBlockedEntry(blocked, unblocked, 0));
    EXPECT_FALSE(blocked.blocks("http://bad.example/"));
    EXPECT_EQ(unblocked.toVector(), (Lines{"older", "Bad.Example"}));

    // One copy of a duplicate goes; the other keeps blocking.
    EXPECT_TRUE(removeBlockedEntry(blocked, unblocked, 0));
    EXPECT_TRUE(blocked.blocks("http://a.example/word"));
    // This second removal at index 0 takes the remaining "word"; only now does the address stop
    // being blocked.
    EXPECT_TRUE(removeBlockedEntry(blocked, unblocked, 0));
    EXPECT_FALSE(blocked.blocks("http://a.example/word"));
    EXPECT_EQ(unblocked.toVector(), (Lines{"older", "Bad.Example", "word", "word"}));

    // Adding it again by hand blocks again; the un-blocked list keeps its record.
    blocked.append("Bad.Example");
    // unblocked still holds 4 records: "older", "Bad.Example" and both copies of "word". Re-adding
    // an entry takes nothing out of it.
    EXPECT_TRUE(blocked.blocks("http://BAD.example/"));
    EXPECT_EQ(unblocked.size(), 4u);
}

}  // namespace
}  // namespace tn
