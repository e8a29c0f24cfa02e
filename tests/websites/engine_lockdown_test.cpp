#include "websites/engine_lockdown.h"

#include <gtest/gtest.h>

namespace tn {
namespace {

constexpr const char* kOurs =
    "--disable-quic --force-webrtc-ip-handling-policy=disable_non_proxied_udp --disable-blink-features=";

// The engine keeps the last of a repeated switch and takes "-x" for "--x": whatever the environment
// gives, the channels stay closed, the debugger stays off, and everything else is kept.
TEST(EngineSwitchesTest, KeepGivenSwitchesButNeverReopenAChannel) {
    const struct {
        const char* given;
        std::string expected;
    } cases[] = {
        {"", std::string(kOurs) + "WebTransport"},
        {"  --lang=de   --enable-logging ",
         "--lang=de --enable-logging " + std::string(kOurs) + "WebTransport"},
        {"--remote-debugging-port=9222 --remote-debugging-pipe", std::string(kOurs) + "WebTransport"},
        {"--enable-quic -origin-to-force-quic-on=a.example:443 --force-webrtc-ip-handling-policy=default",
         std::string(kOurs) + "WebTransport"},
        {"--disable-blink-features=AutomationControlled,WebTransport",
         std::string(kOurs) + "AutomationControlled,WebTransport"},
        {"--enable-blink-features=WebTransport", std::string(kOurs) + "WebTransport"},
        {"--enable-blink-features=WebTransport,Foo --disable-blink-features=Bar",
         "--enable-blink-features=Foo " + std::string(kOurs) + "Bar,WebTransport"},
        {"plain-argument", "plain-argument " + std::string(kOurs) + "WebTransport"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engineSwitches(c.given), c.expected) << c.given;
        // Preparing a process twice (a shell the updater starts inherits the variable) changes nothing.
        EXPECT_EQ(engineSwitches(engineSwitches(c.given)), c.expected) << c.given;
    }
}

}  // namespace
}  // namespace tn
