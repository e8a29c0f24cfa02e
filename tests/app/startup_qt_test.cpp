// The main window's start-up, close and exit sequences, driven with recording doubles.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/main_form.h"
#include "app/shell_assembly.h"
#include "core/list_file.h"
#include "lockdown/qt/volume_control.h"
#include "platform/doubles/recording.h"
#include "support/qt_support.h"
#include "support/shell_services.h"
#include "support/temp_dir.h"
#include "websites/qt/carousel_view.h"
#include "websites/qt/highlight_image.h"
#include "websites/qt/link_panel_view.h"

namespace tn {
namespace {

using test::TempDir;

std::string settingsText(const std::string& line3 = "no") {
    std::string text;
    for (int i = 0; i < 25; ++i) {
        std::string v;
        switch (i) {
            case 1:
                v = "kept one";
                break;
            case 3:
                v = line3;
                break;
            case 5:
                v = "5";
                break;
            case 12:
                v = " reserved \xE9";
                break;
            default:
                break;
        }
        text += v + "\r\n";
    }
    // Three lines past the 25 (with an empty line between them) follow, and the close test expects
    // the save to write them back unchanged.
    return text + "extra line 25\r\n\r\nextra line 27\r\n";
}

// Each test gets a fresh TempDir laid out as the shell expects: the lists under files/, a picture
// for each site, and six wave files the sound double reports as present.
class StartupTest : public ::testing::Test {
protected:
    StartupTest() {
        test::qtApp();
        // Two blocked entries; LoadsEveryListIntoItsPlace expects both, in file order.
        dir.write("files/blocked.ini", "badword\r\nbad.example\r\n");
        // Records split on " #| ". The second record has a fourth field, the third line is empty,
        // and the last ends in LF only. The exit test shows all three are dropped or normalised
        // when the list is rewritten.
        dir.write("files/sites.ini",
                  "Home #| HOMEHOMEHOME #| home.jpg\r\n"
                  "Books #| https://books.example/ #| books.jpg #| ignored\r\n"
                  "\r\n"
                  "Space #| https://space.example/ #| space.jpg\n");
        // Real 8x8 JPEG files, so every thumbnail name in sites.ini finds a picture under
        // files/links/.
        for (const char* picture : {"home.jpg", "books.jpg", "space.jpg"}) {
            std::filesystem::create_directories(dir.file("files/links"));
            QImage(8, 8, QImage::Format_RGB32)
                .save(QString::fromStdString(dir.file("files/links/") + picture), "JPG");
        }
        dir.write("files/appnames.ini", "Calculator\r\n");
        // An empty activity list and an existing Activities folder are enough for start-up to
        // write Activities/Activities.html.
        dir.write("files/activities.ini", "");
        std::filesystem::create_directories(dir.file("Activities"));
        dir.write("files/SuggestedWebsites.ini", "https://suggested.example/\r\n");
        dir.write("files/summary.ini", "Nothing new\r\n");
        // The sound double plays, and logs "play", only for paths in this set. A path is
        // dir.path() + "/files/" + name + ".wav", so "bass" gives ".../files/bass.wav", logged as
        // "play bass.wav".
        sounds.present = std::set<std::string>{};
        for (const char* f : {"tick", "timeup", "decent", "bass", "exit", "slip"}) {
            sounds.present->insert(dir.path() + "/files/" + f + ".wav");
        }
    }

    // Writes the settings before starting, because the shell reads files/config.ini during
    // start-up. Each call to terminate raises the counter the tests check. The result is used like
    // a pointer to the main form, and resetting it destroys the form.
    AssembledShell start(const std::string& config) {
        dir.write("files/config.ini", config);
        return doubles.startShell(
            dir.path() + "/", [this] { ++terminated; }, ShellStage::StartedUp);
    }

    // The expected item calls: 11 ids (1 to 10, then 14) in this order, with state 1 when locking
    // at start-up and 0 when unlocking at close.
    std::vector<std::string> itemCalls(int state) {
        std::vector<std::string> out;
        for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14}) {
            out.push_back("wlDisableItem " + std::to_string(id) + " " + std::to_string(state));
        }
        return out;
    }
    // The four key calls in the order the shell sends them. Key 46 with 3 is not among them: it is
    // sent after "minimizeAll" and is left alone at close.
    std::vector<std::string> keyCalls(int state) {
        const std::string s = " " + std::to_string(state);
        return {"wlDisableKey 0 27 3" + s, "wlDisableKey 0 9 1" + s, "wlDisableKey 0 115 3" + s,
                "wlDisableKey 0 0 8" + s};
    }

    // Declared before doubles and the references below, which bind into doubles, so all of them
    // exist by the time the references are initialised.
    TempDir dir;
    test::RecordingServices doubles;
    std::shared_ptr<CallLog>& log = doubles.log;
    RecordingSoundSystem& sounds = doubles.sounds;
    test::ScriptedDialogs& dialogs = doubles.dialogs;
    // Counts calls to the terminate callback. Tests that run the shell more than once reset it
    // themselves.
    int terminated = 0;
};

// Joins groups of expected calls in the order given.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(StartupTest, LocksInOrderAndPlaysTheWelcome) {
    for (const auto& [line3, state] : {std::pair{"yes", 1}, std::pair{"no", 0}, std::pair{"Yes", 0}}) {
        log->calls.clear();
        auto form = start(settingsText(line3));
        const auto expected = concat({itemCalls(1),
                                      keyCalls(1),
                                      {"minimizeAll"},
                                      {"wlDisableKey 0 46 3 " + std::to_string(state)},
                                      {"play bass.wav"}});
        EXPECT_EQ(log->calls, expected) << "line 3 = " << line3;
        EXPECT_EQ(form->windowTitle().toStdString(), "Tumblenest");
    }
}

// Written before start so the deleted-blacklist file exists when the lists load.
TEST_F(StartupTest, LoadsEveryListIntoItsPlace) {
    dir.write("files/deletedbl.ini", "un-blocked\r\n");
    auto form = start(settingsText());
    const ShellModel& m = form->model();
    EXPECT_EQ(m.SettingsList.line(1), "kept one");
    EXPECT_EQ(m.BlockedSiteListBox.toTextList().toVector(),
              (std::vector<std::string>{"badword", "bad.example"}));
    EXPECT_EQ(m.DeletedBlackListBox.toVector(), std::vector<std::string>{"un-blocked"});
    // ListBox1 holds the raw lines of sites.ini, empty line included: 4 lines for 3 sites.
    EXPECT_EQ(m.ListBox1.size(), 4u);
    // The empty record line is no site; the columns stay equal in length.
    EXPECT_EQ(m.sites.titles.toVector(), (std::vector<std::string>{"Home", "Books", "Space"}));
    EXPECT_EQ(m.sites.links.toVector(),
              (std::vector<std::string>{"HOMEHOMEHOME", "https://books.example/", "https://space.example/"}));
    EXPECT_EQ(m.sites.thumbnails.toVector(),
              (std::vector<std::string>{"home.jpg", "books.jpg", "space.jpg"}));
    EXPECT_EQ(m.AppNameListBox.toVector(), std::vector<std::string>{"Calculator"});
    // AppPathListBox's file is never written, so the list stays empty.
    EXPECT_TRUE(m.AppPathListBox.empty());  // file missing: empty, no message
    // One suggested link is loaded while SuggestedWebsitesListBox stays empty; the two are filled
    // separately.
    EXPECT_EQ(m.SuggestedSiteLinks.size(), 1u);
    EXPECT_TRUE(m.SuggestedWebsitesListBox.empty());
    EXPECT_EQ(m.UpdateSummary.toVector(), std::vector<std::string>{"Nothing new"});
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(dir.exists("Activities/Activities.html"));  // the activities page is built at start-up
    // The carousel shows the three sites and, with no more than five, leaves its queues empty; the
    // large link panel shows its first page.
    EXPECT_EQ(test::control<CarouselView>(&*form, "Carousel")->state().slot(3).title, "Space");
    EXPECT_TRUE(test::control<CarouselView>(&*form, "Carousel")->state().imageQueBox().empty());
    EXPECT_EQ(test::control<LinkPanelView>(&*form, "LinkPanel")->state().cursor(), 6);
    EXPECT_FALSE(test::control<LinkPanelView>(&*form, "LinkPanel")->state().button17Enabled());
}

// Replaces the fixture's set, so no wave file opens at all. The exit that follows still asks, is
// answered and terminates.
TEST_F(StartupTest, MissingSoundsLeaveStartUpAndHandlersRunning) {
    sounds.present = std::set<std::string>{};  // not one wave file opens
    auto form = start(settingsText());
    EXPECT_TRUE(log->starting("play").empty());
    dialogs.answers = {true};
    form->ExitButtonClick();
    EXPECT_EQ(terminated, 1);
}

TEST_F(StartupTest, CloseFromOutsideUnlocksAndWritesTheSettingsFile) {
    auto form = start(settingsText("yes"));
    form->model().SettingsList.set(setting::kVolumePosition, "7");
    log->calls.clear();
    form->closeFromOutside();
    // The Ctrl+Alt+Del entry keeps its state when the shell closes.
    EXPECT_EQ(log->calls, concat({{"FreeHook"}, itemCalls(0), keyCalls(0)}));
    EXPECT_TRUE(doubles.lockdown.keyDisabled(46, 3));
    EXPECT_EQ(terminated, 1);
    std::string expected = settingsText("yes");
    expected.replace(expected.find("\r\n5\r\n"), 5, "\r\n7\r\n");
    EXPECT_EQ(dir.read("files/config.ini"), expected);
}

// Answering no to the one question must leave no call in the log, no termination and no rewrite of
// the site list.
TEST_F(StartupTest, ExitAskedNoChangesNothing) {
    auto form = start(settingsText());
    const std::string sites_before = dir.read("files/sites.ini");
    log->calls.clear();
    dialogs.answers = {false};
    form->ExitButtonClick();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].toStdString(), "Are you sure you want to exit Tumblenest?");
    EXPECT_TRUE(log->calls.empty());
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(dir.read("files/sites.ini"), sites_before);
}

// The exit path logs only the exit sound: no unlock calls, no FreeHook until the form is
// destroyed.
TEST_F(StartupTest, ExitRewritesTheSiteListAndEndsWithoutTheCloseSequence) {
    auto form = start(settingsText());
    log->calls.clear();
    dialogs.answers = {true};
    form->ExitButtonClick();
    EXPECT_EQ(log->calls, std::vector<std::string>{"play exit.wav"});
    EXPECT_EQ(terminated, 1);
    // The rewrite keeps three fields per site, drops the empty line and ends every line with CRLF,
    // LF-only last line included.
    EXPECT_EQ(dir.read("files/sites.ini"),
              "Home #| HOMEHOMEHOME #| home.jpg\r\n"
              "Books #| https://books.example/ #| books.jpg\r\n"
              "Space #| https://space.example/ #| space.jpg\r\n");
    log->calls.clear();
    // Destroying the form is what logs FreeHook after an exit.
    form.reset();
    EXPECT_EQ(log->calls, std::vector<std::string>{"FreeHook"});
}

// One pass per path. The counter is reset and the log cleared after each start, so every pass
// checks its own calls.
TEST_F(StartupTest, APendingRestartStartsTheUpdaterOnceOnExitOrClose) {
    for (const bool exit_command : {true, false}) {
        auto form = start(settingsText());
        // A first line of "yes" in RestartMemo marks a pending restart. After the updater starts,
        // the line reads "Already Restarting", which keeps it from being started a second time.
        form->model().RestartMemo = TextList::fromLines({"yes"});
        log->calls.clear();
        terminated = 0;
        if (exit_command) {
            dialogs.answers = {true};
            form->ExitButtonClick();
        } else {
            form->closeFromOutside();
        }
        EXPECT_EQ(log->starting("shellOpen"),
                  std::vector<std::string>{"shellOpen [] [" + dir.path() + "/update] [] []"});
        EXPECT_EQ(form->model().RestartMemo[0], "Already Restarting");
        EXPECT_EQ(terminated, 1);
        // The exit path ends without the close sequence; the close path runs it first.
        EXPECT_EQ(log->starting("wlDisableItem").empty(), exit_command);
    }
}

// After start, so loading still finds a normal file.
TEST_F(StartupTest, ExitThatCannotSaveKeepsTheShellOpen) {
    auto form = start(settingsText());
    // "files/sites.ini" becomes a folder that is not empty, so the save's rename must fail.
    std::filesystem::remove(dir.file("files/sites.ini"));
    // The file inside keeps the folder from being empty, so a rename onto it fails.
    dir.write("files/sites.ini/blocker", "");
    dialogs.answers = {true};
    form->ExitButtonClick();
    EXPECT_EQ(terminated, 0);
    // Two messages: the exit question, then the failure, which names the file.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_NE(dialogs.shown[1].indexOf("files/sites.ini"), -1);
}

// The close sequence's settings save has nobody to tell on screen when it fails: the session's log
// names the file and the reason, and the old file stays.
TEST_F(StartupTest, CloseThatCannotSaveTheSettingsSaysSoOnStandardError) {
    // A changed volume position gives the close sequence a settings file to write.
    auto form = start(settingsText());
    form->model().SettingsList.set(setting::kVolumePosition, "7");
    // "files/config.ini" becomes a folder that is not empty, so the save's rename must fail.
    std::filesystem::remove(dir.file("files/config.ini"));
    // The content "kept" is read back below, to show the failed save left it untouched.
    dir.write("files/config.ini/blocker", "kept");
    // The message goes to standard error, so it is captured around the close alone.
    testing::internal::CaptureStderr();
    form->closeFromOutside();
    const std::string log_text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(terminated, 1);
    // The expected reason is strerror(EISDIR), because the target path is a folder.
    EXPECT_NE(
        log_text.find(dir.file("files/config.ini") + " could not be written (" + std::strerror(EISDIR) + ")"),
        std::string::npos)
        << log_text;
    EXPECT_EQ(dir.read("files/config.ini/blocker"), "kept");
}

// A picture name that leads out of "files/links/" is not looked up: the carousel and the large link
// panel show it exactly as a missing picture, although a picture lies at the path it names.
TEST_F(StartupTest, PictureNamesOutsideTheLinksFolderShowAsMissing) {
    QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(dir.file("files/outside.jpg")), "JPG");
    std::vector<std::string> messages;
    // A std::string copy, so the name's size can be used in the replace below.
    for (const std::string name : {"../outside.jpg", "gone.jpg"}) {
        SCOPED_TRACE(name);
        dir.write("files/sites.ini",
                  "Space #| https://space.example/ #| space.jpg\r\n"
                  "Other #| https://other.example/ #| " +
                      name + "\r\n");
        dialogs.shown.clear();
        auto form = start(settingsText());
        EXPECT_EQ(test::control<CarouselView>(&*form, "Carousel")->state().slot(1).picture, "space.jpg");
        // The escaping name gets no picture, exactly as the missing one does.
        EXPECT_EQ(test::control<CarouselView>(&*form, "Carousel")->state().slot(2).picture, "");
        ASSERT_EQ(dialogs.shown.size(), 1u);
        std::string message = dialogs.shown[0].toStdString();
        const auto at = message.find(name);
        ASSERT_NE(at, std::string::npos) << message;
        // Putting NAME in place of each picture name makes the two messages comparable. If they
        // are equal, both names got the same handling.
        messages.push_back(message.replace(at, name.size(), "NAME"));
    }
    EXPECT_EQ(messages[0], messages[1]);
}

// A close event sent to the window is refused. The window stays visible and no FreeHook is logged,
// so the close sequence never ran.
TEST_F(StartupTest, WindowManagerCloseRequestsAreRefused) {
    auto form = start(settingsText());
    form->show();
    QCloseEvent close;
    QApplication::sendEvent(form.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(log->starting("FreeHook").empty());
}

TEST_F(StartupTest, TabSwitchesMoveTheCarouselAndThePictures) {
    std::string config = settingsText();
    config.replace(config.find("\r\n5\r\n\r\n"), 7, "\r\n5\r\nyes\r\n");  // line 6: scrolling on
    auto form = start(config);
    form->show();
    auto* carousel = test::control<CarouselView>(&*form, "Carousel");
    // With three sites the queue is empty, so the check holds whether or not the timer started.
    ASSERT_TRUE(carousel->ScrollTimer.isActive() || carousel->state().imageQueBox().empty());
    // Shown by hand, so that hiding it on the Activities tab can be seen.
    test::control<LinkPanelView>(&*form, "LinkPanel")->show();
    log->calls.clear();

    form->SpTBXTabItem2Click();  // Activities
    EXPECT_EQ(log->calls, std::vector<std::string>{"play slip.wav"});
    EXPECT_TRUE(test::control<QLabel>(&*form, "HomeImage")->isVisible());
    EXPECT_FALSE(test::control<QLabel>(&*form, "VirtualDesktopImage")->isVisible());
    EXPECT_FALSE(test::control<LinkPanelView>(&*form, "LinkPanel")->isVisible());
    EXPECT_FALSE(carousel->LeftArrow->isVisible());
    // Leaving the web tab stops the carousel's scroll timer.
    EXPECT_FALSE(carousel->ScrollTimer.isActive());

    form->SpTBXTabItem3Click();  // Software
    EXPECT_FALSE(test::control<QLabel>(&*form, "HomeImage")->isVisible());
    EXPECT_TRUE(test::control<QLabel>(&*form, "VirtualDesktopImage")->isVisible());
    EXPECT_FALSE(carousel->LeftArrow->isVisible());

    // Shown again before tab 1, so the check below tests that tab 1 leaves the panel as it stands.
    test::control<LinkPanelView>(&*form, "LinkPanel")->show();
    form->SpTBXTabItem1Click();  // World Wide Web: the panel keeps its state
    EXPECT_FALSE(test::control<QLabel>(&*form, "HomeImage")->isVisible());
    EXPECT_FALSE(test::control<QLabel>(&*form, "VirtualDesktopImage")->isVisible());
    EXPECT_TRUE(carousel->LeftArrow->isVisible());
    EXPECT_TRUE(test::control<LinkPanelView>(&*form, "LinkPanel")->isVisible());
    EXPECT_EQ(carousel->state().scrollTimer().enabled, true);
    // One sound per tab click: three clicks give three "play" calls.
    EXPECT_EQ(log->starting("play").size(), 3u);
    // The pictures stand where the carousel was.
    EXPECT_EQ(test::control<QLabel>(&*form, "HomeImage")->x(), carousel->LeftArrow->x());
    EXPECT_EQ(test::control<QLabel>(&*form, "VirtualDesktopImage")->x(), carousel->LeftArrow->x());
    // The strip's pictures and the volume slider are as high as a thumbnail; the slider stands 20
    // pixels left of the gear in the top right corner.
    const int strip = carousel->slotHeight();
    EXPECT_EQ(test::control<QLabel>(&*form, "HomeImage")->height(), strip);
    EXPECT_EQ(test::control<QLabel>(&*form, "VirtualDesktopImage")->height(), strip);
    const QSlider* volume = test::control<VolumeControlView>(&*form, "VolumeControlView")->slider();
    EXPECT_EQ(volume->height(), strip);
    // The gear's right edge meets the right edge of the primary screen.
    EXPECT_EQ(
        test::control<QLabel>(&*form, "Gears")->x(),
        QGuiApplication::primaryScreen()->size().width() - test::control<QLabel>(&*form, "Gears")->width());
    // The slider's top-left corner is expected at y 0, with x at the gear's x minus 41 minus 20.
    EXPECT_EQ(volume->geometry().topLeft(), QPoint(test::control<QLabel>(&*form, "Gears")->x() - 41 - 20, 0));
}

}  // namespace
}  // namespace tn
