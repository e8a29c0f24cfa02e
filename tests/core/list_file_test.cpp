#include "core/list_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <random>

#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/text_list.h"
#include "support/idle_pipe.h"
#include "support/temp_dir.h"

namespace tn {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// Every entry followed by CR LF: what the writer must produce for a list.
std::string crlfText(const Lines& lines) {
    std::string out;
    for (const auto& line : lines)
        out += line + "\r\n";
    return out;
}

struct RoundTrip {
    std::string name;
    std::string input;    // the bytes of the file as found
    Lines entries;        // what reading it gives
    std::string written;  // the bytes that writing those entries back gives
};

std::ostream& operator<<(std::ostream& out, const RoundTrip& c) {
    return out << c.name;
}

const RoundTrip kRoundTrips[] = {
    {"CrLf", "a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
    {"LoneCr", "a\rb\r", {"a", "b"}, "a\r\nb\r\n"},
    {"LoneLf", "a\nb\n", {"a", "b"}, "a\r\nb\r\n"},
    {"MixedBreaks", "a\r\nb\rc\nd", {"a", "b", "c", "d"}, "a\r\nb\r\nc\r\nd\r\n"},
    {"CrCrLfIsTwoBreaks", "a\r\r\nb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
    {"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
    {"NoFinalBreak", "a\r\nb", {"a", "b"}, "a\r\nb\r\n"},
    {"OneLineNoBreak", "only", {"only"}, "only\r\n"},
    {"EmptyFile", "", {}, ""},
    {"OnlyCrLf", "\r\n", {""}, "\r\n"},
    {"OnlyCr", "\r", {""}, "\r\n"},
    {"OnlyLf", "\n", {""}, "\r\n"},
    {"TwoBreaksAreTwoEmptyEntries", "\n\n", {"", ""}, "\r\n\r\n"},
    {"EmptyLinesInTheMiddle", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}, "a\r\n\r\n\r\nb\r\n"},
    {"TrailingEmptyLineKept", "a\r\n\r\n", {"a", ""}, "a\r\n\r\n"},
    {"BlanksAndTabsKept", " a \t\r\n\t\r\n", {" a \t", "\t"}, " a \t\r\n\t\r\n"},
    {"NulEndsTheText", "a\r\nb\0c\r\nd\r\n"s, {"a", "b"}, "a\r\nb\r\n"},
    {"NulRightAfterBreak", "a\r\n\0b\r\n"s, {"a"}, "a\r\n"},
    {"NulFirst", "\0abc\r\n"s, {}, ""},
    {"NulBetweenCrAndLf", "a\r\0\nb"s, {"a"}, "a\r\n"},
    {"NonAsciiBytesUntouched",
     "caf\xe9\r\n\xff\xfe\x80\r\n\xc3\xa9t\xc3\xa9",
     {"caf\xe9", "\xff\xfe\x80", "\xc3\xa9t\xc3\xa9"},
     "caf\xe9\r\n\xff\xfe\x80\r\n\xc3\xa9t\xc3\xa9\r\n"},
};

// Reads c.input, checks the entries, writes them over a longer file (so a leftover tail of the old
// content would show), checks the bytes and reads them back.
void checkRoundTrip(const test::TempDir& dir, const RoundTrip& c) {
    dir.write("in.ini", c.input);
    TextList list = TextList::fromLines({"stale entry"});
    ASSERT_TRUE(loadListFile(dir.file("in.ini"), list, nullptr, defaultFileSystem()));
    EXPECT_EQ(list.toVector(), c.entries);

    dir.write("out.ini", std::string(4096, '#') + "\r\nold\r\n");
    ASSERT_FALSE(saveListFile(dir.file("out.ini"), list, defaultFileSystem()));
    EXPECT_TRUE(dir.read("out.ini") == c.written) << "written bytes differ";

    TextList again;
    ASSERT_TRUE(loadListFile(dir.file("out.ini"), again, nullptr, defaultFileSystem()));
    EXPECT_EQ(again.toVector(), c.entries);
}

class ListFileRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(ListFileRoundTrip, ReadsEntriesAndWritesEveryLineWithCrLf) {
    checkRoundTrip(test::TempDir(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Bytes, ListFileRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTrip>& p) { return p.param.name; });

// Lines near and past 1 MiB, the size of the writer's buffer, between short ones; and a file of many
// lines that fills the buffer several times.
TEST(ListFile, LongLinesAndManyLinesRoundTrip) {
    const test::TempDir dir;
    for (const std::size_t length : {(1u << 20) - 2, (1u << 20) - 1, 1u << 20, (1u << 20) + 1, 3u << 20}) {
        SCOPED_TRACE(length);
        const std::string big(length, 'x');
        for (const char* brk : {"\r\n", "\n"}) {
            checkRoundTrip(dir,
                           {"", "x" + (brk + big) + brk + "y", {"x", big, "y"}, crlfText({"x", big, "y"})});
        }
    }
    Lines many;
    std::string many_lf;
    for (int i = 0; i < 150000; ++i) {
        many.push_back("host-" + std::to_string(i) + ".example");
        many_lf += many.back() + "\n";
    }
    checkRoundTrip(dir, {"", many_lf, many, crlfText(many)});
}

TEST(ListFile, MissingFileOrFolderGivesEmptyListAndFalse) {
    test::TempDir dir;
    dir.write("folder/inside.ini", "x\r\n");
    for (const std::string& path :
         {dir.file("missing.ini"), dir.file("folder"), dir.file("nofolder/x.ini")}) {
        SCOPED_TRACE(path);
        TextList list = TextList::fromLines({"left over"});
        EXPECT_FALSE(loadListFile(path, list, nullptr, defaultFileSystem()));
        EXPECT_TRUE(list.empty());
    }
}

// What lies where a list file should be may be no file at all: a named pipe that nobody writes to
// (opening it waits for a writer), a device that never ends, a folder. Each is refused at once, with
// the reason, and the list is emptied; a symbolic link to a regular file is read as that file.
TEST(ListFileHostile, OnlyRegularFilesAreRead) {
    const test::TempDir dir;
    const test::IdlePipe pipe(dir.file("pipe.ini"));
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero.ini").c_str()), 0);
    ASSERT_EQ(::symlink(pipe.path().c_str(), dir.file("to-pipe.ini").c_str()), 0);
    dir.write("folder.ini/inside.ini", "x\r\n");
    dir.write("real.ini", "a\r\nb\r\n");
    ASSERT_EQ(::symlink(dir.file("real.ini").c_str(), dir.file("to-real.ini").c_str()), 0);

    const std::error_code not_regular = make_error_code(ReadRefusal::NotARegularFile);
    const struct {
        const char* name;
        std::error_code error;
    } cases[] = {
        {"pipe.ini", not_regular},
        {"to-pipe.ini", not_regular},
        {"zero.ini", not_regular},
        {"folder.ini", not_regular},
        {"missing.ini", std::make_error_code(std::errc::no_such_file_or_directory)},
        {"to-real.ini", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextList list = TextList::fromLines({"left over"});
        std::error_code error = make_error_code(ReadRefusal::TooLarge);
        EXPECT_EQ(loadListFile(dir.file(c.name), list, &error, defaultFileSystem()), !c.error);
        EXPECT_EQ(error, c.error) << error.message();
        EXPECT_EQ(list.toVector(), c.error ? Lines{} : (Lines{"a", "b"}));
    }
    EXPECT_NE(not_regular.message().find("not a regular file"), std::string::npos);
    EXPECT_FALSE(pipe.readerWasStuck());
}

// The cap holds whatever the file's size claims: a file of exactly the cap is read and one byte more is
// refused; a file whose size says 0 but that holds more (as the kernel's files do) is stopped at the
// cap while it is read; a sparse file past the default cap of 1 GiB is refused without being read.
TEST(ListFileHostile, FilesOverTheCapAreRefused) {
    const test::TempDir dir;
    dir.write("ten.ini", "0123456\r\n8");
    std::string bytes;
    EXPECT_FALSE(readFile(dir.file("ten.ini"), bytes, 10, defaultFileSystem()));
    EXPECT_EQ(bytes, "0123456\r\n8");
    EXPECT_EQ(readFile(dir.file("ten.ini"), bytes, 9, defaultFileSystem()),
              make_error_code(ReadRefusal::TooLarge));
    EXPECT_TRUE(bytes.empty());

    struct stat st {};
    ASSERT_EQ(::stat("/proc/self/maps", &st), 0);
    ASSERT_EQ(st.st_size, 0);
    EXPECT_EQ(readFile("/proc/self/maps", bytes, 16, defaultFileSystem()),
              make_error_code(ReadRefusal::TooLarge));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(readFile("/proc/self/maps", bytes, kLargestReadableFile, defaultFileSystem()));
    EXPECT_GT(bytes.size(), 16u);

    const int fd = ::open(dir.file("huge.ini").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kLargestReadableFile) + 1), 0);
    ::close(fd);
    TextList list = TextList::fromLines({"left over"});
    std::error_code error;
    EXPECT_FALSE(loadListFile(dir.file("huge.ini"), list, &error, defaultFileSystem()));
    EXPECT_EQ(error, make_error_code(ReadRefusal::TooLarge));
    EXPECT_TRUE(list.empty());
}

// The splitting rule written out plainly, byte by byte.
std::vector<std::string> splitPlainly(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    bool pending = false;
    for (; i < text.size() && text[i] != '\0'; ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            pending = false;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
            pending = true;
        }
    }
    if (pending) lines.push_back(line);
    return lines;
}

// Texts of every length up to a few blocks of the scan, over line breaks, NULs and letters, so that a
// CR LF, a NUL or the end falls on every position of a block.
TEST(TextList, RandomTextsSplitAsThePlainRuleSays) {
    std::mt19937 random(31);
    static constexpr char kBytes[] = {'a', 'b', '\r', '\n', '\r', '\n', '\0'};
    for (int round = 0; round < 5000; ++round) {
        std::string text(random() % 70, 'x');
        for (char& c : text)
            c = kBytes[random() % (round % 3 == 0 ? 6 : 7)];
        ASSERT_EQ(TextList::fromText(text).toVector(), splitPlainly(text)) << testing::PrintToString(text);
    }
}

TEST(TextList, InsertSetEraseKeepOrderAndCheckBounds) {
    TextList list = TextList::fromText("b\r\nc\r\n");
    list.insert(0, "a");
    list.insert(list.size(), "d");
    list.insert(2, "");
    EXPECT_EQ(list.toVector(), (Lines{"a", "b", "", "c", "d"}));

    list.set(2, "middle");
    list.erase(0);
    list.erase(list.size() - 1);
    EXPECT_EQ(list.toVector(), (Lines{"b", "middle", "c"}));
    EXPECT_EQ(list.toText(), "b\r\nmiddle\r\nc\r\n");
    EXPECT_EQ(list.indexOf("c"), 2u);
    EXPECT_EQ(list.indexOf("C"), TextList::npos);
    EXPECT_EQ(list.at_or_empty(3), "");

    EXPECT_THROW(list.insert(4, "x"), std::out_of_range);
    EXPECT_THROW(list.set(3, "x"), std::out_of_range);
    EXPECT_THROW(list.erase(3), std::out_of_range);
    EXPECT_THROW(static_cast<void>(list[3]), std::out_of_range);
    EXPECT_EQ(list.toVector(), (Lines{"b", "middle", "c"}));

    list.clear();
    EXPECT_TRUE(list.empty());
    list.append("again");
    EXPECT_EQ(list.toText(), "again\r\n");
}

// Entries still in the buffer they were read from go out as views of it, the others are copied;
// after edits the two alternate and the order must hold, whatever the size of the copied pieces.
TEST(TextList, EditedListWritesItsEntriesInOrder) {
    test::TempDir dir;
    TextList list =
        TextList::fromText("alpha\r\nbeta\r\n\r\ngamma\r\ndelta\nepsilon\rzeta\r\neta\r\niota\r\ntheta");
    list.insert(0, "first");
    list.set(2, "BETA");
    list.erase(4);                // gamma
    list.erase(list.size() - 3);  // eta, between zeta and iota
    list.insert(3, list[6]);
    list.append("last");
    list.append("");
    list.insert(list.size() - 2, list[1]);
    const std::string text = crlfText(list.toVector());

    for (const std::size_t chunk : {std::size_t{1}, std::size_t{8}, std::size_t{20}, std::size_t{1} << 20}) {
        SCOPED_TRACE(chunk);
        std::string pieces;
        list.writeText([&](std::string_view piece) { pieces += piece; }, chunk);
        EXPECT_EQ(pieces, text);
    }
    EXPECT_EQ(list.toText(), text);
    ASSERT_FALSE(saveListFile(dir.file("list.ini"), list, defaultFileSystem()));
    EXPECT_EQ(dir.read("list.ini"), text);
}

// A setting changed over and over: the replaced bytes are reclaimed now and then, and that must not
// disturb the other entries (read from a file, so they start in the buffer the file was read into).
TEST(TextList, ManySetsOfOneEntryKeepTheOthers) {
    TextList list = TextList::fromText("first\r\nsecond\r\n\r\nlast");
    std::string value;
    for (int i = 0; i < 20000; ++i) {
        value = std::to_string(i) + std::string(static_cast<std::size_t>(i % 300), 'v');
        list.set(1, value);
        if (i % 1000 == 0) list.set(3, "last " + std::to_string(i));
    }
    EXPECT_EQ(list.toVector(), (Lines{"first", value, "", "last 19000"}));
}

// Values that are views of the list's own buffer, which the edit itself may reallocate or compact.
TEST(TextList, ValuesThatAliasTheListsOwnStorage) {
    TextList list = TextList::fromText("seed\r\n" + std::string(5000, 'L') + "\r\n");
    Lines expected = {"seed", std::string(5000, 'L')};
    for (int i = 0; i < 200; ++i) {
        list.append(list[0]);
        expected.push_back(expected[0]);
        list.append(list[1]);
        expected.push_back(expected[1]);
        list.insert(2, list[list.size() - 1]);
        expected.insert(expected.begin() + 2, expected.back());
        // Replacing the long entry with itself leaves its old bytes dead, so the buffer is compacted
        // every few rounds.
        list.set(1, list[1]);
        list.set(1, list[1]);
        list.set(0, list[0]);
    }
    EXPECT_EQ(list.toVector(), expected);
}

}  // namespace
}  // namespace tn
