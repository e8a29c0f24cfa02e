/*
 * Tests how restart file bytes are parsed, edited and written back. parseRestartFile splits the
 * bytes into lines. startsShell is taken from line one and replacesExecutable from line two, and
 * each is true only for an exact "yes". markShellStarted rewrites line one, and formatRestartFile
 * ends every line with CR LF. The content built by forSwap must read back the same after it is
 * formatted and parsed.
 */
#include "common/restart_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tn {
namespace {

using Lines = std::vector<std::string>;

// One row of the table: the raw bytes, the lines expected from them, and the two flags expected.
struct ParseCase {
    std::string bytes;
    Lines lines;
    bool starts_shell;
    bool replaces_executable;
};

TEST(RestartFileTest, ReadsLinesAndFlagsWhateverTheLineEnds) {
    // The explicit length of 14 keeps the bytes after the NUL inside the string, so the parser
    // itself must stop at the NUL: "yes\r\nyes" gives two lines and both flags.
    const ParseCase cases[] = {
        {"", {}, false, false},
        {"yes\r\n", {"yes"}, true, false},
        {"yes", {"yes"}, true, false},
        {"no\r\nyes\r\n", {"no", "yes"}, false, true},
        {"yes\nyes\n", {"yes", "yes"}, true, true},
        {"yes\ryes\r", {"yes", "yes"}, true, true},
        {"yes\r\n\r\nyes\r\n", {"yes", "", "yes"}, true, false},
        {"\r\nyes\r\n", {"", "yes"}, false, true},
        // Only exactly "yes" counts.
        {"Yes\r\nYES\r\n", {"Yes", "YES"}, false, false},
        {"yes \r\n yes\r\n", {"yes ", " yes"}, false, false},
        // A NUL ends the text.
        {std::string("yes\r\nyes\0\r\nmore", 14), {"yes", "yes"}, true, true},
        {std::string("\0yes\r\n", 6), {}, false, false},
    };
    for (const auto& c : cases) {
        // Labels any failure with the escaped input, since CR, LF and NUL would not show in plain
        // output.
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const RestartFile file = parseRestartFile(c.bytes);
        EXPECT_EQ(file.lines, c.lines);
        EXPECT_EQ(file.startsShell(), c.starts_shell);
        EXPECT_EQ(file.replacesExecutable(), c.replaces_executable);
    }
}

TEST(RestartFileTest, MarkingTheStartChangesOnlyLineOneAndWritesCrLf) {
    RestartFile file = parseRestartFile("yes\nyes\nsomething else\n");
    file.markShellStarted();
    // Line one becomes "no", the other lines are kept, and input that used LF alone comes back
    // with CR LF after every line.
    EXPECT_EQ(formatRestartFile(file), "no\r\nyes\r\nsomething else\r\n");
    EXPECT_FALSE(file.startsShell());
    EXPECT_TRUE(file.replacesExecutable());

    RestartFile empty;
    // With no lines at all, marking adds line one as "no".
    empty.markShellStarted();
    EXPECT_EQ(formatRestartFile(empty), "no\r\n");
}

// What the shell writes is what the updater reads: both ask for the swap, and only one start again.
TEST(RestartFileTest, TheShellsHandOverReadsBackAsWritten) {
    for (const bool start : {true, false}) {
        // The flags must survive formatting and parsing, not just live on the object.
        const RestartFile read = parseRestartFile(formatRestartFile(RestartFile::forSwap(start)));
        EXPECT_EQ(read.startsShell(), start);
        EXPECT_TRUE(read.replacesExecutable());
    }
    EXPECT_EQ(formatRestartFile(RestartFile::forSwap(true)), "yes\r\nyes\r\n");
}

}  // namespace
}  // namespace tn
