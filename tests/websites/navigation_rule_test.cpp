/*
 * Tests NavigationRule's two decisions, whether a page may go to an address and whether any
 * request may fetch it. Each address is passed in both its percent-encoded and its readable form
 * as an AddressForms pair, and a block-list entry matching either form refuses it. Local file
 * addresses are allowed only inside the data directory, and never for ".ini" files. Some schemes
 * are refused as navigations but still allowed as requests unless the list blocks them. Edits to
 * the BlockedList apply from the very next decision, with no need to rebuild the rule.
 */
#include "websites/navigation_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tn {
namespace {

TEST(NavigationRuleTest, DecidesNavigationsAndRequestsOnBothFormsOfTheAddress) {
    test::TempDir dir;
    dir.write("data/files/index.htm", "home");
    dir.write("data/files/config.ini", "settings");
    dir.write("outside/secret.htm", "secret");
    const std::string root = "file://" + dir.path();
    // "kid zone" can only match the readable form, "caf%C3%A9" only the encoded one.
    BlockedList list;
    // Each entry is tried against both forms and ignores nothing else, so "kid room" stays allowed
    // while "kid zone" is refused.
    list.assign(TextList::fromLines({"bad-word", "kid zone", "caf%C3%A9"}));
    // The rule is given the data directory and the list itself, so it sees later edits of the
    // list.
    const NavigationRule rule(dir.file("data/"), list);

    const struct {
        std::string encoded;
        std::string readable;
        bool navigation;
        bool request;
    } cases[] = {
        {"http://example.com/", "http://example.com/", true, true},
        {"https://example.com/bad-word.html", "https://example.com/bad-word.html", false, false},
        {"http://example.com/kid%20zone", "http://example.com/kid zone", false, false},
        {"http://example.com/caf%C3%A9", "http://example.com/café", false, false},
        {"http://example.com/kid%20room", "http://example.com/kid room", true, true},
        {"about:blank", "about:blank", true, true},
        // Schemes no page may navigate to still meet the block list as requests.
        {"ftp://example.com/", "ftp://example.com/", false, true},
        {"wss://example.com/socket", "wss://example.com/socket", false, true},
        {"wss://example.com/bad-word", "wss://example.com/bad-word", false, false},
        {"view-source:http://example.com/", "view-source:http://example.com/", false, true},
        // Local files: only inside the data directory, never the shell's ".ini" files.
        {root + "/data/files/index.htm", root + "/data/files/index.htm", true, true},
        {root + "/data/files/bad-word.htm", root + "/data/files/bad-word.htm", false, false},
        {root + "/data/files/config.ini", root + "/data/files/config.ini", false, false},
        {root + "/outside/secret.htm", root + "/outside/secret.htm", false, false},
        {"FILE://" + dir.path() + "/outside/secret.htm", "FILE://" + dir.path() + "/outside/secret.htm",
         false, false},
        {root + "/data/../outside/secret.htm", root + "/data/../outside/secret.htm", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        // Both forms go together, so a match in either one is enough to refuse.
        const AddressForms forms{c.encoded, c.readable};
        EXPECT_EQ(rule.navigationAllowed(forms), c.navigation);
        EXPECT_EQ(rule.requestAllowed(forms), c.request);
    }
}

TEST(NavigationRuleTest, AnEditOfTheBlockListTakesEffectAtTheNextDecision) {
    test::TempDir dir;
    BlockedList list;
    const NavigationRule rule(dir.path(), list);
    const AddressForms differ{"http://a.example/a%20b", "http://a.example/a b"};
    EXPECT_TRUE(rule.navigationAllowed(differ));

    // The encoded form holds "%20", so only the readable "a b" can match; refusing it shows one
    // form is enough.
    list.append("a b");  // matches the readable form only
    EXPECT_FALSE(rule.navigationAllowed(differ));
    EXPECT_FALSE(rule.requestAllowed(differ));

    // Index 0 is the only entry, so the list is empty again and both decisions revert to allowed.
    list.erase(0);
    EXPECT_TRUE(rule.navigationAllowed(differ));
    EXPECT_TRUE(rule.requestAllowed(differ));
}

TEST(NavigationRuleTest, RecognisesLocalFileAddresses) {
    // The scheme is matched without regard to letter case, but it must be exactly "file" followed
    // by ":": "files", a bare "file" and "file" appearing later in an http address are not local.
    EXPECT_TRUE(NavigationRule::isFile("file:///a"));
    EXPECT_TRUE(NavigationRule::isFile("File:///a"));
    EXPECT_FALSE(NavigationRule::isFile("files:///a"));
    EXPECT_FALSE(NavigationRule::isFile("file"));
    EXPECT_FALSE(NavigationRule::isFile("http://file:/"));
}

}  // namespace
}  // namespace tn
