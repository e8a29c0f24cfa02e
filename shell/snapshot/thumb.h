#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tn {

// Site thumbnails: a JPEG picture shrunk into a box with as little work as possible. The JPEG decoder
// does the bulk of the shrinking (it decodes at 1/2, 1/4 or 1/8 of the size, never smaller than the
// box), a bilinear resampler on raw pixel rows does the rest, and the result is centred on a box
// filled with a background colour. Every routine works only on its arguments; nothing is shared.

// A rectangle by its four edges (unlike the layouts' Rect, which has a width and a height); the
// routines here only make ones with left = top = 0, so right and bottom are the width and the height.
struct EdgeRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const EdgeRect&) const = default;
};

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

// A 24-bit picture: 3 bytes per pixel in the order blue, green, red, left to right within a row.
// Rows are reached through the address of row 0 and the stride (the address of row 1 minus that of
// row 0): pixel (x, y) lies at row0() + y * stride() + 3 * x. A bottom-up bitmap keeps its last row
// first in memory, so its stride is negative. Rows are padded to a multiple of 4 bytes, as
// device-independent bitmaps are, so the stride is not always 3 * width.
class Bitmap24 {
public:
    enum class Rows { TopDown, BottomUp };

    Bitmap24() = default;
    // A width x height bitmap of black pixels; a negative size counts as 0.
    Bitmap24(int width, int height, Rows rows = Rows::TopDown);

    int width() const { return width_; }
    int height() const { return height_; }
    Rows rows() const { return rows_; }
    std::ptrdiff_t stride() const;
    std::uint8_t* row0();
    const std::uint8_t* row0() const;
    std::uint8_t* row(int y) { return row0() + y * stride(); }
    const std::uint8_t* row(int y) const { return row0() + y * stride(); }

    // A new size, keeping the row order; every pixel becomes black. A negative size counts as 0.
    void resize(int width, int height);
    void fill(Rgb colour);
    // The pixel at (x, y), which must lie inside.
    Rgb pixel(int x, int y) const;
    void setPixel(int x, int y, Rgb colour);
    // Copies source onto this bitmap with its top-left corner at (x, y); what falls outside is cut.
    void draw(const Bitmap24& source, int x, int y);

    // Exchanges the pixels and sizes of two bitmaps of the same row order (a resize that keeps the
    // new pixels without copying them).
    void swap(Bitmap24& other) noexcept;

    // A bitmap whose pixels are left unset, for one that is about to be overwritten whole (a frame the
    // decoder fills, the resampler's destination): it saves clearing every byte first.
    static Bitmap24 unset(int width, int height, Rows rows = Rows::TopDown);

private:
    // Allocates like std::allocator, but a byte added without a value (resize) is left unset.
    template <typename T>
    struct UnsetAllocator {
        using value_type = T;
        UnsetAllocator() = default;
        template <typename U>
        UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
        T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
        void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>{}.deallocate(p, n); }
        template <typename U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        template <typename U, typename... Args>
        void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
        template <typename U>
        bool operator==(const UnsetAllocator<U>&) const noexcept {
            return true;
        }
    };

    std::size_t rowBytes() const;

    int width_ = 0;
    int height_ = 0;
    Rows rows_ = Rows::TopDown;
    std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>> pixels_;
};

// A compressed JPEG picture with the scale it is to be decoded at. Copies share the compressed bytes
// (nothing is copied but a reference), each with a scale of its own. At a reduced scale the picture
// reports the reduced size (the full size divided by 2, 4 or 8, rounded up, as the decoder makes it)
// and drawing it decodes at that size.
class JpegImage {
public:
    // Reads the header of bytes. On failure (no JPEG, a broken header) the result is empty and
    // error, if given, says why.
    static JpegImage fromBytes(std::string bytes, std::string* error = nullptr);

    JpegImage() = default;
    bool empty() const { return !data_; }

    // The decoded size at the current scale.
    int width() const;
    int height() const;
    int fullWidth() const { return full_width_; }
    int fullHeight() const { return full_height_; }

    // 1, 2, 4 or 8: the image decodes at 1/scale of its full size. Other values are refused (false).
    bool setScale(int scale);
    int scale() const { return scale_; }

    const std::string& bytes() const;

    // Decodes the whole picture at the current scale onto target with its top-left corner at (x, y);
    // what falls outside target is cut. Each row is decoded straight into the target's rows, without a
    // frame of its own. Corrupt or truncated data is an error (false, with the decoder's message in
    // error): the decoder's warnings, which would otherwise fill the missing part with grey, count as
    // errors. What was decoded before the error stays drawn.
    bool draw(Bitmap24& target, int x, int y, std::string* error = nullptr) const;

private:
    std::shared_ptr<const std::string> data_;
    int full_width_ = 0;
    int full_height_ = 0;
    int scale_ = 1;
};

// A bitmap compressed as a JPEG with the encoder's default settings (quality 75). Empty with error
// set when the bitmap has no pixels or the encoder fails.
std::string EncodeJpeg(const Bitmap24& bitmap, std::string* error = nullptr);

// The size a w x h picture takes in box: shrunk only, aspect ratio kept, cut toward zero. Writes
// (0, 0, new width, new height) to out; when w or h is 0 or less, out is left as it was.
void FitToBox(const EdgeRect& box, int w, int h, EdgeRect& out);

// Resizes bitmap in place to w x h with 2 x 2 bilinear weights, computed in single precision in a
// fixed order so that every pixel is reproducible bit for bit: the source point of destination
// pixel (x, y) is (x / fx, y / fy) with fx = w / (source width - 1) and fy likewise; the four
// neighbours are weighted in the order (0,0), (0,1), (1,0), (1,1) (column offset first), each sum
// rounded to single precision after every addition, and each colour sum rounded half to even, of
// which the low 8 bits are stored. The first destination pixel sits on the first source pixel; the
// last row and column fall short of the source's last ones.
//
// Allocates exactly one extra bitmap (the destination) and a table of the column weights.
//
// A source 1 pixel wide (or high) has no second column (row) to weigh against: fx (fy) counts as
// infinite, so every destination pixel takes its place at source column (row) 0 and the missing
// neighbour is that same pixel, which is stretched across the whole width (height). Likewise, should
// rounding ever put a source point on the last column or row, the neighbour beyond is the last one.
// An empty source gives a black destination. A negative size counts as 0.
void BilinearResample(Bitmap24& bitmap, int w, int h);

// Makes target a bw x bh thumbnail of image: the box filled with colour and the picture, shrunk to
// fit (never enlarged), centred on it. Chooses the decode scale first (k = the whole part of the
// smaller of the ratios full width / bw and full height / bh; scale 8, 4 or 2 when k reaches it,
// else 1), which is left set on image. A picture no larger than the box at that scale is decoded
// straight into the target; a larger one is decoded into one w x h frame at that scale, resampled
// to its fitted size and copied into the target. A box of 0 or less on a side gives an empty
// target. On a decoding error returns false with the message in error; target is then the
// background with what was decoded.
bool MakeThumbnail(JpegImage& image, int bw, int bh, Rgb colour, Bitmap24& target,
                   std::string* error = nullptr);

// MakeThumbnail on a copy of image (which shares its compressed bytes), so the caller's image keeps
// its scale.
bool MakeThumbnailFromCopy(const JpegImage& image, int bw, int bh, Rgb colour, Bitmap24& target,
                           std::string* error = nullptr);

}  // namespace tn
