#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tn {

// The one letter-case fold of both programs: only 'A'-'Z' become 'a'-'z'; every other byte, 0x80
// and above included, stays as it is. Never the C library's tolower: under the locale Qt sets (the
// user's), that folds other bytes too, differently from one machine to the next, and a file
// name, a list entry or a header name must compare the same everywhere.

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a and b are equal but for the letter case of ASCII letters.
constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// Whether text starts with prefix, the letter case of ASCII letters ignored.
constexpr bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Whether text ends with ending, the letter case of ASCII letters ignored.
constexpr bool endsWithIgnoringAsciiCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() &&
           equalIgnoringAsciiCase(text.substr(text.size() - ending.size()), ending);
}

// 'A'-'Z' and 'a'-'z' only, and '0'-'9' besides: the classes the C library's isalpha and isalnum
// would widen under some locales.
constexpr bool isAsciiLetter(char c) {
    const char lower = asciiLower(c);
    return lower >= 'a' && lower <= 'z';
}
constexpr bool isAsciiLetterOrDigit(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9');
}

// A copy of s with its ASCII letters in lower case.
inline std::string asciiLowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

// ASCII letters folded to lower case in eight bytes at once: a byte is an upper-case letter when its
// top bit is clear and its low seven bits lie in 'A'..'Z'; those gain 0x20. Every other byte, and
// every byte from 0x80 on, stays as it is. (The sums below stay within each byte's own eight bits.)
inline std::uint64_t foldWord(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kTops = 0x8080808080808080u;
    const std::uint64_t low7 = word & ~kTops;
    const std::uint64_t from_a = low7 + (0x80 - 'A') * kOnes;      // top bit: >= 'A'
    const std::uint64_t past_z = low7 + (0x80 - 'Z' - 1) * kOnes;  // top bit: > 'Z'
    const std::uint64_t upper = from_a & ~past_z & ~word & kTops;
    return word | (upper >> 2);
}

// Writes the bytes of s, ASCII letters in lower case, to out (s.size() bytes).
inline void foldInto(std::string_view s, char* out) {
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, out += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        word = foldWord(word);
        std::memcpy(out, &word, 8);
    }
    for (; n > 0; --n)
        *out++ = asciiLower(*p++);
}

// A copy of a text with its ASCII letters in lower case: on the stack when it is short (any usual
// url), so that a check allocates nothing.
class Folded {
public:
    explicit Folded(std::string_view s) {
        char* out = local_.data();
        if (s.size() > local_.size()) {
            heap_.resize(s.size());
            out = heap_.data();
        }
        foldInto(s, out);
        view_ = std::string_view(out, s.size());
    }
    Folded(const Folded&) = delete;
    Folded& operator=(const Folded&) = delete;
    std::string_view view() const { return view_; }

private:
    std::array<char, 512> local_;
    std::string heap_;
    std::string_view view_;
};

}  // namespace tn
