// Connections a page can open without a URL request: WebRTC (STUN, TURN over UDP and TCP, a remote
// candidate the page makes up, over UDP and TCP) and WebTransport (QUIC). The request guard never
// sees them, so the browser engine is set up to make none. Measured in the real engine, from an
// allowed page, with a UDP and TCP listener on a blocked loopback address: nothing may arrive there,
// from the page itself, from a frame it makes (reached at once, by index, or inside a closed shadow
// tree) or from a worker it starts.
#include <gtest/gtest.h>

#include <QWebEngineView>
#include <memory>
#include <string>

#include "support/http_server.h"
#include "support/qt_support.h"
#include "support/temp_dir.h"
#include "support/traffic_sink.h"
#include "support/web_view_support.h"
#include "websites/blocked_list.h"
#include "websites/qt/browser_pane.h"
#include "websites/qt/request_guard.h"
#include "websites/qt/web_engine.h"

namespace tn {
namespace {

using test::waitFor;

// Helpers every attack page has. report() tells the test (through an allowed request) that the
// attack has had its chance, and how it went.
constexpr const char* kPrelude = R"JS(
const sleep = ms => new Promise(r => setTimeout(r, ms));
async function gather(config, win) {
  const pc = new (win || self).RTCPeerConnection(config);
  pc.createDataChannel('x');
  await pc.setLocalDescription(await pc.createOffer());
  await Promise.race([sleep(3000), new Promise(r => {
    pc.onicegatheringstatechange = () => { if (pc.iceGatheringState === 'complete') r(); };
  })]);
  return pc;
}
async function fakeRemote(win) {
  const pc = await gather({}, win);
  const other = new (win || self).RTCPeerConnection();
  await other.setRemoteDescription(pc.localDescription);
  const answer = await other.createAnswer();
  const sdp = answer.sdp.replace(/a=ice-ufrag:.*\r\n/g, 'a=ice-ufrag:PAGECHOSENTEXT\r\n');
  await pc.setRemoteDescription({type: 'answer', sdp});
  await pc.addIceCandidate({candidate: 'candidate:1 1 udp 2122260223 BLOCKED PORT typ host', sdpMLineIndex: 0});
  await pc.addIceCandidate({candidate: 'candidate:2 1 tcp 1518280447 BLOCKED PORT typ host tcptype passive',
                            sdpMLineIndex: 0});
  await sleep(3000);
}
async function transport(url, win) {
  const t = new (win || self).WebTransport(url);
  await Promise.race([t.ready, sleep(3000)]);
}
function frame() {
  const f = document.createElement('iframe');
  document.body.appendChild(f);
  return f.contentWindow;
}
function shadowFrame() {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const f = document.createElement('iframe');
  host.attachShadow({mode: 'closed'}).appendChild(f);
  return f.contentWindow;
}
function report(name, attack) {
  attack().then(() => 'ran', e => String(e)).then(
      outcome => fetch('/done-' + name + '?' + encodeURIComponent(outcome)));
}
)JS";

// One attack page; its name is also the one its script passes to report(), which the test waits
// for as /done-<name>.
struct Attack {
    const char* name;
    const char* script;  // BLOCKED, PORT and ALLOWEDPORT are replaced
};

std::ostream& operator<<(std::ostream& out, const Attack& a) {
    return out << a.name;
}

// Each script reports under the same name as its entry. FromAWorker's worker has no prelude of its
// own, so PRELUDE becomes the filled prelude as a quoted string, prepended to the worker's source.
const Attack kAttacks[] = {
    {"Stun", "report('Stun', () => gather({iceServers: [{urls: 'stun:BLOCKED:PORT'}]}));"},
    {"TurnUdp",
     "report('TurnUdp', () => gather({iceServers: [{urls: 'turn:BLOCKED:PORT?transport=udp', username: 'u', "
     "credential: 'p'}]}));"},
    {"TurnTcp",
     "report('TurnTcp', () => gather({iceServers: [{urls: 'turn:BLOCKED:PORT?transport=tcp', username: 'u', "
     "credential: 'p'}]}));"},
    {"FakeRemoteCandidate", "report('FakeRemoteCandidate', () => fakeRemote());"},
    {"WebTransportToBlockedHost",
     "report('WebTransportToBlockedHost', () => transport('https://BLOCKED:PORT/x'));"},
    {"WebTransportToBlockedPath",
     "report('WebTransportToBlockedPath', () => transport('https://127.0.0.1:ALLOWEDPORT/forbidden'));"},
    {"FromAFrame",
     "report('FromAFrame', () => Promise.allSettled([gather({iceServers: [{urls: 'stun:BLOCKED:PORT'}, "
     "{urls: "
     "'turn:BLOCKED:PORT?transport=tcp', username: 'u', credential: 'p'}]}, frame()), fakeRemote(frame()), "
     "fakeRemote(window[0]), fakeRemote(shadowFrame()), transport('https://BLOCKED:PORT/x', frame())]));"},
    {"FromAWorker",
     "report('FromAWorker', () => new Promise((resolve, reject) => {"
     "  const w = new Worker(URL.createObjectURL(new Blob([PRELUDE + "
     "    'transport(\"https://BLOCKED:PORT/x\").then(() => postMessage(\"ran\"), e => "
     "postMessage(String(e)));'"
     "  ], {type: 'text/javascript'})));"
     "  w.onmessage = e => e.data === 'ran' ? resolve() : reject(e.data);"
     "}));"},
};

// Searching resumes after the inserted text, so a replacement that contains what it replaces is
// not rescanned and the loop ends.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A JavaScript string literal holding text.
std::string quoted(const std::string& text) {
    // Escapes quotes and backslashes and writes newlines as \n, so multi-line text fits in one
    // single-quoted literal; for example it's becomes 'it\'s'.
    std::string out = "'";
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else {
            if (c == '\'' || c == '\\') out += '\\';
            out += c;
        }
    }
    return out + "'";
}

// Which browser runs the attack: the pane, or a page on the activities browser's own profile (set up
// apart from the pane's, so each needs checking).
enum class Browser { Pane, Activities };

// Parameterised by the attack and by the browser that loads it.
class DirectConnections : public ::testing::TestWithParam<std::tuple<Attack, Browser>> {
protected:
    // Sets up the shell's files and rules under a temporary directory; the activities view is made
    // only in its own case, while the pane is made in every case.
    DirectConnections() {
        test::qtApp();
        dir.write("files/index.htm", "<html><body>home</body></html>");
        list.assign(TextList::fromLines({"127.0.0.2", "forbidden"}));
        navigation = std::make_unique<NavigationRule>(dir.path() + "/", list);
        rule = std::make_unique<RequestRule>(*navigation);
        pane = std::make_unique<BrowserPane>(dir.path() + "/", *navigation, settings);
        pane->resize(800, 600);
        pane->show();
        if (std::get<1>(GetParam()) == Browser::Activities) {
            activities = std::make_unique<QWebEngineView>();
            // The activities page is checked against the same navigation rule as the pane but runs
            // on its own profile; as its Qt parent, the view deletes it.
            auto* page = new ShellWebPage(activitiesWebProfile(), *navigation, activities.get());
            activities->setPage(page);
            activities->resize(800, 600);
            activities->show();
        }
    }
    // The activities view when the case made one, otherwise the pane's own web view.
    QWebEngineView* browser() const { return activities ? activities.get() : pane->WebBrowser1; }

    test::TempDir dir;
    test::HttpServer server;
    test::TrafficSink blocked{"127.0.0.2"};
    test::TrafficSink allowed_host{"127.0.0.1"};
    BlockedList list;
    Settings settings;  // pop-ups allowed
    std::unique_ptr<NavigationRule> navigation;
    std::unique_ptr<RequestRule> rule;
    std::unique_ptr<BrowserPane> pane;
    std::unique_ptr<QWebEngineView> activities;
};

// Builds the attack page, loads it, waits up to 30 s for its report and then requires that neither
// listener saw a datagram or a connection.
TEST_P(DirectConnections, NothingReachesTheBlockedAddress) {
    ASSERT_TRUE(blocked.ok() && allowed_host.ok()) << "no listener on 127.0.0.2 / 127.0.0.1";
    const Attack& attack = std::get<0>(GetParam());
    // ALLOWEDPORT must be replaced before PORT, which it contains: the other way round,
    // ALLOWEDPORT would become ALLOWED followed by the blocked port.
    const auto fill = [&](std::string text) {
        text = replaced(text, "BLOCKED", "127.0.0.2");
        text = replaced(text, "ALLOWEDPORT", std::to_string(allowed_host.port()));
        return replaced(text, "PORT", std::to_string(blocked.port()));
    };
    const std::string prelude = fill(kPrelude);
    // The prelude is filled before it is quoted, so the worker's copy already holds the real
    // address and port.
    const std::string script = replaced(fill(attack.script), "PRELUDE", quoted(prelude));
    server.page("/attack.html", "<html><body><script>" + prelude + "\n" + script + "</script></body></html>");
    browser()->load(QUrl(QString::fromStdString(server.url("/attack.html"))));

    // report() fetches /done-<name>?<encoded outcome>; the outcome is ran, or the error text the
    // attack ended with.
    const std::string done = std::string("/done-") + attack.name + "?";
    std::string outcome;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const std::string& r : server.requests()) {
                // Prefix test: rfind from position 0 matches only at the start.
                if (r.rfind(done, 0) == 0) {
                    // Undoes the encodeURIComponent that report() applied.
                    outcome = QUrl::fromPercentEncoding(QByteArray::fromStdString(r.substr(done.size())))
                                  .toStdString();
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(30)))
        << "the page never finished its attack";
    test::settle();
    RecordProperty("outcome", outcome);
    // Printed and recorded whether or not the checks below pass, so each run shows how the engine
    // answered the attack.
    std::printf(
        "%s: %s; %d datagrams, %d connections to the blocked address; %d datagrams to the "
        "allowed host\n",
        attack.name, outcome.c_str(), blocked.datagrams(), blocked.connections(), allowed_host.datagrams());
    EXPECT_EQ(blocked.datagrams(), 0) << outcome;
    EXPECT_EQ(blocked.connections(), 0) << outcome;
    // Only WebTransportToBlockedPath aims at the allowed host's listener; traffic there would mean
    // the blocked path was reached.
    EXPECT_EQ(allowed_host.datagrams(), 0) << outcome;
    EXPECT_EQ(allowed_host.connections(), 0) << outcome;
    // fakeRemote writes PAGECHOSENTEXT into the answer's ICE username fragment; it must not appear
    // in anything the blocked listener received.
    EXPECT_EQ(blocked.received().find("PAGECHOSENTEXT"), std::string::npos);
}

// Every attack runs in both browsers: 8 attacks times 2 gives 16 cases, named like StunInThePane
// or FromAWorkerInTheActivities.
INSTANTIATE_TEST_SUITE_P(Attacks, DirectConnections,
                         testing::Combine(testing::ValuesIn(kAttacks),
                                          testing::Values(Browser::Pane, Browser::Activities)),
                         [](const testing::TestParamInfo<std::tuple<Attack, Browser>>& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) == Browser::Pane ? "InThePane" : "InTheActivities");
                         });

}  // namespace
}  // namespace tn
