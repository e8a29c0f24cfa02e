// The update side inside the assembled shell, on the scripted client: the "Updates" page's button and
// its messages, the page's progress controls, the proxy of the General page, and the restart through
// the updater after an update that brought a new executable.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <string>
#include <vector>

#include "access/scramble.h"
#include "app/main_form.h"
#include "app/shell_assembly.h"
#include "app/shell_updates.h"
#include "support/qt_support.h"
#include "support/shell_services.h"
#include "support/temp_dir.h"
#include "updates/qt/updates_page.h"
#include "updates/update_manifest.h"

namespace tn {
namespace {

// Looks up a descendant by object name. A missing one is recorded as a failure naming it, and null
// is returned.
template <class T>
T* child(QWidget* page, const char* name) {
    T* found = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

constexpr const char* kServer = "http://s/";

class UpdatesQtTest : public ::testing::Test {
protected:
    UpdatesQtTest() {
        test::qtApp();
        dir.write("files/index.htm", "<html><body>home</body></html>");
        dir.write("files/blank.html", "<html></html>");
        dir.write("files/summary.ini", "Old notes\r\n");
        dir.write("files/activities.ini", "");
        dir.write("Activities/.keep", "");
        std::string settings;
        for (int i = 0; i < 25; ++i) {
            const std::string line = i == 0    ? ScrambleText("parent")
                                     : i == 5  ? "5"
                                     : i == 7  ? "000000000000"
                                     : i == 8  ? "202601010000"
                                     : i == 10 ? kServer
                                               : "";
            settings += line + "\r\n";
        }
        dir.write("files/config.ini", settings);
        // Built in the body, after doubles exists, so it is held through unique_ptr. page points
        // into this shell and is valid only while the shell lives.
        shell =
            std::make_unique<AssembledShell>(doubles.startShell(dir.path() + "/", [this] { ++terminated; }));
        page = shell->pages().updates;
    }

    // Both scripted clients get the same reply at the full address, so the body is served
    // whichever client fetches the file.
    void serve(const std::string& name, const std::string& body) {
        doubles.http.replyText(kServer + name, body);
        doubles.picture_http.replyText(kServer + name, body);
    }
    // Serves a version newer than the one in settings, new notes, the new-executable flag, an
    // executable body, and a server file that points back to kServer. Any other file the engine
    // asks for, such as blacklist.ini, goes unanswered, which the first test expects in its
    // report.
    void serveUpdate(const std::string& newexe) {
        serve("currentversion.ini", "202612110000");
        serve("summary.ini", "New notes");
        serve("newexe.ini", newexe);
        serve("tumblenest.exe", elfHeader());
        serve("currentserver.ini", kServer);
    }
    // The smallest file the engine takes for an executable of this machine: a copy of this program's
    // ELF header.
    static std::string elfHeader() {
        // If the open fails, 64 zero bytes are returned. Otherwise the result is cut to the bytes
        // actually read.
        std::string bytes(64, '\0');
        if (FILE* f = std::fopen("/proc/self/exe", "rb")) {
            const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
            bytes.resize(n);
            std::fclose(f);
        }
        return bytes;
    }
    // Steps both doubles until neither has work left, since a reply on one may start a request on
    // the other.
    void clickCheck() {
        child<QPushButton>(page, "ManualUpdateButton")->click();
        while (doubles.http.step() || doubles.picture_http.step()) {
        }
    }

    test::TempDir dir;
    test::RecordingServices doubles;
    int terminated = 0;
    std::unique_ptr<AssembledShell> shell;
    UpdatesPage* page = nullptr;
};

// The first check runs with nothing served, so it fails to connect.
TEST_F(UpdatesQtTest, CheckForUpdatesRunsTheEngineAndShowsItsMessages) {
    EXPECT_EQ(child<QLabel>(page, "VersionLabel")->text(), QStringLiteral("202601010000"));
    EXPECT_EQ(child<QPlainTextEdit>(page, "UpdateSummary")->toPlainText(), QStringLiteral("Old notes"));

    // No server.
    clickCheck();
    EXPECT_EQ(doubles.dialogs.shown, std::vector<QString>{QStringLiteral("Unable to Connect to Server")});
    EXPECT_FALSE(child<QLabel>(page, "PleaseWaitLabel")->isVisibleTo(page));

    // A newer version: every text file is asked for; while the check runs the button says so and
    // takes no click. The missing files are one report on the page, and one "Done!" box points at it.
    doubles.dialogs.shown.clear();
    doubles.dialogs.captions.clear();
    serveUpdate("no");
    // Clicked directly rather than through clickCheck, so the busy text and the disabled button
    // can be seen before any reply arrives.
    auto* button = child<QPushButton>(page, "ManualUpdateButton");
    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("Update Running..."));
    EXPECT_FALSE(button->isEnabled());
    while (doubles.http.step() || doubles.picture_http.step()) {
    }
    EXPECT_EQ(button->text(), QStringLiteral("Check For Updates"));
    EXPECT_EQ(doubles.dialogs.shown, std::vector<QString>{QString::fromUtf8(kUpdateCompleteWithProblems)});
    EXPECT_EQ(doubles.dialogs.captions.back(), QStringLiteral("Done!"));
    auto* report = child<QLabel>(page, "UpdateReportLabel");
    EXPECT_TRUE(report->isVisibleTo(page));
    EXPECT_TRUE(report->text().startsWith(QStringLiteral("blacklist.ini could not be downloaded: ")))
        << report->text().toStdString();
    EXPECT_EQ(child<QLabel>(page, "VersionLabel")->text(), QStringLiteral("202612110000"));
    EXPECT_EQ(child<QPlainTextEdit>(page, "UpdateSummary")->toPlainText(), QStringLiteral("New notes"));
    // The new summary is also written to files/summary.ini, with a CRLF end.
    EXPECT_EQ(dir.read("files/summary.ini"), "New notes\r\n");
    EXPECT_TRUE(child<QPushButton>(page, "ManualUpdateButton")->isEnabled());
    EXPECT_FALSE(child<QLabel>(page, "DownloadStatusLabel")->isVisibleTo(page));
    EXPECT_FALSE(child<QProgressBar>(page, "UpdateProgressBar")->isVisibleTo(page));
    EXPECT_FALSE(child<QLabel>(page, "PleaseWaitLabel")->isVisibleTo(page));
    // Taskbar progress must be made visible at least once during the check and be hidden at the
    // end.
    const auto taskbar = doubles.log->starting("progress visible");
    EXPECT_NE(std::find(taskbar.begin(), taskbar.end(), "progress visible 1"), taskbar.end());
    EXPECT_EQ(taskbar.back(), "progress visible 0");
    EXPECT_EQ(shell->form().model().SettingsList.line(setting::kVersionStamp), "202612110000");
    // With "no" in newexe.ini the update restarts nothing.
    EXPECT_EQ(terminated, 0);
}

TEST_F(UpdatesQtTest, UpdateAnywayWithANewExecutableRestartsThroughTheUpdater) {
    serveUpdate("yes");
    // The stamp is set equal to the served version, both in settings and in the engine's display,
    // so the version is not newer and the engine asks "Update Anyway?". Both queued answers are
    // yes.
    shell->form().model().SettingsList.set(setting::kVersionStamp, "202612110000");
    shell->form().updates()->engine().display().version = "202612110000";
    doubles.dialogs.answers = {true, true};
    clickCheck();
    // Boxes shown without a caption are dropped, leaving only the two captioned questions.
    std::vector<QString> captions;  // the engine's own boxes (missing files) have none
    for (const QString& caption : doubles.dialogs.captions)
        if (!caption.isEmpty()) captions.push_back(caption);
    EXPECT_EQ(captions,
              (std::vector<QString>{QStringLiteral("Update Anyway?"), QStringLiteral("Update Complete!")}));
    EXPECT_EQ(
        doubles.dialogs.shown.back(),
        QStringLiteral("Update is complete. Please restart Tumblenest so the upgrades may take affect"));
    EXPECT_EQ(dir.read("newexe.bin"), elfHeader());
    // The first line reads "yes" here but "no" in the later-exit test below, whose name says the
    // shell is not started again.
    EXPECT_EQ(dir.read("restart.ini"), "yes\r\nyes\r\n");
    EXPECT_EQ(shell->form().model().RestartMemo.at_or_empty(0), "Already Restarting");
    const auto opens = doubles.log->starting("shellOpen");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_NE(opens.front().find(dir.path() + "/update"), std::string::npos) << opens.front();
    EXPECT_EQ(terminated, 1);
}

TEST_F(UpdatesQtTest, ALaterExitWithAPendingRestartSwapsWithoutStartingTheShellAgain) {
    serveUpdate("yes");
    clickCheck();
    EXPECT_TRUE(doubles.dialogs.shown.back().startsWith(QStringLiteral("Update Complete")))
        << "no restart offered";
    EXPECT_FALSE(dir.exists("restart.ini"));
    doubles.dialogs.answers = {true};
    shell->form().ExitButtonClick();
    EXPECT_EQ(dir.read("restart.ini"), "no\r\nyes\r\n");
    EXPECT_EQ(doubles.log->starting("shellOpen").size(), 1u);
    EXPECT_EQ(terminated, 1);
}

// Button5 applies the two fields to the settings lines, and the next check's requests go through
// that proxy.
TEST_F(UpdatesQtTest, ProxyApplyAndTheAutomaticUpdatesBox) {
    auto* general = shell->form().findChild<QWidget*>(QStringLiteral("GeneralTAB1"));
    ASSERT_NE(general, nullptr);
    child<QLineEdit>(general, "ProxyAddressEditBox")->setText(QStringLiteral("proxy.example"));
    child<QLineEdit>(general, "PortEditBox")->setText(QStringLiteral("3128"));
    child<QPushButton>(general, "Button5")->click();
    Settings& settings = shell->form().model().SettingsList;
    EXPECT_EQ(settings.line(setting::kProxyAddress), "proxy.example");
    EXPECT_EQ(settings.line(setting::kProxyPort), "3128");
    clickCheck();
    ASSERT_FALSE(doubles.http.calls().empty());
    EXPECT_EQ(doubles.http.calls().back().proxy_host, "proxy.example");
    EXPECT_EQ(doubles.http.calls().back().proxy_port, 3128);

    // A port that is no number: said so, and the lines stay.
    doubles.dialogs.shown.clear();
    child<QLineEdit>(general, "ProxyAddressEditBox")->setText(QStringLiteral("other.example"));
    child<QLineEdit>(general, "PortEditBox")->setText(QStringLiteral("31x"));
    child<QPushButton>(general, "Button5")->click();
    // A port that does not parse as a number gives this message and leaves both lines as they
    // were, the address included.
    EXPECT_EQ(doubles.dialogs.shown,
              std::vector<QString>{QStringLiteral("'31x' is not a valid integer value.")});
    EXPECT_EQ(settings.line(setting::kProxyAddress), "proxy.example");
    EXPECT_EQ(settings.line(setting::kProxyPort), "3128");

    // The box on the page is what the settings save writes into line 9.
    auto* box = child<QCheckBox>(page, "AutoUpdateEnableCheckBox");
    EXPECT_FALSE(box->isChecked());
    box->setChecked(true);
    ASSERT_TRUE(shell->form().SaveSettingsButtonClick());
    EXPECT_EQ(settings.line(setting::kAutomaticUpdates), "yes");
}

// The fixture's address fills the field, and the hint stays hidden while it is valid.
TEST_F(UpdatesQtTest, TheServerAddressFieldAndThePinnedKey) {
    Settings& settings = shell->form().model().SettingsList;
    auto* address = child<QLineEdit>(page, "ServerAddressEdit");
    auto* hint = child<QLabel>(page, "ServerAddressHint");
    EXPECT_EQ(address->text(), QString::fromLatin1(kServer));
    EXPECT_FALSE(hint->isVisibleTo(page));
    // An address that is none is said so and not saved; a good one is saved with the settings.
    address->setText(QStringLiteral("ftp://elsewhere/"));
    EXPECT_TRUE(hint->isVisibleTo(page));
    // A save while the field holds an address that is not accepted keeps the old address in
    // settings.
    ASSERT_TRUE(shell->form().SaveSettingsButtonClick());
    EXPECT_EQ(settings.line(setting::kServerBaseAddress), kServer);
    address->setText(QStringLiteral("https://updates.example/tn/"));
    EXPECT_FALSE(hint->isVisibleTo(page));
    ASSERT_TRUE(shell->form().SaveSettingsButtonClick());
    EXPECT_EQ(settings.line(setting::kServerBaseAddress), "https://updates.example/tn/");
    // The address must reach the file on disk as a whole CRLF-ended line.
    EXPECT_NE(dir.read("files/config.ini").find("https://updates.example/tn/\r\n"), std::string::npos);

    auto* key_label = child<QLabel>(page, "UpdateKeyLabel");
    EXPECT_TRUE(key_label->text().contains(QStringLiteral("anyone on the network path")));
    const KeyPair key = generateKeyPair();
    dir.write("key.secret", formatSecretKey(key));
    dir.write("key.pub", formatPublicKey(key.public_key));
    // A file that is no public key is refused; a public key is pinned once confirmed.
    doubles.dialogs.files = {QString::fromStdString(dir.file("key.secret")),
                             QString::fromStdString(dir.file("key.pub"))};
    doubles.dialogs.answers = {true};
    child<QPushButton>(page, "PinKeyButton")->click();
    EXPECT_FALSE(dir.exists(kPinnedKeyFile));
    ASSERT_FALSE(doubles.dialogs.shown.empty());
    EXPECT_TRUE(doubles.dialogs.shown.back().contains(QStringLiteral("is not a public update key")));
    // The second pick is the public key; once confirmed, it is pinned in exactly its formatted
    // text.
    child<QPushButton>(page, "PinKeyButton")->click();
    EXPECT_EQ(dir.read(kPinnedKeyFile), formatPublicKey(key.public_key));
    EXPECT_TRUE(key_label->text().contains(QString::fromStdString(keyFingerprint(key.public_key))));

    // With the key pinned, a server that does not sign installs nothing, and the page says why.
    serve("currentserver.ini", "http://s/");
    serve("currentversion.ini", "202612110000");
    // Put back to kServer, because the save above changed it to the https address.
    settings.set(setting::kServerBaseAddress, kServer);
    clickCheck();
    auto* report = child<QLabel>(page, "UpdateReportLabel");
    EXPECT_TRUE(report->isVisibleTo(page));
    EXPECT_TRUE(report->text().contains(QStringLiteral("no signed manifest")))
        << report->text().toStdString();
    // The version stamp is unchanged, showing that nothing was installed.
    EXPECT_EQ(settings.line(setting::kVersionStamp), "202601010000");
}

}  // namespace
}  // namespace tn
