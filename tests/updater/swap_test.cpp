/*
 * Exercises the updater's swap step in a temporary folder. endLeftoverShells must kill every
 * process running this folder's exact "tumblenest", including one whose file was replaced while it
 * ran, and no other process. swapAndRestart reads restart.ini, whose first line asks for a shell
 * start and whose second asks for newexe.bin to be copied over tumblenest. After a requested
 * start, the first line is rewritten to "no" and every line ending becomes CRLF. A copy that
 * fails, or a newexe.bin that is no ELF program for this machine, leaves the old shell in place
 * and still starts it. Each started shell proves it ran by writing its tag into "started".
 */
#include "swap.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/executable_check.h"
#include "fake_shell.h"
#include "file_ops.h"
#include "support/temp_dir.h"

namespace tn::updater {
namespace {

using tn::test::TempDir;

TEST(LeftoverShellsTest, EndsOnlyThisFoldersShellEvenWhenItsFileWasReplaced) {
    TempDir dir;
    fake::installSleeper(dir, "tumblenest");
    // Copies that differ in case, carry a longer name or sit in another folder are all running
    // too, so the kill must match the full path exactly, not by name or prefix.
    fake::installSleeper(dir, "Tumblenest");  // differs in case only
    fake::installSleeper(dir, "tumblenest-helper");
    fake::installSleeper(dir, "other/tumblenest");  // another installation
    fake::Running shell(dir.file("tumblenest"));
    fake::Running upper_case(dir.file("Tumblenest"));
    fake::Running helper(dir.file("tumblenest-helper"));
    fake::Running other(dir.file("other/tumblenest"));
    // An older shell whose file an earlier update replaced while it ran.
    fake::Running replaced(dir.file("tumblenest"));
    dir.write("newexe.bin", "#!/bin/sh\n");
    // replaceWithCopy returns an empty error on success. It puts a script over the file while
    // "replaced" is still running, and a fresh sleeper is then installed under the same name for
    // "current".
    ASSERT_FALSE(replaceWithCopy(dir.file("newexe.bin"), dir.file("tumblenest")));
    fake::installSleeper(dir, "tumblenest");
    fake::Running current(dir.file("tumblenest"));

    // The folder is passed with a trailing slash, the same form swapAndRestart takes. The returned
    // ids are sorted because the test does not rely on their order.
    std::vector<pid_t> ended = endLeftoverShells(dir.path() + "/");
    std::sort(ended.begin(), ended.end());
    std::vector<pid_t> expected{shell.pid(), replaced.pid(), current.pid()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ended, expected);
    // The wait for them is over: none runs the shell any more.
    for (auto* process : {&shell, &replaced, &current})
        EXPECT_EQ(process->endedBy(), SIGKILL);
    // endedBy waits up to a second and returns 0 for a process that is still running, so these
    // three were left alone.
    for (auto* process : {&upper_case, &helper, &other})
        EXPECT_EQ(process->endedBy(), 0);

    // Every match was killed and reaped above, so a second pass finds nothing.
    EXPECT_TRUE(endLeftoverShells(dir.path() + "/").empty());
}

// One row of the restart-file table: the files set up before the swap, and what the outcome and
// the folder must show after it.
struct SwapCase {
    const char* name;
    std::optional<std::string> restart;  // nullopt: no restart file
    bool new_executable;                 // "newexe.bin" present
    bool error;
    bool replaced;
    const char* started;                       // marker of the shell that was started, "" for none
    std::optional<std::string> restart_after;  // nullopt: still no restart file
};

TEST(SwapTest, FollowsTheRestartFile) {
    const std::string old_shell = fake::markerScript("old");
    const std::string new_shell = fake::markerScript("new");
    // Take "yes\r\nno\r\nextra\n". The first line asks for a start, so the old shell runs and that
    // line becomes "no". The second line is "no", so nothing is copied. The lone "\n" after
    // "extra" comes back as "\r\n".
    const SwapCase cases[] = {
        {"start only: old shell restarted", "yes\r\n", true, false, false, "old", "no\r\n"},
        {"replace only: file left as it was", "no\nyes", true, false, true, "", "no\nyes"},
        {"replace and start", "yes\r\nyes\r\n", true, false, true, "new", "no\r\nyes\r\n"},
        {"further lines kept", "yes\r\nno\r\nextra\n", true, false, false, "old", "no\r\nno\r\nextra\r\n"},
        {"no restart file: nothing happens", std::nullopt, true, true, false, "", std::nullopt},
        {"no new executable: start still honoured", "yes\r\nyes\r\n", false, false, false, "old",
         "no\r\nyes\r\n"},
        {"neither", "no\r\nno\r\n", true, false, false, "", "no\r\nno\r\n"},
        {"empty restart file", "", true, false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("tumblenest", old_shell);
        ::chmod(dir.file("tumblenest").c_str(), 0755);
        if (c.new_executable) dir.write("newexe.bin", new_shell);
        if (c.restart) dir.write("restart.ini", *c.restart);

        const SwapOutcome outcome = swapAndRestart(dir.path() + "/");

        EXPECT_EQ(!outcome.error.empty(), c.error) << outcome.error;
        if (c.error) {
            // A missing restart file is reported with its full path in double quotes.
            EXPECT_NE(outcome.error.find("\"" + dir.file("restart.ini") + "\""), std::string::npos);
        }
        EXPECT_EQ(outcome.replaced, c.replaced);
        EXPECT_FALSE(outcome.replace_error);
        EXPECT_EQ(dir.read("tumblenest"), c.replaced ? new_shell : old_shell);
        if (c.new_executable) {
            EXPECT_EQ(dir.read("newexe.bin"), new_shell) << "never deleted";
        }
        // An empty started marker means that no shell may have started.
        EXPECT_EQ(outcome.shell_started, *c.started != '\0');
        if (*c.started != '\0') {
            EXPECT_TRUE(fake::eventually([&] { return dir.exists("started"); }));
            EXPECT_EQ(dir.read("started"), c.started);
        } else {
            // A start can only be ruled out after a pause: 200 ms gives a shell started in error
            // time to write its marker.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_FALSE(dir.exists("started"));
        }
        EXPECT_EQ(dir.exists("restart.ini"), c.restart_after.has_value());
        if (c.restart_after) {
            EXPECT_EQ(dir.read("restart.ini"), *c.restart_after);
        }
    }
}

// After the first run the first line reads "no" but the second still reads "yes". A second run
// therefore copies the newer executable again, starts nothing and leaves restart.ini as it was.
TEST(SwapTest, SecondRunAfterReplaceAndStartCopiesAgainButStartsNothing) {
    TempDir dir;
    dir.write("tumblenest", fake::markerScript("old"));
    dir.write("newexe.bin", fake::markerScript("new"));
    dir.write("restart.ini", "yes\r\nyes\r\n");
    ASSERT_TRUE(swapAndRestart(dir.path() + "/").shell_started);
    ASSERT_TRUE(fake::eventually([&] { return dir.exists("started"); }));
    ::unlink(dir.file("started").c_str());
    dir.write("newexe.bin", fake::markerScript("newer"));

    const SwapOutcome again = swapAndRestart(dir.path() + "/");
    EXPECT_TRUE(again.replaced);
    EXPECT_FALSE(again.shell_started);
    EXPECT_EQ(dir.read("tumblenest"), fake::markerScript("newer"));
    EXPECT_EQ(dir.read("restart.ini"), "no\r\nyes\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(dir.exists("started"));
}

TEST(SwapTest, FailedCopyKeepsTheOldShellWholeAndStillStartsIt) {
    TempDir dir;
    dir.write("tumblenest", fake::markerScript("old"));
    ::chmod(dir.file("tumblenest").c_str(), 0755);
    // Writing a file inside it makes newexe.bin a directory, so the copy must fail.
    dir.write("newexe.bin/not-a-file", "");
    dir.write("restart.ini", "yes\r\nyes\r\n");

    const SwapOutcome outcome = swapAndRestart(dir.path() + "/");
    EXPECT_TRUE(outcome.error.empty()) << outcome.error;
    EXPECT_FALSE(outcome.replaced);
    // The failed copy shows only in replace_error. error stays empty because restart.ini was read
    // and followed.
    EXPECT_TRUE(outcome.replace_error);
    EXPECT_EQ(dir.read("tumblenest"), fake::markerScript("old"));
    EXPECT_TRUE(fake::eventually([&] { return dir.exists("started"); }));
    EXPECT_EQ(dir.read("started"), "old");
}

TEST(SwapTest, ShellThatCannotBeStartedIsReported) {
    TempDir dir;
    dir.write("restart.ini", "yes\r\n");
    const SwapOutcome outcome = swapAndRestart(dir.path() + "/");
    EXPECT_FALSE(outcome.shell_started);
    // With no tumblenest at all, the requested start fails and the error names the shell's path in
    // quotes.
    EXPECT_NE(outcome.error.find("\"" + dir.file("tumblenest") + "\""), std::string::npos) << outcome.error;
}

}  // namespace
}  // namespace tn::updater

namespace tn::updater {
namespace {

// A "newexe.bin" that is no executable for this machine would leave nothing to start after the swap:
// the old shell stays and is started as the restart file asks.
TEST(SwapTest, RefusesANewExecutableThatIsNotAnElfProgramForThisMachine) {
    std::string foreign = fake::markerScript("foreign");
    // Byte 18 begins the ELF machine field, so flipping bits there names a machine other than this
    // one.
    foreign[18] = static_cast<char>(foreign[18] ^ 0x7f);  // another machine
    std::string wrong_class = fake::markerScript("class");
    // Byte 4 is the ELF class, 1 for 32-bit and 2 for 64-bit, so this picks the class this build
    // does not use.
    wrong_class[4] = static_cast<char>(sizeof(void*) == 8 ? 1 : 2);
    const std::pair<const char*, std::string> cases[] = {
        {"script", "#!/bin/sh\nprintf new > \"${0%/*}/started\"\n"},
        {"web page", "<html><body>Not Found</body></html>"},
        {"empty", ""},
        {"short ELF magic",
         "\x7f"
         "ELF"},
        {"other machine", foreign},
        {"other class", wrong_class},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        dir.write("tumblenest", fake::markerScript("old"));
        ::chmod(dir.file("tumblenest").c_str(), 0755);
        dir.write("newexe.bin", bytes);
        dir.write("restart.ini", "yes\r\nyes\r\n");

        const SwapOutcome outcome = swapAndRestart(dir.path() + "/");
        EXPECT_FALSE(outcome.replaced);
        EXPECT_EQ(outcome.replace_error, std::make_error_code(std::errc::executable_format_error));
        EXPECT_EQ(dir.read("tumblenest"), fake::markerScript("old"));
        EXPECT_TRUE(fake::eventually([&] { return dir.exists("started"); }));
        EXPECT_EQ(dir.read("started"), "old");
    }
    // The unaltered marker passes the check, so each case above is refused only for the bytes it
    // changed.
    EXPECT_TRUE(isExecutableForThisMachine(fake::markerScript("ok")));
}

}  // namespace
}  // namespace tn::updater
