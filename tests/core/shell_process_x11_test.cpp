// The real shell program under a private X server: one instance per desktop, no way to close it
// from the keyboard, an orderly end on a termination signal, and a clear stop on a broken settings file.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "platform/linux/x11_windows.h"
#include "support/shell_copy.h"
#include "support/temp_dir.h"
#include "support/x_input.h"
#include "support/x_server.h"

namespace tn {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::eventually;

class ShellProcessTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        server = std::make_unique<test::XServer>(test::XServer::Options{GetParam()});
        ASSERT_TRUE(server->ok());
        x = std::make_unique<test::XConnection>(server->display());
        ASSERT_TRUE(x->ok());
        shell = test::copyShell(dir.path());
    }

    std::unique_ptr<ChildProcess> startShell() {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{shell},
            std::map<std::string, std::string>{{"DISPLAY", server->display()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"TUMBLENEST_REGISTRY_MACHINE", dir.file("registry/machine")},
                                               {"TUMBLENEST_REGISTRY_USER", dir.file("registry/user")}});
    }
    bool shellShown(int count = 1) {
        return eventually([&] { return x->countMapped("Tumblenest") == count; }, 30s);
    }
    ino_t inode(const std::string& relative) {
        struct stat st {};
        return ::stat(dir.file(relative).c_str(), &st) == 0 ? st.st_ino : 0;
    }

    test::TempDir dir;
    std::unique_ptr<test::XServer> server;
    std::unique_ptr<test::XConnection> x;
    std::string shell;
};

TEST_P(ShellProcessTest, SecondInstanceBringsBackTheFirstAndEnds) {
    auto first = startShell();
    ASSERT_TRUE(shellShown());
    X11Windows windows(server->display());
    const auto id = windows.findByTitle("Tumblenest");
    ASSERT_TRUE(id);
    if (GetParam()) {
        // With a window manager the first shell is minimised. A locked shell takes its cover back by
        // itself within moments, so whether the second start or the shell itself brings it back is
        // left open: either way it must end shown and in front.
        x->iconify(*id);
    }
    auto second = startShell();
    EXPECT_EQ(second->wait(30s), 0);
    EXPECT_TRUE(shellShown(1));
    EXPECT_TRUE(first->running());
    if (GetParam()) {
        EXPECT_TRUE(eventually([&] { return windows.foreground() == id; }));
    }
}

TEST_P(ShellProcessTest, AltF4ClosesNothingAndATerminationSignalEndsTheShellInOrder) {
    auto proc = startShell();
    ASSERT_TRUE(shellShown());
    const ino_t before = inode("files/config.ini");
    x->pressKeys({XK_Alt_L, XK_F4});
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(proc->running());
    EXPECT_EQ(x->countMapped("Tumblenest"), 1);

    proc->kill(SIGTERM);
    EXPECT_EQ(proc->wait(30s), 0);
    // The close sequence replaced the settings file (an atomic save gives it a new inode).
    EXPECT_NE(inode("files/config.ini"), before);
}

// Each broken settings file stops the shell with its message box and code 2, and is left as it was:
// too short, a word where a number belongs, a 50 MB number (its message quotes only a prefix, so the
// box is laid out at once), a named pipe (which would block the read for good) and a link to a device
// that never ends.
TEST_P(ShellProcessTest, BrokenSettingsFileStopsWithAMessageAndWritesNothing) {
    const auto settingsText = [](int lines, const std::string& line5) {
        std::string text;
        for (int i = 0; i < lines; ++i)
            text += (i == 5 ? line5 : "") + std::string("\r\n");
        return text;
    };
    const std::string config = dir.file("files/config.ini");
    const struct {
        const char* name;
        std::string text;  // written as a file; empty: made by `make`
        std::function<void()> make;
    } cases[] = {
        {"24 lines", settingsText(24, "5"), {}},
        {"a word in line 6", settingsText(25, "five"), {}},
        {"50 MB in line 6", settingsText(25, std::string(50'000'000, '9')), {}},
        {"a named pipe", {}, [&] { ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0); }},
        {"a link to /dev/zero", {}, [&] { ASSERT_EQ(::symlink("/dev/zero", config.c_str()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(config.c_str());
        if (c.make) {
            c.make();
        } else {
            dir.write("files/config.ini", c.text);
        }
        struct stat before {};
        ASSERT_EQ(::lstat(config.c_str(), &before), 0);
        auto proc = startShell();
        ASSERT_TRUE(eventually([&] { return x->countMapped("Tumblenest cannot start") == 1; }, 30s));
        EXPECT_EQ(x->countMapped("Tumblenest"), 0);
        // The box may take a moment to get the keyboard focus: press Enter until it has gone.
        EXPECT_TRUE(eventually([&] {
            x->pressKeys({XK_Return});
            return proc->wait(200ms) != -1;
        }));
        EXPECT_EQ(proc->wait(1s), 2);
        struct stat after {};
        ASSERT_EQ(::lstat(config.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (!c.make) {
            EXPECT_TRUE(dir.read("files/config.ini") == c.text);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManager, ShellProcessTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Openbox" : "NoWindowManager"; });

}  // namespace
}  // namespace tn
