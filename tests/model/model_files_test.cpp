#include "model/model_files.h"

#include <gtest/gtest.h>

#include <string>

#include "access/scramble.h"
#include "core/settings.h"
#include "support/temp_dir.h"

namespace tn {
namespace {

// A data folder as the shell leaves it: every list written with CR LF, as a save writes them.
struct SavedFile {
    const char* relative;
    std::string text;
};

std::string settingsText() {
    std::string text = ScrambleText("pass word") + "\r\n";
    for (int i = 1; i < 25; ++i)
        text += (i == 5                        ? "5"
                 : i == 3 || i == 6 || i == 14 ? "yes"
                 : i == 4                      ? "no"
                                               : "") +
                std::string("\r\n");
    return text;
}

const SavedFile kSaved[] = {
    {"files/blocked.ini", "bad.example\r\nworse.example/path\r\nCaps.Example\r\n"},
    // One record with a thumbnail, one without (its trailing separator kept), one non-ASCII title.
    {"files/sites.ini",
     "Books #| https://books.example/ #| books.jpg\r\nHome #| HOMEHOMEHOME #|  #| \r\n"
     "Caf\xc3\xa9 #| https://cafe.example/?a=1&b=2 #| cafe.jpg\r\n"},
    {"files/appnames.ini", "Calculator\r\nPaint Program\r\n"},
    {"files/apppaths.ini", "/usr/bin/xcalc\r\n/opt/paint/paint.desktop\r\n"},
    {"files/activities.ini", "PaintBox\r\nSpelling Bee\r\n"},
    {"files/deletedbl.ini", "worse.example/path\r\n"},
    {"files/config.ini", settingsText()},
};

// Start-up's reading of a data folder, then a save, gives back the same files byte for byte.
TEST(ModelFilesTest, LoadingThenSavingGivesBackTheSameFiles) {
    test::TempDir dir;
    for (const auto& f : kSaved)
        dir.write(f.relative, f.text);
    dir.write("files/SuggestedWebsites.ini", "https://suggested.example/\r\n");
    dir.write("files/Suggestedsitetitles.ini", "Suggested\r\n");
    dir.write("files/summary.ini", "What is new\r\n");
    const std::string data_dir = dir.path() + "/";

    ShellModel model;
    // The settings file and the enabled activities are read where start-up reads them.
    ASSERT_FALSE(loadSettingsFile(dir.file("files/config.ini"), "config.ini", model.SettingsList,
                                  defaultFileSystem()));
    loadModelLists(model, data_dir, defaultFileSystem());
    model.activities.EnabledActivityListBox = TextList::fromText(dir.read("files/activities.ini"));

    // What start-up made of the files.
    EXPECT_TRUE(model.BlockedSiteListBox.blocks("http://www.bad.example/"));
    ASSERT_EQ(model.sites.titles.size(), 3u);
    EXPECT_EQ(model.sites.links[1], "HOMEHOMEHOME");
    EXPECT_EQ(model.sites.thumbnails[1], "");
    EXPECT_EQ(model.SuggestedSiteLinks, TextList::fromLines({"https://suggested.example/"}));
    EXPECT_EQ(model.SuggestedWebsitesListBox, TextList::fromLines({"Suggested"}));
    EXPECT_EQ(model.UpdateSummary, TextList::fromLines({"What is new"}));

    // The save writes the record lines from the columns: a stale ListBox1 does not reach the file.
    model.ListBox1 = TextList::fromLines({"stale"});
    for (const auto& f : kSaved)
        dir.write(f.relative, "overwritten\r\n");
    const SaveResult result = saveModelLists(model, data_dir, defaultFileSystem(), {});
    ASSERT_TRUE(result.ok) << result.message();
    for (const auto& f : kSaved)
        EXPECT_EQ(dir.read(f.relative), f.text) << f.relative;
}

// A data folder without the lists (a first start) loads empty lists, and stale content in memory
// does not survive.
TEST(ModelFilesTest, MissingFilesGiveEmptyLists) {
    test::TempDir dir;
    ShellModel model;
    model.AppNameListBox = TextList::fromLines({"stale"});
    model.sites.titles = TextList::fromLines({"stale"});
    model.sites.links = TextList::fromLines({"stale"});
    model.sites.thumbnails = TextList::fromLines({"stale"});
    model.BlockedSiteListBox.assign(TextList::fromLines({"stale"}));
    loadModelLists(model, dir.path() + "/", defaultFileSystem());
    EXPECT_TRUE(model.AppNameListBox.empty());
    EXPECT_TRUE(model.sites.titles.empty());
    EXPECT_TRUE(model.sites.links.empty());
    EXPECT_EQ(model.BlockedSiteListBox.size(), 0u);
    EXPECT_FALSE(model.BlockedSiteListBox.blocks("http://stale/"));
}

}  // namespace
}  // namespace tn
