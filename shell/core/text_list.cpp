#include "core/text_list.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace tn {
namespace {

// Bits of the CR, LF and NUL bytes of the 16 bytes at p, one bit per byte.
struct BreakBits {
    unsigned breaks;  // CR or LF
    unsigned nuls;
};
BreakBits breakBits(const char* p) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i cr = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r'));
    const __m128i lf = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'));
    const __m128i nul = _mm_cmpeq_epi8(chunk, _mm_setzero_si128());
    return {static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(cr, lf))),
            static_cast<unsigned>(_mm_movemask_epi8(nul))};
}

// Where the text ends (at its first NUL, or its size) and how many CR and LF bytes lie before that:
// one pass, sixteen bytes at a time.
std::size_t scanText(const char* text, std::size_t size, std::size_t& break_bytes) {
    break_bytes = 0;
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const BreakBits bits = breakBits(text + i);
        if (bits.nuls != 0) {
            const unsigned before = (1u << std::countr_zero(bits.nuls)) - 1;
            break_bytes += static_cast<std::size_t>(std::popcount(bits.breaks & before));
            return i + static_cast<std::size_t>(std::countr_zero(bits.nuls));
        }
        break_bytes += static_cast<std::size_t>(std::popcount(bits.breaks));
    }
    for (; i < size; ++i) {
        if (text[i] == '\0') return i;
        break_bytes += text[i] == '\r' || text[i] == '\n';
    }
    return size;
}

}  // namespace

TextList TextList::fromText(std::string text) {
    TextList list;
    if (text.size() > kMaxBytes) throw std::length_error("TextList larger than 4 GiB");
    std::size_t break_bytes = 0;
    text.resize(scanText(text.data(), text.size(), break_bytes));
    list.bytes_ = std::move(text);
    const char* const base = list.bytes_.data();
    const std::size_t size = list.bytes_.size();
    // Room for every entry up front: counting costs far less than regrowing an array of millions of
    // spans (each regrowth copies it and touches fresh memory). Every entry but the last ends at a CR
    // or an LF, so their count bounds the entries; pages of the bound never used are never touched.
    list.spans_.reserve(break_bytes + 1);

    // Every break byte, sixteen bytes at a time; a CR directly followed by an LF is one break.
    std::size_t start = 0;
    const auto lineBreak = [&](std::size_t at) {
        if (at < start) return;  // the LF of a CR LF
        list.spans_.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(at - start)});
        start = at + 1;
        if (base[at] == '\r' && start < size && base[start] == '\n') ++start;
    };
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        for (unsigned bits = breakBits(base + i).breaks; bits != 0; bits &= bits - 1)
            lineBreak(i + static_cast<std::size_t>(std::countr_zero(bits)));
    }
    for (; i < size; ++i) {
        if (base[i] == '\r' || base[i] == '\n') lineBreak(i);
    }
    if (start < size)
        list.spans_.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(size - start)});
    return list;
}

TextList TextList::fromLines(std::initializer_list<std::string_view> lines) {
    TextList list;
    for (auto line : lines)
        list.append(line);
    return list;
}

std::string_view TextList::operator[](std::size_t index) const {
    if (index >= spans_.size()) throw std::out_of_range("TextList index out of range");
    const Span& s = spans_[index];
    return {bytes_.data() + s.offset, static_cast<std::size_t>(s.length)};
}

std::string_view TextList::at_or_empty(std::size_t index) const {
    return index < spans_.size() ? (*this)[index] : std::string_view{};
}

TextList::Span TextList::store(std::string_view line) {
    if (line.size() > kMaxBytes - bytes_.size()) throw std::length_error("TextList larger than 4 GiB");
    // line may point into bytes_ itself; append() then handles the reallocation correctly because
    // std::string::append copies from a view of the old storage before releasing it.
    const auto offset = static_cast<std::uint32_t>(bytes_.size());
    bytes_.append(line.data(), line.size());
    return {offset, static_cast<std::uint32_t>(line.size())};
}

void TextList::append(std::string_view line) {
    spans_.push_back(store(line));
}

void TextList::reserve(std::size_t entries, std::size_t bytes) {
    spans_.reserve(entries);
    bytes_.reserve(std::min(bytes, kMaxBytes));
}

void TextList::insert(std::size_t index, std::string_view line) {
    if (index > spans_.size()) throw std::out_of_range("TextList insert position out of range");
    const Span s = store(line);
    spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(index), s);
}

void TextList::set(std::size_t index, std::string_view line) {
    if (index >= spans_.size()) throw std::out_of_range("TextList index out of range");
    const Span s = store(line);
    dead_bytes_ += spans_[index].length;
    spans_[index] = s;
    compactIfWasteful();
}

void TextList::erase(std::size_t index) {
    if (index >= spans_.size()) throw std::out_of_range("TextList index out of range");
    dead_bytes_ += spans_[index].length;
    spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(index));
    compactIfWasteful();
}

void TextList::clear() {
    bytes_.clear();
    spans_.clear();
    dead_bytes_ = 0;
}

void TextList::compactIfWasteful() {
    // Rewrites the buffer once replaced bytes outweigh live ones, so repeated edits of one entry
    // (a setting changed many times) cannot grow memory without bound.
    if (dead_bytes_ < 4096 || dead_bytes_ * 2 < bytes_.size()) return;
    std::string fresh;
    fresh.reserve(bytes_.size() - dead_bytes_);
    for (Span& s : spans_) {
        const auto offset = static_cast<std::uint32_t>(fresh.size());
        fresh.append(bytes_, s.offset, s.length);
        s.offset = offset;
    }
    bytes_ = std::move(fresh);
    dead_bytes_ = 0;
}

std::size_t TextList::indexOf(std::string_view line) const {
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        if ((*this)[i] == line) return i;
    }
    return npos;
}

std::string TextList::toText() const {
    std::string out;
    out.reserve(bytes_.size() - dead_bytes_ + 2 * spans_.size());
    writeText([&out](std::string_view piece) { out.append(piece); });
    return out;
}

void TextList::writeText(const std::function<void(std::string_view)>& sink, std::size_t chunk_size) const {
    const char* const base = bytes_.data();
    // bytes_[run_begin, run_end): entries in their written form, not yet handed over.
    std::size_t run_begin = 0;
    std::size_t run_end = 0;
    // Entries copied together with their CR LF; at most one of run and staged is non-empty.
    std::unique_ptr<char[]> staged;
    std::size_t staged_size = 0;
    const auto flushRun = [&] {
        if (run_end > run_begin) sink({base + run_begin, run_end - run_begin});
        run_begin = run_end = 0;
    };
    const auto flushStaged = [&] {
        if (staged_size > 0) sink({staged.get(), staged_size});
        staged_size = 0;
    };
    for (const Span& s : spans_) {
        const std::size_t begin = static_cast<std::size_t>(s.offset);
        const std::size_t end = begin + static_cast<std::size_t>(s.length);
        if (end + 2 <= bytes_.size() && base[end] == '\r' && base[end + 1] == '\n') {
            if (run_end == run_begin || run_end != begin) {
                flushStaged();
                flushRun();
                run_begin = begin;
            }
            run_end = end + 2;
            continue;
        }
        flushRun();
        const std::string_view line(base + begin, end - begin);
        if (staged_size + line.size() + 2 > chunk_size) {
            flushStaged();
            if (line.size() + 2 > chunk_size) {
                sink(line);
                sink("\r\n");
                continue;
            }
        }
        if (!staged) staged.reset(new char[chunk_size]);
        std::memcpy(staged.get() + staged_size, line.data(), line.size());
        staged_size += line.size();
        staged[staged_size++] = '\r';
        staged[staged_size++] = '\n';
    }
    flushRun();
    flushStaged();
}

std::vector<std::string> TextList::toVector() const {
    std::vector<std::string> out;
    out.reserve(spans_.size());
    for (auto line : *this)
        out.emplace_back(line);
    return out;
}

bool TextList::operator==(const TextList& other) const {
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < size(); ++i) {
        if ((*this)[i] != other[i]) return false;
    }
    return true;
}

}  // namespace tn
