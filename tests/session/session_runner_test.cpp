// The session runner as a process, with stand-ins for the shell and the updater: copies of bash named
// "tumblenest" and "update" (so that /proc/<pid>/exe names the copy, as for the real programs), whose
// behaviour comes from BASH_ENV. The stand-in shell takes the next word of "plan" at each start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace tn::session {
namespace {

using namespace std::chrono_literals;

// Start n reads word n of "plan":
//   0, 1       exit with that code
//   segv       die by SIGSEGV
//   slow0      exit 0 after a while
//   update     start the updater (which starts the shell again unless "no-restart" exists), exit 0
//   wait       run until SIGTERM, then exit 0
const char* const kBehaviour = R"sh(D=${0%/*}
case "${0##*/}" in
tumblenest)
    n=$(( $(cat "$D/starts" 2>/dev/null || echo 0) + 1 ))
    echo $n > "$D/starts"
    set -- $(cat "$D/plan")
    eval "word=\${$n:-0}"
    case "$word" in
        segv) kill -SEGV $$ ;;
        slow0) sleep 0.8; echo slow >> "$D/log"; exit 0 ;;
        update)
            # As the real shell does, the updater is running before the shell ends.
            "$D/update" </dev/null &
            while [ "$(readlink /proc/$!/exe)" != "$D/update" ]; do sleep 0.01; done
            exit 0 ;;
        wait) trap 'echo term >> "$D/log"; exit 0' TERM; while :; do sleep 0.05; done ;;
        *) exit "$word" ;;
    esac ;;
update)
    sleep 0.3
    [ -e "$D/no-restart" ] && exit 0
    # Ends at once: the new shell may not run the shell's executable yet when the runner hears of it.
    "$D/tumblenest" </dev/null &
    exit 0 ;;
esac
)sh";

class SessionRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"tumblenest", "update"}) {
            copyBash(dir.file(name));
        }
        dir.write("behaviour.sh", kBehaviour);
    }
    static void copyBash(const std::string& to) {
        std::string binary;
        if (FILE* in = std::fopen("/bin/bash", "rb")) {
            char buffer[65536];
            std::size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
                binary.append(buffer, got);
            std::fclose(in);
        }
        FILE* out = std::fopen(to.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(binary.data(), 1, binary.size(), out);
        std::fclose(out);
        ::chmod(to.c_str(), 0755);
    }

    pid_t start(const std::string& plan) {
        dir.write("plan", plan);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::setenv("BASH_ENV", dir.file("behaviour.sh").c_str(), 1);
            ::execl(TN_SESSION_RUNNER, TN_SESSION_RUNNER, dir.path().c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }
    // The runner's exit code, or -1 when it is still running after the time-out (it is then killed).
    static int finish(pid_t pid, std::chrono::milliseconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string starts() const {
        std::string text = dir.read("starts");
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    test::TempDir dir;
};

TEST_F(SessionRunnerTest, RestartsADeadShellUntilItExitsOnPurposeAndGivesUpOnALoop) {
    const struct {
        const char* plan;
        int runner_code;
        const char* starts;
    } cases[] = {
        {"0", 0, "1"},                    // "Exit Program": the session ends with the shell
        {"segv 1 2 0", 0, "4"},           // a crash and failed exits: started again each time
        {"1 1 1 1 1 1 1 1 1 1", 1, "6"},  // five restarts within a minute, then the session ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        ::unlink(dir.file("starts").c_str());
        EXPECT_EQ(finish(start(c.plan)), c.runner_code);
        EXPECT_EQ(starts(), c.starts);
    }
}

TEST_F(SessionRunnerTest, FollowsTheShellTheUpdaterStartsAndNeverLeavesTheChildWithoutOne) {
    const struct {
        const char* plan;
        bool updater_restarts;
        const char* starts;
        const char* log = "";
    } cases[] = {
        // The updater's shell outlives the updater: the runner adopts it and ends with it (had it not
        // adopted it, it would have started a third shell at once).
        {"update slow0", true, "2", "slow\n"},
        // The updater's shell dies while the updater still runs, or the updater starts none: the
        // runner starts one itself.
        {"update segv 0", true, "3"},
        {"update 0", false, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        ::unlink(dir.file("starts").c_str());
        ::unlink(dir.file("log").c_str());
        ::unlink(dir.file("no-restart").c_str());
        if (!c.updater_restarts) dir.write("no-restart", "");
        EXPECT_EQ(finish(start(c.plan)), 0);
        EXPECT_EQ(starts(), c.starts);
        EXPECT_EQ(dir.read("log"), c.log);  // the runner ended only after the adopted shell
    }
}

TEST_F(SessionRunnerTest, ATerminationSignalIsPassedToTheShellAndNothingRestarts) {
    const pid_t runner = start("wait 0");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (starts() != "1" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(200ms);  // the stand-in sets its trap after writing "starts"
    ::kill(runner, SIGTERM);
    EXPECT_EQ(finish(runner), 0);
    EXPECT_EQ(dir.read("log"), "term\n");
    EXPECT_EQ(starts(), "1");
}

TEST_F(SessionRunnerTest, SwitchesOffNoSandbox) {
    dir.write("behaviour.sh",
              "env | grep -E '^QTWEBENGINE_(DISABLE_SANDBOX|CHROMIUM_FLAGS)=' > \"${0%/*}/env\"; exit 0\n");
    dir.write("plan", "0");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("BASH_ENV", dir.file("behaviour.sh").c_str(), 1);
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --lang=fr --disable-setuid-sandbox", 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::execl(TN_SESSION_RUNNER, TN_SESSION_RUNNER, dir.path().c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_EQ(finish(pid), 0);
    EXPECT_EQ(dir.read("env"), "QTWEBENGINE_CHROMIUM_FLAGS=--lang=fr\n");
}

}  // namespace
}  // namespace tn::session
