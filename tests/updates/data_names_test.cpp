/*
 * Tests the two checks on names the server lists. isPlainServerName judges a name by its text
 * alone. placeInDataDirectory resolves the name against a real folder, following symbolic links,
 * and returns the full path or nothing.
 */
#include "updates/data_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace tn {
namespace {

namespace fs = std::filesystem;

TEST(DataNames, RefusesNamesThatCouldLeaveTheDataDirectoryByTheirText) {
    // Refused names: empty, absolute, any '..' component, backslashes and control characters; a
    // NUL inside the name is tested below with an explicit length, because a C string would end
    // there.
    const char* refused[] = {"",     "/etc/passwd", "..",   "../x", "Activities/../../x", "a/..",
                             "a\\b", "..\\x",       "a\nb", "a\rb", "tab\there",          "del\x7f"};
    for (const char* name : refused)
        EXPECT_FALSE(isPlainServerName(name)) << name;
    EXPECT_FALSE(isPlainServerName(std::string_view("a\0b", 3)));
    const char* accepted[] = {"files/readme.txt", "Activities/Star Count/StarCount.html",
                              "..hidden",         "a..b",
                              "files/links/",     "Ünïcode.jpg"};
    for (const char* name : accepted)
        EXPECT_TRUE(isPlainServerName(name)) << name;
}

TEST(DataNames, PlacesNamesInsideOnlyWithLinksFollowed) {
    test::TempDir data;
    test::TempDir outside;
    fs::create_directories(data.file("files/links"));
    // escape leads out of the data folder, alias leads back into it and dangling points at a file
    // that does not exist; of the three, only a path through alias is placed.
    fs::create_directory_symlink(outside.path(), data.file("escape"));
    fs::create_directory_symlink(data.file("files"), data.file("alias"));
    fs::create_symlink(outside.file("nothing-yet"), data.file("dangling"));

    const std::string root = data.path() + "/";
    EXPECT_EQ(placeInDataDirectory(root, "files/links/a.jpg"), root + "files/links/a.jpg");
    EXPECT_EQ(placeInDataDirectory(data.path(), "new/folder/x"), root + "new/folder/x");
    EXPECT_EQ(placeInDataDirectory(root, "alias/links/a.jpg"), root + "alias/links/a.jpg");

    EXPECT_FALSE(placeInDataDirectory(root, "escape/x"));
    EXPECT_FALSE(placeInDataDirectory(root, "escape"));
    EXPECT_FALSE(placeInDataDirectory(root, "dangling"));
    EXPECT_FALSE(placeInDataDirectory(root, "."));
    EXPECT_FALSE(placeInDataDirectory(root, "files/.."));
    EXPECT_FALSE(placeInDataDirectory(root, "../x"));
    EXPECT_FALSE(placeInDataDirectory(data.file("missing"), "x"));
}

}  // namespace
}  // namespace tn
