#include "websites/block_filter.h"

#include <gtest/gtest.h>

#include "websites/block_cases.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tn {
namespace {

using namespace std::string_literals;
using test::kRuleCases;
using test::Maker;
using test::RuleCase;

// ---- The rule on concrete cases ----

class BlockFilterRule : public testing::TestWithParam<RuleCase> {};

TEST_P(BlockFilterRule, LinearScanAndFilterAgree) {
    const RuleCase& c = GetParam();
    TextList list;
    for (const std::string& entry : c.blocked)
        list.append(entry);
    EXPECT_EQ(linearScanBlocks(list, c.url), c.refused);
    EXPECT_EQ(quickScanBlocks(list, c.url), c.refused);

    const BlockFilter built(list);
    EXPECT_EQ(built.blocks(c.url), c.refused);
    BlockFilter added;
    for (const std::string& entry : c.blocked)
        added.add(entry);
    EXPECT_EQ(added.blocks(c.url), c.refused);
    EXPECT_EQ(added.size(), c.blocked.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockFilterRule, testing::ValuesIn(kRuleCases),
                         [](const testing::TestParamInfo<RuleCase>& p) { return p.param.name; });

std::vector<std::string> entriesOf(const TextList& list) {
    return list.toVector();
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Index of the first entry equal to text but for ASCII letter case, or npos.
std::size_t indexIgnoringCase(const TextList& list, std::string_view text) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (asciiLower(list[i]) == asciiLower(text)) return i;
    }
    return TextList::npos;
}

// The filter's answer equals the linear scan's; a reported match is a part of url that equals an
// entry but for letter case.
void expectSameAnswers(const TextList& list, const BlockFilter& filter,
                       const std::vector<std::string>& urls) {
    ASSERT_EQ(filter.size(), list.size());
    for (const std::string& url : urls) {
        const std::string_view match = filter.findMatch(url);
        const bool refused = linearScanBlocks(list, url);
        ASSERT_EQ(!match.empty(), refused)
            << testing::PrintToString(url) << " in " << testing::PrintToString(entriesOf(list));
        ASSERT_EQ(quickScanBlocks(list, url), refused)
            << testing::PrintToString(url) << " in " << testing::PrintToString(entriesOf(list));
        if (match.empty()) continue;
        EXPECT_TRUE(match.data() >= url.data() && match.data() + match.size() <= url.data() + url.size());
        EXPECT_NE(indexIgnoringCase(list, match), TextList::npos);
    }
}

std::vector<std::string> makeUrls(Maker& make, const std::vector<std::string>& entries, std::size_t count) {
    std::vector<std::string> urls;
    for (std::size_t i = 0; i < count; ++i)
        urls.push_back(make.url(entries));
    return urls;
}

TEST(BlockFilter, RandomListsMatchLinearScan) {
    Maker make(12345);
    for (int round = 0; round < 400; ++round) {
        TextList list;
        std::vector<std::string> entries;
        for (std::size_t n = make.below(round % 4 == 0 ? 4 : 40); n > 0; --n) {
            entries.push_back(make.entry(entries));
            list.append(entries.back());
        }
        const BlockFilter filter(list);
        expectSameAnswers(list, filter, makeUrls(make, entries, 60));
        if (testing::Test::HasFatalFailure()) return;
    }
}

// The grouped scan answers as the linear scan: on the rule's cases, on an entry whose first four bytes
// occur in the url before the place where it matches, and on random lists, every other one without
// its entries under four bytes (which otherwise decide most urls before any group is read).
TEST(PrefixScan, MatchesLinearScan) {
    for (const RuleCase& c : kRuleCases) {
        TextList list;
        for (const std::string& entry : c.blocked)
            list.append(entry);
        EXPECT_EQ(PrefixScan(list).blocks(c.url), c.refused) << c.name;
    }
    const TextList prefixes = TextList::fromLines({"abcdX", "abcdY", "ABCDabcdZ", "abcdefghQ"});
    const PrefixScan repeated(prefixes);
    EXPECT_TRUE(repeated.blocks("abcdabcdy"));
    EXPECT_TRUE(repeated.blocks("abcdABCDABCDZ"));
    EXPECT_TRUE(repeated.blocks("abcdefghABCDEFGHq"));
    EXPECT_FALSE(repeated.blocks("abcdabcdabcd"));
    EXPECT_FALSE(repeated.blocks("abcdefghabcdefgh"));

    Maker make(777);
    for (int round = 0; round < 400; ++round) {
        TextList list;
        std::vector<std::string> entries;
        for (std::size_t n = make.below(round % 4 == 0 ? 4 : 60); n > 0; --n) {
            std::string entry = make.entry(entries);
            if (round % 2 == 1 && entry.size() < 4) continue;
            entries.push_back(entry);
            list.append(entry);
        }
        const PrefixScan scan(list);
        for (const std::string& url : makeUrls(make, entries, 60))
            ASSERT_EQ(scan.blocks(url), linearScanBlocks(list, url))
                << testing::PrintToString(url) << " in " << testing::PrintToString(entries);
    }
}

// Every edit the owner makes to its list, mirrored one at a time: the answers follow the list.
TEST(BlockFilter, EditsMirrorTheList) {
    Maker make(777);
    TextList list;
    BlockFilter filter;
    std::vector<std::string> seen;  // removed entries too, so urls keep testing them
    for (int step = 0; step < 4000; ++step) {
        const std::size_t action = make.below(10);
        if (action < 5 || list.empty()) {
            const std::string e = make.entry(seen);
            const std::size_t at = make.below(list.size() + 1);
            list.insert(at, e);
            filter.add(e);
            seen.push_back(e);
        } else if (action < 9) {
            const std::size_t at = make.below(list.size());
            const std::string e(list[at]);
            list.erase(at);
            ASSERT_TRUE(filter.remove(e));
        } else {
            // Possibly a case variant of an entry: it removes a copy of that entry.
            std::string e = make.entry(seen);
            if (make.below(2) == 0) e = Maker::flipCase(e);
            const std::size_t at = indexIgnoringCase(list, e);
            ASSERT_EQ(filter.remove(e), at != TextList::npos) << testing::PrintToString(e);
            if (at != TextList::npos) list.erase(at);
        }
        expectSameAnswers(list, filter, makeUrls(make, seen, 8));
        if (testing::Test::HasFatalFailure()) return;
    }
}

// Enough entries, over few letters, that grams are shared by many entries, the tables grow several
// times, removals shift slots back and the arena is compacted; then a rebuild and a clear.
TEST(BlockFilter, ManyEditsOverFewGrams) {
    std::mt19937 random(99);
    const auto word = [&random](std::size_t length) {
        std::string w(length, 'a');
        for (char& c : w)
            c = static_cast<char>('a' + random() % 5);
        return w;
    };
    std::vector<std::string> all;
    TextList list;
    BlockFilter filter;
    for (int i = 0; i < 6000; ++i) {
        all.push_back(word(5 + random() % 6));
        list.append(all.back());
        filter.add(all.back());
    }
    std::vector<std::string> urls;
    for (int i = 0; i < 150; ++i)
        urls.push_back(word(random() % 4) + all[random() % all.size()] + word(random() % 4));
    for (int i = 0; i < 150; ++i)
        urls.push_back(word(random() % 12));
    expectSameAnswers(list, filter, urls);

    for (std::size_t left = list.size(); left > 500; --left) {
        const std::size_t at = random() % list.size();
        ASSERT_TRUE(filter.remove(list[at]));
        list.erase(at);
    }
    expectSameAnswers(list, filter, urls);

    for (int i = 0; i < 1000; ++i) {
        all.push_back(word(5 + random() % 3));
        list.append(all.back());
        filter.add(all.back());
    }
    expectSameAnswers(list, filter, urls);
    filter.rebuild(list);
    expectSameAnswers(list, filter, urls);

    while (!list.empty()) {
        ASSERT_TRUE(filter.remove(list[0]));
        list.erase(0);
    }
    for (const std::string& url : urls)
        EXPECT_FALSE(filter.blocks(url));
    filter.add("aaaaa");
    EXPECT_TRUE(filter.blocks("baaaaab"));
    filter.clear();
    EXPECT_EQ(filter.size(), 0u);
    EXPECT_FALSE(filter.blocks("baaaaab"));
}

TEST(BlockFilter, LongUrlsAndLongEntries) {
    std::string url(1 << 20, 'x');
    url.replace(url.size() - 7, 7, "needle!");
    const std::string entry_longer_than_url(url.size() + 1, 'x');
    BlockFilter filter(TextList::fromLines({entry_longer_than_url, "needle?", "xxxxxxxxxy", "xxy"}));
    EXPECT_FALSE(filter.blocks(url));
    filter.add("needle!");
    EXPECT_TRUE(filter.blocks(url));
    EXPECT_EQ(filter.findMatch(url), "needle!");
    EXPECT_TRUE(filter.blocks(entry_longer_than_url + "!"));
    EXPECT_FALSE(
        filter.blocks(std::string(entry_longer_than_url.size() - 1, 'x')));  // its start runs off the end
    EXPECT_TRUE(filter.remove(entry_longer_than_url));
    EXPECT_FALSE(filter.blocks(entry_longer_than_url + "!"));
    EXPECT_FALSE(filter.blocks(std::string_view(url).substr(0, url.size() - 1)));
}

// A match is the part of the url itself, in the url's own letter case; handed back as an entry, it
// is a copy of the entry it matched.
TEST(BlockFilter, MatchIsThePartOfTheUrl) {
    BlockFilter filter(TextList::fromLines({"Tracker.Example", "ads"}));
    const std::string url = "http://TRACKER.example/";
    EXPECT_EQ(filter.findMatch(url), "TRACKER.example");
    EXPECT_EQ(filter.findMatch(url).data(), url.data() + 7);
    EXPECT_EQ(filter.findMatch("http://x.test/ADS"), "ADS");
    filter.add(filter.findMatch(url));
    EXPECT_TRUE(filter.remove("tracker.example"));
    EXPECT_TRUE(filter.remove("TRACKER.EXAMPLE"));
    EXPECT_FALSE(filter.blocks(url));
    EXPECT_FALSE(filter.remove("tracker.example"));
    EXPECT_TRUE(filter.remove("aDs"));
    EXPECT_EQ(filter.size(), 0u);
}

// Handing part of a match back, while adding moves the filter's storage, must still add those bytes.
TEST(BlockFilter, AddingItsOwnMatchText) {
    BlockFilter filter(TextList::fromLines({"tracker.example", "abcdefghij"}));
    const std::string_view match = filter.findMatch("http://tracker.example/");
    ASSERT_EQ(match, "tracker.example");
    filter.add(match);
    filter.add(match.substr(0, 10));
    EXPECT_TRUE(filter.blocks("tracker.ex"));
    EXPECT_TRUE(filter.remove("tracker.example"));
    EXPECT_TRUE(filter.blocks("tracker.example"));
    EXPECT_TRUE(filter.remove("tracker.example"));
    EXPECT_EQ(filter.findMatch("tracker.example"), "tracker.ex");
    EXPECT_FALSE(filter.remove("tracker.example"));
    EXPECT_EQ(filter.size(), 2u);
}

}  // namespace
}  // namespace tn
