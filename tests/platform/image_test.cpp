/*
 * Tests bitmaps and images: the size limits of Bitmap::make, premultiplied pixel conversion,
 * scaling by BitmapImageRep, and how Image handles sizes, validity, choice among representations
 * and TIFF output. PixelLimit lowers the global pixel cap for one test and restores the default in
 * its destructor. A failing ASSERT returns from the test body, but the destructor still runs, so
 * the lowered cap cannot leak into later tests.
 */
#include "platform/appkit/image.hpp"
#include "platform/appkit/image_formats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/image_test_support.hpp"

using namespace platform;
using imgtest::rgba;

namespace {

struct PixelLimit {
    explicit PixelLimit(std::uint64_t n) { setMaxBitmapPixels(n); }
    ~PixelLimit() { setMaxBitmapPixels(kDefaultMaxBitmapPixels); }
};

// Each side alone may reach kMaxBitmapSide, yet the square is refused, so a total pixel cap
// applies as well. With the cap at 100, 10 x 10 = 100 passes and 11 x 10 = 110 fails.
TEST(Bitmap, RefusesSizesOutsideTheLimits) {
    struct Case { int w, h; bool ok; } cases[] = {
        {1, 1, true}, {kMaxBitmapSide, 1, true}, {0, 5, false}, {5, 0, false}, {-1, 5, false},
        {kMaxBitmapSide + 1, 1, false}, {1, kMaxBitmapSide + 1, false}, {kMaxBitmapSide, kMaxBitmapSide, false},
    };
    for (auto c : cases) EXPECT_EQ(Bitmap::make(c.w, c.h).has_value(), c.ok) << c.w << "x" << c.h;
    PixelLimit lowered(100);
    EXPECT_TRUE(Bitmap::make(10, 10));
    EXPECT_FALSE(Bitmap::make(11, 10));
}

TEST(Bitmap, MadeTransparent) {
    auto b = *Bitmap::make(3, 2);
    EXPECT_EQ(b.pixels, std::vector<std::uint32_t>(6, 0u));
    // 3 pixels of 4 bytes each give a stride of 12 bytes per row.
    EXPECT_EQ(b.stride(), 12);
    EXPECT_FALSE(b.isOpaque());
}

// Pixels hold alpha in the top byte. The channel loop stops at alpha because a premultiplied
// channel never exceeds it.
TEST(Premultiply, EveryPremultipliedValueSurvivesUnpremultiplying) {
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned v = 0; v <= a; ++v) {
            std::uint32_t p = (a << 24) | (v << 16) | (v << 8) | v;
            ASSERT_EQ(premultiply(unpremultiply(p)), p) << "a=" << a << " v=" << v;
        }
}

TEST(Premultiply, KnownValues) {
    EXPECT_EQ(premultiply({255, 128, 0, 255}), 0xFFFF8000u);
    // White at alpha 128 becomes 128 in every channel. Alpha 0 zeroes the colour.
    EXPECT_EQ(premultiply({255, 255, 255, 128}), 0x80808080u);
    EXPECT_EQ(premultiply({200, 100, 50, 0}), 0u);
    EXPECT_EQ(unpremultiply(0x80808080u), (RGBA8{255, 255, 255, 128}));
}

// Rendering at the rep's own size must give identical pixels. Other sizes are checked for their
// size and opaque corners, and a zero width yields nothing.
TEST(BitmapImageRep, RendersAtTheAskedSize) {
    BitmapImageRep rep(imgtest::filled(4, 2, {10, 200, 30, 255}));
    EXPECT_EQ(rep.size(), (Size{4, 2}));
    auto same = rep.render(4, 2);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->pixels, rep.bitmap().pixels);
    for (auto [w, h] : {std::pair{8, 4}, {1, 1}, {3, 7}}) {
        auto r = rep.render(w, h);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->width, w);
        EXPECT_EQ(r->height, h);
        // Edges stay opaque: scaling must not fade the border into transparency.
        EXPECT_EQ(rgba(*r, 0, 0), (RGBA8{10, 200, 30, 255}));
        EXPECT_EQ(rgba(*r, w - 1, h - 1), (RGBA8{10, 200, 30, 255}));
    }
    EXPECT_FALSE(rep.render(0, 3));
}

TEST(Image, Validity) {
    auto img = Image::withBitmap(imgtest::filled(2, 3, {1, 2, 3, 255}));
    ASSERT_TRUE(img);
    EXPECT_TRUE(img->isValid());
    EXPECT_EQ(img->size(), (Size{2, 3}));
    // A zero, negative, NaN or infinite side makes the image invalid and leaves no bitmap.
    for (Size s : {Size{0, 3}, Size{2, -1}, Size{std::nan(""), 3}, Size{2, std::numeric_limits<double>::infinity()}}) {
        img->setSize(s);
        EXPECT_FALSE(img->isValid());
        EXPECT_FALSE(img->bitmap());
    }
    EXPECT_FALSE(Image(Size{5, 5}, {}).isValid());
    EXPECT_FALSE(Image::withBitmap(Bitmap{}));
}

TEST(Image, BitmapFollowsTheSizeInPoints) {
    auto img = Image::withBitmap(imgtest::filled(10, 10, {0, 0, 255, 255}));
    // Point sizes round to the nearest pixel: 20.4 gives 20 and 4.6 gives 5. 0.2 still gives at
    // least 1.
    img->setSize({20.4, 4.6});
    auto b = img->bitmap();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, 20);
    EXPECT_EQ(b->height, 5);
    img->setSize({0.2, 0.2});
    ASSERT_TRUE(img->bitmap());
    EXPECT_EQ(img->bitmap()->width, 1);
}

TEST(Image, PicksTheSmallestBitmapLargeEnough) {
    Image img(Size{8, 8}, {});
    img.addRepresentation(std::make_shared<BitmapImageRep>(imgtest::filled(4, 4, {255, 0, 0, 255})));
    img.addRepresentation(std::make_shared<BitmapImageRep>(imgtest::filled(64, 64, {0, 255, 0, 255})));
    img.addRepresentation(std::make_shared<BitmapImageRep>(imgtest::filled(16, 16, {0, 0, 255, 255})));
    // The smallest rep at least as large as asked is chosen: 8 picks 16 (blue) and 32 picks 64
    // (green). 100 has no rep that large, so the largest (green) is used, and 2 picks 4 (red).
    EXPECT_EQ(rgba(*img.bitmapOfSize(8, 8), 3, 3), (RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(rgba(*img.bitmapOfSize(32, 32), 3, 3), (RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(rgba(*img.bitmapOfSize(100, 100), 3, 3), (RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(rgba(*img.bitmapOfSize(2, 2), 1, 1), (RGBA8{255, 0, 0, 255}));
}

// The platform's default TIFF form stores the pixels as they are (as AppKit's does when no
// compression is asked for); LZW is there when asked for, as the preview's attachments ask.
TEST(Image, TIFFRepresentationIsTheBitmapAtItsSize) {
    auto img = Image::withBitmap(imgtest::filled(60, 40, {10, 20, 30, 255}));
    auto plain = TIFFRepresentation(*img);
    auto lzw = TIFFRepresentationUsingCompression(*img, TIFFCompression::LZW);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(lzw);
    for (const std::string* tiff : {&*plain, &*lzw}) {
        auto back = decodeTIFF(*tiff);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixels, imgtest::filled(60, 40, {10, 20, 30, 255}).pixels);
    }
    // Uncompressed, the file exceeds the raw 9600 pixel bytes. LZW shrinks the flat colour below
    // 2400 bytes.
    EXPECT_GT(plain->size(), std::size_t(60 * 40 * 4));
    EXPECT_LT(lzw->size(), std::size_t(60 * 40));
    // A zero size gives no bitmap and therefore no TIFF.
    img->setSize({0, 0});
    EXPECT_FALSE(TIFFRepresentation(*img));
}

}  // namespace
