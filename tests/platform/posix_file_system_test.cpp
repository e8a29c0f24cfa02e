/*
 * Checks PosixFileSystem against real temporary folders, and FaultyFileSystem, a double that does
 * the real work but can fail chosen calls. Each call returns a std::error_code from errno, empty
 * on success, so results are compared with systemError values. makeFolder creates missing parents,
 * listFolder replaces its output with sorted names, rename replaces an existing target, and remove
 * takes files and empty folders only. The double fails one numbered call of a kind or every call
 * from that number on, and records each call as text, failures marked, even when two threads call
 * at once.
 */
#include "platform/posix/posix_file_system.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/doubles/faulty_file_system.h"
#include "support/temp_dir.h"

namespace tn {
namespace {

using Names = std::vector<std::string>;

// Wraps an errno value in the generic category, the form the file system's results are compared
// against.
std::error_code systemError(int error_number) {
    return {error_number, std::generic_category()};
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(PosixFileSystem, MakeFolder) {
    struct Case {
        const char* name;
        const char* path;  // below the test's folder
        std::error_code error;
    };
    const Case cases[] = {
        {"one level", "a", {}},
        {"missing folders above", "b/c/d", {}},
        {"trailing slash", "e/f/", {}},
        {"existing folder", "existing", {}},
        {"below an existing folder", "existing/g", {}},
        {"a file in the way", "file", systemError(ENOTDIR)},
        {"below a file", "file/h", systemError(ENOTDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree is made anew for each case, so every case starts from the same folders.
        test::TempDir dir;
        dir.write("existing/kept", "x");
        dir.write("file", "x");
        PosixFileSystem files;
        EXPECT_EQ(files.makeFolder(dir.file(c.path)), c.error);
        // A folder exists exactly when no error was returned; a failure leaves nothing at the
        // path.
        EXPECT_EQ(isFolder(dir.file(c.path)), !c.error);
        EXPECT_TRUE(dir.exists("existing/kept"));
        // Neither success nor failure may disturb the file in the way or the existing folder's
        // content.
        EXPECT_EQ(dir.read("file"), "x");
    }
}

TEST(PosixFileSystem, ListFolder) {
    test::TempDir dir;
    dir.write("b", "");
    dir.write("a/inner", "");
    dir.write(".hidden", "");
    PosixFileSystem files;
    // Prefilled to show the list is replaced, not appended to.
    Names names{"stale"};
    EXPECT_FALSE(files.listFolder(dir.path(), names));
    // Sorted, with names beginning with a dot included.
    EXPECT_EQ(names, (Names{".hidden", "a", "b"}));

    names = {"stale"};
    EXPECT_EQ(files.listFolder(dir.file("missing"), names), systemError(ENOENT));
    // On failure the list is left empty.
    EXPECT_EQ(names, Names{});
    EXPECT_EQ(files.listFolder(dir.file("b"), names), systemError(ENOTDIR));
}

TEST(PosixFileSystem, RemoveAndRename) {
    test::TempDir dir;
    dir.write("file", "one");
    dir.write("other", "two");
    dir.write("full/inner", "");
    ASSERT_EQ(::mkdir(dir.file("empty").c_str(), 0755), 0);
    PosixFileSystem files;

    // Renaming onto an existing file replaces it.
    EXPECT_FALSE(files.rename(dir.file("file"), dir.file("other")));
    EXPECT_EQ(dir.read("other"), "one");
    EXPECT_FALSE(dir.exists("file"));
    EXPECT_EQ(files.rename(dir.file("file"), dir.file("again")), systemError(ENOENT));

    EXPECT_FALSE(files.remove(dir.file("other")));
    EXPECT_FALSE(files.remove(dir.file("empty")));
    // remove is not recursive: a folder with content is refused.
    EXPECT_EQ(files.remove(dir.file("full")), systemError(ENOTEMPTY));
    EXPECT_EQ(files.remove(dir.file("other")), systemError(ENOENT));
    Names names;
    ASSERT_FALSE(files.listFolder(dir.path(), names));
    // file was renamed away, other and empty were removed, so only full remains.
    EXPECT_EQ(names, Names{"full"});
}

TEST(FaultyFileSystem, FailsTheChosenCallAndRecordsEveryOne) {
    test::TempDir dir;
    FaultyFileSystem files;
    // The second MakeFolder call fails with EACCES; makeFolder of a/b/c makes one call per level,
    // so a is made and a/b fails, ending that call.
    files.failCall(FaultyFileSystem::Call::MakeFolder, 2, EACCES);
    EXPECT_EQ(files.makeFolder(dir.file("a/b/c")), systemError(EACCES));
    EXPECT_TRUE(isFolder(dir.file("a")));
    EXPECT_FALSE(dir.exists("a/b"));
    // Counting goes on: the fault was for one call only.
    EXPECT_FALSE(files.makeFolder(dir.file("a/b/c")));
    EXPECT_TRUE(isFolder(dir.file("a/b/c")));

    dir.write("x", "1");
    // From the second Rename on, every call fails.
    files.failFrom(FaultyFileSystem::Call::Rename, 2, EBUSY);
    EXPECT_FALSE(files.rename(dir.file("x"), dir.file("y")));
    EXPECT_EQ(files.rename(dir.file("y"), dir.file("z")), systemError(EBUSY));
    EXPECT_EQ(files.rename(dir.file("y"), dir.file("z")), systemError(EBUSY));
    // The failed renames left y in place with its content.
    EXPECT_EQ(dir.read("y"), "1");

    const std::string a = dir.file("a");
    EXPECT_EQ(files.calls(), (Names{
                                 "mkdir " + a,
                                 "mkdir " + a + "/b failed",
                                 "mkdir " + a + "/b",
                                 "mkdir " + a + "/b/c",
                                 "rename " + dir.file("x") + " " + dir.file("y"),
                                 "rename " + dir.file("y") + " " + dir.file("z") + " failed",
                                 "rename " + dir.file("y") + " " + dir.file("z") + " failed",
                             }));
    // The four mkdir calls in the record, the failed one included.
    EXPECT_EQ(files.count(FaultyFileSystem::Call::MakeFolder), 4);
}

// The shell's parts call the one file system from their own threads (the blocked list indexes in the
// background while the window loads its lists): the double records every call from both and its
// record stays whole, where an unguarded one lost calls or corrupted the heap.
TEST(FaultyFileSystem, CallsFromTwoThreadsAtOnceAreAllRecorded) {
    test::TempDir dir;
    dir.write("list.ini", "entry\r\n");
    FaultyFileSystem files;
    // Every makeFolder then fails at its first level, recording exactly one call per attempt.
    files.failFrom(FaultyFileSystem::Call::MakeFolder, 1, ENOSPC);
    constexpr int kEach = 20000;
    const auto work = [&](const std::string& folder) {
        for (int i = 0; i < kEach; ++i) {
            std::string text;
            (void)files.readFile(dir.file("list.ini"), text);  // recorded whatever it returns
            (void)files.makeFolder(dir.file(folder));          // fails: counted and recorded
        }
    };
    std::thread other(work, "a");
    work("b");
    other.join();
    // Each of the 2 × kEach iterations records one read and one failed mkdir.
    EXPECT_EQ(files.calls().size(), std::size_t{4} * kEach);
    EXPECT_EQ(files.count(FaultyFileSystem::Call::MakeFolder), 2 * kEach);
}

}  // namespace
}  // namespace tn
