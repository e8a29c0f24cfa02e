// Letter case is folded for ASCII letters only, whatever locale the process runs under. The shell runs
// under the user's locale (Qt sets it from the environment), and there the C library's tolower folds
// more: under a Turkish locale 'I' becomes the dotless 'ı' (0xFD in ISO-8859-9), not 'i', and the
// Latin capitals from 0xC0 fold too. The test makes such a locale itself (localedef into a temporary
// folder, found through LOCPATH), puts it in force, and checks the folds the shell decides by.
#include "common/ascii_fold.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/temp_dir.h"
#include "updates/update_texts.h"
#include "websites/block_filter.h"
#include "websites/blocked_list.h"
#include "websites/navigation_rule.h"

namespace tn {
namespace {

// Puts a Turkish single-byte locale in force for the whole process while it lives, and the previous
// locale (and LOCPATH) back afterwards.
class TurkishLocale {
public:
    TurkishLocale() {
        if (const char* path = std::getenv("LOCPATH")) old_path_ = path;
        old_locale_ = std::setlocale(LC_ALL, nullptr);
        const std::string made = dir_.file("tr_TR.ISO-8859-9");
        const std::string command = "localedef -i tr_TR -f ISO-8859-9 '" + made + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;
        ::setenv("LOCPATH", dir_.path().c_str(), 1);
        in_force_ = std::setlocale(LC_ALL, "tr_TR.ISO-8859-9") != nullptr;
    }
    ~TurkishLocale() {
        std::setlocale(LC_ALL, old_locale_.c_str());
        if (old_path_) {
            ::setenv("LOCPATH", old_path_->c_str(), 1);
        } else {
            ::unsetenv("LOCPATH");
        }
    }
    TurkishLocale(const TurkishLocale&) = delete;
    TurkishLocale& operator=(const TurkishLocale&) = delete;
    bool inForce() const { return in_force_; }

private:
    test::TempDir dir_;
    std::string old_locale_;
    std::optional<std::string> old_path_;
    bool in_force_ = false;
};

TEST(AsciiFold, FoldsAsciiLettersOnlyUnderATurkishLocale) {
    const TurkishLocale turkish;
    ASSERT_TRUE(turkish.inForce()) << "localedef (package locales) could not make tr_TR.ISO-8859-9";
    // The locale is really in force: the C library's fold would turn 'I' into the dotless i. (The
    // letter is read at run time: the compiler may take a constant's fold for the C locale's.)
    volatile int capital_i = 'I';
    ASSERT_EQ(std::tolower(capital_i), 0xFD);

    EXPECT_EQ(asciiLower('I'), 'i');
    EXPECT_EQ(asciiLowered("FILE:INDEX.HTM\xC9\xDD"), "file:index.htm\xC9\xDD");
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"INDEX", "index", true},
        {"Title", "tITLE", true},
        {"I", "\xFD", false},               // dotless i
        {"\xDD", "i", false},               // capital dotted I
        {"\xC9t\xE9", "\xE9t\xE9", false},  // Latin capitals stay as they are
        {"ab", "abc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(equalIgnoringAsciiCase(c.a, c.b), c.equal);
        EXPECT_EQ(equalIgnoringCase(c.a, c.b), c.equal);  // the update lists' comparison
    }
    EXPECT_TRUE(endsWithIgnoringAsciiCase("Paint.DESKTOP", ".desktop"));
    EXPECT_TRUE(startsWithIgnoringAsciiCase("FILE:///x", "file:"));

    // What the shell decides by: the blocked list (its index, its scan and the linear rule agree),
    // local addresses, the update server's address.
    const TextList entries = TextList::fromLines({"INDEX", "\xC9t\xE9"});
    BlockedList blocked;
    blocked.assign(entries);
    const BlockFilter filter(entries);
    for (const auto& [url, refused] :
         {std::pair{"http://x/index.html", true},
          std::pair{"http://x/\xFD"
                    "ndex.html",
                    false},
          std::pair{"http://x/\xE9t\xE9", false}, std::pair{"http://x/\xC9T\xE9", true}}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(blocked.blocks(url), refused);
        EXPECT_EQ(filter.blocks(url), refused);
        EXPECT_EQ(quickScanBlocks(entries, url), refused);
        EXPECT_EQ(linearScanBlocks(entries, url), refused);
    }
    EXPECT_TRUE(NavigationRule::isFile("FILE:///index.htm"));
    EXPECT_TRUE(isUpdateServerAddress("HTTP://updates.example/"));
}

}  // namespace
}  // namespace tn
