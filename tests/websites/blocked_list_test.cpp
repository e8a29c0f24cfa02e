#include "websites/blocked_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <set>

#include "common/ascii_fold.h"
#include "platform/doubles/faulty_file_system.h"
#include "support/temp_dir.h"
#include "websites/block_cases.h"
#include "websites/block_index.h"

namespace tn {
namespace {

using test::Maker;
using test::TempDir;

TEST(BlockedListTest, EditsTakeEffectAtTheNextCheck) {
    BlockedList list;
    list.assign(TextList::fromLines({"casino", "", "bad.example", "casino"}));
    EXPECT_TRUE(list.blocks("http://www.casino.test/"));
    EXPECT_TRUE(list.blocks("http://Casino.test/"));
    EXPECT_FALSE(list.blocks("http://Casin0.test/"));
    list.erase(0);  // one copy of "casino" stays
    EXPECT_TRUE(list.blocks("http://www.casino.test/"));
    list.erase(2);
    EXPECT_FALSE(list.blocks("http://www.casino.test/"));
    EXPECT_EQ(list.toTextList().toVector(), (std::vector<std::string>{"", "bad.example"}));
    list.append("kitten");
    EXPECT_TRUE(list.blocks("https://kittens.test/"));
    EXPECT_TRUE(list.blocks("https://x.test/?q=bad.example"));
    list.clear();
    EXPECT_FALSE(list.blocks("https://kittens.test/"));
}

// A batch long enough to be indexed on two threads answers as the same entries appended one by one,
// and erasing works whichever half an entry went into (a copy in the other half stays in force).
TEST(BlockedListTest, ALargeBatchDecidesLikeSingleAppends) {
    std::vector<std::string> entries;
    for (int i = 0; i < 6000; ++i)
        entries.push_back("site" + std::to_string(i) + ".example");
    entries[10] = "Twice.example";
    entries[5990] = "twice.EXAMPLE";
    BlockedList list;
    list.append("single.example");
    list.append(std::vector<std::string_view>(entries.begin(), entries.end()));
    ASSERT_EQ(list.size(), 6001u);
    EXPECT_EQ(list.at(1), "site0.example");
    EXPECT_EQ(list.at(6000), "site5999.example");
    for (const char* url :
         {"http://single.example/", "http://site0.example/", "http://SITE2999.example/",
          "http://site3000.example/", "http://site5999.example/", "http://twice.example/"}) {
        EXPECT_TRUE(list.blocks(url)) << url;
    }
    EXPECT_FALSE(list.blocks("http://site6000.example/"));

    list.erase(5991);  // "twice.EXAMPLE", from the second half
    EXPECT_TRUE(list.blocks("http://twice.example/"));
    list.erase(11);  // "Twice.example", from the first half
    EXPECT_FALSE(list.blocks("http://twice.example/"));
    list.erase(list.size() - 1);  // "site5999.example"
    EXPECT_FALSE(list.blocks("http://site5999.example/"));
    EXPECT_TRUE(list.blocks("http://site5998.example/"));
    list.append("site5999.example");
    EXPECT_TRUE(list.blocks("http://site5999.example/"));
}

// ---- The index against the linear scan ----

TextList listOf(const std::vector<std::string>& entries) {
    TextList list;
    for (const std::string& e : entries)
        list.append(e);
    return list;
}

std::unique_ptr<BlockIndex> indexOf(const TextList& list) {
    auto image = std::make_shared<std::string>(BlockIndex::image(list, {}));
    return BlockIndex::open(image, *image);
}

bool indexBlocks(const BlockIndex& index, std::string_view url,
                 const std::vector<std::uint32_t>& erased = {}) {
    const Folded folded(url);
    return !index.findMatch(folded.view(), erased).empty();
}

TEST(BlockIndexTest, RuleCasesMatchLinearScan) {
    for (const test::RuleCase& c : test::kRuleCases) {
        const TextList list = listOf(c.blocked);
        const auto index = indexOf(list);
        ASSERT_TRUE(index) << c.name;
        EXPECT_EQ(indexBlocks(*index, c.url), c.refused) << c.name;
        ASSERT_EQ(index->size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(index->at(i), list[i]) << c.name;
    }
}

// Random lists over a small alphabet (duplicates, case variants, short, long and empty entries), each
// with a random set of entries erased: the index answers as the linear scan of what is left.
TEST(BlockIndexTest, RandomListsWithErasedEntriesMatchLinearScan) {
    Maker make(4711);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> entries;
        for (std::size_t n = make.below(round % 4 == 0 ? 4 : 60); n > 0; --n)
            entries.push_back(make.entry(entries));
        const TextList list = listOf(entries);
        const auto index = indexOf(list);
        ASSERT_TRUE(index);
        std::vector<std::uint32_t> erased;
        TextList left;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (round % 2 == 1 && make.below(3) == 0) {
                erased.push_back(static_cast<std::uint32_t>(i));
            } else {
                left.append(entries[i]);
            }
        }
        for (int u = 0; u < 60; ++u) {
            const std::string url = make.url(entries);
            ASSERT_EQ(indexBlocks(*index, url, erased), linearScanBlocks(left, url))
                << testing::PrintToString(url) << " in " << testing::PrintToString(left.toVector());
        }
    }
}

// ---- The list on disk ----

// A list file's text: CR LF after every entry.
std::string fileText(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& e : entries)
        text += e + "\r\n";
    return text;
}

// Random entries that a list file can hold (no NUL; the maker makes no line breaks).
std::vector<std::string> fileEntries(Maker& make, std::size_t count) {
    std::vector<std::string> entries;
    while (entries.size() < count) {
        std::string e = make.entry(entries);
        std::replace(e.begin(), e.end(), '\0', 'z');
        entries.push_back(std::move(e));
    }
    return entries;
}

class BlockedListFiles : public testing::Test {
protected:
    std::string listPath() const { return dir_.file("blocked.ini"); }

    void writeList(const std::vector<std::string>& entries) { dir_.write("blocked.ini", fileText(entries)); }

    // Opens the list and checks it against the list file's own lines: the same entries, and the same
    // answers as the linear scan of them on urls made from them.
    void openAndCheck(BlockedList::Source expected, IFileSystem& files = defaultFileSystem()) {
        list_.open(listPath(), files);
        EXPECT_EQ(list_.source(), expected) << list_.preparation();
        expectMatchesFile();
    }

    void expectMatchesFile() {
        const TextList file = TextList::fromText(dir_.read("blocked.ini"));
        expectMatches(file);
    }

    void expectMatches(const TextList& expected) {
        ASSERT_EQ(list_.toTextList().toVector(), expected.toVector());
        const std::vector<std::string> entries = expected.toVector();
        // Every entry refuses an address that is just itself: over the small alphabet most made-up
        // addresses hold some short entry, so this is what shows an entry missing from the filter.
        for (const std::string& e : entries)
            ASSERT_EQ(list_.blocks(e), !e.empty()) << testing::PrintToString(e);
        for (int u = 0; u < 200; ++u) {
            const std::string url = make_.url(entries);
            ASSERT_EQ(list_.blocks(url), linearScanBlocks(expected, url)) << testing::PrintToString(url);
        }
    }

    TempDir dir_;
    Maker make_{2024};
    BlockedList list_;
};

TEST_F(BlockedListFiles, EditsSavedOnTopOfTheIndexComeBack) {
    writeList(fileEntries(make_, 300));
    openAndCheck(BlockedList::Source::Rebuilt);  // nothing saved yet
    EXPECT_TRUE(dir_.exists("blocked.index"));
    openAndCheck(BlockedList::Source::Index);

    // Edits of every kind, checked against a plain copy after each, saved and read back twice.
    TextList expected = list_.toTextList();
    std::vector<std::string> seen = expected.toVector();
    for (int round = 0; round < 2; ++round) {
        for (int step = 0; step < 150; ++step) {
            if (make_.below(2) == 0 && expected.size() > 0) {
                const std::size_t at = make_.below(expected.size());
                list_.erase(at);
                expected.erase(at);
            } else {
                std::string e = make_.entry(seen);
                std::replace(e.begin(), e.end(), '\0', 'z');
                list_.append(e);
                expected.append(e);
                seen.push_back(e);
            }
            if (step % 25 == 0) expectMatches(expected);
            if (HasFatalFailure()) return;
        }
        ASSERT_FALSE(list_.save(listPath(), defaultFileSystem()));
        EXPECT_TRUE(dir_.exists("blocked.edits"));
        openAndCheck(BlockedList::Source::IndexAndEdits);
        expectMatches(expected);
    }
}

TEST_F(BlockedListFiles, AppendedAndErasedEntriesDecideAfterTheNextStart) {
    writeList({"alpha.example", "gamma.example", "gamma.example"});
    openAndCheck(BlockedList::Source::Rebuilt);
    list_.append("beta.example");
    list_.erase(0);
    list_.erase(0);  // one copy of gamma stays
    ASSERT_FALSE(list_.save(listPath(), defaultFileSystem()));
    openAndCheck(BlockedList::Source::IndexAndEdits);
    EXPECT_TRUE(list_.blocks("http://beta.example/"));
    EXPECT_FALSE(list_.blocks("http://alpha.example/"));
    EXPECT_TRUE(list_.blocks("http://gamma.example/"));
}

TEST_F(BlockedListFiles, ManyEditsAreIndexedAgainAtTheNextStart) {
    writeList(fileEntries(make_, 50));
    openAndCheck(BlockedList::Source::Rebuilt);
    for (int i = 0; i <= 100'000; ++i)
        list_.append("merged" + std::to_string(i) + ".example");
    ASSERT_FALSE(list_.save(listPath(), defaultFileSystem()));
    openAndCheck(BlockedList::Source::Rebuilt);
    EXPECT_NE(list_.preparation().find("many edits"), std::string::npos) << list_.preparation();
    EXPECT_TRUE(list_.blocks("http://merged100000.example/"));
    openAndCheck(BlockedList::Source::Index);
}

TEST_F(BlockedListFiles, UnchangedListIsNotWrittenAgain) {
    writeList(fileEntries(make_, 50));
    openAndCheck(BlockedList::Source::Rebuilt);
    FileStamp before, after;
    ASSERT_FALSE(defaultFileSystem().stampOf(listPath(), before));
    ASSERT_FALSE(list_.save(listPath(), defaultFileSystem()));
    ASSERT_FALSE(defaultFileSystem().stampOf(listPath(), after));
    EXPECT_EQ(before, after);
}

void flipByte(const TempDir& dir, const char* name, std::size_t from_end) {
    std::string bytes = dir.read(name);
    bytes[bytes.size() - from_end] ^= 0x5A;
    dir.write(name, bytes);
}

// Rewrites the list with one entry changed (letter case only: the same size) and puts its
// modification time back: only the change time and the inode tell the difference.
void changeKeepingSizeAndTime(const TempDir& dir) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("blocked.ini").c_str(), &st), 0);
    std::string text = dir.read("blocked.ini");
    const std::size_t at = text.find("tracker");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 7, "trackeR");
    dir.write("blocked.ini", text);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("blocked.ini").c_str(), times, 0), 0);
}

struct Staleness {
    const char* name;
    std::function<void(const TempDir&)> damage;
    const char* reason;  // part of preparation()
};

TEST_F(BlockedListFiles, StaleDamagedOrForeignSavedIndexIsMadeAgain) {
    const Staleness cases[] = {
        {"missing", [](const TempDir& d) { std::remove(d.file("blocked.index").c_str()); }, "no saved index"},
        {"truncated",
         [](const TempDir& d) { d.write("blocked.index", d.read("blocked.index").substr(0, 700)); },
         "truncated"},
        {"empty", [](const TempDir& d) { d.write("blocked.index", ""); }, "shorter than its header"},
        {"foreign", [](const TempDir& d) { d.write("blocked.index", d.read("blocked.ini")); },
         "not an index"},
        {"other version",
         [](const TempDir& d) {
             std::string b = d.read("blocked.index");
             ++b[12];  // a version this code does not know
             d.write("blocked.index", b);
         },
         "another version"},
        {"damaged header",
         [](const TempDir& d) {
             std::string b = d.read("blocked.index");
             b[80] ^= 1;  // the size of the entries' bytes
             d.write("blocked.index", b);
         },
         "header damaged"},
        {"damaged body", [](const TempDir& d) { flipByte(d, "blocked.index", 70); }, "damaged"},
        {"list changed behind its back", changeKeepingSizeAndTime, "changed since it was indexed"},
        {"list bytes differ from the recorded hash",
         [](const TempDir& d) {
             // An index that claims the list file as it is now, made from other bytes.
             ListIdentity claimed;
             ASSERT_FALSE(defaultFileSystem().stampOf(d.file("blocked.ini"), claimed.stamp));
             claimed.hash = 42;
             d.write("blocked.index", BlockIndex::image(TextList::fromLines({"other"}), claimed));
         },
         "bytes differ"},
        {"edits damaged",
         [](const TempDir& d) {
             BlockedList l;
             l.open(d.file("blocked.ini"), defaultFileSystem());
             l.append("tracker.example");
             l.erase(0);
             ASSERT_FALSE(l.save(d.file("blocked.ini"), defaultFileSystem()));
             flipByte(d, "blocked.edits", 20);
         },
         "changed since it was indexed"},
    };
    std::vector<std::string> entries = fileEntries(make_, 400);
    entries.push_back("tracker.example.org");
    for (const Staleness& c : cases) {
        SCOPED_TRACE(c.name);
        writeList(entries);
        list_.open(listPath(), defaultFileSystem());
        ASSERT_NE(list_.source(), BlockedList::Source::Empty);
        c.damage(dir_);
        openAndCheck(BlockedList::Source::Rebuilt);
        EXPECT_NE(list_.preparation().find(c.reason), std::string::npos) << list_.preparation();
        // Made again and saved: the next start takes it as it is.
        openAndCheck(BlockedList::Source::Index);
        if (HasFatalFailure()) return;
    }
}

TEST_F(BlockedListFiles, IndexThatCannotBeSavedIsKeptInMemory) {
    writeList(fileEntries(make_, 200));
    FaultyFileSystem files;
    files.failFrom(FaultyFileSystem::Call::Rename, 1, ENOSPC);
    openAndCheck(BlockedList::Source::Rebuilt, files);
    EXPECT_NE(list_.preparation().find("could not be saved"), std::string::npos) << list_.preparation();
    EXPECT_FALSE(dir_.exists("blocked.index"));
}

TEST_F(BlockedListFiles, FailedSaveKeepsTheOldListAndItsIndex) {
    writeList(fileEntries(make_, 200));
    openAndCheck(BlockedList::Source::Rebuilt);
    const std::string before = dir_.read("blocked.ini");
    list_.append("kitten");
    list_.erase(3);
    FaultyFileSystem files;
    files.failFrom(FaultyFileSystem::Call::Write, 1, ENOSPC);
    EXPECT_TRUE(list_.save(listPath(), files));
    EXPECT_EQ(dir_.read("blocked.ini"), before);
    openAndCheck(BlockedList::Source::Index);
}

// The real file system; a test's own overrides a call.
class RealFiles : public IFileSystem {
public:
    std::error_code readFile(const std::string& path, std::string& out, std::size_t max_bytes) override {
        return real_.readFile(path, out, max_bytes);
    }
    std::error_code readPieces(const std::string& path, const std::function<void(std::string_view)>& sink,
                               std::size_t max_bytes) override {
        return real_.readPieces(path, sink, max_bytes);
    }
    std::error_code mapFile(const std::string& path, std::unique_ptr<IMappedFile>& out,
                            std::size_t max_bytes) override {
        return real_.mapFile(path, out, max_bytes);
    }
    std::error_code stampOf(const std::string& path, FileStamp& out) override {
        return real_.stampOf(path, out);
    }
    std::unique_ptr<IFileReplacement> replaceFile(const std::string& path) override {
        return real_.replaceFile(path);
    }
    std::error_code makeFolder(const std::string& path) override { return real_.makeFolder(path); }
    std::error_code listFolder(const std::string& path, std::vector<std::string>& names) override {
        return real_.listFolder(path, names);
    }
    std::error_code remove(const std::string& path) override { return real_.remove(path); }
    std::error_code rename(const std::string& from, const std::string& to) override {
        return real_.rename(from, to);
    }

private:
    IFileSystem& real_ = defaultFileSystem();
};

// The real file system, except that saving the index waits until the test lets it go: the list is
// then read and the index being made.
class HeldIndexSave final : public RealFiles {
public:
    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

    std::unique_ptr<IFileReplacement> replaceFile(const std::string& path) override {
        if (path.ends_with(".index")) {
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        }
        return RealFiles::replaceFile(path);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, released_ = false;
};

// Memory runs out while the index is made (on the preparing thread): the shell goes on, the list
// refuses every address rather than let one through unchecked, and it is not saved over its file.
class IndexSaveOutOfMemory final : public RealFiles {
public:
    std::unique_ptr<IFileReplacement> replaceFile(const std::string& path) override {
        if (path.ends_with(".index")) throw std::bad_alloc();
        return RealFiles::replaceFile(path);
    }
};

TEST_F(BlockedListFiles, AListThatCouldNotBePreparedRefusesEverythingAndIsNotSaved) {
    writeList({"casino", "bad.example"});
    const std::string before = dir_.read("blocked.ini");
    IndexSaveOutOfMemory files;
    list_.open(listPath(), files);
    EXPECT_EQ(list_.failure(), std::errc::not_enough_memory);
    EXPECT_NE(list_.preparation().find("could not be prepared"), std::string::npos) << list_.preparation();
    EXPECT_TRUE(list_.blocks("http://casino.test/"));
    EXPECT_TRUE(list_.blocks("http://fine.test/"));
    list_.append("kitten");
    EXPECT_EQ(list_.save(listPath(), defaultFileSystem()), std::errc::not_enough_memory);
    EXPECT_EQ(dir_.read("blocked.ini"), before);

    // Opened again with memory to spare, the list is whole.
    openAndCheck(BlockedList::Source::Rebuilt);
    EXPECT_FALSE(list_.failure());
}

// While the index is made again, checks do not wait for it: they are answered from the entries
// read, and every one gets the rule's answer, so none is let through unchecked. The index then
// takes over with the same answers.
TEST_F(BlockedListFiles, ChecksWhileTheIndexIsMadeGetTheRulesAnswer) {
    const std::vector<std::string> entries = fileEntries(make_, 400);
    writeList(entries);
    const TextList file = TextList::fromText(dir_.read("blocked.ini"));
    std::vector<std::string> urls;
    for (int u = 0; u < 300; ++u)
        urls.push_back(make_.url(entries));
    urls.insert(urls.end(), entries.begin(), entries.end());

    HeldIndexSave files;
    BlockedList list;
    // Lets the save go before the list is destroyed (which waits for it), however the test ends.
    struct Release {
        HeldIndexSave& held;
        ~Release() { held.release(); }
    } release{files};
    list.open(listPath(), files);
    files.waitUntilHeld();
    EXPECT_TRUE(list.scanning());
    std::size_t refused = 0;
    for (const std::string& url : urls) {
        const bool expected = linearScanBlocks(file, url);
        ASSERT_EQ(list.blocks(url), expected) << testing::PrintToString(url);
        refused += expected;
    }
    EXPECT_GT(refused, urls.size() / 4);
    EXPECT_LT(refused, urls.size());
    EXPECT_TRUE(list.scanning());

    files.release();
    EXPECT_EQ(list.source(), BlockedList::Source::Rebuilt);
    EXPECT_FALSE(list.scanning());
    for (const std::string& url : urls)
        ASSERT_EQ(list.blocks(url), linearScanBlocks(file, url)) << testing::PrintToString(url);
}

TEST_F(BlockedListFiles, MissingOrEmptyListIsEmpty) {
    list_.open(listPath(), defaultFileSystem());
    EXPECT_EQ(list_.source(), BlockedList::Source::Empty);
    EXPECT_EQ(list_.size(), 0u);
    EXPECT_FALSE(list_.blocks("http://anything.example/"));
    list_.append("anything");
    ASSERT_FALSE(list_.save(listPath(), defaultFileSystem()));
    openAndCheck(BlockedList::Source::Index);
}

}  // namespace
}  // namespace tn
