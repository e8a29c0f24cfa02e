// The "Add Website" window in the real browser engine against a web server on 127.0.0.1: a loaded
// page becomes a thumbnail on disk and a site in the column lists; the title's key filter; titles,
// failures and addresses that must add nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "core/text_list.h"
#include "platform/doubles/faulty_file_system.h"
#include "snapshot/qt/web_snapshot.h"
#include "snapshot/thumb.h"
#include "support/http_server.h"
#include "support/qt_support.h"
#include "support/temp_dir.h"
#include "support/web_view_support.h"
#include "websites/blocked_list.h"
#include "websites/qt/request_guard.h"

namespace tn {
namespace {

using test::settle;
using test::waitFor;

// The page's colour, dark so that the white column of the thumbnail stands out.
constexpr QRgb kPageColour = 0xff2040c0;

int brightness(Rgb c) {
    return (c.red + c.green + c.blue) / 3;
}

class WebSnapTest : public ::testing::Test {
protected:
    WebSnapTest() {
        test::qtApp();
        dir.write("files/blank.html", "<html><body></body></html>");
        dir.write("files/index.htm", "<html><body>home</body></html>");
        blocked.assign(TextList::fromLines({"FORBIDDEN"}));
        navigation = std::make_unique<NavigationRule>(data_dir(), blocked);
        guard = std::make_unique<RequestRule>(*navigation);
        server.page("/final",
                    "<html><body style=\"margin:0;background:#2040c0\">"
                    "<h1 style=\"color:white\">Games</h1></body></html>");
        server.route("/start", {302, "", {{"Location", "/final"}}});
    }
    ~WebSnapTest() override {
        if (form) form->hide();
    }

    void makeForm(IFileSystem& files) {
        form = std::make_unique<TWebSnap>(data_dir(), *navigation, sites, dialogs, files);
        form->open();
        ASSERT_TRUE(waitFor([&] { return form->isVisible(); }));
    }
    std::string data_dir() const { return dir.path() + "/"; }
    QString at(const std::string& path) const { return QString::fromStdString(server.url(path)); }

    // Types the address, presses "Go" and waits until the page is loaded and drawn.
    void load(const std::string& path) {
        form->edtURL->setText(at(path));
        form->Button1->click();
        ASSERT_TRUE(waitFor([&] {
            const QImage picture = form->CapturePage();
            return !picture.isNull() && picture.pixel(400, 500) == kPageColour;
        })) << "the page was never drawn";
    }
    std::vector<std::string> pictures() {
        std::vector<std::string> names;
        defaultFileSystem().listFolder(dir.file("files/links"), names);
        return names;
    }
    bool parkedOnBlankPage() const {
        return form->wb->url() ==
               QUrl::fromLocalFile(QString::fromStdString(data_dir() + "files/blank.html"));
    }

    test::TempDir dir;
    test::HttpServer server;
    test::ScriptedDialogs dialogs;
    BlockedList blocked;
    std::unique_ptr<NavigationRule> navigation;
    std::unique_ptr<RequestRule> guard;
    SiteColumns sites;
    std::unique_ptr<TWebSnap> form;
};

TEST_F(WebSnapTest, ControlsCarryTheirCaptionsAndHints) {
    makeForm(defaultFileSystem());
    EXPECT_EQ(form->windowTitle(), "Add Website");
    EXPECT_EQ(form->size(), QSize(834, 293));
    EXPECT_EQ(form->Label1->text(), "Link Title:");
    EXPECT_EQ(form->Label2->text(), "URL:");
    EXPECT_EQ(form->LinkTitle->toolTip(), "Enter the title of the webpage");
    EXPECT_EQ(form->edtURL->toolTip(), "Enter the web address of the webpage");
    EXPECT_EQ(form->Button1->text(), "Go");
    EXPECT_EQ(form->Button1->toolTip(), "Click here to load the webpage below");
    EXPECT_EQ(form->SpTBXButton1->text(), "Save");
    EXPECT_EQ(form->Button2->text(), "Cancel");
    EXPECT_EQ(form->Button2->toolTip(), "Click here to cancel");
    EXPECT_EQ(form->wb->geometry(), QRect(16, 72, 800, 1060));
    EXPECT_EQ(form->wb->toolTip(), "Make sure that this is the corret page");
}

// Save on a page reached through a redirect: a 121 x 160 thumbnail whose last column is white, and
// the site with the address the browser ended at. The window then closes, empty, on the blank page.
TEST_F(WebSnapTest, SaveStoresTheThumbnailAndAddsTheSiteWithTheActualAddress) {
    makeForm(defaultFileSystem());
    // The blank typed last ends neither the title nor the picture's name.
    QTest::keyClicks(form->LinkTitle, " Kids Games ");
    load("/start");
    form->SpTBXButton1->click();

    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown[0].toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(sites.titles.toVector(), std::vector<std::string>{"Kids Games"});
    EXPECT_EQ(sites.links.toVector(), std::vector<std::string>{server.url("/final")});
    EXPECT_EQ(sites.thumbnails.toVector(), std::vector<std::string>{"Kids Games.jpg"});
    EXPECT_EQ(pictures(), std::vector<std::string>{"Kids Games.jpg"});

    std::string error;
    JpegImage thumbnail = JpegImage::fromBytes(dir.read("files/links/Kids Games.jpg"), &error);
    ASSERT_FALSE(thumbnail.empty()) << error;
    ASSERT_EQ(thumbnail.fullWidth(), 121);
    ASSERT_EQ(thumbnail.fullHeight(), 160);
    Bitmap24 pixels(121, 160);
    ASSERT_TRUE(thumbnail.draw(pixels, 0, 0, &error)) << error;
    for (int y = 0; y < 160; ++y) {
        // The compression blurs colour across the edge a little; brightness tells white from the page.
        EXPECT_GT(brightness(pixels.pixel(120, y)), 200) << "row " << y;
        EXPECT_LT(brightness(pixels.pixel(60, y)), 160) << "row " << y;
    }

    EXPECT_TRUE(form->LinkTitle->text().isEmpty());
    EXPECT_TRUE(form->edtURL->text().isEmpty());
    EXPECT_TRUE(waitFor([&] { return parkedOnBlankPage(); }));
}

TEST_F(WebSnapTest, BlankAddressIsRefused) {
    makeForm(defaultFileSystem());
    for (const char* typed : {"", "   "}) {
        dialogs.shown.clear();
        form->edtURL->setText(QString::fromLatin1(typed));
        form->Button1->click();
        EXPECT_EQ(dialogs.shown, std::vector<QString>{"URL can not be blank"}) << '"' << typed << '"';
    }
    // Nothing was loaded: the browser still shows (or is still on its way to) its first empty page.
    settle(std::chrono::milliseconds(300));
    EXPECT_TRUE(form->wb->url().isEmpty() || form->wb->url() == QUrl("about:blank"))
        << form->wb->url().toString().toStdString();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WebSnapTest, TitleKeyFilter) {
    makeForm(defaultFileSystem());
    struct Case {
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {"Kids Games", "Kids Games"},
        {"Top 10 Sites", "Top  Sites"},
        {"a.b-c_d/e\\f#g%h", "abcdefgh"},
        {"Say \"Hi\"! $&()@", "Say \"Hi\"! $&()@"},
        {"abcdefghijklmnopqrstuvwxyzABCDEF", "abcdefghijklmnopqrstuvwxy"},  // 25 at most
    };
    for (const Case& c : cases) {
        form->LinkTitle->clear();
        QTest::keyClicks(form->LinkTitle, QString::fromLatin1(c.typed));
        EXPECT_EQ(form->LinkTitle->text().toStdString(), c.kept) << c.typed;
    }

    // A character left out is named beside the field, with what a title holds; the next character
    // kept takes the complaint back.
    form->LinkTitle->clear();
    QTest::keyClicks(form->LinkTitle, QStringLiteral("Top 1"));
    EXPECT_TRUE(form->TitleHint->text().startsWith(QStringLiteral("\"1\" was left out")))
        << form->TitleHint->text().toStdString();
    EXPECT_TRUE(form->TitleHint->text().contains(QStringLiteral("letters, blanks and ! \" $ & ( ) @")));
    QTest::keyClicks(form->LinkTitle, QStringLiteral("x"));
    EXPECT_FALSE(form->TitleHint->text().contains(QStringLiteral("left out")));

    // Backspace and Delete edit; Ctrl+V types a control character and pastes nothing; the field's
    // own paste (Shift+Insert) is not filtered but keeps to 25 characters.
    form->LinkTitle->setText(QStringLiteral("abc"));
    QTest::keyClick(form->LinkTitle, Qt::Key_Backspace);
    QTest::keyClick(form->LinkTitle, Qt::Key_Home);
    QTest::keyClick(form->LinkTitle, Qt::Key_Delete);
    EXPECT_EQ(form->LinkTitle->text(), "b");

    QApplication::clipboard()->setText(QStringLiteral("Top 10/x"));
    form->LinkTitle->clear();
    QTest::keyClick(form->LinkTitle, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->LinkTitle->text(), "");
    QTest::keyClick(form->LinkTitle, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(form->LinkTitle->text(), "Top 10/x");

    QApplication::clipboard()->setText(QString(40, QLatin1Char('7')));
    form->LinkTitle->clear();
    QTest::keyClick(form->LinkTitle, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(form->LinkTitle->text(), QString(25, QLatin1Char('7')));
}

// A title that arrived by paste and cannot name a single picture file inside "files/links/" is
// refused with a message: nothing is written, no site is added, the window stays open.
TEST_F(WebSnapTest, UnsafeTitlesAddNothing) {
    makeForm(defaultFileSystem());
    load("/final");
    for (const char* title : {"../../evil", "a/b", "..", "back\\slash", "tab\there", "x #| y"}) {
        dialogs.shown.clear();
        form->LinkTitle->setText(QString::fromLatin1(title));
        ASSERT_EQ(form->LinkTitle->text().toStdString(), title);
        form->SpTBXButton1->click();
        ASSERT_EQ(dialogs.shown.size(), 1u) << title;
        EXPECT_TRUE(dialogs.shown[0].contains(QStringLiteral("can not be used")))
            << dialogs.shown[0].toStdString();
        EXPECT_TRUE(form->isVisible());
    }
    EXPECT_TRUE(sites.titles.empty());
    EXPECT_TRUE(pictures().empty());
    EXPECT_FALSE(dir.exists("evil.jpg"));
}

// The picture cannot be written (a read-only folder): the failure is reported, no site is added and
// the older picture of that name stays as it was.
TEST_F(WebSnapTest, AFailedWriteKeepsTheOlderPictureAndAddsNothing) {
    dir.write("files/links/Kids.jpg", "the older picture");
    FaultyFileSystem files;
    files.failFrom(FaultyFileSystem::Call::Rename, 1, EROFS);
    makeForm(files);
    form->LinkTitle->setText(QStringLiteral("Kids"));
    load("/final");
    form->SpTBXButton1->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].contains(QStringLiteral("Read-only file system")))
        << dialogs.shown[0].toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(sites.titles.empty());
    EXPECT_EQ(dir.read("files/links/Kids.jpg"), "the older picture");
    EXPECT_EQ(pictures(), std::vector<std::string>{"Kids.jpg"});
}

// Save before any page was loaded, or after Cancel, has nothing to draw.
TEST_F(WebSnapTest, NothingLoadedAddsNothingAndCancelLeavesNothing) {
    makeForm(defaultFileSystem());
    form->LinkTitle->setText(QStringLiteral("Early"));
    form->SpTBXButton1->click();
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(form->isVisible());

    load("/final");
    form->Button2->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_TRUE(form->LinkTitle->text().isEmpty());
    EXPECT_TRUE(waitFor([&] { return parkedOnBlankPage(); }));
    EXPECT_TRUE(sites.titles.empty());
    EXPECT_TRUE(pictures().empty());
}

// A page whose renderer has gone cannot be drawn: Save says so and adds nothing.
TEST_F(WebSnapTest, APageThatCannotBeDrawnAddsNothing) {
    makeForm(defaultFileSystem());
    form->LinkTitle->setText(QStringLiteral("Gone"));
    load("/final");
    bool ended = false;
    QObject::connect(form->wb->page(), &QWebEnginePage::renderProcessTerminated, [&] { ended = true; });
    const auto pid = static_cast<pid_t>(form->wb->page()->renderProcessPid());
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_TRUE(form->CapturePage().isNull());
    form->SpTBXButton1->click();
    EXPECT_EQ(dialogs.shown, std::vector<QString>{"The page could not be drawn, so no website was added."});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(sites.titles.empty());
    EXPECT_TRUE(pictures().empty());
}

// The capture browser follows the shell's navigation rule: a blocked address, typed or reached by a
// redirect, is never requested and is reported as blocked.
TEST_F(WebSnapTest, BlockedAddressIsRefusedInTheCaptureBrowser) {
    server.page("/forbidden-page", "secret");
    server.route("/to-blocked", {302, "", {{"Location", "/forbidden-page"}}});
    makeForm(defaultFileSystem());
    for (const char* path : {"/FORBIDDEN-page", "/to-blocked"}) {
        dialogs.shown.clear();
        form->edtURL->setText(at(path));
        form->Button1->click();
        EXPECT_TRUE(waitFor([&] { return !dialogs.shown.empty(); })) << path;
        EXPECT_EQ(dialogs.shown, std::vector<QString>{"Site Blocked"}) << path;
    }
    settle();
    EXPECT_FALSE(server.requested("/forbidden-page"));
    EXPECT_FALSE(server.requested("/FORBIDDEN-page"));
    EXPECT_FALSE(form->wb->url().toString().contains(QStringLiteral("forbidden"), Qt::CaseInsensitive));

    // Save there adds nothing: the browser shows no site of the parent's.
    form->LinkTitle->setText(QStringLiteral("Blocked"));
    form->SpTBXButton1->click();
    EXPECT_TRUE(sites.titles.empty());
}

}  // namespace
}  // namespace tn
