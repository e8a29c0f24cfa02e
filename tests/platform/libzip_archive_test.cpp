// The ZIP extractor against archives the test builds with libzip, hostile ones above all: each must be
// refused whole, with the destination as it was and nothing written anywhere else.

#include "platform/linux/libzip_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tn {
namespace {

namespace fs = std::filesystem;

// One entry for makeZip; the attribute fields let a case give an entry a Unix file type and mode,
// or raw attributes under another host system, which is how links, devices and pipes reach the
// extractor.
struct Item {
    std::string name;
    std::string data;
    // Type and permission bits together, such as S_IFLNK | 0777; makeZip shifts them into the
    // upper 16 bits of the external attributes, where ZIP keeps a Unix mode.
    zip_uint32_t unix_mode = 0;  // 0: libzip's default attributes
    zip_uint8_t system = ZIP_OPSYS_UNIX;
    // Written unchanged as the external attributes, with system as the host that made the entry.
    zip_uint32_t attributes = 0;  // used instead of unix_mode when system is not Unix
};

// Writes an archive of items (a name ending in "/" is a folder).
void makeZip(const std::string& path, const std::vector<Item>& items) {
    int error = 0;
    // ZIP_TRUNCATE lets a test rebuild an archive at a path already used, as the second half of
    // the first test does.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const Item& item : items) {
        zip_int64_t index = -1;
        if (!item.name.empty() && item.name.back() == '/') {
            // ZIP_FL_ENC_RAW stores the name bytes as given, so backslashes, control bytes and dot
            // parts reach the archive unaltered.
            index = zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // With freep 0 libzip does not own the buffer and reads it only when the archive is
            // closed, so items must stay alive until zip_close below.
            zip_source_t* source = zip_source_buffer(archive, item.data.data(), item.data.size(), 0);
            index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_RAW);
        }
        ASSERT_GE(index, 0) << item.name << ": " << zip_strerror(archive);
        const auto at = static_cast<zip_uint64_t>(index);
        if (item.system != ZIP_OPSYS_UNIX) {
            zip_file_set_external_attributes(archive, at, 0, item.system, item.attributes);
        } else if (item.unix_mode != 0) {
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, item.unix_mode << 16);
        }
    }
    // Nothing is written to disk before zip_close, so the archive is only usable once this
    // succeeds.
    ASSERT_EQ(zip_close(archive), 0);
}

// Reads a whole file in 64 KiB chunks; a file that cannot be opened reads as an empty string.
std::string bytesOf(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Replaces every occurrence of from by to (same length) in the archive's bytes: names and sizes that
// libzip itself would refuse to write.
void patch(const std::string& path, const std::string& from, const std::string& to) {
    // Equal lengths keep every offset and size field of the archive valid after the swap.
    ASSERT_EQ(from.size(), to.size());
    std::string bytes = bytesOf(path);
    // The search resumes just past the replacement so inserted text is not scanned again; in the
    // duplicate case "dupB" becomes "dupA" in both the local and the central header, leaving two
    // entries named Pack/dupA.
    for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
    writeBytes(path, bytes);
}

// Sets the declared uncompressed size of the archive's only entry, in both its headers.
void declareSize(const std::string& path, std::uint32_t size) {
    std::string bytes = bytesOf(path);
    // Writes size as four little-endian bytes at the given offset: 100 becomes 64 00 00 00.
    const auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
    };
    // Only the first local header and the first central directory header are found, so this suits
    // a one-entry archive.
    const auto local = bytes.find(std::string("PK\x03\x04", 4));
    const auto central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    // In the ZIP format the uncompressed size sits at offset 22 of the local header and 24 of the
    // central header; the compressed data is left as it was, so it inflates to more than declared.
    put(local + 22);
    put(central + 24);
    writeBytes(path, bytes);
}

// Every path below folder with its content ("/" for a folder, "-> target" for a link).
std::map<std::string, std::string> treeOf(const std::string& folder) {
    std::map<std::string, std::string> out;
    // A missing folder gives an empty tree instead of an iterator error.
    if (!fs::exists(folder)) return out;
    // The iterator does not descend into linked folders, so a link is recorded by its target and
    // never walked.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string rel = fs::relative(entry.path(), folder).string();
        // Checked before is_directory, which follows the link and would report a link to a folder
        // as a folder.
        if (entry.is_symlink()) {
            out[rel] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            out[rel] = "/";
        } else {
            out[rel] = bytesOf(entry.path().string());
        }
    }
    return out;
}

// Each test gets fresh folders with Software/Other/keep.txt already installed, so tests can check
// that earlier content survives an extraction.
class LibzipArchiveTest : public ::testing::Test {
protected:
    LibzipArchiveTest() {
        fs::create_directories(data.file("Software/Other"));
        data.write("Software/Other/keep.txt", "installed before");
    }

    // Always writes pack.zip in zips, replacing any earlier archive, and returns its path.
    std::string archive(const std::vector<Item>& items) {
        makeZip(zips.file("pack.zip"), items);
        return zips.file("pack.zip");
    }

    test::TempDir zips;  // archives live apart from the data directory
    // Compared whole by the tests, so only the fixture's file and extraction output may appear
    // here.
    test::TempDir data;
    LibzipArchive zip;
};

// A false result from extractAll is success; a refusal comes back as a nonzero ZipRefusal, as the
// hostile cases below compare.
TEST_F(LibzipArchiveTest, AGoodArchiveIsExtractedWholeBesideWhatWasThere) {
    const std::string path = archive({{"Pack/", ""},
                                      {"Pack/run.sh", "#!/bin/sh\n", 0100755},
                                      {"Pack/data/readme.txt", "hello"},
                                      {"Other/new.txt", "added to an installed folder"}});
    // Four, counting the Pack/ folder entry.
    EXPECT_EQ(zip.entryCount(path), 4);
    ASSERT_FALSE(zip.extractAll(path, data.file("Software")));
    EXPECT_EQ(treeOf(data.file("Software")), (std::map<std::string, std::string>{
                                                 {"Other", "/"},
                                                 {"Other/keep.txt", "installed before"},
                                                 {"Other/new.txt", "added to an installed folder"},
                                                 {"Pack", "/"},
                                                 {"Pack/data", "/"},
                                                 {"Pack/data/readme.txt", "hello"},
                                                 {"Pack/run.sh", "#!/bin/sh\n"},
                                             }));
    struct stat st {};
    ASSERT_EQ(::stat(data.file("Software/Pack/run.sh").c_str(), &st), 0);
    // The 0755 stored for run.sh is kept, and a file stored without a mode gets 0644.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(data.file("Software/Pack/data/readme.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // No staging folder stays behind.
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(data.path()))
        top.push_back(entry.path().filename().string());
    EXPECT_EQ(top, std::vector<std::string>{"Software"});

    // Extracting again replaces the files of the same names.
    makeZip(path, {{"Pack/data/readme.txt", "newer"}});
    ASSERT_FALSE(zip.extractAll(path, data.file("Software")));
    EXPECT_EQ(data.read("Software/Pack/data/readme.txt"), "newer");
    EXPECT_EQ(data.read("Software/Pack/run.sh"), "#!/bin/sh\n");
}

TEST_F(LibzipArchiveTest, AMissingDestinationIsMadeInOneStep) {
    const std::string path = archive({{"a.txt", "a"}, {"sub/b.txt", "b"}});
    // Activities does not exist either, so every missing parent has to be created.
    ASSERT_FALSE(zip.extractAll(path, data.file("Activities/New")));
    EXPECT_EQ(treeOf(data.file("Activities/New")),
              (std::map<std::string, std::string>{{"a.txt", "a"}, {"sub", "/"}, {"sub/b.txt", "b"}}));
}

TEST_F(LibzipArchiveTest, CountsEntriesOrSaysItIsNoArchive) {
    // A download that returned a web page instead of an archive.
    zips.write("page.zip", "<html>Not Found</html>");
    EXPECT_EQ(zip.entryCount(zips.file("page.zip")), -1);
    EXPECT_EQ(zip.entryCount(zips.file("missing.zip")), -1);
    // Unlike entryCount's -1, extractAll names the reason.
    EXPECT_EQ(zip.extractAll(zips.file("page.zip"), data.file("Software")), ZipRefusal::NotAnArchive);
}

// Each hostile archive is refused as a whole: the destination keeps exactly what it held, and no
// file appears anywhere else.
TEST_F(LibzipArchiveTest, HostileArchivesAreRefusedWhole) {
    const std::string big(4 << 20, '\0');  // inflates from a few kilobytes
    // One hostile archive: what is built, how its bytes are altered afterwards, the limits used
    // and the refusal expected.
    struct Case {
        const char* what;
        std::vector<Item> items;
        ZipRefusal refusal;
        // Positional, as the cases show: an entry count, a per-entry size, a total size and an
        // optional top folder; cases that give none use the defaults.
        ZipLimits limits = {};
        std::string patch_from = {}, patch_to = {};
        std::uint32_t declare = 0;  // a lying header's size, 0 for none
    };
    // In "too many entries" five entries meet a limit of four; in "total over the cap" each 600
    // KiB entry fits the 1 MiB per-entry limit but together they make 1200 KiB; in "bomb that
    // lies" the 8 MiB limits would allow the 4 MiB content, so only the header's 100 bytes can
    // cause the refusal; "Package" shows the top folder must match whole, not as a prefix.
    const std::vector<Case> cases = {
        {"zip-slip", {{"Pack/ok.txt", "ok"}, {"../x", "escaped"}}, ZipRefusal::UnsafeName},
        {"deep zip-slip", {{"Pack/../../x", "escaped"}}, ZipRefusal::UnsafeName},
        {"absolute name", {{"/tmp/x", "escaped"}}, ZipRefusal::UnsafeName},
        {"backslash name", {{"Pack\\..\\..\\x", "escaped"}}, ZipRefusal::UnsafeName},
        {"drive letter", {{"C:/x", "escaped"}}, ZipRefusal::UnsafeName},
        {"control byte", {{"Pack/a\nb", "x"}}, ZipRefusal::UnsafeName},
        {"dot part", {{"Pack/./x", "x"}}, ZipRefusal::UnsafeName},
        {"empty name", {{"", "x"}}, ZipRefusal::UnsafeName},
        {"symbolic link",
         {{"Pack/ok.txt", "ok"}, {"Pack/link", "/etc/passwd", S_IFLNK | 0777}},
         ZipRefusal::UnsafeEntryType},
        {"device", {{"Pack/dev", "", S_IFCHR | 0666}}, ZipRefusal::UnsafeEntryType},
        {"named pipe", {{"Pack/fifo", "", S_IFIFO | 0644}}, ZipRefusal::UnsafeEntryType},
        {"Windows link", {{"Pack/link", "x", 0, ZIP_OPSYS_DOS, 0x400}}, ZipRefusal::UnsafeEntryType},
        {"duplicate names",
         {{"Pack/dupA", "first"}, {"Pack/dupB", "second"}},
         ZipRefusal::DuplicateName,
         {},
         "dupB",
         "dupA"},
        {"file where a folder goes", {{"Pack", "a file"}, {"Pack/x", "x"}}, ZipRefusal::DuplicateName},
        {"too many entries",
         {{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}},
         ZipRefusal::TooManyEntries,
         {4, 1 << 20, 1 << 20}},
        {"bomb by its declared size", {{"Pack/zeros", big}}, ZipRefusal::TooLarge, {100, 1 << 20, 8 << 20}},
        {"bomb that lies about its size",
         {{"Pack/zeros", big}},
         ZipRefusal::TooLarge,
         {100, 8 << 20, 8 << 20},
         {},
         {},
         100},
        {"total over the cap",
         {{"a", std::string(600 << 10, 'a')}, {"b", std::string(600 << 10, 'b')}},
         ZipRefusal::TooLarge,
         {100, 1 << 20, 1 << 20}},
        {"an entry beside the package's own folder",
         {{"Pack/run.sh", "x"}, {"OtherPack/run.sh", "x"}},
         ZipRefusal::OutsideTopFolder,
         {100, 1 << 20, 1 << 20, "Pack"}},
        {"a folder whose name only begins like the package's",
         {{"Pack/run.sh", "x"}, {"Package/run.sh", "x"}},
         ZipRefusal::OutsideTopFolder,
         {100, 1 << 20, 1 << 20, "Pack"}},
    };
    // One snapshot of the whole data folder serves every case, so a file left by any case, even
    // inside Software, fails that case and every later one.
    const auto before = treeOf(data.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = archive(c.items);
        // Patching happens after libzip has closed the archive, since libzip itself would not
        // write two entries of one name.
        if (!c.patch_from.empty()) patch(path, c.patch_from, c.patch_to);
        if (c.declare != 0) declareSize(path, c.declare);
        EXPECT_EQ(zip.extractAll(path, data.file("Software"), c.limits), c.refusal);
        EXPECT_EQ(treeOf(data.path()), before);
        // "../x" from Software would land in data and be caught above; this checks nothing reached
        // the archives' folder either.
        EXPECT_FALSE(fs::exists(zips.file("x")));
        // A /tmp/x from anything else is ignored; only one holding the test's text counts as an
        // escape.
        EXPECT_FALSE(fs::exists("/tmp/x") && bytesOf("/tmp/x") == "escaped");
    }
}

TEST_F(LibzipArchiveTest, ALinkInTheDestinationIsNotFollowedOut) {
    test::TempDir outside;
    // Software/Pack becomes a link to a folder outside, so writing Pack/run.sh through it would
    // land there.
    fs::create_directory_symlink(outside.path(), data.file("Software/Pack"));
    const std::string path = archive({{"Pack/run.sh", "#!/bin/sh\n"}});
    EXPECT_EQ(zip.extractAll(path, data.file("Software")), ZipRefusal::DestinationInTheWay);
    EXPECT_TRUE(treeOf(outside.path()).empty());

    // Now the destination itself is a link; it is refused too instead of being extracted through.
    fs::create_directory_symlink(outside.path(), data.file("Linked"));
    EXPECT_EQ(zip.extractAll(path, data.file("Linked")), ZipRefusal::DestinationInTheWay);
    EXPECT_TRUE(treeOf(outside.path()).empty());
}

TEST_F(LibzipArchiveTest, AStagingFolderLeftByAKilledProcessIsRemoved) {
    // A process id above the kernel's largest cannot be running.
    fs::create_directories(data.file(".Software.unzip-2147483647-abc123/Pack"));
    data.write(".Software.unzip-2147483647-abc123/Pack/half.txt", "half");
    ASSERT_FALSE(zip.extractAll(archive({{"Pack/x", "x"}}), data.file("Software")));
    // The extraction succeeds and the leftover is gone, so cleanup happens as part of a normal
    // extraction.
    EXPECT_FALSE(fs::exists(data.file(".Software.unzip-2147483647-abc123")));
}

}  // namespace
}  // namespace tn
