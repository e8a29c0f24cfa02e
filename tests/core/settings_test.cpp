/*
 * Checks how the settings file is read, checked and written back. The tests build a 28-line CR LF
 * text from validLines, change single lines, and load it through loadSettingsFile. They then check
 * that the first bad number is reported with its 0-based line, that the message carries the file's
 * display name and 1-based line, and that a refused file leaves the settings empty. Other tests
 * cover non-regular files, the yes and integer accessors, and a save that must return every
 * untouched line byte for byte.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/list_file.h"
#include "support/idle_pipe.h"
#include "support/temp_dir.h"

namespace tn {
namespace {

using Lines = std::vector<std::string>;

// A usable settings file. Reserved lines (1, 2, 12, 13, 15, 16, 19, 20, 23) and the lines after 24
// hold bytes that any normalising would change.
Lines validLines() {
    return {
        "secret",          // 0 password
        " reserved one ",  // 1
        "",                // 2
        "yes",             // 3
        "no",              // 4
        "50",              // 5 volume position
        "yes",             // 6
        "2024-01-01",      // 7
        "1.0.3",           // 8
        "no",              // 9
        "http://updates",  // 10
        "yes",             // 11
        "\xe9t\xe9\t",     // 12
        "  ",              // 13
        "yes",             // 14
        "Yes",             // 15
        "0x10",            // 16
        "",                // 17 proxy address
        "",                // 18 proxy port
        "reserved 19",     // 19
        "\xff",            // 20
        "no",              // 21 timer at every start
        "",                // 22 timer length
        "reserved 23 ",    // 23
        "no",              // 24
        "extra after the last one",
        "",
        "\tmore extra",
    };
}

// Every line, the last included, gets its own CR LF, so an empty list gives an empty text.
std::string crlfText(const Lines& lines) {
    std::string out;
    for (const auto& line : lines)
        out += line + "\r\n";
    return out;
}

// True when message holds "line <n>" not followed by a further digit.
bool namesLine(const std::string& message, std::size_t n) {
    const std::string needle = "line " + std::to_string(n);
    for (auto at = message.find(needle); at != std::string::npos; at = message.find(needle, at + 1)) {
        const auto after = at + needle.size();
        // The cast keeps bytes above 127 from reaching isdigit as negative values, which it does
        // not accept.
        if (after == message.size() || !std::isdigit(static_cast<unsigned char>(message[after]))) return true;
    }
    return false;
}

struct LoadCase {
    const char* name;
    // Applied in order over validLines, so a later change to the same line wins.
    std::vector<std::pair<std::size_t, std::string>> changes;  // setting number, new value
    std::optional<std::size_t> faulty;                         // 0-based setting at fault; none = loads
};

std::ostream& operator<<(std::ostream& out, const LoadCase& c) {
    return out << c.name;
}

const LoadCase kLoadCases[] = {
    {"Valid", {}, std::nullopt},
    {"VolumeWord", {{5, "fifty"}}, 5},
    {"VolumeEmpty", {{5, ""}}, 5},
    {"VolumeLeadingBlank", {{5, " 5"}}, 5},
    {"VolumeTrailingBlank", {{5, "5 "}}, 5},
    {"VolumeHex", {{5, "0x5"}}, 5},
    {"VolumeFraction", {{5, "5.0"}}, 5},
    {"VolumeOverflow", {{5, "2147483648"}}, 5},
    {"VolumeSignOnly", {{5, "-"}}, 5},
    {"VolumeTwoSigns", {{5, "+-1"}}, 5},
    {"VolumeNegative", {{5, "-1"}}, std::nullopt},
    {"VolumePlusSign", {{5, "+5"}}, std::nullopt},
    {"VolumeSmallestInt", {{5, "-2147483648"}}, std::nullopt},
    {"TimerOnLengthWord", {{21, "yes"}, {22, "ten"}}, 22},
    {"TimerOnLengthEmpty", {{21, "yes"}, {22, ""}}, 22},
    {"TimerOnLengthOverflow", {{21, "yes"}, {22, "99999999999"}}, 22},
    {"TimerOnLengthNumber", {{21, "yes"}, {22, "30"}}, std::nullopt},
    {"TimerOffLengthNotChecked", {{21, "no"}, {22, "ten"}}, std::nullopt},
    {"TimerCapitalYesIsOff", {{21, "Yes"}, {22, "ten"}}, std::nullopt},
    {"ProxyPortWord", {{17, "proxy.local"}, {18, "http"}}, 18},
    {"ProxyPortLeadingBlank", {{17, "proxy.local"}, {18, " 5"}}, 18},
    {"ProxyPortTrailingBlank", {{17, "proxy.local"}, {18, "5 "}}, 18},
    {"ProxyPortHex", {{17, "proxy.local"}, {18, "0x5"}}, 18},
    {"ProxyPortOverflow", {{17, "proxy.local"}, {18, "99999999999"}}, 18},
    {"ProxyPortPlusSign", {{17, "proxy.local"}, {18, "+5"}}, std::nullopt},
    {"ProxyPortNegative", {{17, "proxy.local"}, {18, "-1"}}, std::nullopt},
    {"ProxyPortEmpty", {{17, "proxy.local"}, {18, ""}}, std::nullopt},
    {"PortWithoutProxyNotChecked", {{17, ""}, {18, "http"}}, std::nullopt},
    {"VolumeReportedBeforePort", {{5, "x"}, {17, "proxy.local"}, {18, "y"}}, 5},
};

class SettingsLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(SettingsLoad, ChecksNumbersAndNamesFileAndLine) {
    const LoadCase& c = GetParam();
    test::TempDir dir;
    Lines lines = validLines();
    for (const auto& [n, value] : c.changes)
        lines[n] = value;
    dir.write("config.ini", crlfText(lines));

    Settings settings;
    // The second argument is the name shown in messages, separate from the real path, so the
    // checks below can find it in the text.
    const auto problem =
        loadSettingsFile(dir.file("config.ini"), "files/config.ini", settings, defaultFileSystem());
    if (!c.faulty) {
        ASSERT_FALSE(problem) << problem->message;
        // A loaded file is kept whole, reserved and extra lines included, without any normalising.
        EXPECT_EQ(settings.lines().toVector(), lines);
        return;
    }
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->line, c.faulty);
    EXPECT_NE(problem->message.find("files/config.ini"), std::string::npos) << problem->message;
    EXPECT_TRUE(namesLine(problem->message, *c.faulty + 1)) << problem->message;
    // Loading is all or nothing: a fault found late must not leave earlier lines in the settings.
    EXPECT_TRUE(settings.lines().empty()) << "a refused file must not be taken";
}

INSTANTIATE_TEST_SUITE_P(Lines, SettingsLoad, testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase>& p) { return p.param.name; });

TEST(SettingsLoadFile, MissingFileIsNamed) {
    test::TempDir dir;
    Settings settings;
    const auto problem =
        loadSettingsFile(dir.file("config.ini"), "files/config.ini", settings, defaultFileSystem());
    ASSERT_TRUE(problem);
    // A missing file has no line to blame, so line stays empty.
    EXPECT_FALSE(problem->line);
    EXPECT_NE(problem->message.find("files/config.ini"), std::string::npos) << problem->message;
}

// Too short a file is at fault at its first missing line; the message counts as an editor does.
TEST(SettingsLoadFile, TooFewLinesNamesTheFirstMissingLine) {
    test::TempDir dir;
    // 24 lines is still one too few: the 25th (index 24) is the first missing one, so at least 25
    // lines are required.
    for (const std::size_t count : {0u, 1u, 24u}) {
        SCOPED_TRACE(count);
        Lines lines = validLines();
        lines.resize(count);
        dir.write("config.ini", crlfText(lines));
        Settings settings;
        const auto problem =
            loadSettingsFile(dir.file("config.ini"), "files/config.ini", settings, defaultFileSystem());
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->line, count);
        EXPECT_NE(problem->message.find("files/config.ini"), std::string::npos) << problem->message;
        EXPECT_TRUE(namesLine(problem->message, count + 1)) << problem->message;
    }
    // A NUL ends the text, so the lines after it do not count.
    std::string text = crlfText(validLines());
    text.insert(text.find("no\r\n"), 1, '\0');
    dir.write("config.ini", text);
    Settings settings;
    const auto problem =
        loadSettingsFile(dir.file("config.ini"), "files/config.ini", settings, defaultFileSystem());
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->line, 4u);
}

// A faulty value is quoted by its first 40 bytes at most, cut before a UTF-8 sequence rather than
// through it: the message box lays out its whole text, and a value of 50 MB kept start-up busy for
// minutes.
TEST(SettingsLoadFile, LongValuesAreQuotedByAShortPrefix) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string e_acute = "\xC3\xA9";
    // "x" plus 30 two-byte sequences is 61 bytes. A 40-byte cut would split the 20th sequence
    // (bytes 40 and 41), so the quote stops after 19 of them, at 39 bytes.
    std::string utf8 = "x";
    for (int i = 0; i < 30; ++i)
        utf8 += e_acute;
    std::string utf8_quoted = "x";
    for (int i = 0; i < 19; ++i)
        utf8_quoted += e_acute;
    const std::string huge = std::string(50'000'000, '7');
    const std::string long_number = std::string(1'000'000, '7');
    const struct {
        std::size_t line;
        std::string value;
        std::string quoted;
    } cases[] = {
        {5, std::string(40, 'a'), std::string(40, 'a')},
        {5, std::string(41, 'a'), std::string(40, 'a') + ellipsis},
        {5, utf8, utf8_quoted + ellipsis},
        {5, huge, std::string(40, '7') + ellipsis},
        {22, long_number, std::string(40, '7') + ellipsis},
        {18, long_number, std::string(40, '7') + ellipsis},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ", " << c.value.size() << " bytes");
        Lines lines = validLines();
        lines[c.line] = c.value;
        lines[21] = "yes";
        lines[22] = c.line == 22 ? c.value : "3";
        lines[17] = "proxy.local";
        dir.write("config.ini", crlfText(lines));
        Settings settings;
        const auto problem =
            loadSettingsFile(dir.file("config.ini"), "files/config.ini", settings, defaultFileSystem());
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->line, c.line);
        EXPECT_NE(problem->message.find("holds \"" + c.quoted + "\"."), std::string::npos)
            << problem->message;
        // Even the 50 MB value yields a short message, since only the prefix is copied into it.
        EXPECT_LT(problem->message.size(), 200u);
    }
}

// A named pipe (which would block start-up for good) or a device (which never ends) in the settings
// file's place is refused at once, by name and as what it is.
TEST(SettingsLoadFile, PipeOrDeviceIsRefusedAsNotARegularFile) {
    test::TempDir dir;
    const test::IdlePipe pipe(dir.file("pipe.ini"));
    // A link to a device must be refused as well: the check applies to what the name leads to, not
    // just to the link.
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero.ini").c_str()), 0);
    for (const char* name : {"pipe.ini", "zero.ini"}) {
        SCOPED_TRACE(name);
        Settings settings;
        const auto problem =
            loadSettingsFile(dir.file(name), "files/config.ini", settings, defaultFileSystem());
        ASSERT_TRUE(problem);
        EXPECT_FALSE(problem->line);
        EXPECT_EQ(problem->message,
                  "The settings file \"files/config.ini\" cannot be read: it is not a regular file.");
        EXPECT_TRUE(settings.lines().empty());
    }
    EXPECT_FALSE(pipe.readerWasStuck());
}

TEST(SettingsValues, YesOnlyForExactlyYes) {
    // Only the exact three bytes "yes" count. The 4-byte string with a trailing NUL fails, so the
    // comparison uses the full length, not a C string.
    const std::pair<std::string, bool> cases[] = {
        {"yes", true},   {"Yes", false}, {"YES", false}, {" yes", false}, {"yes ", false},
        {"", false},     {"no", false},  {"y", false},   {"yess", false}, {std::string("yes\0", 4), false},
        {"true", false}, {"1", false},
    };
    for (const auto& [text, yes] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(isYes(text), yes);
        Settings settings(TextList::fromLines({"x", text}));
        EXPECT_EQ(settings.yes(1), yes);
    }
    Settings settings(TextList::fromLines({"yes"}));
    EXPECT_FALSE(settings.yes(1)) << "a line past the end reads as no";
    // setYes writes the words "yes" and "no", which isYes reads back.
    settings.setYes(0, false);
    EXPECT_EQ(settings.line(0), "no");
    settings.setYes(0, true);
    EXPECT_EQ(settings.line(0), "yes");
}

TEST(SettingsValues, IntegerOfEmptyOrMissingLineIsZero) {
    // An empty line and a line past the end both give 0, and a leading '+' is accepted as it is
    // when loading.
    Settings settings(TextList::fromLines({"-12", "", "+7"}));
    EXPECT_EQ(settings.integer(0), -12);
    EXPECT_EQ(settings.integer(1), 0);
    EXPECT_EQ(settings.integer(2), 7);
    EXPECT_EQ(settings.integer(3), 0);
}

// Every setting that the shell writes is changed, repeatedly, and the file is written back: the
// reserved lines and those after line 24 come back byte for byte, and no line is added or lost.
TEST(SettingsFile, WriteKeepsReservedAndExtraLines) {
    test::TempDir dir;
    // Read from a mixture of line breaks; written back with CR LF.
    Lines original = validLines();
    std::string text;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const bool next_empty = i + 1 == original.size() || original[i + 1].empty();
        // Breaks rotate among lone CR, LF and CR LF. A lone CR is not used before an empty line or
        // at the end, since it could join the next line's LF into one CR LF and lose a line.
        text += original[i] + (i % 3 == 2 && !next_empty ? "\r" : i % 2 ? "\n" : "\r\n");
    }
    dir.write("config.ini", text);

    Settings settings;
    const auto problem =
        loadSettingsFile(dir.file("config.ini"), "config.ini", settings, defaultFileSystem());
    ASSERT_FALSE(problem) << problem->message;

    Lines expected = original;
    const std::size_t written[] = {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 17, 18, 21, 22, 24};
    // 500 rounds of values between 0 and 39 's' long show that a repeated set replaces the line
    // rather than growing or shifting the list.
    for (int round = 0; round < 500; ++round) {
        for (const std::size_t n : written) {
            std::string value =
                std::to_string(round) + std::string(static_cast<std::size_t>(round % 40), 's');
            settings.set(n, value);
            expected[n] = value;
        }
    }
    settings.setYes(21, true);
    expected[21] = "yes";
    // Setting one past the last line throws instead of appending, so the count of 28 lines stays
    // fixed.
    EXPECT_THROW(settings.set(original.size(), "x"), std::out_of_range);

    // saveListFile reports nothing on success. The file comes back with CR LF throughout, whatever
    // breaks it was read with.
    ASSERT_FALSE(saveListFile(dir.file("config.ini"), settings.lines(), defaultFileSystem()));
    EXPECT_TRUE(dir.read("config.ini") == crlfText(expected));
}

}  // namespace
}  // namespace tn
