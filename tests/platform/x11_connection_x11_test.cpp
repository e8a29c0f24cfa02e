// The shared Xlib helper against a private X server: what the stand-ins built on it rely on when a
// window vanishes under them.
// gtest comes first: Xlib defines None and Bool as macros, which would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "platform/linux/x11_connection.h"
#include "support/x_server.h"

namespace tn {
namespace {

int outside_errors = 0;
int countOutsideError(Display*, XErrorEvent*) {
    ++outside_errors;
    return 0;
}

TEST(X11Connection, ErrorScopeCatchesAVanishedWindowAndLeavesOtherConnectionsToTheHandlerBefore) {
    test::XServer server;
    ASSERT_TRUE(server.ok());
    const X11Connection x(server.display());
    const X11Connection other(server.display());
    ASSERT_TRUE(x.connected());
    ASSERT_TRUE(other.connected());
    const XWindow gone = XCreateSimpleWindow(other.display(), other.root(), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(other.display(), gone);
    XSync(other.display(), False);

    outside_errors = 0;
    const XErrorHandler before = XSetErrorHandler(&countOutsideError);
    {
        X11ErrorScope errors(x.display());
        EXPECT_TRUE(x.attributes(x.root()));
        EXPECT_EQ(errors.lastError(), Success);

        EXPECT_FALSE(x.attributes(gone));
        EXPECT_TRUE(x.children(gone).empty());
        EXPECT_FALSE(x.cardinal(gone, "_NET_WM_PID"));
        EXPECT_EQ(errors.lastError(), BadWindow);
        EXPECT_EQ(errors.failed().size(), 3u);

        // The scope is about its own connection only.
        XMapWindow(other.display(), gone);
        XSync(other.display(), False);
        EXPECT_EQ(outside_errors, 1);
    }
    EXPECT_EQ(XSetErrorHandler(before), &countOutsideError);
}

}  // namespace
}  // namespace tn
