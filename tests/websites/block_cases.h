#pragma once

// Cases shared by the tests of the blocked list's filter and of its saved index: the rule on concrete
// cases, and a maker of random lists and addresses that overlap each other.

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace tn::test {

using namespace std::string_literals;

// ---- The rule on concrete cases ----

struct RuleCase {
    const char* name;
    std::vector<std::string> blocked;
    std::string url;
    bool refused;
};

inline std::ostream& operator<<(std::ostream& out, const RuleCase& c) {
    return out << c.name;
}

inline const RuleCase kRuleCases[] = {
    {"EmptyListAllowsAll", {}, "http://anything.example/", false},
    {"EmptyLineBlocksNothing", {"", ""}, "http://anything.example/", false},
    {"EmptyLineBesideAMatch", {"", "thing"}, "http://anything.example/", true},
    {"LowerCaseEntryMatchesCapitalisedWord", {"forbidden"}, "http://a.example/FORBIDDEN", true},
    {"ShortLowerCaseEntryMatchesCapitalisedWord", {"sex"}, "http://Sexton.example/", true},
    {"OneLetterOtherCase", {"Q"}, "http://a.example/?q", true},
    {"CapitalisedEntryMatchesLowerCaseHost", {"Example.com"}, "http://www.example.com/", true},
    {"MixedCaseBothSides", {"GaMeS.eXaMpLe"}, "http://gAmEs.ExAmPlE/", true},
    {"SameCaseMatches", {"Games"}, "http://Games.example/Play", true},
    // Bytes that differ from each other by the case bit without being letters stay apart.
    {"ShortNonLettersDoNotFold", {"[", "@", "^_"}, "http://a.example/{`~\x7f", false},
    {"LongNonLettersDoNotFold", {"a[b]c@d^"}, "http://a.example/A{B}C`D~", false},
    {"LettersFoldBesideNonLetters", {"a[b]c@d^"}, "http://a.example/A[B]C@D^", true},
    {"DomainInQueryString", {"bad.example"}, "http://search.example/?q=bad.example&page=2", true},
    {"WholeUrl", {"http://a.example/"}, "http://a.example/", true},
    {"EntryLongerThanUrl", {"http://a.example/x"}, "http://a.example/", false},
    {"FiveBytesAtStart", {"https"}, "https://a.example", true},
    {"FiveBytesAtEnd", {"e.com"}, "http://site.com", true},
    {"LongEntryAtEnd", {"tracker.example"}, "http://ads.tracker.example", true},
    {"OneByte", {"~"}, "http://a.example/~user", true},
    {"ShortEntryAtEnd", {"xyz"}, "http://a.example/?q=xyz", true},
    {"ShortEntryCutByEnd", {"xyz"}, "http://a.example/?q=xy", false},
    {"EmptyUrl", {"a", "abcdef"}, "", false},
    {"NonAsciiExactBytes", {"caf\xe9"}, "http://caf\xe9.example", true},
    {"NonAsciiOtherEncoding", {"caf\xe9"}, "http://caf\xc3\xa9.example", false},
    {"NonAsciiOtherCase", {"\xc9t\xc9"}, "http://\xe9t\xe9.example", false},
    {"NonAsciiBesideOtherCaseAscii", {"\xc9t\xc9"}, "http://\xc9T\xc9.example", true},
    {"LongNonAsciiOtherCase", {"caf\xc9.example"}, "http://caf\xe9.example", false},
    {"NulInsideEntry", {"a\0b"s, "long\0entry"s}, "xa\0bx"s, true},
    {"NulInsideLongEntry", {"long\0entry"s}, "the long\0entry"s, true},
    {"NulNotSkipped", {"a\0b"s, "long\0entry"s}, "xab longentry", false},
};

// ---- Random lists and urls against the linear scan ----

// Entries and urls over a small alphabet, so that entries overlap each other and urls often hold
// them: letters in both cases, a non-ASCII letter in both cases, pairs of non-letters one case bit
// apart ('@' '`', '[' '{'), a dot and a NUL.
class Maker {
public:
    explicit Maker(std::uint32_t seed) : random_(seed) {}

    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    std::string word(std::size_t min, std::size_t max) {
        static constexpr char kAlphabet[] = {'a',    'b', 'A', 'B', '.', '\xe9',
                                             '\xc9', '@', '`', '[', '{', '\0'};
        std::string w(min + below(max - min + 1), ' ');
        for (char& c : w)
            c = kAlphabet[below(sizeof kAlphabet)];
        return w;
    }

    // Flips the case bit (0x20) of every byte that has a partner in the alphabet: letters, which the
    // rule folds, and the non-ASCII letter and non-letters, which it must not.
    static std::string flipCase(std::string s) {
        for (char& c : s) {
            const auto u = static_cast<unsigned char>(c);
            if (((u | 0x20) >= 'a' && (u | 0x20) <= 'z') || u == 0xe9 || u == 0xc9 || u == '@' || u == '`' ||
                u == '[' || u == '{') {
                c = static_cast<char>(u ^ 0x20);
            }
        }
        return s;
    }

    std::string piece(const std::vector<std::string>& entries) {
        if (entries.empty()) return word(0, 6);
        const std::string& e = entries[below(entries.size())];
        const std::size_t from = below(e.size() + 1);
        switch (below(7)) {
            case 0:
                return word(0, 12);
            case 1:
                return e.substr(0, below(e.size() + 1));  // a prefix
            case 2:
                return e.substr(from);  // a suffix
            case 3:
                return e.substr(from, below(e.size() + 1));
            case 4:
                return flipCase(e);
            case 5:
                return e + word(1, 6);  // longer than the entry
            default:
                return e;
        }
    }

    // Short ones, long ones, empty ones, duplicates, and prefixes, suffixes, extensions and case
    // variants of entries already made. Now and then a very long one (past the lengths the index
    // describes in brief).
    std::string entry(const std::vector<std::string>& entries) {
        switch (below(8)) {
            case 0:
                return "";
            case 1:
                return word(1, 4);
            case 2:
                return below(8) == 0 ? word(60, 1100) : word(5, 14);
            case 3:
                return entries.empty() ? word(1, 8) : entries[below(entries.size())];
            default:
                return piece(entries);
        }
    }

    std::string url(const std::vector<std::string>& entries) {
        std::string u;
        for (std::size_t n = below(5); n > 0; --n)
            u += piece(entries);
        return u;
    }

private:
    std::mt19937 random_;
};

}  // namespace tn::test
