#include "snapshot/thumb.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>

#include <jpeglib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace tn {

// ---------------------------------------------------------------------------------------------------
// Bitmap24

Bitmap24::Bitmap24(int width, int height, Rows rows)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), rows_(rows) {
    pixels_.assign(rowBytes() * static_cast<std::size_t>(height_), 0);
}

Bitmap24 Bitmap24::unset(int width, int height, Rows rows) {
    Bitmap24 bitmap;
    bitmap.width_ = std::max(width, 0);
    bitmap.height_ = std::max(height, 0);
    bitmap.rows_ = rows;
    bitmap.pixels_.resize(bitmap.rowBytes() * static_cast<std::size_t>(bitmap.height_));
    return bitmap;
}

std::size_t Bitmap24::rowBytes() const {
    return (static_cast<std::size_t>(width_) * 3 + 3) & ~std::size_t{3};
}

std::ptrdiff_t Bitmap24::stride() const {
    const auto bytes = static_cast<std::ptrdiff_t>(rowBytes());
    return rows_ == Rows::TopDown ? bytes : -bytes;
}

std::uint8_t* Bitmap24::row0() {
    return const_cast<std::uint8_t*>(std::as_const(*this).row0());
}

const std::uint8_t* Bitmap24::row0() const {
    if (rows_ == Rows::TopDown || height_ == 0) return pixels_.data();
    return pixels_.data() + rowBytes() * static_cast<std::size_t>(height_ - 1);
}

void Bitmap24::resize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(rowBytes() * static_cast<std::size_t>(height_), 0);
}

void Bitmap24::fill(Rgb colour) {
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < width_; ++x, p += 3) {
            p[0] = colour.blue;
            p[1] = colour.green;
            p[2] = colour.red;
        }
    }
}

Rgb Bitmap24::pixel(int x, int y) const {
    const std::uint8_t* p = row(y) + 3 * x;
    return Rgb{p[2], p[1], p[0]};
}

void Bitmap24::setPixel(int x, int y, Rgb colour) {
    std::uint8_t* p = row(y) + 3 * x;
    p[0] = colour.blue;
    p[1] = colour.green;
    p[2] = colour.red;
}

void Bitmap24::draw(const Bitmap24& source, int x, int y) {
    const int left = std::max(x, 0);
    const int right = std::min(x + source.width(), width_);
    const int top = std::max(y, 0);
    const int bottom = std::min(y + source.height(), height_);
    if (left >= right || top >= bottom) return;
    const auto bytes = static_cast<std::size_t>(right - left) * 3;
    for (int ty = top; ty < bottom; ++ty)
        std::memcpy(row(ty) + 3 * left, source.row(ty - y) + 3 * (left - x), bytes);
}

void Bitmap24::swap(Bitmap24& other) noexcept {
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(rows_, other.rows_);
    pixels_.swap(other.pixels_);
}

// ---------------------------------------------------------------------------------------------------
// libjpeg glue. The library reports a fatal error through error_exit, which must not return; it
// jumps back to the setjmp of the call that started the work. The functions holding a setjmp keep
// no C++ object with a destructor alive across it, so the jump skips nothing that needs cleaning up.

namespace {

struct JpegErrors {
    jpeg_error_mgr manager;  // first, so the library's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

JpegErrors& errorsOf(j_common_ptr info) {
    return *reinterpret_cast<JpegErrors*>(info->err);
}

[[noreturn]] void failJpeg(j_common_ptr info) {
    JpegErrors& errors = errorsOf(info);
    errors.manager.format_message(info, errors.message);
    std::longjmp(errors.jump, 1);
}

// Level -1 is a warning: corrupt data the decoder would paper over (a truncated file becomes grey
// rows). A thumbnail of a broken picture is refused instead. Trace messages (level >= 0) are dropped.
void onJpegMessage(j_common_ptr info, int level) {
    if (level < 0) failJpeg(info);
}

void useErrors(JpegErrors& errors) {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = failJpeg;
    errors.manager.emit_message = onJpegMessage;
    errors.message[0] = '\0';
}

void setError(std::string* error, const char* message) {
    if (error) *error = message;
}

const unsigned char* bytesOf(const std::string& data) {
    return reinterpret_cast<const unsigned char*>(data.data());
}

// Sets up a decoder on data, reads the header and hands the decoder to work, which may go on
// decoding. False with the message in errors when anything fails, the header or work. A failure
// inside work jumps straight back here, so work must keep nothing alive that has a destructor.
template <class Work>
bool withJpegDecoder(const std::string& data, JpegErrors& errors, Work&& work) {
    jpeg_decompress_struct info{};
    useErrors(errors);
    info.err = &errors.manager;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytesOf(data), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    work(info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Reads the header of a JPEG: its full size. False with the message in errors on failure.
bool readJpegHeader(const std::string& data, int& width, int& height, JpegErrors& errors) {
    return withJpegDecoder(data, errors, [&](jpeg_decompress_struct& info) {
        width = static_cast<int>(info.image_width);
        height = static_cast<int>(info.image_height);
    });
}

// Where decoded rows go: straight into the target's rows where a row lies wholly inside it,
// otherwise through a row of scratch (rows is at most kRowGroup lines of it) that is then copied.
constexpr int kRowGroup = 16;

struct DecodeTarget {
    Bitmap24* bitmap;
    int x;
    int y;
    std::uint8_t* scratch;  // kRowGroup rows of the decoded width, or null when no row is cut
    std::size_t scratch_row;
};

void copyScratchRow(const DecodeTarget& t, const std::uint8_t* source, int line, int width) {
    const int ty = t.y + line;
    if (ty < 0 || ty >= t.bitmap->height()) return;
    const int left = std::max(t.x, 0);
    const int right = std::min(t.x + width, t.bitmap->width());
    if (left >= right) return;
    std::memcpy(t.bitmap->row(ty) + 3 * left, source + 3 * (left - t.x),
                static_cast<std::size_t>(right - left) * 3);
}

// Decodes the picture at 1/scale of its size into target (the header has been read).
void decodeRows(jpeg_decompress_struct& info, int scale, const DecodeTarget& target) {
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(scale);
    info.out_color_space = JCS_EXT_BGR;  // the bitmap's own byte order: no conversion pass of ours
    jpeg_start_decompress(&info);
    const auto width = static_cast<int>(info.output_width);
    const auto height = static_cast<int>(info.output_height);
    const bool whole_rows = target.x >= 0 && target.x + width <= target.bitmap->width();
    JSAMPROW rows[kRowGroup];
    while (info.output_scanline < info.output_height) {
        const int first = static_cast<int>(info.output_scanline);
        const int count = std::min({kRowGroup, height - first, std::max(info.rec_outbuf_height, 1)});
        bool direct = whole_rows || target.scratch == nullptr;
        for (int i = 0; i < count && direct; ++i) {
            const int ty = target.y + first + i;
            direct = ty >= 0 && ty < target.bitmap->height();
        }
        for (int i = 0; i < count; ++i) {
            rows[i] = direct ? target.bitmap->row(target.y + first + i) + 3 * target.x
                             : target.scratch + static_cast<std::size_t>(i) * target.scratch_row;
        }
        const auto got = static_cast<int>(jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count)));
        if (!direct) {
            for (int i = 0; i < got; ++i)
                copyScratchRow(target, rows[i], first + i, width);
        }
    }
    jpeg_finish_decompress(&info);
}

bool decodeJpeg(const std::string& data, int scale, const DecodeTarget& target, JpegErrors& errors) {
    return withJpegDecoder(data, errors,
                           [&](jpeg_decompress_struct& info) { decodeRows(info, scale, target); });
}

struct EncodedJpeg {
    unsigned char* bytes = nullptr;  // allocated by the library with malloc
    unsigned long size = 0;
};

bool encodeJpeg(const Bitmap24& bitmap, EncodedJpeg& out, JpegErrors& errors) {
    jpeg_compress_struct info{};
    useErrors(errors);
    info.err = &errors.manager;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out.bytes, &out.size);
    info.image_width = static_cast<JDIMENSION>(bitmap.width());
    info.image_height = static_cast<JDIMENSION>(bitmap.height());
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The encoder only reads the row; its interface is not const.
        JSAMPROW row = const_cast<std::uint8_t*>(bitmap.row(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// The reduced size the decoder makes: the full size divided by the scale, rounded up.
int scaled(int full, int scale) {
    return (full + scale - 1) / scale;
}

// A value stored as a single-precision float: computed in double, rounded once to single.
float single(double value) {
    return static_cast<float>(value);
}

double wide(float value) {
    return static_cast<double>(value);
}

// Every byte as a double: a load instead of a conversion in the resampler's innermost loop.
constexpr auto kByteValues = [] {
    std::array<double, 256> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<double>(i);
    return values;
}();

// The nearest integer to v, halves going to the even one, for |v| < 2^22. Adding 1.5 * 2^23 leaves
// the float no bits below the units, so the addition itself rounds, in the default rounding mode:
// to nearest, halves to even. Unlike std::lrint, which the compiler leaves as a library call (it may
// set errno), this stays two instructions in the resampler's innermost loop.
int roundHalfEven(float v) {
    constexpr float kShift = 12582912.0f;
    return static_cast<int>((v + kShift) - kShift);
}

// A colour sum as the resampler stores it: rounded to the nearest integer, halves to even, of which
// the low 8 bits are kept. The sum of four weighted bytes stays far below 2^22.
std::uint8_t lowByte(float sum) {
    return static_cast<std::uint8_t>(roundHalfEven(sum) & 0xFF);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// JpegImage

JpegImage JpegImage::fromBytes(std::string bytes, std::string* error) {
    JpegErrors errors;
    int width = 0;
    int height = 0;
    if (!readJpegHeader(bytes, width, height, errors)) {
        setError(error, errors.message);
        return {};
    }
    if (width <= 0 || height <= 0) {
        setError(error, "the picture has no pixels");
        return {};
    }
    JpegImage image;
    image.data_ = std::make_shared<const std::string>(std::move(bytes));
    image.full_width_ = width;
    image.full_height_ = height;
    return image;
}

int JpegImage::width() const {
    return scaled(full_width_, scale_);
}

int JpegImage::height() const {
    return scaled(full_height_, scale_);
}

bool JpegImage::setScale(int scale) {
    if (scale != 1 && scale != 2 && scale != 4 && scale != 8) return false;
    scale_ = scale;
    return true;
}

const std::string& JpegImage::bytes() const {
    static const std::string none;
    return data_ ? *data_ : none;
}

bool JpegImage::draw(Bitmap24& target, int x, int y, std::string* error) const {
    if (!data_) {
        setError(error, "there is no picture");
        return false;
    }
    const int width = this->width();
    std::vector<std::uint8_t> scratch;
    const bool cut = x < 0 || y < 0 || x + width > target.width() || y + height() > target.height();
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    if (cut) scratch.resize(row_bytes * kRowGroup);
    const DecodeTarget into{&target, x, y, cut ? scratch.data() : nullptr, row_bytes};
    JpegErrors errors;
    if (decodeJpeg(*data_, scale_, into, errors)) return true;
    setError(error, errors.message);
    return false;
}

std::string EncodeJpeg(const Bitmap24& bitmap, std::string* error) {
    if (bitmap.width() <= 0 || bitmap.height() <= 0) {
        setError(error, "the picture has no pixels");
        return {};
    }
    JpegErrors errors;
    EncodedJpeg out;
    const bool ok = encodeJpeg(bitmap, out, errors);
    std::string bytes;
    if (ok) bytes.assign(reinterpret_cast<const char*>(out.bytes), out.size);
    std::free(out.bytes);
    if (!ok) setError(error, errors.message);
    return bytes;
}

// ---------------------------------------------------------------------------------------------------
// The routines

void FitToBox(const EdgeRect& box, int w, int h, EdgeRect& out) {
    if (w <= 0 || h <= 0) return;
    const std::int32_t bw = box.right - box.left;
    const std::int32_t bh = box.bottom - box.top;
    if (w <= bw && h <= bh) {
        out = EdgeRect{0, 0, w, h};
        return;
    }
    const double r = static_cast<double>(w) / h;
    std::int32_t nw = 0;
    std::int32_t nh = 0;
    if (h < w) {
        nw = bw;
        nh = static_cast<std::int32_t>(std::trunc(bw / r));
        if (nh > bh) {
            nh = bh;
            nw = static_cast<std::int32_t>(std::trunc(bh * r));
        }
    } else {
        nh = bh;
        nw = static_cast<std::int32_t>(std::trunc(bh * r));
        if (nw > bw) {
            nw = bw;
            nh = static_cast<std::int32_t>(std::trunc(bw / r));
        }
    }
    out = EdgeRect{0, 0, nw, nh};
}

void BilinearResample(Bitmap24& bitmap, int w, int h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    const int sw = bitmap.width();
    const int sh = bitmap.height();
    const bool drawn = sw > 0 && sh > 0 && w > 0 && h > 0;
    // Every pixel of the destination is written below, unless there is nothing to draw from.
    Bitmap24 destination = drawn ? Bitmap24::unset(w, h, bitmap.rows()) : Bitmap24(w, h, bitmap.rows());
    if (drawn) {
        constexpr float kInfinite = std::numeric_limits<float>::infinity();
        const float fx = sw > 1 ? single(static_cast<double>(w) / (sw - 1)) : kInfinite;
        const float fy = sh > 1 ? single(static_cast<double>(h) / (sh - 1)) : kInfinite;

        // What every row needs of a column: the byte offsets of its two source columns and their
        // weights, the same for every row.
        struct Column {
            std::ptrdiff_t left;
            std::ptrdiff_t right;
            float w0;
            float w1;
        };
        std::vector<Column> columns(static_cast<std::size_t>(w));
        for (int x = 0; x < w; ++x) {
            const float sx = single(x / wide(fx));
            const int ix = std::min(static_cast<int>(sx), sw - 1);
            const float tx = single(wide(sx) - ix);
            columns[static_cast<std::size_t>(x)] =
                Column{3 * static_cast<std::ptrdiff_t>(ix),
                       3 * static_cast<std::ptrdiff_t>(std::min(ix + 1, sw - 1)), single(1.0 - wide(tx)), tx};
        }
#if defined(__SSE2__)
        const auto toSingle = [](__m128d v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); };
        const auto blueGreen = [](const std::uint8_t* p) {
            return _mm_set_pd(kByteValues[p[1]], kByteValues[p[0]]);
        };
#endif

        for (int y = 0; y < h; ++y) {
            const float sy = single(y / wide(fy));
            const int iy = std::min(static_cast<int>(sy), sh - 1);
            const float ty = single(wide(sy) - iy);
            const float wy0 = single(1.0 - wide(ty));
            const float wy1 = ty;
            const std::uint8_t* top = bitmap.row(iy);
            const std::uint8_t* bottom = bitmap.row(std::min(iy + 1, sh - 1));
            std::uint8_t* out = destination.row(y);
            for (const Column& c : columns) {
                const double w00 = wide(single(wide(c.w0) * wide(wy0)));
                const double w01 = wide(single(wide(c.w0) * wide(wy1)));
                const double w10 = wide(single(wide(c.w1) * wide(wy0)));
                const double w11 = wide(single(wide(c.w1) * wide(wy1)));
                const std::uint8_t* p00 = top + c.left;
                const std::uint8_t* p01 = bottom + c.left;
                const std::uint8_t* p10 = top + c.right;
                const std::uint8_t* p11 = bottom + c.right;
                // Each product is exact in double; each sum is rounded to single as it is stored.
#if defined(__SSE2__)
                // The same operations in the same order as the plain loop below, blue and green side
                // by side in one register, red alone.
                __m128d bg = toSingle(_mm_mul_pd(blueGreen(p00), _mm_set1_pd(w00)));
                bg = toSingle(_mm_add_pd(bg, _mm_mul_pd(blueGreen(p01), _mm_set1_pd(w01))));
                bg = toSingle(_mm_add_pd(bg, _mm_mul_pd(blueGreen(p10), _mm_set1_pd(w10))));
                bg = toSingle(_mm_add_pd(bg, _mm_mul_pd(blueGreen(p11), _mm_set1_pd(w11))));
                float red = single(kByteValues[p00[2]] * w00);
                red = single(wide(red) + kByteValues[p01[2]] * w01);
                red = single(wide(red) + kByteValues[p10[2]] * w10);
                red = single(wide(red) + kByteValues[p11[2]] * w11);
                out[0] = lowByte(single(_mm_cvtsd_f64(bg)));
                out[1] = lowByte(single(_mm_cvtsd_f64(_mm_unpackhi_pd(bg, bg))));
                out[2] = lowByte(red);
#else
                for (int k = 0; k < 3; ++k) {
                    float sum = single(kByteValues[p00[k]] * w00);
                    sum = single(wide(sum) + kByteValues[p01[k]] * w01);
                    sum = single(wide(sum) + kByteValues[p10[k]] * w10);
                    sum = single(wide(sum) + kByteValues[p11[k]] * w11);
                    out[k] = lowByte(sum);
                }
#endif
                out += 3;
            }
        }
    }
    bitmap.swap(destination);
}

bool MakeThumbnail(JpegImage& image, int bw, int bh, Rgb colour, Bitmap24& target, std::string* error) {
    target.resize(bw, bh);
    target.fill(colour);
    if (image.empty()) {
        setError(error, "there is no picture");
        return false;
    }
    if (bw <= 0 || bh <= 0) return true;
    const double k = std::floor(
        std::min(static_cast<double>(image.fullWidth()) / bw, static_cast<double>(image.fullHeight()) / bh));
    image.setScale(k >= 8 ? 8 : k >= 4 ? 4 : k >= 2 ? 2 : 1);
    const int w = image.width();
    const int h = image.height();
    if (bw >= w && bh >= h) return image.draw(target, (bw - w) / 2, (bh - h) / 2, error);

    EdgeRect fitted;
    FitToBox(EdgeRect{0, 0, bw, bh}, w, h, fitted);
    // The decoder writes every pixel of the frame.
    Bitmap24 frame = Bitmap24::unset(w, h);
    if (!image.draw(frame, 0, 0, error)) return false;
    BilinearResample(frame, fitted.right, fitted.bottom);
    target.draw(frame, (bw - fitted.right) / 2, (bh - fitted.bottom) / 2);
    return true;
}

bool MakeThumbnailFromCopy(const JpegImage& image, int bw, int bh, Rgb colour, Bitmap24& target,
                           std::string* error) {
    JpegImage copy = image;
    return MakeThumbnail(copy, bw, bh, colour, target, error);
}

}  // namespace tn
