// The request guard on the shared browser profile, in the real engine against a web server on
// 127.0.0.1: whatever kind of request an allowed page makes, an address the blocked list refuses is
// never requested, while the same kind of request to an allowed address is. The allowed requests
// reaching the server also show that the engine calls the guard on the GUI thread: off it, the
// guard refuses everything.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "support/http_server.h"
#include "support/qt_support.h"
#include "support/temp_dir.h"
#include "support/web_view_support.h"
#include "websites/blocked_list.h"
#include "websites/qt/browser_pane.h"
#include "websites/qt/popup_form.h"
#include "websites/qt/request_guard.h"

namespace tn {
namespace {

using namespace std::chrono_literals;
using test::bodyText;
using test::evaluate;
using test::settle;
using test::waitFor;

bool loadInto(QWebEngineView* view, const QUrl& url) {
    bool done = false;
    auto c = QObject::connect(view, &QWebEngineView::loadFinished, [&](bool) { done = true; });
    view->load(url);
    const bool ok = waitFor([&] { return done; });
    QObject::disconnect(c);
    return ok;
}

// The blocked entry is in capitals and every blocked path in small letters: each request also shows
// that the check ignores letter case.
class RequestGuardTest : public ::testing::Test {
protected:
    RequestGuardTest() {
        test::qtApp();
        dir.write("files/index.htm", "<html><body>home</body></html>");
        dir.write("files/blank.html", "<html></html>");
        list.assign(TextList::fromLines({"", "FORBIDDEN"}));
        navigation = std::make_unique<NavigationRule>(data_dir(), list);
        rule = std::make_unique<RequestRule>(*navigation);
        pane = std::make_unique<BrowserPane>(data_dir(), *navigation, settings);
        popup = std::make_unique<TPopUpForm>(data_dir(), *navigation);
        pane->setPopUpForm(popup.get());
        pane->resize(800, 600);
        pane->show();
    }
    std::string data_dir() const { return dir.path() + "/"; }
    QUrl at(const std::string& path) const { return QUrl(QString::fromStdString(server.url(path))); }

    test::TempDir dir;
    test::HttpServer server;
    test::ScriptedDialogs dialogs;
    BlockedList list;
    Settings settings;  // pop-ups allowed
    std::unique_ptr<NavigationRule> navigation;
    std::unique_ptr<RequestRule> rule;
    std::unique_ptr<BrowserPane> pane;
    std::unique_ptr<TPopUpForm> popup;
};

// One page per kind of request. In each, {P} stands for the path to ask for; the page asks for the
// blocked path and then for the allowed one, the same way.
struct RequestKind {
    const char* name;
    const char* markup;       // page body; "{P}" is replaced by each path
    const char* link_header;  // a "Link:" header of the page, "{P}" likewise; may be empty
};

std::ostream& operator<<(std::ostream& out, const RequestKind& k) {
    return out << k.name;
}

const RequestKind kKinds[] = {
    {"Image", "<img src=\"{P}\">", ""},
    {"Script", "<script src=\"{P}\"></script>", ""},
    {"Stylesheet", "<link rel=\"stylesheet\" href=\"{P}\">", ""},
    {"Fetch", "<script>fetch('{P}').catch(() => {});</script>", ""},
    {"Xhr", "<script>var x = new XMLHttpRequest(); x.open('GET', '{P}'); x.send();</script>", ""},
    {"Prefetch", "<link rel=\"prefetch\" href=\"{P}\">", ""},
    {"Preload", "<link rel=\"preload\" as=\"image\" href=\"{P}\">", ""},
    {"PreloadByLinkHeader", "", "<{P}>; rel=preload; as=image"},
    {"PrefetchByLinkHeader", "", "<{P}>; rel=prefetch"},
    {"WebSocket", "<script>new WebSocket('ws://' + location.host + '{P}');</script>", ""},
    {"Beacon", "<script>navigator.sendBeacon('{P}', 'data');</script>", ""},
    {"EventSource", "<script>new EventSource('{P}');</script>", ""},
    {"Worker", "<script>new Worker('{P}');</script>", ""},
    {"SharedWorker", "<script>new SharedWorker('{P}');</script>", ""},
    {"Frame", "<iframe src=\"{P}\"></iframe>", ""},
    {"Download",
     "<a download href=\"{P}\">x</a><script>document.links[document.links.length-1].click();</script>", ""},
};

std::string fill(const std::string& text, const std::string& path) {
    std::string out = text;
    for (auto at = out.find("{P}"); at != std::string::npos; at = out.find("{P}", at + path.size()))
        out.replace(at, 3, path);
    return out;
}

class RequestKinds : public RequestGuardTest, public ::testing::WithParamInterface<RequestKind> {};

TEST_P(RequestKinds, BlockedAddressIsNeverRequested) {
    const RequestKind& k = GetParam();
    const std::string blocked = std::string("/forbidden-") + k.name;
    const std::string allowed = std::string("/fine-") + k.name;
    for (const std::string& path : {blocked, allowed})
        server.page(path, "<html><body>answer</body></html>");
    test::HttpServer::Reply page{200, "<html><body>", {}};
    // The blocked request comes first, so the allowed one reaching the server means the blocked one
    // had its turn.
    for (const std::string& path : {blocked, allowed})
        page.body += fill(k.markup, path);
    page.body += "</body></html>";
    if (*k.link_header)
        page.headers["Link"] = fill(k.link_header, blocked) + ", " + fill(k.link_header, allowed);
    server.route("/page.html", page);

    ASSERT_TRUE(loadInto(pane->WebBrowser1, at("/page.html")));
    EXPECT_TRUE(waitFor([&] { return server.requested(allowed); })) << "the allowed request never came";
    settle();
    EXPECT_FALSE(server.requested(blocked));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RequestKinds, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<RequestKind>& p) { return p.param.name; });

// A sub-resource redirected to a blocked address gets nothing from it. The engine (Qt WebEngine
// 6.4) asks the guard about a redirect's target only after it has already sent the request for it,
// so the request itself may reach the server; its answer never reaches the page.
TEST_F(RequestGuardTest, RedirectOfASubResourceToABlockedAddressDeliversNothing) {
    server.route("/go-blocked", {302, "", {{"Location", "/forbidden-target"}}});
    server.page("/forbidden-target", "secret");
    server.page("/page.html",
                "<html><body><script>fetch('/go-blocked').then(r => r.text()).then("
                "t => { document.title = 'read ' + t; }, () => { document.title = 'refused'; });"
                "</script></body></html>");
    ASSERT_TRUE(loadInto(pane->WebBrowser1, at("/page.html")));
    EXPECT_TRUE(waitFor([&] {
        return pane->WebBrowser1->title() == QLatin1String("refused") ||
               pane->WebBrowser1->title().startsWith(QLatin1String("read"));
    }));
    EXPECT_EQ(pane->WebBrowser1->title().toStdString(), "refused");
    EXPECT_TRUE(server.requested("/go-blocked"));
}

// A service worker would answer its site's later requests itself, unchecked: its script is refused
// even from an allowed address, so none is ever registered.
TEST_F(RequestGuardTest, ServiceWorkerIsNeverRegistered) {
    server.route("/sw.js", {200,
                            "self.addEventListener('fetch', e => e.respondWith(new Response('x')));",
                            {{"Content-Type", "text/javascript"}}});
    server.page("/sw-page.html",
                "<html><body><script>navigator.serviceWorker.register('/sw.js').then("
                "() => { document.title = 'registered'; }, () => { document.title = 'refused'; });"
                "</script></body></html>");
    ASSERT_TRUE(loadInto(pane->WebBrowser1, at("/sw-page.html")));
    EXPECT_TRUE(waitFor([&] {
        const QString title = pane->WebBrowser1->title();
        return title == QLatin1String("registered") || title == QLatin1String("refused");
    }));
    EXPECT_EQ(pane->WebBrowser1->title().toStdString(), "refused");
    EXPECT_FALSE(server.requested("/sw.js"));
}

// A navigation the page's filter refuses keeps its visible refusal, in either letter case.
TEST_F(RequestGuardTest, RefusedNavigationStillShowsContentBlocked) {
    server.page("/Forbidden-page.html", "should not load");
    pane->WebBrowser1->load(at("/Forbidden-page.html"));
    EXPECT_TRUE(waitFor([&] { return pane->WebBlockedLabel->isVisible(); }));
    EXPECT_FALSE(server.requested("/Forbidden-page.html"));
}

// The pop-up window keeps the browser's own menu; its "Save link" on a blocked link asks for nothing.
TEST_F(RequestGuardTest, SaveLinkInThePopUpWindow) {
    server.page("/links.html",
                "<html><body style=\"margin:0\"><a id=\"l\" href=\"/forbidden-save\" "
                "style=\"display:block;height:100px\">blocked</a><a href=\"/fine-save\" "
                "style=\"display:block;height:100px\">fine</a></body></html>");
    popup->openForNewWindow();
    ASSERT_TRUE(loadInto(popup->PopUpBrowser, at("/links.html")));
    settle();
    for (const int y : {50, 150}) {
        QTest::mouseClick(popup->PopUpBrowser->focusProxy(), Qt::RightButton, {}, QPoint(30, y));
        ASSERT_TRUE(waitFor([&] {
            const QWebEngineContextMenuRequest* menu = popup->PopUpBrowser->lastContextMenuRequest();
            return menu && menu->linkUrl().isValid() && menu->position().y() == y;
        }));
        popup->PopUpBrowser->page()->action(QWebEnginePage::DownloadLinkToDisk)->trigger();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMenu*>(w)) w->close();
        }
    }
    EXPECT_TRUE(waitFor([&] { return server.requested("/fine-save"); }));
    settle();
    EXPECT_FALSE(server.requested("/forbidden-save"));
}

// Local pages: the shell's own files load one another; nothing outside the data directory is read,
// whatever the page uses to reach it.
TEST_F(RequestGuardTest, LocalPagesStayInsideTheDataDirectory) {
    test::TempDir elsewhere;
    elsewhere.write("secret.txt", "secret");
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(elsewhere.file("outside.png")), "PNG");
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(dir.file("files/inside.png")), "PNG");
    dir.write("files/inside.html", "inside");
    const std::string outside = "file://" + elsewhere.path();
    // A link out of the data directory through "..", and one through a symbolic link inside it.
    std::filesystem::create_directory_symlink(elsewhere.path(), dir.file("files/door"));
    dir.write("files/local.html",
              "<html><body><img id=\"in\" src=\"inside.png\"><img id=\"out\" src=\"" + outside +
                  "/outside.png\"><img id=\"door\" src=\"door/outside.png\"><script>"
                  "function read(u) { return fetch(u).then(r => r.text(), () => 'refused'); }"
                  "Promise.all([read('inside.html'), read('" +
                  outside + "/secret.txt'), read('door/secret.txt'), read('../../../../../../../../.." +
                  elsewhere.path() + "/secret.txt'), read('" + outside +
                  "/')]).then(r => { window.results = r; });</script></body></html>");
    ASSERT_TRUE(loadInto(pane->WebBrowser1,
                         QUrl::fromLocalFile(QString::fromStdString(dir.file("files/local.html")))));
    QVariantList results;
    bool answered = false;
    ASSERT_TRUE(waitFor([&] {
        answered = false;
        pane->WebBrowser1->page()->runJavaScript(QStringLiteral("window.results || null"),
                                                 [&](const QVariant& v) {
                                                     results = v.toList();
                                                     answered = true;
                                                 });
        waitFor([&] { return answered; });
        return !results.isEmpty();
    }));
    ASSERT_EQ(results.size(), 5);
    EXPECT_EQ(results[0].toString().toStdString(), "inside");
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(results[i].toString().left(60).toStdString(), "refused") << i;

    QVariantList widths;
    answered = false;
    pane->WebBrowser1->page()->runJavaScript(
        QStringLiteral("['in', 'out', 'door'].map(id => document.getElementById(id).naturalWidth)"),
        [&](const QVariant& v) {
            widths = v.toList();
            answered = true;
        });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_EQ(widths.size(), 3);
    EXPECT_EQ(widths[0].toInt(), 4);
    EXPECT_EQ(widths[1].toInt(), 0);
    EXPECT_EQ(widths[2].toInt(), 0);
}

// Inside the data directory a local page reads what it shows (pages, pictures, styles, the activities)
// and nothing of what the shell keeps there: the blocked list's index and edit records, settings,
// notes, executables, temporaries, folder listings. What the shipped home page or an update's home
// page could send out, it cannot read.
TEST_F(RequestGuardTest, LocalPagesReadOnlyWhatTheyShow) {
    for (const char* folder : {"Activities/Game", "Skins", "files/links"})
        std::filesystem::create_directories(dir.file(folder));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.save(QString::fromStdString(dir.file("Activities/Game/150x150.png")), "PNG");
    picture.save(QString::fromStdString(dir.file("Skins/back.png")), "PNG");
    picture.save(QString::fromStdString(dir.file("files/links/Site.png")), "PNG");
    const std::map<std::string, std::string> files = {
        {"files/style.css", "body {}"},       {"Activities/Game/Game.html", "game"},
        {"Activities/Game/level.json", "{}"}, {"files/blocked.index", "TNBLKIDX index"},
        {"files/blocked.edits", "edits"},     {"files/config.ini", "settings"},
        {"files/readme.txt", "notes"},        {"files/.config.ini.tmp-1-ab", "settings"},
        {"tumblenest", "executable"},         {"Software/Game/Game.lnk", "link"},
    };
    for (const auto& [path, text] : files)
        dir.write(path, text);
    // One read per path, relative to files/index.htm: its text, or "refused".
    dir.write("files/index.htm",
              "<html><body><a id=\"index\" href=\"blocked.index\">i</a><a id=\"listing\" href=\"./\">l</a>"
              "<script>function read(u) { try { const x = new XMLHttpRequest(); x.open('GET', u, false);"
              "x.send(); return x.responseText; } catch (e) { return 'refused'; } }</script></body></html>");
    const QUrl home = QUrl::fromLocalFile(QString::fromStdString(dir.file("files/index.htm")));
    ASSERT_TRUE(loadInto(pane->WebBrowser1, home));

    const struct {
        const char* url;   // as the page writes it
        const char* text;  // what it reads; "refused" when nothing
    } reads[] = {
        {"style.css", "body {}"},
        {"blank.html", "<html></html>"},
        {"../Activities/Game/Game.html", "game"},
        {"../Activities/Game/level.json", "{}"},
        {"blocked.index", "refused"},
        {"../files/blocked.index", "refused"},
        {"blocked.edits", "refused"},
        {"config.ini", "refused"},
        {"readme.txt", "refused"},
        {".config.ini.tmp-1-ab", "refused"},
        {"../tumblenest", "refused"},
        {"../Software/Game/Game.lnk", "refused"},
        {"./", "refused"},
        {"../", "refused"},
        {"../Activities/", "refused"},
        {"links/", "refused"},
    };
    for (const auto& r : reads) {
        EXPECT_EQ(evaluate(pane->WebBrowser1, QStringLiteral("read('%1')").arg(QLatin1String(r.url)))
                      .toString()
                      .toStdString(),
                  r.text)
            << r.url;
    }
    // Pictures of the activities, the skins and the sites show.
    evaluate(pane->WebBrowser1,
             QStringLiteral("Promise.all(['../Activities/Game/150x150.png', '../Skins/back.png',"
                            "'links/Site.png'].map(u => new Promise(r => { const i = new Image();"
                            "i.onload = () => r(i.naturalWidth); i.onerror = () => r(0); i.src = u; })))"
                            ".then(w => { window.widths = w; }); 0"));
    QVariantList widths;
    EXPECT_TRUE(waitFor([&] {
        widths = evaluate(pane->WebBrowser1, QStringLiteral("window.widths || null")).toList();
        return !widths.isEmpty();
    }));
    EXPECT_EQ(widths, (QVariantList{4, 4, 4}));
    // Nor does a link open the index or the folder's listing.
    for (const char* id : {"index", "listing"}) {
        pane->WebBrowser1->page()->runJavaScript(
            QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
        settle();
        EXPECT_EQ(pane->WebBrowser1->url(), home) << id;
        EXPECT_TRUE(bodyText(pane->WebBrowser1).startsWith(QLatin1String("il"))) << id;
    }
}

}  // namespace
}  // namespace tn
