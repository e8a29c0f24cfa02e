// The "Web Filtering" and "Approved Links" pages on lists of their own, with scripted message boxes:
// what a click changes in the lists, what the views show, and that a declined confirmation changes
// nothing.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "support/qt_support.h"
#include "websites/blocked_list.h"
#include "websites/qt/approved_links_page.h"
#include "websites/qt/web_filtering_page.h"
#include "websites/site_record.h"

namespace tn {
namespace {

using Lines = std::vector<std::string>;

// Finds a child widget by object name. A missing one is reported as a test failure naming it, and
// nullptr is returned.
template <class T>
T* child(QWidget& page, const char* name) {
    T* found = page.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Reads column 0 of every model row as text, so the tests compare what the view displays rather
// than the lists behind it.
Lines shown(QAbstractItemView* view) {
    Lines out;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        out.push_back(view->model()->index(row, 0).data().toString().toStdString());
    return out;
}

// Makes row the view's current index; the tests below treat the current row as the selection the
// buttons act on.
void select(QAbstractItemView* view, int row) {
    view->setCurrentIndex(view->model()->index(row, 0));
}

// The page is built over lists the test owns, so what a click changes is checked directly in
// blocked and unblocked.
class WebFilteringPageTest : public ::testing::Test {
protected:
    WebFilteringPageTest() {
        blocked.assign(TextList::fromLines({"bad.example", "Word"}));
        unblocked.append("earlier");
        page.show();  // the list is read from the first showing on
    }
    // Types text into the edit box and clicks "SpTBXButton1", which the tests use as the add
    // button.
    void add(const QString& text) {
        child<QLineEdit>(page, "BlockedEdit")->setText(text);
        child<QPushButton>(page, "SpTBXButton1")->click();
    }
    QAbstractItemView* list() { return child<QAbstractItemView>(page, "BlockedSiteListBox"); }

    // Members are initialized in declaration order, so listing the application first is what makes
    // it exist before the page.
    QApplication& app = test::qtApp();  // before the page
    BlockedList blocked;
    TextList unblocked;
    test::ScriptedDialogs dialogs;
    // Declared last so that blocked, unblocked and dialogs are already built when the page is
    // constructed from them.
    WebFilteringPage page{{blocked, unblocked}, dialogs};
};

TEST_F(WebFilteringPageTest, AddTakesTheTextAsTypedAndRefusesWhatCannotBeAnEntry) {
    struct Case {
        QString typed;
        bool added;
    };
    // Accepted texts are appended to the expected list. Each refused one must produce exactly one
    // message and leave the list as it was.
    const Case cases[] = {
        {QStringLiteral("Tube.Example"), true},
        {QStringLiteral("bad.example"), true},  // a duplicate is allowed
        {QStringLiteral(" spaced "), true},
        {QString(), false},
        {QStringLiteral("two\nlines"), false},
    };
    // Starts with the constructor's two entries. After all cases it is bad.example, Word,
    // Tube.Example, bad.example, " spaced ".
    Lines expected{"bad.example", "Word"};
    for (const Case& c : cases) {
        // Cleared each round so that the message count only covers this add.
        dialogs.shown.clear();
        add(c.typed);
        if (c.added) expected.push_back(c.typed.toStdString());
        EXPECT_EQ(blocked.size(), expected.size()) << c.typed.toStdString();
        EXPECT_EQ(shown(list()), expected) << c.typed.toStdString();
        EXPECT_EQ(dialogs.shown.size(), c.added ? 0u : 1u) << c.typed.toStdString();
        // The edit box keeps its text.
        EXPECT_EQ(child<QLineEdit>(page, "BlockedEdit")->text(), c.typed);
    }
    // The new entries block at once, in any letter case; the new one is the current row.
    EXPECT_TRUE(blocked.blocks("https://tube.example/watch"));
    // The last accepted text, " spaced ", sits at row 4 of 5. The two refused adds that follow do
    // not move the current row.
    EXPECT_EQ(list()->currentIndex().row(), static_cast<int>(expected.size()) - 1);
    // Adding never touches the unblocked list.
    EXPECT_EQ(unblocked.toVector(), Lines{"earlier"});
}

TEST_F(WebFilteringPageTest, RemoveAsksAndMovesTheEntryToTheUnblockedList) {
    // "SpTBXButton2" removes the current entry. With no row selected, not even a confirmation is
    // asked.
    child<QPushButton>(page, "SpTBXButton2")->click();  // nothing selected
    EXPECT_TRUE(dialogs.shown.empty());

    select(list(), 0);
    // ScriptedDialogs answers the confirmations in order; false declines this one, so nothing may
    // change.
    dialogs.answers = {false};
    child<QPushButton>(page, "SpTBXButton2")->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], QStringLiteral("Are you sure you want to allow acess to bad.example?"));
    EXPECT_EQ(shown(list()), (Lines{"bad.example", "Word"}));
    EXPECT_EQ(unblocked.toVector(), Lines{"earlier"});
    EXPECT_TRUE(blocked.blocks("http://bad.example/"));

    // Confirming moves "bad.example" to the end of unblocked, and it stops blocking.
    dialogs.answers = {true};
    child<QPushButton>(page, "SpTBXButton2")->click();
    EXPECT_EQ(shown(list()), Lines{"Word"});
    EXPECT_EQ(unblocked.toVector(), (Lines{"earlier", "bad.example"}));
    EXPECT_FALSE(blocked.blocks("http://bad.example/"));
}

// An entry appended to blocked directly, outside the page, is expected in the view once reload has
// run.
TEST_F(WebFilteringPageTest, ReloadShowsEntriesAddedElsewhere) {
    blocked.append("merged.example");
    page.reload();
    EXPECT_EQ(shown(list()), (Lines{"bad.example", "Word", "merged.example"}));
}

// With the approved sites given, an entry is judged by what the child could still reach.
class GuardedWebFilteringPageTest : public ::testing::Test {
protected:
    // Three approved sites. The third link is kept exactly as the literal text given.
    GuardedWebFilteringPageTest() {
        sites.titles = TextList::fromLines({"Kids", "Games", "Home"});
        sites.links =
            TextList::fromLines({"http://kids.example/", "https://games.example/play", "HOMEHOMEHOME"});
        page.show();
    }
    QApplication& app = test::qtApp();
    BlockedList blocked;
    TextList unblocked;
    SiteColumns sites;
    test::ScriptedDialogs dialogs;
    WebFilteringPage page{{blocked, unblocked, &sites, "/opt/tn/"}, dialogs};
};

TEST_F(GuardedWebFilteringPageTest, AnEntryBlockingEverythingIsRefusedAndOneBlockingSitesIsNamed) {
    struct Case {
        const char* typed;
        bool added;
        const char* message;  // "" for none
    };
    // Each case gives the expected start of the message. An entry matching every address is
    // refused. One matching some approved sites is added with a warning naming them: "EXAMPLE"
    // matches Kids and Games regardless of case but not Home, hence "2 approved sites".
    const Case cases[] = {
        {"/", false,
         "\"/\" would block the home page and every approved site, because every address holding "
         "it is blocked. It was not added."},
        {":/", false, "\":/\" would block the home page and every approved site"},
        {"Kids", true, "\"Kids\" also blocks this approved site: Kids, because"},
        {"EXAMPLE", true, "\"EXAMPLE\" also blocks 2 approved sites: Kids, Games, because"},
        {"index.htm", true, "\"index.htm\" also blocks the home page and this approved site: Home, because"},
        {"other.example", true, ""},
    };
    // Counts accepted entries only; after the cases it is 4: Kids, EXAMPLE, index.htm and
    // other.example.
    std::size_t expected_size = 0;
    for (const Case& c : cases) {
        dialogs.shown.clear();
        child<QLineEdit>(page, "BlockedEdit")->setText(QString::fromLatin1(c.typed));
        child<QPushButton>(page, "SpTBXButton1")->click();
        if (c.added) ++expected_size;
        EXPECT_EQ(blocked.size(), expected_size) << c.typed;
        // An empty message means no dialog is expected. Otherwise only the start is compared,
        // since the text continues past "because".
        if (*c.message == 0) {
            EXPECT_TRUE(dialogs.shown.empty()) << c.typed;
        } else {
            ASSERT_EQ(dialogs.shown.size(), 1u) << c.typed;
            EXPECT_TRUE(dialogs.shown[0].startsWith(QString::fromLatin1(c.message)))
                << dialogs.shown[0].toStdString();
        }
    }
    // The rule itself is unchanged: an entry taken after the warning blocks what it was said to.
    EXPECT_TRUE(blocked.blocks("file:///opt/tn/files/index.htm"));
    // None of the four entries occurs in this address, so it stays open.
    EXPECT_FALSE(blocked.blocks("https://games.test/"));
}

// Record lines and columns start in step. Of the suggestions, "Broken" is a record with one field
// only.
class ApprovedLinksPageTest : public ::testing::Test {
protected:
    ApprovedLinksPageTest() {
        record_lines = TextList::fromLines(
            {"Home #| HOMEHOMEHOME #| home.jpg", "Books #| https://books.example/ #| books.jpg"});
        // Fills the three columns from the record lines: Home and Books.
        splitSiteRecords(record_lines, sites);
        suggested_records = TextList::fromLines({"Zoo #| https://zoo.example/ #| zoo.jpg", "Broken"});
        suggested_titles = TextList::fromLines({"Zoo", "Broken"});
    }
    ApprovedLinksPage& makePage(std::function<void()> add_website = {}) {
        page = std::make_unique<ApprovedLinksPage>(
            ApprovedLinksPage::Sites{record_lines, sites, suggested_records, suggested_titles}, dialogs);
        if (add_website) {
            QObject::connect(page.get(), &ApprovedLinksPage::addWebsiteRequested, std::move(add_website));
            page->setAddWebsiteEnabled(true);
        }
        return *page;
    }

    QApplication& app = test::qtApp();
    TextList record_lines;
    SiteColumns sites;
    TextList suggested_records;
    TextList suggested_titles;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<ApprovedLinksPage> page;
};

TEST_F(ApprovedLinksPageTest, RemoveAsksFirstAndTakesTheSiteOutOfEveryColumn) {
    auto& p = makePage();
    auto* titles = child<QAbstractItemView>(p, "TitleList");
    EXPECT_EQ(shown(titles), (Lines{"Home", "Books"}));
    child<QPushButton>(p, "Button6")->click();  // nothing selected
    EXPECT_TRUE(dialogs.shown.empty());

    select(titles, 1);
    dialogs.answers = {false, true};
    child<QPushButton>(p, "Button6")->click();
    EXPECT_EQ(shown(titles), (Lines{"Home", "Books"}));
    EXPECT_EQ(sites.links.size(), 2u);
    child<QPushButton>(p, "Button6")->click();
    EXPECT_EQ(dialogs.shown, (std::vector<QString>(2, QStringLiteral("Are you sure you want to delete the "
                                                                     "Books Link?"))));
    EXPECT_EQ(shown(titles), Lines{"Home"});
    EXPECT_EQ(sites.links.toVector(), Lines{"HOMEHOMEHOME"});
    EXPECT_EQ(sites.thumbnails.toVector(), Lines{"home.jpg"});
    // Removing edits only the columns; the two record lines stay until saved.
    EXPECT_EQ(record_lines.size(), 2u);  // the record lines wait for the save
}

TEST_F(ApprovedLinksPageTest, AdoptingASuggestionAppendsItAndKeepsARemovalDone) {
    auto& p = makePage();
    auto* titles = child<QAbstractItemView>(p, "TitleList");
    auto* suggestions = child<QAbstractItemView>(p, "SuggestedWebsitesListBox");
    EXPECT_EQ(shown(suggestions), (Lines{"Zoo", "Broken"}));

    select(titles, 0);
    dialogs.answers = {true};
    child<QPushButton>(p, "Button6")->click();
    // Button1 adopts the selected suggestion; with none selected, nothing is added.
    child<QPushButton>(p, "Button1")->click();  // nothing selected
    EXPECT_EQ(shown(titles), Lines{"Books"});

    select(suggestions, 0);
    child<QPushButton>(p, "Button1")->click();
    // Adopting the same suggestion twice lists Zoo twice; there is no duplicate check.
    child<QPushButton>(p, "Button1")->click();
    EXPECT_EQ(shown(titles), (Lines{"Books", "Zoo", "Zoo"}));
    EXPECT_EQ(sites.links.toVector(),
              (Lines{"https://books.example/", "https://zoo.example/", "https://zoo.example/"}));
    // Adopting rebuilds the record lines from the columns, so they now also reflect the earlier
    // removal of Home.
    EXPECT_EQ(record_lines, joinSiteRecords(sites));
    EXPECT_EQ(shown(suggestions), (Lines{"Zoo", "Broken"}));  // the suggestion stays offered

    // A suggestion whose record is no site is refused with a message.
    dialogs.shown.clear();
    select(suggestions, 1);
    // "Broken" has one field, so a message is shown and the title count stays at 3.
    child<QPushButton>(p, "Button1")->click();
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(shown(titles).size(), 3u);
}

TEST_F(ApprovedLinksPageTest, AddNewWebsiteOpensTheFormAndShowsTheSiteItAppended) {
    auto& without = makePage();
    EXPECT_FALSE(child<QPushButton>(without, "Button4")->isEnabled());

    int opened = 0;
    // The connected slot appends a row to all three columns. After the click, the title view must
    // already show it.
    auto& p = makePage([&] {
        ++opened;
        sites.titles.append("Captured");
        sites.links.append("https://captured.example/");
        sites.thumbnails.append("Captured.jpg");
    });
    ASSERT_TRUE(child<QPushButton>(p, "Button4")->isEnabled());
    child<QPushButton>(p, "Button4")->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shown(child<QAbstractItemView>(p, "TitleList")), (Lines{"Home", "Books", "Captured"}));
}

}  // namespace
}  // namespace tn
