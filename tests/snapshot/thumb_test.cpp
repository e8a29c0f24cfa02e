// Thumbnail routines: the fitting rule, the bilinear resampler pixel for pixel on hand-computed
// images, the choice of decode scale and the placing of the picture in its box, and what broken
// JPEG data does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "snapshot/thumb.h"

namespace tn {

// Found by argument-dependent lookup, so it lives in the namespace of Rgb.
void PrintTo(const Rgb& c, std::ostream* out) {
    *out << "(" << int{c.red} << "," << int{c.green} << "," << int{c.blue} << ")";
}

namespace {

using Rows = Bitmap24::Rows;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kMagenta{255, 0, 255};

std::string text(Rgb c) {
    return ::testing::PrintToString(c);
}

// A bitmap from rows of red values; green is red + 100 and blue 255 - red, so every channel is
// checked with values of its own.
Bitmap24 fromReds(const std::vector<std::vector<int>>& reds, Rows rows) {
    Bitmap24 b(static_cast<int>(reds[0].size()), static_cast<int>(reds.size()), rows);
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            const int r = reds[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            b.setPixel(x, y,
                       Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r + 100),
                           static_cast<std::uint8_t>(255 - r)});
        }
    }
    return b;
}

std::vector<std::vector<Rgb>> pixelsOf(const Bitmap24& b) {
    std::vector<std::vector<Rgb>> out(static_cast<std::size_t>(b.height()));
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x)
            out[static_cast<std::size_t>(y)].push_back(b.pixel(x, y));
    }
    return out;
}

Bitmap24 flat(int w, int h, Rgb colour) {
    Bitmap24 b(w, h);
    b.fill(colour);
    return b;
}

JpegImage jpegOf(const Bitmap24& b) {
    std::string error;
    JpegImage image = JpegImage::fromBytes(EncodeJpeg(b, &error), &error);
    EXPECT_FALSE(image.empty()) << error;
    return image;
}

// A picture with detail everywhere, so that a drawn area never looks like the background.
Bitmap24 pattern(int w, int h) {
    Bitmap24 b(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, Rgb{static_cast<std::uint8_t>(x % 97), static_cast<std::uint8_t>(y % 89), 40});
    }
    return b;
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

TEST(Bitmap24, RowsAreReachedThroughRowZeroAndTheStride) {
    Bitmap24 top(3, 2, Rows::TopDown);
    Bitmap24 bottom(3, 2, Rows::BottomUp);
    // 3 pixels are 9 bytes; rows are padded to 12.
    EXPECT_EQ(top.stride(), 12);
    EXPECT_EQ(bottom.stride(), -12);
    for (Bitmap24* b : {&top, &bottom}) {
        b->setPixel(2, 1, Rgb{1, 2, 3});
        const std::uint8_t* p = b->row0() + 1 * b->stride() + 3 * 2;
        EXPECT_EQ(p[0], 3);  // blue, green, red
        EXPECT_EQ(p[1], 2);
        EXPECT_EQ(p[2], 1);
    }
}

struct FitCase {
    int bw, bh, w, h;
    EdgeRect expected;
};

TEST(FitToBox, ShrinksKeepingTheAspectRatioAndTruncating) {
    const FitCase cases[] = {
        {120, 160, 300, 100, {0, 0, 120, 40}},
        {120, 160, 100, 300, {0, 0, 53, 160}},
        {121, 160, 200, 265, {0, 0, 120, 160}},
        {120, 60, 125, 63, {0, 0, 120, 60}},
        // The first try is too high (wide picture) or too wide (high picture): the other side wins.
        {120, 60, 1000, 900, {0, 0, 66, 60}},
        {60, 120, 900, 1000, {0, 0, 60, 66}},
        // A picture that fits is never enlarged.
        {120, 160, 50, 30, {0, 0, 50, 30}},
        {120, 160, 120, 160, {0, 0, 120, 160}},
    };
    for (const FitCase& c : cases) {
        EdgeRect out{9, 9, 9, 9};
        FitToBox(EdgeRect{0, 0, c.bw, c.bh}, c.w, c.h, out);
        EXPECT_EQ(out, c.expected) << c.w << "x" << c.h << " into " << c.bw << "x" << c.bh;
    }
}

TEST(FitToBox, APictureWithoutPixelsLeavesTheOutputAlone) {
    for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-5, 10}}) {
        EdgeRect out{1, 2, 3, 4};
        FitToBox(EdgeRect{0, 0, 120, 160}, w, h, out);
        EXPECT_EQ(out, (EdgeRect{1, 2, 3, 4}));
    }
}

// 3 x 2 onto 4 x 2: fx = fy = 2, so the destination samples at source x = 0, 0.5, 1, 1.5 and
// y = 0, 0.5; every weight is 1, 0.5 or 0.25 and every sum exact, so the expected values are plain
// arithmetic. Halves go to the even integer: 10.5 -> 10, 25.5 -> 26, 20.5 -> 20. The last source
// column is reached only through the weight of the column before it.
TEST(BilinearResample, HandComputedPixelsInBothRowOrders) {
    const std::vector<std::vector<int>> reds = {{10, 11, 40}, {20, 30, 50}};
    const std::vector<std::vector<int>> expected_reds = {{10, 10, 11, 26}, {15, 18, 20, 33}};
    // green = red + 100: 110.5 -> 110, 125.5 -> 126, 117.75 -> 118, 120.5 -> 120, 132.75 -> 133;
    // blue = 255 - red, averaged: 244.5 -> 244, 229.5 -> 230, 237.25 -> 237, 234.5 -> 234, 222.25 -> 222.
    const std::vector<std::vector<Rgb>> expected = {
        {{10, 110, 245}, {10, 110, 244}, {11, 111, 244}, {26, 126, 230}},
        {{15, 115, 240}, {18, 118, 237}, {20, 120, 234}, {33, 133, 222}},
    };
    for (const Rows rows : {Rows::TopDown, Rows::BottomUp}) {
        Bitmap24 b = fromReds(reds, rows);
        BilinearResample(b, 4, 2);
        ASSERT_EQ(b.width(), 4);
        ASSERT_EQ(b.height(), 2);
        EXPECT_EQ(b.rows(), rows);
        EXPECT_EQ(pixelsOf(b), expected) << (rows == Rows::TopDown ? "top-down" : "bottom-up");
    }
}

// Shrinking 5 x 3 to 2 x 2: fx = 2/4 = 0.5, fy = 2/2 = 1; destination x = 1 samples source x = 2,
// y = 1 samples source y = 1: whole pixels. The last column and row of the source are never read.
TEST(BilinearResample, ShrinkingFallsShortOfTheLastRowAndColumn) {
    Bitmap24 b = fromReds({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}, Rows::TopDown);
    BilinearResample(b, 2, 2);
    EXPECT_EQ(pixelsOf(b), (std::vector<std::vector<Rgb>>{{{1, 101, 254}, {3, 103, 252}},
                                                          {{6, 106, 249}, {8, 108, 247}}}));
}

// A source one pixel wide or high has no neighbour on that side: the one column or row is
// stretched across the destination.
TEST(BilinearResample, ASinglePixelSideIsStretched) {
    Bitmap24 column = fromReds({{10}, {20}, {30}}, Rows::TopDown);
    BilinearResample(column, 3, 2);  // fy = 1: rows 0 and 1 of the source
    EXPECT_EQ(pixelsOf(column),
              (std::vector<std::vector<Rgb>>{{{10, 110, 245}, {10, 110, 245}, {10, 110, 245}},
                                             {{20, 120, 235}, {20, 120, 235}, {20, 120, 235}}}));

    Bitmap24 row = fromReds({{10, 20, 30}}, Rows::BottomUp);
    BilinearResample(row, 2, 2);  // fx = 1: columns 0 and 1
    EXPECT_EQ(pixelsOf(row), (std::vector<std::vector<Rgb>>{{{10, 110, 245}, {20, 120, 235}},
                                                            {{10, 110, 245}, {20, 120, 235}}}));

    Bitmap24 dot = fromReds({{77}}, Rows::TopDown);
    BilinearResample(dot, 3, 4);
    EXPECT_EQ(pixelsOf(dot), std::vector<std::vector<Rgb>>(4, std::vector<Rgb>(3, Rgb{77, 177, 178})));
}

TEST(BilinearResample, AFlatColourStaysFlat) {
    for (const Rgb colour : {Rgb{255, 255, 255}, Rgb{0, 0, 0}, Rgb{1, 254, 128}, Rgb{200, 100, 50}}) {
        for (const auto& [w, h] : {std::pair{11, 17}, std::pair{120, 160}, std::pair{36, 52}}) {
            Bitmap24 b = flat(37, 53, colour);
            BilinearResample(b, w, h);
            ASSERT_EQ(b.width(), w);
            EXPECT_EQ(pixelsOf(b),
                      std::vector<std::vector<Rgb>>(static_cast<std::size_t>(h),
                                                    std::vector<Rgb>(static_cast<std::size_t>(w), colour)))
                << text(colour) << " to " << w << "x" << h;
        }
    }
}

TEST(BilinearResample, EmptySourceOrSize) {
    Bitmap24 empty;
    BilinearResample(empty, 3, 2);
    EXPECT_EQ(pixelsOf(empty), std::vector<std::vector<Rgb>>(2, std::vector<Rgb>(3, Rgb{0, 0, 0})));
    Bitmap24 b = flat(4, 4, kWhite);
    BilinearResample(b, 0, -3);
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(b.height(), 0);
}

TEST(Jpeg, EncodedAndDecodedAtEachScale) {
    const JpegImage image = jpegOf(flat(100, 61, Rgb{200, 30, 90}));
    EXPECT_EQ(image.fullWidth(), 100);
    EXPECT_EQ(image.fullHeight(), 61);
    for (const auto& [scale, w, h] :
         {std::tuple{1, 100, 61}, std::tuple{2, 50, 31}, std::tuple{4, 25, 16}, std::tuple{8, 13, 8}}) {
        JpegImage copy = image;
        ASSERT_TRUE(copy.setScale(scale));
        EXPECT_EQ(copy.width(), w);
        EXPECT_EQ(copy.height(), h);
        Bitmap24 target(w, h, Rows::BottomUp);
        std::string error;
        ASSERT_TRUE(copy.draw(target, 0, 0, &error)) << error;
        EXPECT_TRUE(near(target.pixel(0, 0), Rgb{200, 30, 90}, 3)) << text(target.pixel(0, 0));
        EXPECT_TRUE(near(target.pixel(w - 1, h - 1), Rgb{200, 30, 90}, 3))
            << text(target.pixel(w - 1, h - 1));
    }
    JpegImage copy = image;
    EXPECT_FALSE(copy.setScale(3));
    EXPECT_EQ(copy.scale(), 1);
}

TEST(Jpeg, DrawingCutsWhatFallsOutside) {
    const JpegImage image = jpegOf(flat(20, 20, Rgb{0, 0, 250}));
    Bitmap24 target = flat(10, 10, kMagenta);
    ASSERT_TRUE(image.draw(target, 5, -15));
    EXPECT_EQ(target.pixel(4, 0), kMagenta);
    EXPECT_TRUE(near(target.pixel(5, 0), Rgb{0, 0, 250}, 3));
    EXPECT_TRUE(near(target.pixel(9, 4), Rgb{0, 0, 250}, 3));
    EXPECT_EQ(target.pixel(9, 5), kMagenta);
}

// The standard capture: k = Floor(Min(800/121, 1060/160)) = 6, so the decoder works at one quarter
// (200 x 265), which fits into 120 x 160 drawn at (0, 0): the box's last column keeps the background.
TEST(MakeThumbnail, StandardCaptureDecodesAtAQuarterAndLeavesTheLastColumn) {
    JpegImage image = jpegOf(pattern(800, 1060));
    Bitmap24 target;
    std::string error;
    ASSERT_TRUE(MakeThumbnail(image, 121, 160, kMagenta, target, &error)) << error;
    EXPECT_EQ(image.scale(), 4);
    EXPECT_EQ(image.width(), 200);
    EXPECT_EQ(image.height(), 265);
    ASSERT_EQ(target.width(), 121);
    ASSERT_EQ(target.height(), 160);
    for (int y = 0; y < 160; ++y) {
        EXPECT_EQ(target.pixel(120, y), kMagenta) << "row " << y;
        EXPECT_NE(target.pixel(119, y), kMagenta) << "row " << y;
        EXPECT_NE(target.pixel(0, y), kMagenta) << "row " << y;
    }
}

// 1000 x 500 into 120 x 60: k = 8, decoded at one eighth (125 x 63), fitted to 120 x 60 at (0, 0):
// no background left anywhere.
TEST(MakeThumbnail, WidePictureDecodesAtAnEighthAndFillsTheBox) {
    JpegImage image = jpegOf(pattern(1000, 500));
    Bitmap24 target;
    ASSERT_TRUE(MakeThumbnail(image, 120, 60, kMagenta, target));
    EXPECT_EQ(image.scale(), 8);
    EXPECT_EQ(image.width(), 125);
    EXPECT_EQ(image.height(), 63);
    int background = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 120; ++x)
            background += target.pixel(x, y) == kMagenta;
    }
    EXPECT_EQ(background, 0);
}

TEST(MakeThumbnail, APictureSmallerThanTheBoxIsCentredAtItsOwnSize) {
    JpegImage image = jpegOf(flat(50, 30, Rgb{250, 0, 0}));
    for (const Rows rows : {Rows::TopDown, Rows::BottomUp}) {
        Bitmap24 target(1, 1, rows);
        ASSERT_TRUE(MakeThumbnail(image, 121, 160, kWhite, target));
        EXPECT_EQ(image.scale(), 1);
        ASSERT_EQ(target.width(), 121);
        ASSERT_EQ(target.height(), 160);
        EXPECT_EQ(target.rows(), rows);
        // At ((121 - 50) div 2, (160 - 30) div 2) = (35, 65) up to (84, 94).
        for (const auto& [x, y] :
             {std::pair{35, 65}, std::pair{84, 65}, std::pair{35, 94}, std::pair{84, 94}})
            EXPECT_TRUE(near(target.pixel(x, y), Rgb{250, 0, 0}, 3)) << x << "," << y;
        for (const auto& [x, y] :
             {std::pair{34, 65}, std::pair{85, 65}, std::pair{35, 64}, std::pair{35, 95}})
            EXPECT_EQ(target.pixel(x, y), kWhite) << x << "," << y;
    }
}

TEST(MakeThumbnail, AFlatPictureGivesAFlatThumbnail) {
    JpegImage image = jpegOf(flat(800, 1060, Rgb{30, 120, 210}));
    Bitmap24 decoded(1, 1);
    ASSERT_TRUE(image.draw(decoded, 0, 0));  // the colour as the decoder gives it back
    Bitmap24 target;
    ASSERT_TRUE(MakeThumbnail(image, 121, 160, kWhite, target));
    const Rgb colour = decoded.pixel(0, 0);
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(target.pixel(x, y), colour) << x << "," << y;
    }
}

TEST(MakeThumbnail, FromACopyLeavesTheCallersScale) {
    const JpegImage image = jpegOf(pattern(800, 1060));
    Bitmap24 from_copy;
    ASSERT_TRUE(MakeThumbnailFromCopy(image, 121, 160, kWhite, from_copy));
    EXPECT_EQ(image.scale(), 1);
    JpegImage same = image;
    Bitmap24 direct;
    ASSERT_TRUE(MakeThumbnail(same, 121, 160, kWhite, direct));
    EXPECT_EQ(pixelsOf(from_copy), pixelsOf(direct));
}

// Broken data is an error with the decoder's message, never a crash and never a thumbnail padded
// with grey.
TEST(Jpeg, BrokenDataIsAnError) {
    const std::string good = EncodeJpeg(pattern(320, 240));
    ASSERT_GT(good.size(), 1000u);

    for (const std::string& bytes :
         {std::string(), std::string("not a picture at all"), good.substr(0, 20)}) {
        std::string error;
        EXPECT_TRUE(JpegImage::fromBytes(bytes, &error).empty());
        EXPECT_FALSE(error.empty());
    }

    std::string marker_inside = good;
    marker_inside[good.size() / 2] = '\xFF';
    marker_inside[good.size() / 2 + 1] = '\xD9';  // an end-of-image marker in the middle of the data
    for (const std::string& bytes : {good.substr(0, good.size() / 2), marker_inside}) {
        std::string error;
        JpegImage image = JpegImage::fromBytes(bytes, &error);
        ASSERT_FALSE(image.empty()) << error;  // the header is whole
        Bitmap24 target;
        EXPECT_FALSE(MakeThumbnail(image, 121, 160, kWhite, target, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(target.width(), 121);
    }

    JpegImage none;
    Bitmap24 target;
    std::string error;
    EXPECT_FALSE(MakeThumbnail(none, 10, 10, kWhite, target, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(EncodeJpeg(Bitmap24(), &error).empty());
}

}  // namespace
}  // namespace tn
