// Saving and reading list files on a file system that fails where a test says: a full disk, a sync
// or a rename that the drive refuses. The real atomic replacement runs on real files; only the
// failing system call is replaced.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "core/list_file.h"
#include "core/text_list.h"
#include "platform/doubles/faulty_file_system.h"
#include "support/temp_dir.h"

namespace tn {
namespace {

using Call = FaultyFileSystem::Call;
using Names = std::vector<std::string>;

Names entries(IFileSystem& files, const std::string& folder) {
    Names names;
    (void)files.listFolder(folder, names);  // none: no entries
    return names;
}

// About 3 MB of entries that are not stored with their line ends, so the save hands them over in
// pieces of 1 MiB: several writes.
TextList largeList(char tag) {
    TextList list;
    for (int i = 0; i < 100000; ++i)
        list.append(std::string(1, tag) + "-" + std::to_string(i) + ".tracker.example.com");
    return list;
}

TEST(ListFileFaults, LargeSaveTakesSeveralWrites) {
    test::TempDir dir;
    FaultyFileSystem files;
    ASSERT_FALSE(saveListFile(dir.file("blocked.ini"), largeList('a'), files));
    EXPECT_GE(files.count(Call::Write), 3);
    EXPECT_EQ(files.count(Call::Sync), 2);  // the file, then its folder
    EXPECT_EQ(files.count(Call::Rename), 1);
}

// Whatever fails before the rename, the old file stays as it was and no temporary is left; the error
// is the one the system gave.
TEST(ListFileFaults, FailureBeforeTheRenameKeepsTheOldFile) {
    struct Case {
        const char* name;
        Call call;
        int nth;
        bool repeats;
        int error_number;
    };
    const Case cases[] = {
        {"third write fails", Call::Write, 3, false, EIO},
        {"disk full from the second write on", Call::Write, 2, true, ENOSPC},
        {"first write fails", Call::Write, 1, false, ENOSPC},
        {"file sync fails", Call::Sync, 1, false, ENOSPC},
        {"rename fails", Call::Rename, 1, false, EXDEV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool old_file : {true, false}) {
            SCOPED_TRACE(old_file ? "replacing a file" : "making a new file");
            test::TempDir dir;
            if (old_file) dir.write("blocked.ini", "old\r\n");
            FaultyFileSystem files;
            if (c.repeats) {
                files.failFrom(c.call, c.nth, c.error_number);
            } else {
                files.failCall(c.call, c.nth, c.error_number);
            }
            const std::error_code error = saveListFile(dir.file("blocked.ini"), largeList('b'), files);
            EXPECT_EQ(error, std::error_code(c.error_number, std::generic_category()));
            if (old_file) {
                EXPECT_EQ(dir.read("blocked.ini"), "old\r\n");
                EXPECT_EQ(entries(files, dir.path()), Names{"blocked.ini"});
            } else {
                EXPECT_EQ(entries(files, dir.path()), Names{});
            }
        }
    }
}

// Once a write has failed nothing more is written, synced or renamed.
TEST(ListFileFaults, NothingFollowsAFailedWrite) {
    test::TempDir dir;
    dir.write("blocked.ini", "old\r\n");
    FaultyFileSystem files;
    files.failCall(Call::Write, 2, ENOSPC);
    ASSERT_TRUE(saveListFile(dir.file("blocked.ini"), largeList('c'), files));
    EXPECT_EQ(files.count(Call::Write), 2);
    EXPECT_EQ(files.count(Call::Sync), 0);
    EXPECT_EQ(files.count(Call::Rename), 0);
}

// After the rename the new content is in place; a folder that cannot be synced is still reported,
// since the rename may not survive a power loss.
TEST(ListFileFaults, FailedFolderSyncIsReportedWithTheNewContentInPlace) {
    test::TempDir dir;
    dir.write("sites.ini", "old\r\n");
    FaultyFileSystem files;
    files.failCall(Call::Sync, 2, EIO);
    const TextList list = TextList::fromLines({"new", "newer"});
    EXPECT_EQ(saveListFile(dir.file("sites.ini"), list, files),
              std::error_code(EIO, std::generic_category()));
    EXPECT_EQ(dir.read("sites.ini"), list.toText());
    EXPECT_EQ(entries(files, dir.path()), Names{"sites.ini"});
}

// A failed save does not spoil the next one.
TEST(ListFileFaults, SaveAfterAFailedSaveWorks) {
    test::TempDir dir;
    FaultyFileSystem files;
    files.failCall(Call::Rename, 1, EIO);
    const TextList list = TextList::fromLines({"a", "b"});
    ASSERT_TRUE(saveListFile(dir.file("list.ini"), list, files));
    ASSERT_FALSE(saveListFile(dir.file("list.ini"), list, files));
    TextList reread;
    std::error_code error;
    ASSERT_TRUE(loadListFile(dir.file("list.ini"), reread, &error, files)) << error.message();
    EXPECT_EQ(reread.toVector(), list.toVector());
}

}  // namespace
}  // namespace tn
