#include "websites/address_policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace tn {
namespace {

// Schemes, and local files inside and outside the data directory.
TEST(AddressPolicyTest, LocalFilesOnlyInsideTheDataDirectory) {
    test::TempDir dir;
    dir.write("data/files/index.htm", "home");
    dir.write("data/Activities/Game One/game.html", "game");
    dir.write("outside/secret.txt", "secret");
    dir.write("data/files/config.ini", "scrambled password");
    std::filesystem::create_directory_symlink(dir.file("outside"), dir.file("data/files/escape"));
    std::filesystem::create_symlink(dir.file("data/files/config.ini"), dir.file("data/files/settings.htm"));
    const std::string data = dir.file("data/");
    const std::string root = "file://" + dir.path();
    AddressPolicy policy(data);

    const struct {
        std::string url;
        bool allowed;
    } cases[] = {
        {root + "/data/files/index.htm", true},
        {root + "/data/Activities/Game%20One/game.html", true},
        {root + "/data/files/not-yet-there.html", true},
        {root + "/data/files/index.htm?x=1#top", true},
        {"file://localhost" + dir.path() + "/data/files/index.htm", true},
        {root + "/data/files/config.ini", false},  // the shell's own settings and lists
        {root + "/data/files/BLOCKED.INI", false},
        {root + "/data/files/config%2eini", false},
        {root + "/data/files/settings.htm", false},  // a link to them
        {root + "/outside/secret.txt", false},
        {root + "/data/../outside/secret.txt", false},
        {root + "/data/%2e%2e/outside/secret.txt", false},
        {root + "/data/files/escape/secret.txt", false},  // a link out of the folder
        {root + "/data-other/file", false},               // a sibling sharing the prefix
        {root + "/data\\..\\outside\\secret.txt", false},
        {"file:///etc/passwd", false},
        {"file:///", false},
        {"file://otherhost/share/file", false},
        {"FILE:///etc/passwd", false},
        {"http://example.com/", true},
        {"HTTPS://example.com/a", true},
        {"about:blank", true},
        {"data:text/html,hi", true},
        {"view-source:http://example.com/", false},
        {"chrome://settings", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"no-scheme-at-all", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(policy.allows(c.url), c.allowed) << c.url;
}

// Inside the data directory a page reads what pages show (the activities, and the pages, pictures,
// styles, scripts and fonts of files/ and Skins/), never the shell's lists, index, edit records,
// executables or temporaries, whatever their name, and never a folder's listing.
TEST(AddressPolicyTest, InsideTheDataDirectoryOnlyWhatPagesShow) {
    test::TempDir dir;
    for (const char* f : {"files/index.htm", "files/blocked.index", "files/blocked.edits", "files/readme.txt",
                          "files/links/Site.jpg", "Skins/CurrentAddLinksBackground.jpg", "tumblenest",
                          "Software/Game/Game.lnk", "Activities/Game/Game.swf", "Activities/Game/data.json",
                          "files/.config.ini.tmp-12-ab", "Tumblenest_How_To.pdf"})
        dir.write(std::string("data/") + f, "x");
    std::filesystem::create_symlink(dir.file("data/files/blocked.index"), dir.file("data/files/picture.jpg"));
    std::filesystem::create_symlink(dir.file("data/files/index.htm"), dir.file("data/files/home.index"));
    std::filesystem::create_directory(dir.file("data/files/folder.html"));
    ASSERT_EQ(::mkfifo(dir.file("data/files/pipe.html").c_str(), 0600), 0);
    AddressPolicy policy(dir.file("data"));
    const std::string data = "file://" + dir.path() + "/data/";

    const struct {
        const char* path;  // inside the data directory
        bool allowed;
    } cases[] = {
        {"files/index.htm", true},
        {"files/links/Site.jpg", true},
        {"files/Style.CSS", true},
        {"files/pictures/sun.svg", true},
        {"Skins/CurrentAddLinksBackground.jpg", true},
        {"Activities/Game/Game.swf", true},
        {"Activities/Game/data.json", true},
        {"Activities/Game/Game.html", true},
        {"files/blocked.index", false},
        {"files/blocked.edits", false},
        {"files/readme.txt", false},
        {"files/deletedbl.ini", false},
        {"Activities/Game/settings.ini", false},
        {"tumblenest", false},
        {"Tumblenest_How_To.pdf", false},
        {"Software/Game/Game.lnk", false},
        {"newexe.bin", false},
        {"files/.config.ini.tmp-12-ab", false},  // a settings save's temporary
        {"Activities/.hidden/page.html", false},
        {"files/picture.jpg", false},  // an allowed name for the index
        {"files/home.index", false},   // a refused name for the home page
        {"files/folder.html", false},  // a folder, whatever its name
        {"files/pipe.html", false},
        {"", false},
        {"files/", false},
        {"files", false},
        {"Activities/", false},
        {"Activities/Game/", false},
        {"Skins/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(policy.allows(data + c.path), c.allowed) << c.path;
}

TEST(AddressPolicyTest, NormalizesPathsLexically) {
    EXPECT_EQ(normalizePath("/a/./b//c/../d"), "/a/b/d");
    EXPECT_EQ(normalizePath("/../../x"), "/x");
    EXPECT_EQ(normalizePath("/"), "/");
    EXPECT_EQ(normalizePath("/a/b/.."), "/a");
}

}  // namespace
}  // namespace tn
