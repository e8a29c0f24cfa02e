/*
 * Tests how a line "title #| link #| thumbnail" is split into a site and how the SiteColumns
 * (three parallel lists) are filled from many lines and joined back. A separator is "#|" with a
 * blank on each side; a line with fewer than three fields is not a site, and fields after the
 * third are dropped. The tests also check that sites read from a real file survive a save and a
 * second read unchanged. They end with linkPicturePath, which finds a thumbnail only as a regular
 * file directly inside "files/links/".
 */
#include "websites/site_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/list_file.h"
#include "support/idle_pipe.h"
#include "support/temp_dir.h"

namespace tn {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::string line;
    // When this is empty the line is expected to add nothing to any column.
    std::optional<Lines> fields;  // title, link, thumbnail; none = not a site
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) {
    return out << c.name;
}

// "BlanksInsideFieldsKept" shows that only one blank on each side belongs to the separator: "  A
// #|" leaves the title "  A ". In "A #| #| C" one blank cannot serve two separators, so the line
// has fewer than three fields.
const SplitCase kSplitCases[] = {
    {"Normal", "Games #| http://games.example #| games.png",
     Lines{"Games", "http://games.example", "games.png"}},
    {"FieldsPastTheThirdDropped", "A #| B #| C #| D #| E", Lines{"A", "B", "C"}},
    {"EmptyLinkBetweenSeparators", "A #|  #| C", Lines{"A", "", "C"}},
    {"EmptyTitle", " #| B #| C", Lines{"", "B", "C"}},
    {"EmptyThumbnailBeforeAFourthSeparator", "A #| B #|  #| ", Lines{"A", "B", ""}},
    {"SeparatorInTitleShiftsFields", "Tom #| Jerry #| http://cartoons #| t.png",
     Lines{"Tom", "Jerry", "http://cartoons"}},
    {"HomeMarkerLink", "Home #| HOMEHOMEHOME #| home.png", Lines{"Home", "HOMEHOMEHOME", "home.png"}},
    {"LowerCaseMarkerIsPlainData", "Home #| homehomehome #| home.png",
     Lines{"Home", "homehomehome", "home.png"}},
    {"BlanksInsideFieldsKept", "  A  #| B\t #| C ", Lines{"  A ", "B\t", "C "}},
    {"NonAsciiKept", "Caf\xe9 #| http://x #| \xff.png", Lines{"Caf\xe9", "http://x", "\xff.png"}},
    {"LoneCrInTitleCutsAsALineBreak", "A\rB #| C #| D", Lines{"A", "B", "C"}},
    {"TrailingSeparatorSkipped", "A #| B #| ", std::nullopt},
    {"TwoFieldsSkipped", "A #| B", std::nullopt},
    {"EmptyLineSkipped", "", std::nullopt},
    {"SeparatorWithoutBlanksIsData", "A#|B#|C", std::nullopt},
    {"OneBlankBetweenSeparatorsIsOneSeparator", "A #| #| C", std::nullopt},
    {"NulEndsTheRecord", "A #| B\0 #| C"s, std::nullopt},
};

class SiteRecordSplit : public testing::TestWithParam<SplitCase> {};

// The single-line split and the column split must agree: a site adds one entry to each of the
// three columns, and a non-site adds none.
TEST_P(SiteRecordSplit, Fields) {
    const SplitCase& c = GetParam();
    const auto site = splitSiteRecord(c.line);
    ASSERT_EQ(site.has_value(), c.fields.has_value());
    if (site) {
        EXPECT_EQ((Lines{site->title, site->link, site->thumbnail}), *c.fields);
    }

    SiteColumns columns;
    splitSiteRecords(TextList::fromLines({c.line}), columns);
    EXPECT_EQ(columns.titles.size(), c.fields ? 1u : 0u);
    EXPECT_EQ(columns.links.size(), columns.titles.size());
    EXPECT_EQ(columns.thumbnails.size(), columns.titles.size());
}

INSTANTIATE_TEST_SUITE_P(Records, SiteRecordSplit, testing::ValuesIn(kSplitCases),
                         [](const testing::TestParamInfo<SplitCase>& p) { return p.param.name; });

TEST(SiteRecord, HomeMarkerIsExactCase) {
    EXPECT_EQ(kHomeMarker, "HOMEHOMEHOME");
    // Only the exact capitals form the marker; "homehomehome" stays an ordinary link.
    EXPECT_NE(splitSiteRecord("Home #| homehomehome #| h.png")->link, kHomeMarker);
}

// Records that are not sites drop out of the columns without shifting the others; joining the columns
// gives the records in their written form, which split back into the same columns.
TEST(SiteRecord, ColumnsStayAlignedThroughSplitAndJoin) {
    // "" and "broken #| record" have too few fields, and "A #|  #| " ends in a separator with
    // nothing after it, so these three drop out.
    const TextList records = TextList::fromLines({
        "Games #| http://games.example #| games.png",
        "",
        "Home #| HOMEHOMEHOME #| home.png",
        "broken #| record",
        "Tom #| Jerry #| http://cartoons #| t.png",
        "A #|  #| ",
        "Blank link #|  #| blank.png",
    });
    // Columns that already hold an entry show that splitting appends to them rather than replacing
    // them.
    SiteColumns columns;
    columns.titles.append("kept");
    columns.links.append("http://kept");
    columns.thumbnails.append("kept.png");
    splitSiteRecords(records, columns);

    EXPECT_EQ(columns.titles.toVector(), (Lines{"kept", "Games", "Home", "Tom", "Blank link"}));
    EXPECT_EQ(columns.links.toVector(),
              (Lines{"http://kept", "http://games.example", "HOMEHOMEHOME", "Jerry", ""}));
    EXPECT_EQ(columns.thumbnails.toVector(),
              (Lines{"kept.png", "games.png", "home.png", "http://cartoons", "blank.png"}));

    // Joining writes each site as three fields with " #| " between them, so the Tom line loses its
    // fourth field and an empty link becomes two blanks between the separators.
    const TextList joined = joinSiteRecords(columns);
    EXPECT_EQ(joined.toVector(), (Lines{
                                     "kept #| http://kept #| kept.png",
                                     "Games #| http://games.example #| games.png",
                                     "Home #| HOMEHOMEHOME #| home.png",
                                     "Tom #| Jerry #| http://cartoons",
                                     "Blank link #|  #| blank.png",
                                 }));
    // Splitting the joined records must rebuild exactly the same columns, entry for entry.
    SiteColumns again;
    splitSiteRecords(joined, again);
    EXPECT_EQ(again.titles, columns.titles);
    EXPECT_EQ(again.links, columns.links);
    EXPECT_EQ(again.thumbnails, columns.thumbnails);
}

// Sites read from a real file, written back as the save writes them and read again: every site comes
// back, in order, field for field, and a second save writes the same bytes. The file holds the lines of
// the split table and many random lines made of the pieces the split turns on (separators and their
// parts, blanks, line breaks of every kind) between ordinary bytes.
TEST(SiteRecord, WhatIsReadSurvivesBeingWrittenAndReadAgain) {
    std::string text;
    for (const SplitCase& c : kSplitCases) {
        // A NUL would end the file's text there.
        if (c.line.find('\0') == std::string::npos) text += c.line + "\r\n";
    }
    // A site with an empty thumbnail followed by a fourth field, which the save drops.
    text += "T #| https://x/ #|  #| extra\r\n";
    // " #| " appears twice so that whole separators are drawn twice as often as any other piece.
    const char* const pieces[] = {" #| ", " #| ",         " ",    "#",  "|", "#|", " #|", "#| ", "a", "b.png",
                                  "\xe9", "HOMEHOMEHOME", "\r\n", "\n", "\r"};
    // A fixed seed makes every run build the same file.
    std::mt19937 random(20261212);
    // Gives a value from 0 to n-1; n must not be 0.
    const auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int i = 0; i < 20000; ++i) {
        // Zero to eleven pieces per line, so some lines are empty.
        for (std::size_t n = below(12); n > 0; --n)
            text += pieces[below(std::size(pieces))];
        text += "\r\n";
    }
    const test::TempDir dir;
    const std::string path = dir.file("sites.ini");
    dir.write("sites.ini", text);

    // Each read loads the file's lines and splits them into fresh columns.
    const auto readSites = [&] {
        TextList records;
        EXPECT_TRUE(loadListFile(path, records, nullptr, defaultFileSystem()));
        SiteColumns columns;
        splitSiteRecords(records, columns);
        return columns;
    };
    const SiteColumns first = readSites();
    // Counts sites with an empty thumbnail, so that writing an empty last field is covered enough.
    std::size_t without_picture = 0;
    for (const auto thumbnail : first.thumbnails)
        without_picture += thumbnail.empty();
    ASSERT_GT(first.titles.size(), 2000u) << "too few random lines are sites to show anything";
    ASSERT_GT(without_picture, 100u);

    // A false result means the save succeeded, as every save here expects.
    ASSERT_FALSE(saveListFile(path, joinSiteRecords(first), defaultFileSystem()));
    const std::string written = dir.read("sites.ini");
    const SiteColumns second = readSites();
    ASSERT_EQ(second.titles.size(), first.titles.size()) << "sites were lost or added";
    for (std::size_t i = 0; i < first.titles.size(); ++i) {
        const Lines before{std::string(first.titles[i]), std::string(first.links[i]),
                           std::string(first.thumbnails[i])};
        const Lines after{std::string(second.titles[i]), std::string(second.links[i]),
                          std::string(second.thumbnails[i])};
        // On a mismatch the message shows how the site was written, which is usually the line that
        // split differently.
        ASSERT_EQ(after, before) << "site " << i << " written as \"" << joinSiteRecords(first)[i] << "\"";
    }
    ASSERT_FALSE(saveListFile(path, joinSiteRecords(second), defaultFileSystem()));
    // The second save must write the same bytes, so a written file is already in the form a save
    // produces.
    EXPECT_TRUE(dir.read("sites.ini") == written) << "a second save wrote other bytes";
}

// A picture is looked up only inside "files/links/", and only when it is a regular file there: a name
// that climbs out or names a folder, a device or a pipe is refused like a missing picture.
TEST(SiteRecord, PicturesAreLookedUpOnlyInsideTheLinksFolder) {
    const test::TempDir dir;
    // The trailing "/" matters: the found path is this text followed directly by "files/links/"
    // and the name.
    const std::string data_dir = dir.path() + "/";
    dir.write("files/links/ok.jpg", "picture");
    dir.write("files/links/a..b.jpg", "picture");
    dir.write("files/links/sub/in.jpg", "picture");
    dir.write("files/outside.jpg", "picture");
    // A link inside the folder that leads to a device must be refused even though its name looks
    // like a picture.
    ASSERT_EQ(::symlink("/dev/zero", dir.file("files/links/zero.jpg").c_str()), 0);
    // A named pipe in the folder; the lookup must refuse it without getting stuck reading from it.
    const test::IdlePipe pipe(dir.file("files/links/pipe.jpg"));
    // Only a plain name directly inside the folder is found: "a..b.jpg" holds ".." but does not
    // climb, while "sub/in.jpg", absolute paths, "." and ".." are refused, as is a name cut short
    // by a NUL.
    const struct {
        std::string name;
        bool found;
    } cases[] = {
        {"ok.jpg", true},
        {"a..b.jpg", true},
        {"../../../../etc/passwd", false},
        {"../outside.jpg", false},
        {"..", false},
        {".", false},
        {"", false},
        {"sub/in.jpg", false},
        {"/etc/passwd", false},
        {"sub", false},
        {"zero.jpg", false},
        {"pipe.jpg", false},
        {"missing.jpg", false},
        {"ok.jpg\0../../x"s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = linkPicturePath(data_dir, c.name);
        EXPECT_EQ(path.has_value(), c.found);
        if (path) {
            // A found picture is named by simple concatenation, with nothing resolved or
            // normalised.
            EXPECT_EQ(*path, data_dir + "files/links/" + c.name);
        }
    }
    EXPECT_FALSE(pipe.readerWasStuck());
}

}  // namespace
}  // namespace tn
