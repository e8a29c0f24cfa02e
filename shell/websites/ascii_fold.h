#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tn {

// ASCII letter folding as the blocked list compares: only 'A'-'Z' become 'a'-'z'; every other byte,
// 0x80 and above included, stays as it is.

inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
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
