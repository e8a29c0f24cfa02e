/*
 * Checks the activities page, the activity folder scan and the rebuild that joins them, against
 * real folders made in a temporary data directory. buildActivitiesPage takes the activities folder
 * and the enabled names and returns the page HTML with its error lines; each expected page is
 * kHeader, the expected cells and kFooter joined, so every byte is compared. scanActivityFolders
 * walks the folder tree, and its paths and names fill two of the lists. rebuildActivitiesPage
 * reads files/activities.ini, scans, builds, writes Activities/Activities.html and updates an
 * ActivityLists in place, and the failure tests pin down which of those steps has already happened
 * when it stops.
 */
#include "activities/activities_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tn {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The page's fixed parts, byte for byte.
const std::string kHeader =
    "<html>\r\n"
    "<head>\r\n"
    "<title>Bright Wing</title>\r\n"
    "</head>\r\n"
    "<body text=\"#FFFF00\" \r\n"
    "bgcolor=\"#666666\">\r\n"
    "<p align=\"center\"><font \r\n"
    "size=\"7\">Activities</font></p>\r\n"
    "<div align=\"center\">\r\n"
    "\t<table border=\"0\" \r\n"
    "width=\"700\" id=\"table1\" \r\n"
    "cellspacing=\"4\" cellpadding=\"3\" \r\n"
    "bgcolor=\"#C0C0C0\">\r\n"
    "\t\t<tr>\r\n";
// The cases show a row break before the 4th, 7th and later places of the enabled list, never after
// the last one. A name that gives no cell still uses a place: X, Y, Z, A gives kRow and then A's
// cell.
const std::string kRow = "</tr><tr>\r\n";
// The footer closes the open row even when no cell was written, so an empty list gives just header
// plus footer.
const std::string kFooter = "</tr></table></div></body></html>\r\n";

// One activity's cell: url is the name as the links hold it, caption as the bold text holds it.
std::string cell(const std::string& url, const std::string& caption, const Lines& description) {
    // The url goes into the link's folder, the link's file name and the image's folder. The
    // caption is used only for the bold text, which lets the odd-name test expect different
    // escaping for each.
    std::string out =
        "<td bgcolor=\"#000000\"  align=\"center\"><table border=\"0\" width=\"300\"><tr><td><a href=\"" +
        url + "/" + url + ".html\"><img border=\"0\" src=\"" + url + "/150x150.jpg\"></a>\r\n" +
        "</td><td><p align=\"center\"><font color=\"#FFFFFF\"><b>\r\n" + caption + "\r\n" +
        "</b></font></p><p><font color=\"#FFFFFF\">\r\n";
    // Every description line ends in CR LF, so an empty Lines puts nothing between the opening and
    // closing font tags.
    for (const auto& line : description)
        out += line + "\r\n";
    return out + "</font></td></tr></table></td>\r\n";
}

// The cell of an activity made by DataDir::activity with its default description.
std::string cell(const std::string& name) {
    // The name serves as both url and caption, so this form only suits names that need no
    // escaping. "About name" matches the one line that DataDir::activity writes.
    return cell(name, name, {"About " + name});
}

// A data directory in a temporary folder, with the activities folder and its activities.
struct DataDir {
    // dir is declared before activities because members are initialised in declaration order, and
    // activities is computed with dir.file.
    test::TempDir dir;
    std::string activities = dir.file("Activities");

    // The Activities folder exists even with no activities, so the scans and builds find a folder
    // to read.
    DataDir() { fs::create_directories(activities); }

    // An activity folder with all four files.
    void activityWithDescription(const std::string& name, const std::string& description) const {
        // These four files are what EachRequiredPartMissingSkipsTheActivity removes one at a time.
        // With any one of them gone, the activity gives an error line instead of a cell.
        const std::string base = "Activities/" + name + "/";
        dir.write(base + "150x150.jpg", "jpg");
        dir.write(base + name + ".html", "<html></html>");
        dir.write(base + name + ".swf", "swf");
        // The description is written exactly as given, line endings included, so the page tests
        // decide how it is split.
        dir.write(base + name + ".txt", description);
    }
    // With the description cell(name) expects.
    void activity(const std::string& name) const { activityWithDescription(name, "About " + name + "\r\n"); }
    // Makes empty folders. They serve as extra entries for the scan and as a folder standing where
    // a file belongs.
    void folder(const std::string& relative) const { fs::create_directories(dir.file(relative)); }
    // Writes the enabled list that the rebuild reads, one CR LF-ended name per line. An empty
    // names list gives an empty file, not a missing one.
    void enable(const Lines& names) const {
        std::string text;
        for (const auto& name : names)
            text += name + "\r\n";
        dir.write("files/activities.ini", text);
    }
    // Reads the page the rebuild wrote, or whatever was left in its place.
    std::string page() const { return dir.read("Activities/Activities.html"); }
};

// Keeps order and duplicates, since both change the cells and their rows.
TextList listOf(const Lines& lines) {
    TextList list;
    for (const auto& line : lines)
        list.append(line);
    return list;
}

// activities are the folders created, enabled is the order handed to the builder, and errors are
// the expected error lines in enabled-list order.
struct PageCase {
    std::string name;
    Lines activities;  // activity folders with all four files and the default description
    Lines enabled;
    std::string body;  // what lies between the header and the footer
    Lines errors;
};

// In the missing-entry case, A, X, B, C fill places 1 to 4, so the break falls before C. The
// odd-names case shows that "A/../A" and "B/" are refused even though they would resolve to real
// folders. Its five refused names take places 1 to 5, so A sits after the single break.
TEST(ActivitiesPage, BuildsHeaderCellsRowsAndFooter) {
    const std::string missing_x = "\"error 000254: X\"";
    const std::vector<PageCase> cases = {
        {"empty list", {}, {}, "", {}},
        {"four activities",
         {"A", "B", "C", "D"},
         {"A", "B", "C", "D"},
         cell("A") + cell("B") + cell("C") + kRow + cell("D"),
         {}},
        {"three fill one row", {"A", "B", "C"}, {"C", "A", "B"}, cell("C") + cell("A") + cell("B"), {}},
        {"seven make three rows",
         {"A"},
         {"A", "A", "A", "A", "A", "A", "A"},
         cell("A") + cell("A") + cell("A") + kRow + cell("A") + cell("A") + cell("A") + kRow + cell("A"),
         {}},
        {"missing entry still takes a place in the row",
         {"A", "B", "C"},
         {"A", "X", "B", "C"},
         cell("A") + cell("B") + kRow + cell("C"),
         {missing_x}},
        {"a whole row of missing entries",
         {"A"},
         {"X", "Y", "Z", "A"},
         kRow + cell("A"),
         {missing_x, "\"error 000254: Y\"", "\"error 000254: Z\""}},
        {"enabled twice gives two cells", {"A", "B"}, {"A", "B", "A"}, cell("A") + cell("B") + cell("A"), {}},
        {"names that cannot name an activity folder",
         {"A", "B"},
         {"", ".", "..", "A/../A", "B/", "A"},
         kRow + cell("A"),
         {"\"error 000254: \"", "\"error 000254: .\"", "\"error 000254: ..\"", "\"error 000254: A/../A\"",
          "\"error 000254: B/\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh DataDir for each case keeps one case's folders out of the next.
        DataDir data;
        for (const auto& name : c.activities)
            data.activity(name);
        const ActivitiesPage page =
            buildActivitiesPage(data.activities, listOf(c.enabled), defaultFileSystem());
        EXPECT_EQ(page.html, kHeader + c.body + kFooter);
        EXPECT_EQ(page.error_lines, c.errors);
    }
}

// The cases show that CR LF, a lone LF and a lone CR each end a line. A last line without an
// ending still counts, a final ending adds no empty line, and empty text gives no lines. Markup,
// ampersands and whitespace pass through unescaped.
TEST(ActivitiesPage, DescriptionLinesGoInUnchanged) {
    const std::vector<std::pair<std::string, Lines>> cases = {
        {"", {}},
        {"\r\n", {""}},
        {"<i>Fun</i> & games\r\nline two\nline three\rlast",
         {"<i>Fun</i> & games", "line two", "line three", "last"}},
        {"  indented\t\r\n\r\nafter a blank\r\n", {"  indented\t", "", "after a blank"}},
    };
    for (const auto& [text, lines] : cases) {
        SCOPED_TRACE(text);
        DataDir data;
        data.activityWithDescription("E", text);
        EXPECT_EQ(buildActivitiesPage(data.activities, listOf({"E"}), defaultFileSystem()).html,
                  kHeader + cell("E", "E", lines) + kFooter);
    }
}

// N comes first and A second, so A's cell is the only one and no row break appears.
TEST(ActivitiesPage, EachRequiredPartMissingSkipsTheActivity) {
    // How each part is made unusable; the others stay in place.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no folder", "Activities/N"},
        {"no thumbnail", "Activities/N/150x150.jpg"},
        {"no entry page", "Activities/N/N.html"},
        {"no movie", "Activities/N/N.swf"},
        {"no description", "Activities/N/N.txt"},
    };
    for (const auto& [label, part] : cases) {
        for (const bool replace_by_other_kind : {false, true}) {
            SCOPED_TRACE(label + (replace_by_other_kind ? " (other kind in its place)" : ""));
            DataDir data;
            data.activity("N");
            data.activity("A");
            // remove_all works on both files and folders. For "no folder" it takes the whole
            // activity with it.
            fs::remove_all(data.dir.file(part));
            if (replace_by_other_kind) {
                // A file where a folder belongs, a folder where a file belongs.
                if (part == "Activities/N") {
                    // The activity's folder path becomes a plain file.
                    data.dir.write(part, "not a folder");
                } else {
                    data.folder(part);
                }
            }
            const ActivitiesPage page =
                buildActivitiesPage(data.activities, listOf({"N", "A"}), defaultFileSystem());
            EXPECT_EQ(page.html, kHeader + cell("A") + kFooter);
            EXPECT_EQ(page.error_lines, Lines{"\"error 000254: N\""});
        }
    }
}

// This failure gives a different, unquoted error line. L still uses the first place, so the three
// A cells fall at places 2, 3 and 4, with the break before the last one.
TEST(ActivitiesPage, ActivityThatCannotBeExaminedIsLoggedAndSkipped) {
    DataDir data;
    data.activity("L");
    data.activity("A");
    // A description that is a link to itself is there, but cannot be opened or examined.
    fs::remove(data.dir.file("Activities/L/L.txt"));
    // The link's target is relative to its own folder, so it names itself.
    fs::create_symlink("L.txt", data.dir.file("Activities/L/L.txt"));
    const ActivitiesPage page =
        buildActivitiesPage(data.activities, listOf({"L", "A", "A", "A"}), defaultFileSystem());
    EXPECT_EQ(page.html, kHeader + cell("A") + cell("A") + kRow + cell("A") + kFooter);
    EXPECT_EQ(page.error_lines, Lines{"error 000233: L"});
}

// Each name is written with two escapings. In the url, quotes, angle brackets, ampersands, '#',
// '?', '%', backslash, tab and bytes above 0x7F become %XX, while spaces and other punctuation
// stay as they are. In the caption, only quotes, angle brackets and ampersands become entities,
// and every other byte is kept.
TEST(ActivitiesPage, OddNamesCannotBreakThePageOrItsLinks) {
    struct OddName {
        std::string name;
        std::string url;      // in the link and the image source
        std::string caption;  // the bold text
    };
    const std::vector<OddName> cases = {
        {"Space Race", "Space Race", "Space Race"},
        {"it's (fun)! [1]+{2}=3;@~_-,", "it's (fun)! [1]+{2}=3;@~_-,", "it's (fun)! [1]+{2}=3;@~_-,"},
        {"caf\xC3\xA9 \xE9t\xE9", "caf%C3%A9 %E9t%E9", "caf\xC3\xA9 \xE9t\xE9"},
        {"\" onmouseover=\"x", "%22 onmouseover=%22x", "&quot; onmouseover=&quot;x"},
        {"<b>&amp;<", "%3Cb%3E%26amp;%3C", "&lt;b&gt;&amp;amp;&lt;"},
        {"Level #1?50%", "Level %231%3F50%25", "Level #1?50%"},
        {"back\\slash", "back%5Cslash", "back\\slash"},
        {"tab\there", "tab%09here", "tab\there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataDir data;
        // "d\r\n" gives the single description line "d".
        data.activityWithDescription(c.name, "d\r\n");
        const ActivitiesPage page =
            buildActivitiesPage(data.activities, listOf({c.name}), defaultFileSystem());
        EXPECT_EQ(page.html, kHeader + cell(c.url, c.caption, {"d"}) + kFooter);
        EXPECT_TRUE(page.error_lines.empty());
    }
}

// No activities exist, so both names fail. Their error lines keep the raw bytes, with no HTML or
// url escaping, even with a quote inside the quoted name.
TEST(ActivitiesPage, ErrorLinesCarryTheNameAsWritten) {
    DataDir data;
    const ActivitiesPage page =
        buildActivitiesPage(data.activities, listOf({"x<y \xC3\xA9\"", "a/b"}), defaultFileSystem());
    EXPECT_EQ(page.error_lines, (Lines{"\"error 000254: x<y \xC3\xA9\"\"", "\"error 000254: a/b\""}));
}

// "../Out" would resolve to a complete activity next to the Activities folder. It is still
// refused, and the page holds no cell.
TEST(ActivitiesPage, NamesOutsideTheActivitiesFolderAreRefused) {
    DataDir data;
    // A complete activity beside the activities folder, reachable only by climbing out of it.
    for (const char* file : {"150x150.jpg", "Out.html", "Out.swf", "Out.txt"})
        data.dir.write(std::string("Out/") + file, "x");
    const ActivitiesPage page = buildActivitiesPage(data.activities, listOf({"../Out"}), defaultFileSystem());
    EXPECT_EQ(page.html, kHeader + kFooter);
    EXPECT_EQ(page.error_lines, Lines{"\"error 000254: ../Out\""});
}

// Pairs each path with its name, so one comparison checks the walk order and how every name is
// derived from its path.
std::vector<std::pair<std::string, std::string>> pathsAndNames(const FolderScan& scan) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : scan.folders)
        out.emplace_back(f.path, f.name);
    return out;
}

// All depth-one folders come before any depth-two folder, and each depth is in byte order of the
// path, so "B" sorts before "a". Folders whose names start with a dot are left out along with
// their contents. Plain files are never listed, even deep in the tree.
TEST(ActivityFolderScan, BreadthFirstInByteOrderWithoutHiddenFoldersOrFiles) {
    DataDir data;
    for (const char* relative : {"b/w", "a/y/z", "a/x", "B", "\xC3\xA9", ".hidden/inner", "a/.git"})
        data.folder(std::string("Activities/") + relative);
    data.dir.write("Activities/file", "not a folder");
    data.dir.write("Activities/a/y/page.html", "not a folder");
    const std::string r = data.activities;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {r + "/B", "B"},   {r + "/a", "a"},   {r + "/b", "b"},   {r + "/\xC3\xA9", "\xC3\xA9"},
        {r + "/a/x", "x"}, {r + "/a/y", "y"}, {r + "/b/w", "w"}, {r + "/a/y/z", "z"},
    };
    // A root with one or two trailing slashes gives the same child paths, so the joining does not
    // depend on how the root is written.
    for (const std::string& root : {r, r + "/", r + "//"}) {
        SCOPED_TRACE(root);
        const FolderScan scan = scanActivityFolders(root);
        ASSERT_TRUE(scan.ok) << scan.failure;
        EXPECT_EQ(pathsAndNames(scan), expected);
    }
}

// A name is everything before the first ']'. "Game]2]x" gives "Game" and "]lead" gives an empty
// name. The order still follows the full path bytes ('G', then '[', then ']'), not the names.
TEST(ActivityFolderScan, NamesAreCutAtTheFirstClosingBracket) {
    DataDir data;
    for (const char* relative : {"Game]2]x/sub", "]lead", "[square]"})
        data.folder(std::string("Activities/") + relative);
    const std::string r = data.activities;
    const FolderScan scan = scanActivityFolders(r);
    ASSERT_TRUE(scan.ok);
    // The real folders are walked, whatever they are listed as.
    EXPECT_EQ(pathsAndNames(scan), (std::vector<std::pair<std::string, std::string>>{
                                       {r + "/Game]2]x", "Game"},
                                       {r + "/[square]", "[square"},
                                       {r + "/]lead", ""},
                                       {r + "/Game]2]x/sub", "sub"},
                                   }));
}

// The broken link is left out. "link" and "a/up" are listed at their depths, but their contents
// are not walked again, so the walk ends.
TEST(ActivityFolderScan, LinkedFoldersAreListedAndLinkCyclesEnd) {
    DataDir data;
    data.folder("Activities/a/inner");
    fs::create_directory_symlink("..", data.dir.file("Activities/a/up"));
    fs::create_directory_symlink("a", data.dir.file("Activities/link"));
    fs::create_directory_symlink("nowhere", data.dir.file("Activities/broken"));
    const std::string r = data.activities;
    const FolderScan scan = scanActivityFolders(r);
    ASSERT_TRUE(scan.ok);
    // "link" is "a" again and "a/up" the root again: both listed, neither walked a second time.
    EXPECT_EQ(pathsAndNames(scan), (std::vector<std::pair<std::string, std::string>>{
                                       {r + "/a", "a"},
                                       {r + "/link", "link"},
                                       {r + "/a/inner", "inner"},
                                       {r + "/a/up", "up"},
                                   }));
}

// A missing root and a plain-file root both give ok false, no folders, and a failure text that
// holds the root path.
TEST(ActivityFolderScan, RootThatIsNoFolderFails) {
    DataDir data;
    data.dir.write("plain", "x");
    for (const std::string& root : {data.dir.file("missing"), data.dir.file("plain")}) {
        SCOPED_TRACE(root);
        const FolderScan scan = scanActivityFolders(root);
        EXPECT_FALSE(scan.ok);
        EXPECT_TRUE(scan.folders.empty());
        EXPECT_NE(scan.failure.find(root), std::string::npos) << scan.failure;
    }
}

// The enabled list B, images, A, B puts B, A and B at places 1, 3 and 4, with the break before the
// last B. "images" is listed by the scan but is not an activity folder, so it only adds an error
// line. The empty name from "]odd" is left out of the name list, while its path stays in the path
// list. All three earlier lists are replaced, and the second pass overwrites the first pass's
// page.
TEST(ActivitiesRebuild, WritesThePageAndRefreshesTheLists) {
    DataDir data;
    data.activity("A");
    data.activity("B");
    data.folder("Activities/A/images");
    data.folder("Activities/Game]2");
    data.folder("Activities/]odd");
    data.enable({"B", "images", "A", "B"});
    data.dir.write("Activities/Activities.html", "old page");
    ActivityLists lists;
    lists.ActivityNameListBox = listOf({"Delivered by an update"});
    lists.ActivitiesListBox = listOf({"stale"});
    lists.EnabledActivityListBox = listOf({"stale"});

    // The data directory given with and without its trailing "/".
    for (const std::string& data_dir : {data.dir.path(), data.dir.path() + "/"}) {
        SCOPED_TRACE(data_dir);
        const ActivitiesRebuild result = rebuildActivitiesPage(data_dir, lists, defaultFileSystem());
        EXPECT_TRUE(result.page_written);
        EXPECT_EQ(result.failure, "");
        EXPECT_EQ(result.error_lines, (Lines{"error 000232", "\"error 000254: images\""}));
        EXPECT_EQ(data.page(), kHeader + cell("B") + cell("A") + kRow + cell("B") + kFooter);
        EXPECT_EQ(lists.EnabledActivityListBox.toVector(), (Lines{"B", "images", "A", "B"}));
        EXPECT_EQ(lists.ActivityNameListBox.toVector(), (Lines{"A", "B", "Game", "images"}));
        const std::string r = data.activities;
        EXPECT_EQ(lists.ActivitiesListBox.toVector(),
                  (Lines{r + "/A", r + "/B", r + "/Game]2", r + "/]odd", r + "/A/images"}));
        // The page path is the same with or without the trailing slash.
        EXPECT_EQ(activitiesPagePath(data_dir), r + "/Activities.html");
    }
}

// An empty enabled file still counts as read, so a page is written with no cells.
TEST(ActivitiesRebuild, EmptyEnabledListWritesHeaderAndFooterOnly) {
    DataDir data;
    data.activity("A");
    data.enable({});
    ActivityLists lists;
    const ActivitiesRebuild result = rebuildActivitiesPage(data.dir.path(), lists, defaultFileSystem());
    EXPECT_TRUE(result.page_written);
    EXPECT_EQ(data.page(), kHeader + kFooter);
}

// Lists as the main window might hold them before a rebuild that fails.
ActivityLists heldLists() {
    ActivityLists lists;
    lists.EnabledActivityListBox = listOf({"held enabled"});
    lists.ActivityNameListBox = listOf({"held available"});
    lists.ActivitiesListBox = listOf({"held path"});
    return lists;
}

// A missing list or a folder in its place stops everything before any change: no page is written,
// there are no error lines, the old page stays, and all three held lists stay as they were.
TEST(ActivitiesRebuild, UnreadableEnabledListKeepsPageAndLists) {
    for (const bool as_folder : {false, true}) {
        SCOPED_TRACE(as_folder ? "list is a folder" : "list is missing");
        DataDir data;
        data.activity("A");
        data.dir.write("Activities/Activities.html", "previous page");
        if (as_folder) data.folder("files/activities.ini");
        ActivityLists lists = heldLists();
        const ActivitiesRebuild result = rebuildActivitiesPage(data.dir.path(), lists, defaultFileSystem());
        EXPECT_FALSE(result.page_written);
        EXPECT_NE(result.failure.find(data.dir.file("files/activities.ini")), std::string::npos)
            << result.failure;
        EXPECT_NE(result.failure.find("not rebuilt"), std::string::npos) << result.failure;
        EXPECT_TRUE(result.error_lines.empty());
        EXPECT_EQ(data.page(), "previous page");
        const ActivityLists held = heldLists();
        EXPECT_EQ(lists.EnabledActivityListBox, held.EnabledActivityListBox);
        EXPECT_EQ(lists.ActivityNameListBox, held.ActivityNameListBox);
        EXPECT_EQ(lists.ActivitiesListBox, held.ActivitiesListBox);
    }
}

// Whether the Activities folder is missing or a plain file sits there, nothing is created or
// overwritten. The enabled list has already been replaced because it is read before the scan. The
// two lists the scan would fill keep their held contents.
TEST(ActivitiesRebuild, MissingActivitiesFolderWritesNothing) {
    for (const bool as_file : {false, true}) {
        SCOPED_TRACE(as_file ? "a file in its place" : "missing");
        DataDir data;
        fs::remove_all(data.activities);
        if (as_file) data.dir.write("Activities", "previous content");
        data.enable({"A"});
        ActivityLists lists = heldLists();
        const ActivitiesRebuild result = rebuildActivitiesPage(data.dir.path(), lists, defaultFileSystem());
        EXPECT_FALSE(result.page_written);
        EXPECT_NE(result.failure.find(data.activities), std::string::npos) << result.failure;
        EXPECT_TRUE(result.error_lines.empty());
        EXPECT_EQ(fs::exists(data.activities), as_file);
        if (as_file) {
            EXPECT_EQ(data.dir.read("Activities"), "previous content");
        }
        // The enabled list was read before the scan failed; the scan's lists are kept.
        EXPECT_EQ(lists.EnabledActivityListBox.toVector(), Lines{"A"});
        EXPECT_EQ(lists.ActivityNameListBox.toVector(), Lines{"held available"});
        EXPECT_EQ(lists.ActivitiesListBox.toVector(), Lines{"held path"});
    }
}

// Writing fails after the page is built, so the build's error line for X is still returned and
// page_written is false. The failure names the page path, and the folder's contents survive.
TEST(ActivitiesRebuild, PageThatCannotBeReplacedIsReportedNotClaimed) {
    DataDir data;
    data.enable({"X"});
    // A non-empty folder where the page belongs cannot be replaced by a file.
    data.dir.write("Activities/Activities.html/keep", "kept");
    ActivityLists lists;
    const ActivitiesRebuild result = rebuildActivitiesPage(data.dir.path(), lists, defaultFileSystem());
    EXPECT_FALSE(result.page_written);
    EXPECT_NE(result.failure.find(data.activities + "/Activities.html"), std::string::npos) << result.failure;
    EXPECT_EQ(result.error_lines, Lines{"\"error 000254: X\""});
    EXPECT_EQ(data.dir.read("Activities/Activities.html/keep"), "kept");
    // The folder is listed like any other: the scan does not know what the page is called.
    EXPECT_EQ(lists.ActivityNameListBox.toVector(), Lines{"Activities.html"});
}

}  // namespace
}  // namespace tn
