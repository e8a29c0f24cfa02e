// Adding a site from a captured page, without a window: the title's key filter and file-name rule,
// the thumbnail box, and what reaches the disk and the site list, on success and on every failure.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/doubles/faulty_file_system.h"
#include "snapshot/site_snapshot.h"
#include "support/temp_dir.h"

namespace tn {
namespace {

using Call = FaultyFileSystem::Call;

// Accepted here are backspace, space, the seven marks ! " $ & ( ) @ and the ASCII letters of both
// cases; below, digits, other punctuation, control keys and letters outside A to Z are each
// refused.
TEST(TitleKeyFilter, AcceptsOnlyTheListedCharacters) {
    for (const char32_t c : std::u32string(U"\b !\"$&()@"))
        EXPECT_TRUE(titleKeyAccepted(c)) << int(c);
    // Each lower-case letter is its capital plus the distance from 'A' to 'a', so 'A' (65) is also
    // checked as 'a' (97).
    for (char32_t c = U'A'; c <= U'Z'; ++c) {
        EXPECT_TRUE(titleKeyAccepted(c)) << int(c);
        EXPECT_TRUE(titleKeyAccepted(c + (U'a' - U'A'))) << int(c);
    }
    // Digits, other punctuation, control characters (Ctrl+V types 0x16, Enter 0x0D, Delete 0x7F)
    // and letters outside A to Z.
    for (const char32_t c :
         std::u32string(U"0159#%'*+,-./:;<=>?[\\]^_`{|}~\x16\r\t\x1b\x7f\u00e9\u00c4\u03b1"))
        EXPECT_FALSE(titleKeyAccepted(c)) << int(c);
}

TEST(TitleProblem, SafeTitlesPass) {
    // Digits, "." and an accented letter pass here though the key filter refuses them:
    // titleProblem judges the text only as a file name. 251 characters is the longest that passes,
    // since 252 is refused below.
    for (const std::string& title :
         std::vector<std::string>{"", "Kids Games", "Say \"Hi\"!", "A & B (C) $ @", ".", "x.y", "Caf\u00e9",
                                  "12345", std::string(251, 'a')}) {
        EXPECT_EQ(titleProblem(title), std::nullopt) << title;
    }
}

TEST(TitleProblem, UnsafeTitlesAreRefusedWithAReason) {
    struct Case {
        std::string title;
        const char* reason;
    };
    // A lone "." or a dot inside a word passed above, but two dots in a row are refused anywhere
    // in the title, as is "#|" anywhere.
    const Case cases[] = {
        {"a/b", "\"/\""},
        {"/", "\"/\""},
        {"..", "\"..\""},
        {"a..b", "\"..\""},
        {"a\\b", "backslash"},
        {"a\nb", "control character"},
        {"a\rb", "control character"},
        {std::string("a\0b", 3), "control character"},
        {"tab\there", "control character"},
        {"del\x7f", "control character"},
        {"a #| b", "#|"},
        {"ends #|", "#|"},
        {std::string(252, 'a'), "too long"},
    };
    for (const Case& c : cases) {
        const auto problem = titleProblem(c.title);
        ASSERT_TRUE(problem.has_value()) << c.title;
        // The reason is matched as a piece of the returned message, so the wording around it can
        // change without failing the test.
        EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
    }
}

TEST(ThumbnailBox, ScalesTheLongerSideRoundingHalvesToEven) {
    struct Case {
        int w, h;
        BoxSize box;
    };
    // The longer side takes its full length, 120 for a width and 160 for a height, and the other
    // side is scaled to match. For 800 x 1060 that is 800 × 160 / 1060 = 120.75, rounded to 121.
    // For 5 x 320 it is 5 × 160 / 320 = 2.5, and the half goes to the even 2.
    const Case cases[] = {
        {800, 1060, {121, 160}},                          // 120.75 -> 121
        {1060, 800, {120, 91}},                           // 90.57 -> 91
        {1000, 500, {120, 60}},  {300, 300, {120, 120}},  // as high as wide: by the width
        {50, 30, {120, 72}},                              // small pictures get a box larger than themselves
        {5, 320, {2, 160}},                               // 2.5 -> 2
        {7, 320, {4, 160}},                               // 3.5 -> 4
    };
    for (const Case& c : cases)
        EXPECT_EQ(thumbnailBox(c.w, c.h), c.box) << c.w << "x" << c.h;
}

class SiteSnapshotTest : public ::testing::Test {
protected:
    // The list starts with one site, "Old", so each test can tell an appended site from an
    // untouched list.
    SiteSnapshotTest() : capture(kCaptureWidth, kCaptureHeight) {
        capture.fill(Rgb{20, 60, 200});
        sites.titles.append("Old");
        sites.links.append("http://old.example/");
        sites.thumbnails.append("Old.jpg");
    }
    std::string data_dir() const { return dir.path() + "/"; }
    std::vector<std::string> pictures() {
        std::vector<std::string> names;
        (void)files.listFolder(dir.file("files/links"), names);  // none: no pictures
        return names;
    }
    // All three columns are checked together: a failure must not leave a title appended without
    // its link or thumbnail.
    void expectUnchangedSites() {
        EXPECT_EQ(sites.titles.toVector(), std::vector<std::string>{"Old"});
        EXPECT_EQ(sites.links.toVector(), std::vector<std::string>{"http://old.example/"});
        EXPECT_EQ(sites.thumbnails.toVector(), std::vector<std::string>{"Old.jpg"});
    }

    test::TempDir dir;
    FaultyFileSystem files;
    Bitmap24 capture;
    SiteColumns sites;
};

TEST_F(SiteSnapshotTest, WritesOnlyTheThumbnailAndAppendsTheSite) {
    const SnapshotOutcome outcome =
        addSiteSnapshot(data_dir(), "Kids Games", "http://games.example/start", capture, sites, files);
    ASSERT_TRUE(outcome.added) << outcome.message;
    EXPECT_EQ(sites.titles.toVector(), (std::vector<std::string>{"Old", "Kids Games"}));
    EXPECT_EQ(sites.links.toVector(),
              (std::vector<std::string>{"http://old.example/", "http://games.example/start"}));
    EXPECT_EQ(sites.thumbnails.toVector(), (std::vector<std::string>{"Old.jpg", "Kids Games.jpg"}));
    // "files/links/" was made; it holds the thumbnail and nothing else (no full-size picture, no
    // temporary).
    EXPECT_EQ(pictures(), std::vector<std::string>{"Kids Games.jpg"});

    std::string error;
    const JpegImage picture = JpegImage::fromBytes(dir.read("files/links/Kids Games.jpg"), &error);
    ASSERT_FALSE(picture.empty()) << error;
    // The stored JPEG has the box's size, not the capture's, so only the shrunken picture reaches
    // the disk.
    EXPECT_EQ(picture.fullWidth(), 121);
    EXPECT_EQ(picture.fullHeight(), 160);
}

TEST_F(SiteSnapshotTest, AnEmptyTitleNamesThePictureDotJpg) {
    // An empty title is allowed, so the file name is the title plus ".jpg" with nothing in front.
    ASSERT_TRUE(addSiteSnapshot(data_dir(), "", "http://x.example/", capture, sites, files).added);
    EXPECT_EQ(sites.titles[1], "");
    EXPECT_EQ(sites.thumbnails[1], ".jpg");
    EXPECT_TRUE(dir.exists("files/links/.jpg"));
}

TEST_F(SiteSnapshotTest, BlanksAtTheEndsOfATitleNameNeitherTheSiteNorItsPicture) {
    ASSERT_TRUE(
        addSiteSnapshot(data_dir(), "  Kids Games ", "http://x.example/", capture, sites, files).added);
    // The title is trimmed before it is used, so the list entry and the file name both lose the
    // blanks.
    EXPECT_EQ(sites.titles[1], "Kids Games");
    EXPECT_EQ(sites.thumbnails[1], "Kids Games.jpg");
    EXPECT_TRUE(dir.exists("files/links/Kids Games.jpg"));
    EXPECT_FALSE(dir.exists("files/links/  Kids Games .jpg"));
}

TEST_F(SiteSnapshotTest, AnUnsafeTitleWritesNothing) {
    // All four titles are tried before the lists and the call record are checked, so no refusal
    // may leave anything behind.
    for (const char* title : {"../escape", "a\\b", "line\nbreak", "x #| y"}) {
        const SnapshotOutcome outcome =
            addSiteSnapshot(data_dir(), title, "http://x.example/", capture, sites, files);
        EXPECT_FALSE(outcome.added) << title;
        EXPECT_FALSE(outcome.message.empty());
    }
    expectUnchangedSites();
    // The call record is empty, so each refusal comes before the first file-system call.
    EXPECT_TRUE(files.calls().empty());  // not even the folder was made
}

TEST_F(SiteSnapshotTest, APageThatWasNotDrawnAddsNothing) {
    const SnapshotOutcome outcome =
        addSiteSnapshot(data_dir(), "Blank", "http://x.example/", Bitmap24(), sites, files);
    EXPECT_FALSE(outcome.added);
    EXPECT_FALSE(outcome.message.empty());
    expectUnchangedSites();
    EXPECT_FALSE(dir.exists("files/links/Blank.jpg"));
}

// A full disk, a read-only folder: the older picture of the same name is kept whole, nothing is added,
// and the message names the file and the system's reason.
TEST_F(SiteSnapshotTest, AFailedWriteKeepsTheOlderPictureAndAddsNothing) {
    struct Case {
        const char* name;
        Call call;
        int error_number;
    };
    const Case cases[] = {
        {"disk full", Call::Write, ENOSPC},
        {"read-only at the rename", Call::Rename, EROFS},
        {"sync fails", Call::Sync, EIO},
    };
    for (const Case& c : cases) {
        dir.write("files/links/Kids.jpg", "the older picture");
        FaultyFileSystem faulty;
        // In each case one kind of call, a write, a rename or a sync, is made to fail with the
        // given error number.
        faulty.failFrom(c.call, 1, c.error_number);
        const SnapshotOutcome outcome =
            addSiteSnapshot(data_dir(), "Kids", "http://k.example/", capture, sites, faulty);
        EXPECT_FALSE(outcome.added) << c.name;
        EXPECT_NE(outcome.message.find("files/links/Kids.jpg"), std::string::npos) << outcome.message;
        // For ENOSPC this looks for the generic category's text of that error number, as returned
        // by std::generic_category().message.
        EXPECT_NE(outcome.message.find(std::generic_category().message(c.error_number)), std::string::npos)
            << outcome.message;
        EXPECT_EQ(dir.read("files/links/Kids.jpg"), "the older picture") << c.name;
        // Only the older file is listed, so no temporary or half-written picture stays in the
        // folder.
        EXPECT_EQ(pictures(), std::vector<std::string>{"Kids.jpg"}) << c.name;
        expectUnchangedSites();
    }
}

// The same on a real read-only folder (which does not stop root).
TEST_F(SiteSnapshotTest, ARealReadOnlyFolderKeepsTheOlderPicture) {
    // Mode 0555 takes away write permission, but it does not stop root, so the test cannot fail
    // the write when run as root.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    dir.write("files/links/Kids.jpg", "the older picture");
    ASSERT_EQ(::chmod(dir.file("files/links").c_str(), 0555), 0);
    const SnapshotOutcome outcome =
        addSiteSnapshot(data_dir(), "Kids", "http://k.example/", capture, sites, defaultFileSystem());
    ::chmod(dir.file("files/links").c_str(), 0755);
    EXPECT_FALSE(outcome.added);
    EXPECT_NE(outcome.message.find("Permission denied"), std::string::npos) << outcome.message;
    EXPECT_EQ(dir.read("files/links/Kids.jpg"), "the older picture");
    EXPECT_EQ(pictures(), std::vector<std::string>{"Kids.jpg"});
    expectUnchangedSites();
}

TEST_F(SiteSnapshotTest, AFolderThatCannotBeMadeAddsNothing) {
    // Making files/links fails with EACCES, so the picture is never written and the lists stay as
    // they were.
    files.failFrom(Call::MakeFolder, 1, EACCES);
    const SnapshotOutcome outcome =
        addSiteSnapshot(data_dir(), "Kids", "http://k.example/", capture, sites, files);
    EXPECT_FALSE(outcome.added);
    EXPECT_FALSE(outcome.message.empty());
    expectUnchangedSites();
}

TEST_F(SiteSnapshotTest, ASecondSiteOfTheSameTitleReplacesThePicture) {
    // A file of the same name is already there before the site is added.
    dir.write("files/links/Kids.jpg", "the older picture");
    ASSERT_TRUE(addSiteSnapshot(data_dir(), "Kids", "http://k.example/", capture, sites, files).added);
    // The picture is replaced, but the list keeps growing: "Old" and "Kids" make two titles, and
    // entries of the same name are not merged.
    EXPECT_NE(dir.read("files/links/Kids.jpg"), "the older picture");
    EXPECT_EQ(sites.titles.size(), 2u);
}

}  // namespace
}  // namespace tn
