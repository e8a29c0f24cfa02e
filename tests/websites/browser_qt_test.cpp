// The browser pane, the pop-up window and the activities browser against a real web server on
// 127.0.0.1: what the filter refuses is never requested, new windows go where the setting says,
// pages that script their new windows, crash their renderer or pester with dialogs leave a working
// shell.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "access/scramble.h"
#include "app/main_form.h"
#include "app/shell_assembly.h"
#include "platform/doubles/recording.h"
#include "support/http_server.h"
#include "support/qt_support.h"
#include "support/shell_services.h"
#include "support/temp_dir.h"
#include "support/web_view_support.h"
#include "websites/qt/browser_pane.h"
#include "websites/qt/page_dialog.h"
#include "websites/qt/popup_form.h"
#include "websites/qt/request_guard.h"

namespace tn {
namespace {

using namespace std::chrono_literals;
using test::bodyText;
using test::evaluate;
using test::settle;
using test::waitFor;

int visibleMenus() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(w) && w->isVisible()) ++n;
    }
    return n;
}

// Kills the renderer process that draws the view's page, the way a crash would end it.
void killRenderer(QWebEngineView* view) {
    ASSERT_TRUE(waitFor([&] { return view->page()->renderProcessPid() > 0; }));
    ASSERT_EQ(::kill(static_cast<pid_t>(view->page()->renderProcessPid()), SIGKILL), 0);
}

PageDialog* openDialog(QWidget* browser) {
    for (PageDialog* d : browser->findChildren<PageDialog*>()) {
        if (d->isVisible()) return d;
    }
    return nullptr;
}

// Answers a browser's page dialogs as they appear. The engine waits for an answer inside the event
// loop that shows the dialog, so the answers come from a timer that runs in that loop. Each dialog
// gets the next action of the list (OK once the list is used up); its message is recorded.
class DialogAnswerer {
public:
    using Action = std::function<void(PageDialog*)>;
    DialogAnswerer(QWidget* browser, std::vector<Action> actions = {}) : actions_(std::move(actions)) {
        QObject::connect(&timer_, &QTimer::timeout, [this, browser] {
            PageDialog* d = openDialog(browser);
            if (!d || d->property("answered").toBool()) return;
            d->setProperty("answered", true);
            messages.push_back(d->findChild<QLabel*>(QStringLiteral("PageDialogMessage"))->text());
            const std::size_t i = messages.size() - 1;
            (i < actions_.size() ? actions_[i] : ok)(d);
        });
        timer_.start(30);
    }
    static void ok(PageDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("PageDialogOk")), Qt::LeftButton);
    }
    static void cancel(PageDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("PageDialogCancel")), Qt::LeftButton);
    }
    static void escape(PageDialog* d) {
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
    }
    static Action type(QString text) {
        return [text](PageDialog* d) {
            auto* input = d->findChild<QLineEdit*>(QStringLiteral("PageDialogText"));
            input->clear();
            QTest::keyClicks(input, text);
            QTest::keyClick(input, Qt::Key_Return);
        };
    }
    std::vector<QString> messages;

private:
    std::vector<Action> actions_;
    QTimer timer_;
};

class BrowserTest : public ::testing::Test {
protected:
    BrowserTest() {
        test::qtApp();
        dir.write("files/index.htm", "<html><body>home</body></html>");
        dir.write("files/blank.html", "<html></html>");
        blocked.assign(TextList::fromLines({"", "blocked-frame", "bad-target", "blocked-popup"}));
        for (std::size_t i = 0; i < setting::kRequiredLines; ++i)
            settings.lines().append("");  // line 14 ("block pop-ups") empty: pop-ups allowed
        request_rule = std::make_unique<RequestRule>(navigation);
        pane = std::make_unique<BrowserPane>(data_dir(), navigation, settings);
        popup = std::make_unique<TPopUpForm>(data_dir(), navigation);
        pane->setPopUpForm(popup.get());
        pane->resize(800, 600);
        pane->show();
    }
    std::string data_dir() const { return dir.path() + "/"; }
    // Loads a page into the pane and waits until it has finished.
    bool load(const std::string& url) {
        bool done = false;
        auto c =
            QObject::connect(pane->WebBrowser1, &QWebEngineView::loadFinished, [&](bool) { done = true; });
        pane->navigate(url);
        const bool ok = waitFor([&] { return done; });
        QObject::disconnect(c);
        return ok;
    }
    void clickLink(QWebEngineView* view, const char* id) {
        view->page()->runJavaScript(
            QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
    }

    test::TempDir dir;
    test::HttpServer server;
    test::ScriptedDialogs dialogs;
    BlockedList blocked;
    Settings settings;
    NavigationRule navigation{data_dir(), blocked};
    std::unique_ptr<RequestRule> request_rule;  // made once the application is there
    std::unique_ptr<BrowserPane> pane;
    std::unique_ptr<TPopUpForm> popup;
};

TEST_F(BrowserTest, BlockedFrameInsideAnAllowedPageIsNeverRequested) {
    server.page("/page.html",
                "<html><body>page<iframe src=\"/blocked-frame.html\"></iframe>"
                "<iframe src=\"/fine-frame.html\"></iframe></body></html>");
    server.page("/fine-frame.html", "fine");
    server.page("/blocked-frame.html", "should not load");
    EXPECT_FALSE(pane->WebBlockedLabel->isVisible());
    ASSERT_TRUE(load(server.url("/page.html")));
    EXPECT_TRUE(waitFor([&] { return server.requested("/fine-frame.html"); }));
    EXPECT_TRUE(pane->WebBlockedLabel->isVisible());
    EXPECT_TRUE(pane->WebBlockedTimer.isActive());
    EXPECT_FALSE(server.requested("/blocked-frame.html"));
    EXPECT_EQ(pane->WebBrowser1->url().toString().toStdString(), server.url("/page.html"));
}

TEST_F(BrowserTest, BlockedRedirectTargetIsRefused) {
    server.route("/go", {302, "", {{"Location", "/bad-target.html"}}});
    server.page("/bad-target.html", "should not load");
    load(server.url("/go"));
    EXPECT_TRUE(waitFor([&] { return pane->WebBlockedLabel->isVisible(); }));
    EXPECT_TRUE(server.requested("/go"));
    EXPECT_FALSE(server.requested("/bad-target.html"));
}

TEST_F(BrowserTest, LocalFilesOutsideTheDataDirectoryAreRefused) {
    test::TempDir elsewhere;
    elsewhere.write("outside.html", "<html>secret</html>");
    ASSERT_TRUE(load("file://" + data_dir() + "files/index.htm"));
    EXPECT_FALSE(pane->WebBlockedLabel->isVisible());
    load("file://" + elsewhere.path() + "/outside.html");
    EXPECT_TRUE(pane->WebBlockedLabel->isVisible());
    EXPECT_EQ(pane->WebBrowser1->url().toString().toStdString(), "file://" + data_dir() + "files/index.htm");
}

TEST_F(BrowserTest, HomePageLinksOpenSitesButTheHomePageCannotReachTheNetworkByItself) {
    server.page("/site.html", "<html><body>site</body></html>");
    server.page("/sneaky.html", "<html><body>sneaky</body></html>");
    dir.write("files/index.htm", "<html><body><a id=\"site\" href=\"" + server.url("/site.html") +
                                     "\">site</a><img src=\"" + server.url("/sneaky.html") +
                                     "\"></body></html>");
    pane->navigateHome();
    ASSERT_TRUE(waitFor([&] { return pane->WebBrowser1->url().isLocalFile(); }));
    settle();
    EXPECT_FALSE(server.requested("/sneaky.html"));  // a local page loads nothing remote on its own
    QPoint link;
    bool located = false;
    pane->WebBrowser1->page()->runJavaScript(
        QStringLiteral("(function(){var r=document.getElementById('site').getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.top + r.height / 2];})()"),
        [&](const QVariant& v) {
            const QVariantList xy = v.toList();
            if (xy.size() == 2) link = QPoint(xy[0].toInt(), xy[1].toInt());
            located = true;
        });
    ASSERT_TRUE(waitFor([&] { return located; }));
    QTest::mouseClick(pane->WebBrowser1->focusProxy(), Qt::LeftButton, {}, link);
    EXPECT_TRUE(waitFor([&] { return pane->WebBrowser1->url().path() == "/site.html"; }));
    EXPECT_TRUE(server.requested("/site.html"));
}

TEST_F(BrowserTest, NewWindowGoesToThePopUpWindowOrThePaneAsSet) {
    server.page("/links.html",
                "<html><body><a id=\"other\" target=\"_blank\" href=\"/other.html\">o</a>"
                "<a id=\"bad\" target=\"_blank\" href=\"/blocked-popup.html\">b</a></body></html>");
    server.page(
        "/other.html",
        "<html><body>other<a id=\"third\" target=\"_blank\" href=\"/third.html\">t</a></body></html>");
    server.page("/third.html", "<html><body>third</body></html>");

    // Pop-ups allowed: the page loads in the pop-up window; the pane stays where it was.
    settings.setYes(setting::kBlockPopUps, false);
    ASSERT_TRUE(load(server.url("/links.html")));
    clickLink(pane->WebBrowser1, "other");
    EXPECT_TRUE(
        waitFor([&] { return popup->isVisible() && popup->PopUpBrowser->url().path() == "/other.html"; }));
    EXPECT_EQ(pane->WebBrowser1->url().path().toStdString(), "/links.html");

    // A new window asked for inside the pop-up window loads in the pop-up window too.
    settle();
    clickLink(popup->PopUpBrowser, "third");
    EXPECT_TRUE(waitFor([&] { return bodyText(popup->PopUpBrowser) == QStringLiteral("third"); }));

    // A blocked address in the pop-up window: "Site Blocked", and no request.
    clickLink(pane->WebBrowser1, "bad");
    EXPECT_TRUE(waitFor([&] { return popup->blockedNotice().isVisible(); }));
    EXPECT_FALSE(server.requested("/blocked-popup.html"));
    popup->blockedNotice().box()->hide();

    popup->SpTBXButton1Click();
    EXPECT_FALSE(popup->isVisible());

    // Pop-ups blocked: the page replaces the pane's, which keeps its history.
    settings.setYes(setting::kBlockPopUps, true);
    clickLink(pane->WebBrowser1, "other");
    EXPECT_TRUE(waitFor([&] { return pane->WebBrowser1->url().path() == "/other.html"; }));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(waitFor([&] { return pane->ButtonBack->isEnabled(); }));
    pane->ButtonBackClick();
    EXPECT_TRUE(waitFor([&] { return pane->WebBrowser1->url().path() == "/links.html"; }));
}

TEST_F(BrowserTest, NeitherThePaneNorThePopUpWindowShowsAContextMenu) {
    server.page("/plain.html", "<html><body style=\"height:2000px\">plain</body></html>");
    const QUrl plain(QString::fromStdString(server.url("/plain.html")));
    auto loadInto = [&](QWebEngineView* view) {
        bool done = false;
        auto c = QObject::connect(view, &QWebEngineView::loadFinished, [&](bool) { done = true; });
        view->load(plain);
        const bool ok = waitFor([&] { return done; });
        QObject::disconnect(c);
        settle();
        return ok;
    };
    auto closeMenus = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMenu*>(w)) w->close();
        }
    };

    // A browser left at its default opens a menu on the same click: the count can see one.
    {
        QWebEngineView plain_view;
        plain_view.resize(400, 300);
        plain_view.show();
        ASSERT_TRUE(loadInto(&plain_view));
        QTest::mouseClick(plain_view.focusProxy(), Qt::RightButton, {}, QPoint(100, 100));
        EXPECT_TRUE(waitFor([] { return visibleMenus() > 0; }, 5s));
        closeMenus();
    }

    ASSERT_TRUE(loadInto(pane->WebBrowser1));
    popup->openForNewWindow();
    ASSERT_TRUE(loadInto(popup->PopUpBrowser));
    for (QWebEngineView* view : {pane->WebBrowser1, popup->PopUpBrowser}) {
        SCOPED_TRACE(view->objectName().toStdString());
        QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, QPoint(100, 100));
        QTest::keyClick(view->focusProxy(), Qt::Key_Menu);
        QTest::keyClick(view->focusProxy(), Qt::Key_F10, Qt::ShiftModifier);
        settle();
        EXPECT_EQ(visibleMenus(), 0);
        closeMenus();
    }
}

// A page that opens a blank window and writes into it, at once or a second later. The engine
// crashed drawing such a window (taking the shell with it); now the pop-up window shows a blank page
// of its own, which the opener cannot write into, and the shell lives on.
TEST_F(BrowserTest, APageWritingIntoAWindowItOpenedLeavesTheShellRunning) {
    struct Case {
        const char* name;
        const char* open;  // the address the page opens
        const char* write;
        const char* shown;  // what the pop-up window then shows
    };
    const Case cases[] = {
        {"blank, later", "about:blank", "setTimeout(function () { w.document.write('<h1>x</h1>'); }, 1000);",
         ""},
        {"blank, at once", "about:blank", "w.document.write('<h1>x</h1>');", ""},
        {"an address, before it loaded", "/target.html", "w.document.write('<h1>x</h1>');", "target"},
    };
    server.page("/target.html", "<html><body>target</body></html>");
    settings.setYes(setting::kBlockPopUps, false);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/opener" + std::to_string(n++) + ".html";
        server.page(path, std::string("<html><body>opener<script>var w = window.open('") + c.open + "');" +
                              c.write + "</script></body></html>");
        ASSERT_TRUE(load(server.url(path)));
        ASSERT_TRUE(waitFor([&] { return popup->isVisible(); }));
        settle(1500ms);  // past the write
        EXPECT_TRUE(waitFor([&] { return bodyText(popup->PopUpBrowser).toStdString() == c.shown; }));
        EXPECT_EQ(bodyText(pane->WebBrowser1).toStdString(), "opener");
        popup->SpTBXButton1Click();
    }
}

TEST_F(BrowserTest, AKilledRendererLeavesNoDeadBrowser) {
    server.page("/page.html",
                "<html><body>page<a id=\"pop\" target=\"_blank\" href=\"/popup.html\">p</a></body></html>");
    server.page("/popup.html", "<html><body>popup</body></html>");

    // The pane starts again from its home page.
    ASSERT_TRUE(load(server.url("/page.html")));
    killRenderer(pane->WebBrowser1);
    EXPECT_TRUE(waitFor([&] { return pane->WebBrowser1->url().isLocalFile(); }));
    EXPECT_TRUE(waitFor([&] { return bodyText(pane->WebBrowser1) == QStringLiteral("home"); }));

    // The pop-up window is cleared and put away; the next pop-up shows in it again.
    settings.setYes(setting::kBlockPopUps, false);
    ASSERT_TRUE(load(server.url("/page.html")));
    clickLink(pane->WebBrowser1, "pop");
    ASSERT_TRUE(waitFor([&] { return popup->isVisible() && bodyText(popup->PopUpBrowser) == "popup"; }));
    killRenderer(popup->PopUpBrowser);
    EXPECT_TRUE(waitFor([&] { return !popup->isVisible(); }));
    EXPECT_TRUE(
        waitFor([&] { return popup->PopUpBrowser->url().fileName() == QStringLiteral("blank.html"); }));
    clickLink(pane->WebBrowser1, "pop");
    EXPECT_TRUE(waitFor([&] { return popup->isVisible() && bodyText(popup->PopUpBrowser) == "popup"; }));
}

// A page asks six times in a row; the child answers the first three, the rest are refused without
// showing anything. The page reports what it got back.
TEST_F(BrowserTest, PageDialogsAreAnsweredInThePaneUntilThePageIsSilenced) {
    struct Case {
        const char* name;
        const char* call;  // the dialog, called with the question
        std::vector<DialogAnswerer::Action> answers;
        const char* report;  // what the six calls returned
    };
    const Case cases[] = {
        {"alert", "alert", {}, "undefined,undefined,undefined,undefined,undefined,undefined"},
        {"confirm",
         "confirm",
         {DialogAnswerer::ok, DialogAnswerer::escape, DialogAnswerer::cancel},
         "true,false,false,false,false,false"},
        {"prompt",
         "(function (q) { return prompt(q, 'given'); })",
         {DialogAnswerer::type(QStringLiteral("typed <b>")), DialogAnswerer::ok, DialogAnswerer::cancel},
         "typed%20%3Cb%3E,given,null,null,null,null"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report_path = "/report" + std::to_string(n) + "?";
        const std::string path = "/ask" + std::to_string(n++) + ".html";
        server.page(path,
                    "<html><body>ask<script>var got = [];"
                    "for (var i = 0; i < 6; i++) got.push(String(" +
                        std::string(c.call) +
                        "('<i>question</i> ' + i)));"
                        "fetch('" +
                        report_path + "' + encodeURIComponent(got.join(',')));</script></body></html>");
        DialogAnswerer answerer(pane->WebBrowser1, c.answers);
        pane->navigate(server.url(path));
        std::string report;
        EXPECT_TRUE(waitFor([&] {
            for (const std::string& r : server.requests()) {
                if (r.rfind(report_path, 0) == 0) report = r.substr(report_path.size());
            }
            return !report.empty();
        }));
        EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(report)).toStdString(),
                  QUrl::fromPercentEncoding(QByteArray(c.report)).toStdString());
        ASSERT_EQ(answerer.messages.size(), 3u);
        EXPECT_EQ(answerer.messages[0].toStdString(), "<i>question</i> 0");  // shown as plain text
        EXPECT_EQ(openDialog(pane->WebBrowser1), nullptr);
    }
}

// A page that calls alert() forever. While its dialog is open every other control of the shell
// works; after a few dialogs the page is silenced; Home takes the pane away from it, also while a
// dialog is open.
TEST_F(BrowserTest, EndlessAlertsNeitherBlockTheShellNorGoOnForever) {
    server.page("/endless.html",
                "<html><body>endless<script>setTimeout(function () {"
                "for (var i = 0; ; i++) alert('again ' + i); }, 0);</script></body></html>");
    QPushButton other(QStringLiteral("other"));
    int clicks = 0;
    bool clicked_during_dialog = false;
    QObject::connect(&other, &QPushButton::clicked, [&] {
        ++clicks;
        clicked_during_dialog = openDialog(pane->WebBrowser1) != nullptr;
    });
    other.show();
    auto* home = pane->findChild<QPushButton*>(QStringLiteral("SpTBXButton7"));
    ASSERT_NE(home, nullptr);

    {
        DialogAnswerer answerer(pane->WebBrowser1, {[&](PageDialog* d) {
                                    QTest::mouseClick(&other, Qt::LeftButton);
                                    DialogAnswerer::ok(d);
                                }});
        pane->navigate(server.url("/endless.html"));
        EXPECT_TRUE(waitFor([&] { return answerer.messages.size() >= 3; }));
        settle(1500ms);  // the page goes on calling alert(), to no effect
        EXPECT_EQ(answerer.messages.size(), 3u);
        EXPECT_EQ(clicks, 1);
        EXPECT_TRUE(clicked_during_dialog);
        QTest::mouseClick(home, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return pane->WebBrowser1->url().isLocalFile(); }));
        EXPECT_TRUE(waitFor([&] { return bodyText(pane->WebBrowser1) == QStringLiteral("home"); }));
    }

    // Again, and this time Home is pressed while the first dialog is open.
    DialogAnswerer answerer(pane->WebBrowser1,
                            {[&](PageDialog*) { QTest::mouseClick(home, Qt::LeftButton); }});
    pane->navigate(server.url("/endless.html"));
    EXPECT_TRUE(
        waitFor([&] { return answerer.messages.size() == 1 && pane->WebBrowser1->url().isLocalFile(); }));
    EXPECT_TRUE(waitFor([&] { return bodyText(pane->WebBrowser1) == QStringLiteral("home"); }));
    EXPECT_EQ(openDialog(pane->WebBrowser1), nullptr);
    EXPECT_EQ(answerer.messages.size(), 1u);
}

// A question nobody could answer is answered at once for the page, and one already open ends when
// that becomes so: the page goes on (and reports it) with no dialog shown and no loop left waiting.
// (A page's question waits in a loop of its own, so what happens meanwhile comes from timers.)
TEST_F(BrowserTest, QuestionsNobodyCouldAnswerAreAnsweredForThePage) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("box"), QStringLiteral("waits"));
    box.setWindowModality(Qt::ApplicationModal);
    std::string path;
    struct Case {
        const char* name;
        std::function<void()> before;  // makes the question unanswerable before it is asked
        std::function<void()> during;  // or while it is open
        std::function<void()> after;   // puts things back
        bool loads_the_page = false;   // before() loads the pane's page itself
    };
    const Case cases[] = {
        {"the pane is hidden", [&] { pane->hide(); }, {}, [&] { pane->show(); }},
        {"a box of the shell waits", [&] { box.show(); }, {}, [&] { box.hide(); }},
        {"the pane is hidden while it is open", {}, [&] { pane->hide(); }, [&] { pane->show(); }},
        {"a box of the shell appears while it is open", {}, [&] { box.show(); }, [&] { box.hide(); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        path = "/question" + std::to_string(n++) + ".html";
        server.page(path,
                    "<html><body>q<script>setTimeout(function () {"
                    "var c = confirm('sure?'); fetch('" +
                        path +
                        "-answered-' + c); }, 500);"
                        "</script></body></html>");
        // Made so before the page loads: it asks half a second after its load.
        if (c.before) c.before();
        ASSERT_TRUE(load(server.url(path)));
        QTimer during;
        bool done = false;
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (!done && c.during && openDialog(pane->WebBrowser1)) {
                done = true;
                c.during();
            }
        });
        during.start(30);
        EXPECT_TRUE(waitFor([&] { return server.requested(path + "-answered-false"); }));
        EXPECT_EQ(openDialog(pane->WebBrowser1), nullptr);
        EXPECT_EQ(done, static_cast<bool>(c.during));
        c.after();
        settle(200ms);
    }
}

// A page that asks "leave this page?" when it is left: it is left without a question.
TEST_F(BrowserTest, APageCannotRefuseToBeLeft) {
    server.page("/stay.html",
                "<html><body style=\"height:600px\">stay<script>"
                "window.addEventListener('beforeunload', function (e) {"
                "e.preventDefault(); e.returnValue = 'stay'; return 'stay'; });</script></body></html>");
    ASSERT_TRUE(load(server.url("/stay.html")));
    settle();
    // The engine asks only on pages the user has touched.
    QTest::mouseClick(pane->WebBrowser1->focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
    settle();
    DialogAnswerer answerer(pane->WebBrowser1, {DialogAnswerer::cancel});
    pane->SpTBXButton7Click();
    EXPECT_TRUE(waitFor([&] { return bodyText(pane->WebBrowser1) == QStringLiteral("home"); }));
    EXPECT_TRUE(answerer.messages.empty());
}

TEST(ActivitiesBrowserTest, OpensNoWindow) {
    test::qtApp();
    test::TempDir dir;
    test::HttpServer server;
    server.page("/popup-target.html", "target");
    dir.write("files/index.htm", "home");
    dir.write("Activities/Activities.html",
              "<html><body><a id=\"a\" target=\"_blank\" href=\"" + server.url("/popup-target.html") +
                  "\">x</a><script>window.open('" + server.url("/popup-target.html?open") +
                  "');</script></body></html>");
    // A stored password: the first start's password form would otherwise wait for an answer.
    dir.write("files/config.ini", ScrambleText("parent") + test::minimalSettingsText());
    test::RecordingServices doubles;
    auto shell = doubles.startShell(dir.path() + "/");
    TForm1& form = shell.form();
    form.show();
    QWebEngineView* view = test::control<QWebEngineView>(&form, "ActivitiesWebBrowser");
    ASSERT_TRUE(waitFor([&] { return view->url().path().endsWith(QStringLiteral("Activities.html")); }));
    settle();
    view->page()->runJavaScript(QStringLiteral("document.getElementById('a').click()"));
    settle(1500ms);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(shell.popup()->isVisible());
    EXPECT_EQ(view->url().path().toStdString(), dir.path() + "/Activities/Activities.html");
}

TEST(ActivitiesBrowserTest, ComesBackAfterItsRendererIsKilled) {
    test::qtApp();
    test::TempDir dir;
    dir.write("files/index.htm", "home");
    dir.write("Activities/Activities.html", "<html><body>activities</body></html>");
    // A stored password: the first start's password form would otherwise wait for an answer.
    dir.write("files/config.ini", ScrambleText("parent") + test::minimalSettingsText());
    test::RecordingServices doubles;
    auto shell = doubles.startShell(dir.path() + "/");
    TForm1& form = shell.form();
    form.show();
    QWebEngineView* view = test::control<QWebEngineView>(&form, "ActivitiesWebBrowser");
    ASSERT_TRUE(waitFor([&] { return bodyText(view) == QStringLiteral("activities"); }));
    view->load(QUrl::fromLocalFile(QString::fromStdString(dir.file("files/index.htm"))));
    ASSERT_TRUE(waitFor([&] { return bodyText(view) == QStringLiteral("home"); }));
    killRenderer(view);
    EXPECT_TRUE(waitFor([&] { return view->url().path().endsWith(QStringLiteral("Activities.html")); }));
    EXPECT_TRUE(waitFor([&] { return bodyText(view) == QStringLiteral("activities"); }));
}

}  // namespace
}  // namespace tn
