// The real shell, closed by a termination signal while its browser pane shows a page that keeps asking
// for a blocked picture: the server never sees that request, neither while the shell runs nor during
// and after its close sequence, when the browsers outlive the rule they are checked against.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "support/http_server.h"
#include "support/shell_copy.h"
#include "support/temp_dir.h"
#include "support/x_input.h"
#include "support/x_server.h"

namespace tn {
namespace {

using namespace std::chrono_literals;
using test::eventually;

std::size_t countStartingWith(const std::vector<std::string>& requests, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(
        requests.begin(), requests.end(), [&](const std::string& r) { return r.rfind(prefix, 0) == 0; }));
}

TEST(CloseGuard, ABlockedPictureIsNeverRequestedWhileTheShellCloses) {
    test::TempDir dir;
    test::HttpServer server;
    test::XServer x_server;
    ASSERT_TRUE(x_server.ok());
    test::XConnection x(x_server.display());
    ASSERT_TRUE(x.ok());
    const std::string shell = test::copyShell(dir.path());
    dir.write("files/blocked.ini", dir.read("files/blocked.ini") + "forbidden\r\n");
    // The home page is one big link to the web page: a real click is the way a local page opens one.
    dir.write("files/index.htm",
              "<html><body style=\"margin:0\"><a href=\"" + server.url("/pictures.html") +
                  "\" style=\"display:block;width:100vw;height:100vh\">go</a></body></html>");
    // Every 10 ms a blocked picture and an allowed one, each with a fresh address.
    server.page("/pictures.html",
                "<html><body><script>let n = 0; setInterval(() => { n++;"
                "new Image().src = '/forbidden.jpg?' + n; new Image().src = '/fine.jpg?' + n; }, 10);"
                "</script></body></html>");

    test::ChildProcess proc({shell}, {{"DISPLAY", x_server.display()},
                                      {"QT_QPA_PLATFORM", "xcb"},
                                      {"TUMBLENEST_REGISTRY_MACHINE", dir.file("registry/machine")},
                                      {"TUMBLENEST_REGISTRY_USER", dir.file("registry/user")}});
    ASSERT_TRUE(eventually([&] { return x.countMapped("Tumblenest") == 1; }, 30s));
    // The pane fills the middle of the screen; click until the home page has loaded and takes it.
    ASSERT_TRUE(eventually(
        [&] {
            x.click(512, 400);
            return server.requested("/pictures.html");
        },
        60s));
    ASSERT_TRUE(eventually([&] { return countStartingWith(server.requests(), "/fine.jpg?") >= 20; }, 30s));

    proc.kill(SIGTERM);
    EXPECT_EQ(proc.wait(60s), 0);
    const auto requests = server.requests();
    EXPECT_EQ(countStartingWith(requests, "/forbidden.jpg"), 0u)
        << "of " << requests.size() << " requests, the first blocked one: "
        << *std::find_if(requests.begin(), requests.end(),
                         [](const std::string& r) { return r.rfind("/forbidden.jpg", 0) == 0; });
}

}  // namespace
}  // namespace tn
