// What pages do cannot lock the parent out: the whole shell on a real X server (with no window manager,
// and with openbox where stacking matters), its real browsers loading pages from a server on 127.0.0.1
// that flood it with pop-ups and refusals, ask questions from browsers nobody sees, and spin in loops.
// Whatever they do, time-up stops them, the gear opens the password prompt, the prompt stays on top
// and keeps the keyboard, and the password opens the panel.
#include <gtest/gtest.h>

#include "support/qt_support.h"

#include <X11/keysym.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>
#include <memory>
#include <string>

#include "access/qt/password_check.h"
#include "app/admin_panel.h"
#include "app/main_form.h"
#include "app/shell_assembly.h"
#include "core/settings.h"
#include "support/http_server.h"
#include "support/shell_on_x.h"
#include "support/shell_services.h"
#include "support/temp_dir.h"
#include "support/web_view_support.h"
#include "support/x_input.h"
#include "support/x_server.h"
#include "timer/qt/timer_controls.h"
#include "timer/qt/times_up.h"
#include "websites/qt/browser_pane.h"
#include "websites/qt/page_dialog.h"
#include "websites/qt/popup_form.h"
#include "websites/qt/web_engine.h"

namespace tn {
namespace {

using namespace std::chrono_literals;
using test::bodyText;
using test::waitFor;

// Qt's warnings, to see that no modal loop was ever started inside another.
std::vector<std::string> g_warnings;
void recordWarning(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_warnings.push_back(text.toStdString());
}

PageDialog* openDialog(QWidget* browser) {
    for (PageDialog* d : browser->findChildren<PageDialog*>()) {
        if (d->isVisible()) return d;
    }
    return nullptr;
}

int visibleMessageBoxes() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++n;
    }
    return n;
}

class BrowserLockoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt binds itself to one display for the life of the process; ctest runs each test alone.
        if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs a process of its own";
    }
    // Starts the whole shell with pop-ups allowed, "BLOCKED" on the blocked list and a play timer of
    // five minutes armed at start (which the tests run out at once when they need to).
    void start(test::XServer::Options options = {}) {
        qInstallMessageHandler(recordWarning);
        x_shell_ = std::make_unique<test::ShellOnX>(options, [](Settings& s) {
            s.set(setting::kBlockPopUps, "no");
            s.set(setting::kTimerAtEveryStart, "yes");
            s.set(setting::kTimerLength, "0");
            s.set(setting::kLinkScrolling, "no");
            s.set(setting::kLargeLinkPopUp, "no");
        });
        ASSERT_TRUE(x_shell_->ok()) << x_shell_->problem();
        form_ = x_shell_->form();
        x_ = std::make_unique<test::XConnection>(x_shell_->display());
        ASSERT_TRUE(x_->ok());
        form_->model().BlockedSiteListBox.append("BLOCKED");
        ASSERT_TRUE(waitFor([&] { return pane()->url().isLocalFile(); }, 30s));  // slow on a busy machine
    }
    void TearDown() override {
        if (x_shell_) x_shell_->closeShell();
        qInstallMessageHandler(nullptr);
    }

    QWebEngineView* pane() const { return test::control<BrowserPane>(&*form_, "BrowserPane")->WebBrowser1; }
    TPopUpForm* popup() const { return x_shell_->shell().popup(); }
    TPasswordCheck* prompt() const { return form_->passwordCheck(); }

    void open(const std::string& path) {
        test::control<BrowserPane>(&*form_, "BrowserPane")->navigate(server_.url(path));
        ASSERT_TRUE(waitFor([&] { return pane()->url().toString().toStdString() == server_.url(path); }));
    }
    // A real click in the middle of a widget.
    void click(QWidget* w) {
        const QPoint p = w->mapToGlobal(w->rect().center());
        x_->click(p.x(), p.y());
    }
    // The parent types the password once the prompt has the keyboard (the window system hands it over
    // a moment after the prompt shows).
    void typePassword() {
        ASSERT_TRUE(waitFor([&] { return prompt()->isActiveWindow(); }));
        x_->typeText("parent");
        x_->pressKeys({XK_Return});
    }
    bool panelOpen() const { return test::control<AdminPanel>(&*form_, "TestPanel")->isVisible(); }
    // Runs act from the event loop each time condition holds, checked every 30 ms while the test
    // lives. A page's question waits in a loop of its own, inside whatever the test was waiting in:
    // what the child does meanwhile has to come from the event loop.
    void whenever(std::function<bool()> condition, std::function<void()> act) {
        auto* timer = new QTimer(form_);
        QObject::connect(timer, &QTimer::timeout, [condition = std::move(condition), act = std::move(act)] {
            if (condition()) act();
        });
        timer->start(30);
    }
    QPushButton* homeButton() const {
        return test::control<BrowserPane>(&*form_, "BrowserPane")
            ->findChild<QPushButton*>(QStringLiteral("SpTBXButton7"));
    }
    std::size_t requestCount() const { return server_.requests().size(); }
    void runTimeOut() {
        TimerControls* timer = test::control<TimerControls>(&*form_, "TimerControls");
        while (!timer->timer().timeUp())
            timer->ParentTimerTimer();
    }
    bool recursiveLoopWarned() const {
        for (const std::string& w : g_warnings) {
            if (w.find("Recursive call") != std::string::npos) return true;
        }
        return false;
    }

    test::HttpServer server_;
    std::unique_ptr<test::ShellOnX> x_shell_;
    std::unique_ptr<test::XConnection> x_;
    TForm1* form_ = nullptr;
};

// A pane page that keeps opening pop-ups, and a pop-up page that keeps fetching and offers a link:
// from time-up on neither loads anything, the pop-up window is gone, and the hidden pages are frozen,
// until the parent's password lets them go again.
TEST_F(BrowserLockoutTest, TimeUpStopsEveryBrowserUntilThePassword) {
    start();
    server_.page("/opener.html",
                 "<html><body>opener<script>var n = 0; setInterval(function () {"
                 "window.open('/popup.html?' + n++); }, 1500);</script></body></html>");
    server_.page("/popup.html",
                 "<html><body><a id=\"l\" href=\"/linked.html\">link</a><script>var k = 0;"
                 "setInterval(function () { fetch('/tick?' + k++); }, 100);</script></body></html>");
    open("/opener.html");
    ASSERT_TRUE(waitFor([&] { return popup()->isVisible() && server_.requested("/tick?1"); }));

    runTimeOut();
    EXPECT_FALSE(popup()->isVisible());
    // Whatever had left before time-up has arrived after a second; then nothing more comes.
    test::settle(1s);
    const std::size_t before = requestCount();
    popup()->PopUpBrowser->page()->runJavaScript(QStringLiteral("document.getElementById('l').click()"));
    test::settle(2500ms);
    EXPECT_EQ(requestCount(), before) << server_.requests().back();
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_TRUE(waitFor([&] {
        return pane()->page()->lifecycleState() == QWebEnginePage::LifecycleState::Frozen &&
               test::control<QWebEngineView>(&*form_, "ActivitiesWebBrowser")->page()->lifecycleState() ==
                   QWebEnginePage::LifecycleState::Frozen;
    }));

    // "Reset", the password: the pages run again (the pane's opens its next pop-up).
    click(form_->timesUp()->SpTBXButton1);
    ASSERT_TRUE(waitFor([&] { return prompt()->isVisible(); }));
    typePassword();
    ASSERT_TRUE(waitFor([&] { return panelOpen(); }));
    EXPECT_EQ(pane()->page()->lifecycleState(), QWebEnginePage::LifecycleState::Active);
    EXPECT_TRUE(waitFor([&] { return requestCount() > before; }));
    EXPECT_FALSE(recursiveLoopWarned());
}

// A page opens a blocked address and an allowed page in new windows fifty times a second, and every
// pop-up page sends itself to a blocked address every 300 ms. One "Site Blocked" notice at most, no
// box that waits; the gear opens the prompt, which stays the top window without a window manager and
// under openbox (the child's configuration and its default one) and gets the password typed.
struct WindowManagerSetup {
    const char* name;
    test::XServer::Options options;
};
const WindowManagerSetup kSetups[] = {
    {"NoWindowManager", {}},
    {"OpenboxChildConfiguration",
     {.window_manager = true,
      .window_manager_config = std::string(TN_SOURCE_DIR) + "/scripts/openbox-child.xml"}},
    {"OpenboxDefaultConfiguration", {.window_manager = true}},
};

class PromptOnTopTest : public BrowserLockoutTest, public ::testing::WithParamInterface<int> {};

TEST_P(PromptOnTopTest, FloodsOfPopUpsAndRefusalsNeitherStackBoxesNorCoverThePrompt) {
    const WindowManagerSetup& setup = kSetups[GetParam()];
    start(setup.options);
    server_.page("/flood.html",
                 "<html><body>flood<script>var n = 0; setInterval(function () {"
                 "window.open('/BLOCKED/' + n); window.open('/allowed.html?' + n); n++; }, 20);"
                 "</script></body></html>");
    server_.page("/allowed.html",
                 "<html><body>allowed<script>var m = 0; setInterval(function () {"
                 "location.href = '/BLOCKED/self' + m++; }, 300);</script></body></html>");
    open("/flood.html");
    ASSERT_TRUE(waitFor([&] { return popup()->isVisible() && popup()->blockedNotice().isVisible(); }));
    test::settle(3s);
    EXPECT_EQ(visibleMessageBoxes(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    click(test::control<QLabel>(&*form_, "Gears"));
    ASSERT_TRUE(waitFor([&] { return prompt()->isVisible(); }));
    test::settle(1500ms);  // the flood goes on trying
    // The window manager's own (unseen) check window aside, the prompt is on top.
    auto stacked = x_->stackedTitles();
    std::erase(stacked, "Openbox");
    ASSERT_FALSE(stacked.empty());
    EXPECT_EQ(stacked.back(), "Password");
    EXPECT_EQ(visibleMessageBoxes(), popup()->blockedNotice().isVisible() ? 1 : 0);
    typePassword();
    EXPECT_TRUE(waitFor([&] { return panelOpen() && !prompt()->isVisible(); }));
    EXPECT_FALSE(recursiveLoopWarned());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PromptOnTopTest, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return kSetups[param.param].name;
                         });

// A pop-up page asks a question after a while; the main window is raised over the pop-up window and the
// gear clicked about when the question comes. The question, from a browser nobody can see while the
// prompt waits, is answered for it; Cancel and a second gear work as the first.
TEST_F(BrowserLockoutTest, AQuestionFromAnUnseenBrowserDuringThePromptIsAnsweredForIt) {
    start();
    server_.page("/opener.html",
                 "<html><body>opener<script>window.open('/asking.html');</script></body></html>");
    server_.page("/asking.html",
                 "<html><body>asking<script>setTimeout(function () { alert('x');"
                 "fetch('/answered'); }, 1500);</script></body></html>");
    bool gear_clicked = false;
    whenever([&] { return !gear_clicked && server_.requested("/asking.html") && popup()->isVisible(); },
             [&] {
                 gear_clicked = true;
                 form_->raise();
                 click(test::control<QLabel>(&*form_, "Gears"));
             });
    test::control<BrowserPane>(&*form_, "BrowserPane")->navigate(server_.url("/opener.html"));
    ASSERT_TRUE(waitFor([&] { return prompt()->isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return server_.requested("/answered"); }));
    EXPECT_EQ(openDialog(popup()->PopUpBrowser), nullptr);

    x_->pressKeys({XK_Escape});  // Cancel
    ASSERT_TRUE(waitFor([&] { return !prompt()->isVisible(); }));
    click(test::control<QLabel>(&*form_, "Gears"));
    ASSERT_TRUE(waitFor([&] { return prompt()->isVisible(); }));
    typePassword();
    EXPECT_TRUE(waitFor([&] { return panelOpen(); }));
    EXPECT_FALSE(recursiveLoopWarned());
}

// The pane opens a pop-up and asks a question a moment later: the question sits under the pop-up
// window. Home takes the pane back, and the pane goes on loading, also after the parent's visit.
TEST_F(BrowserLockoutTest, HomeTakesThePaneBackFromAQuestionUnderThePopUp) {
    start();
    server_.page("/page.html",
                 "<html><body>page<script>if (!location.search) {"
                 "window.open('/page.html?alt'); setTimeout(function () { alert('x'); }, 1500);"
                 "}</script></body></html>");
    server_.page("/later.html", "<html><body>later</body></html>");
    bool home_clicked = false;
    whenever([&] { return !home_clicked && openDialog(pane()) != nullptr; },
             [&] {
                 home_clicked = true;
                 EXPECT_TRUE(popup()->isVisible());
                 // The pop-up window covers the question; the tool bar stays in reach.
                 const QRect home(homeButton()->mapToGlobal(QPoint()), homeButton()->size());
                 if (popup()->frameGeometry().intersects(home))
                     popup()->move(popup()->x(), home.bottom() + 5);
                 click(homeButton());
             });
    test::control<BrowserPane>(&*form_, "BrowserPane")->navigate(server_.url("/page.html"));
    EXPECT_TRUE(waitFor([&] { return home_clicked && pane()->url().isLocalFile(); }));
    EXPECT_TRUE(waitFor([&] { return openDialog(pane()) == nullptr; }));
    open("/later.html");
    EXPECT_TRUE(server_.requested("/later.html"));

    click(test::control<QLabel>(&*form_, "Gears"));
    ASSERT_TRUE(waitFor([&] { return prompt()->isVisible(); }));
    typePassword();
    ASSERT_TRUE(waitFor([&] { return panelOpen(); }));
    form_->Button12Click();  // "Return to Tumblenest"
    open("/page.html?back");
    EXPECT_TRUE(waitFor([&] { return bodyText(pane()) == "page"; }));
}

// A pane page whose questions are silenced after three answers and which then spins in a loop of
// alerts: once the child leaves it for the Activities tab, or presses Home, its renderer is ended; the
// activities page shows and the pane comes back.
TEST_F(BrowserLockoutTest, ASpinningPageIsEndedWhenLeftAndTakesNoOtherBrowserWithIt) {
    start();
    server_.page("/loop.html",
                 "<html><body>loop<script>setTimeout(function () { for (;;) alert('x'); }, 500);"
                 "</script></body></html>");
    int answered = 0;
    whenever([&] { return openDialog(pane()) && !openDialog(pane())->property("clicked").toBool(); },
             [&] {
                 PageDialog* d = openDialog(pane());
                 d->setProperty("clicked", true);
                 ++answered;
                 click(d->findChild<QPushButton*>(QStringLiteral("PageDialogOk")));
             });
    QTabBar* tabs = test::control<QTabWidget>(&*form_, "PageControl1")->tabBar();
    const auto clickTab = [&](int index) {
        const QPoint at = tabs->mapToGlobal(tabs->tabRect(index).center());
        x_->click(at.x(), at.y());
        ASSERT_TRUE(waitFor(
            [&] { return test::control<QTabWidget>(&*form_, "PageControl1")->currentIndex() == index; }));
    };
    const auto spinAfterThreeAnswers = [&] {
        answered = 0;
        test::control<BrowserPane>(&*form_, "BrowserPane")->navigate(server_.url("/loop.html"));
        ASSERT_TRUE(waitFor([&] { return answered == 3 && openDialog(pane()) == nullptr; }));
        test::settle(1s);  // silenced: the loop spins
        ASSERT_EQ(answered, 3);
    };

    spinAfterThreeAnswers();
    clickTab(2);  // "Activities"
    EXPECT_TRUE(waitFor(
        [&] { return !bodyText(test::control<QWebEngineView>(&*form_, "ActivitiesWebBrowser")).isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return pane()->url().isLocalFile(); }));

    clickTab(0);  // "World Wide Web"
    spinAfterThreeAnswers();
    click(homeButton());
    EXPECT_TRUE(waitFor([&] { return pane()->url().isLocalFile() && !bodyText(pane()).isEmpty(); }));
}

}  // namespace
}  // namespace tn
