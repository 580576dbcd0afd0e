/*
 * Checks the swatch sheet drawing: each test builds a swatch record in memory with infoWith, or
 * reads an ASE file through a file handle, then draws the sheet. It rasterizes the result and
 * samples pixels, undoing premultiplication, to compare them with colourOf within one step. Grid
 * layout, square sizing, empty and missing-colour cells, and seamless cell edges are each covered.
 */
#include "generator/swatch_sheet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "inspection/ase_swatches.hpp"
#include "platform/appkit/color.hpp"
#include "platform/foundation/file_handle.hpp"
#include "support/test_support.hpp"

using platform::Array;
using platform::Color;
using platform::Dictionary;

namespace {

// A distinct opaque colour for swatch k, in whole 8-bit steps.
platform::RGBA8 colourOf(std::size_t k) { return {std::uint8_t(10 * k), std::uint8_t(250 - 10 * k), 128, 255}; }

// Swatch k gets colourOf(k) as its preview colour, except the one at index withoutPreview; the
// SIZE_MAX default skips none. With n of 0 the swatch list is left out, but the total of 0 is
// still set.
Dictionary infoWith(std::size_t n, std::size_t withoutPreview = SIZE_MAX) {
    Array swatches;
    for (std::size_t k = 0; k < n; ++k) {
        Dictionary s;
        auto c = colourOf(k);
        if (k != withoutPreview)
            s.set(BKASESwatchPreviewColorProperty,
                  std::make_shared<Color>(Color::colorWithDeviceRed(c.r / 255.0, c.g / 255.0, c.b / 255.0, 1.0)));
        swatches.push_back(s);
    }
    Dictionary info;
    if (n) info.set(BKASEUngroupedSwatchesProperty, swatches);
    info.set(BKASETotalNumberOfSwatches, std::uint64_t(n));
    return info;
}

// Each colour channel may differ by one step, which allows for rounding through the 0 to 1
// doubles; alpha must match exactly.
bool near(platform::RGBA8 a, platform::RGBA8 b) {
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1 && a.a == b.a;
}

TEST(SwatchSheet, GridsFillRowsFromTheTopLeft) {
    struct Case {
        std::size_t n;
        int columns, rows;
    } cases[] = {{1, 1, 1}, {2, 2, 1}, {3, 2, 2}, {5, 3, 2}, {16, 4, 4}, {17, 5, 4}};
    const int px = 120;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        auto image = YFImageFromSwatchInfoAndSize(infoWith(c.n), px, px);
        ASSERT_TRUE(image);
        auto bitmap = image->bitmapOfSize(px, px);
        ASSERT_TRUE(bitmap);
        const double cw = double(px) / c.columns, ch = double(px) / c.rows;
        for (int r = 0; r < c.rows; ++r) {
            for (int col = 0; col < c.columns; ++col) {
                // Swatches fill the cells row by row, so the cells past n at the end of the last
                // row must stay transparent, such as cell 5 when n is 5.
                std::size_t k = std::size_t(r * c.columns + col);
                // The centre of the cell, and a point just inside its top left corner.
                for (auto [x, y] : {std::pair{(col + 0.5) * cw, (r + 0.5) * ch}, std::pair{col * cw + 2, r * ch + 2}}) {
                    auto got = platform::unpremultiply(bitmap->at(int(x), int(y)));
                    if (k < c.n) {
                        EXPECT_PRED2(near, got, colourOf(k)) << "cell " << k;
                    } else {
                        EXPECT_EQ(got.a, 0) << "empty cell " << k;
                    }
                }
            }
        }
    }
}

TEST(SwatchSheet, SideIsTheSmallerDimension) {
    struct Case {
        double width, height, side;
    } cases[] = {{300, 200, 200}, {64, 512, 64}, {std::numeric_limits<double>::quiet_NaN(), 90, 90}, {128.5, 1000, 128.5}};
    for (const auto& c : cases) {
        auto image = YFImageFromSwatchInfoAndSize(infoWith(3), c.width, c.height);
        ASSERT_TRUE(image) << c.width;
        EXPECT_EQ(image->size(), (platform::Size{c.side, c.side})) << c.width;
    }
    // A zero, negative or NaN size on both sides gives no image at all.
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(YFImageFromSwatchInfoAndSize(infoWith(3), bad, bad)) << bad;
}

TEST(SwatchSheet, FromAFileHandle) {
    yftest::TempDir dir;
    // "ASEF", version 1.0, no blocks; then a file that is no swatch file at all.
    yftest::writeFile(dir / "empty.ase", std::string("ASEF\0\1\0\0\0\0\0\0", 12));
    yftest::writeFile(dir / "text.ase", "just some text");
    auto empty = platform::FileHandle::fileHandleForReadingAtPath(dir / "empty.ase");
    // A 300 by 200 box gives a 200 square, the same rule as in the in-memory path.
    auto image = YFImageFromSwatchFileTypeAndSize(&*empty, "com.adobe.ase-file", 300, 200);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (platform::Size{200, 200}));
    auto text = platform::FileHandle::fileHandleForReadingAtPath(dir / "text.ase");
    EXPECT_FALSE(YFImageFromSwatchFileTypeAndSize(&*text, "com.adobe.ase-file", 300, 200));
    EXPECT_FALSE(YFImageFromSwatchFileTypeAndSize(nullptr, "com.adobe.ase-file", 300, 200));
}

TEST(SwatchSheet, EveryCorpusFileGivesASheet) {
    YF_REQUIRE_CORPUS();
    for (const auto& path : yftest::corpusFiles("ase")) {
        auto handle = platform::FileHandle::fileHandleForReadingAtPath(path);
        ASSERT_TRUE(handle) << path;
        auto image = YFImageFromSwatchFileTypeAndSize(&*handle, "com.adobe.ase-file", 64, 64);
        ASSERT_TRUE(image) << path;
        auto bitmap = image->bitmapOfSize(64, 64);
        ASSERT_TRUE(bitmap) << path;
        // Pixel (1, 1) lies in the first cell whatever the grid size is.
        EXPECT_GT(platform::unpremultiply(bitmap->at(1, 1)).a, 0) << path;  // the first cell is drawn
    }
}

TEST(SwatchSheet, NoSwatchesGiveABlankTransparentSheet) {
    auto image = YFImageFromSwatchInfoAndSize(infoWith(0), 50, 80);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (platform::Size{50, 50}));
    auto bitmap = image->bitmap();
    ASSERT_TRUE(bitmap);
    // Every pixel is 0, which means fully transparent.
    for (auto p : bitmap->pixels) ASSERT_EQ(p, 0u);
}

TEST(SwatchSheet, SwatchWithoutPreviewColourLeavesItsCellTransparent) {
    // Four swatches make a 2 by 2 grid of 50 point cells. Swatch 1 is the top right cell, sampled
    // at (75, 25); swatch 0 is at (25, 25) and swatch 2 at (25, 75).
    auto image = YFImageFromSwatchInfoAndSize(infoWith(4, 1), 100, 100);
    ASSERT_TRUE(image);
    auto bitmap = image->bitmapOfSize(100, 100);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(platform::unpremultiply(bitmap->at(75, 25)).a, 0);
    EXPECT_PRED2(near, platform::unpremultiply(bitmap->at(25, 25)), colourOf(0));
    EXPECT_PRED2(near, platform::unpremultiply(bitmap->at(25, 75)), colourOf(2));
}

TEST(SwatchSheet, CellsOverlapSoNoSeamShows) {
    // Two cells of 33.33 points: the boundary column is covered by both, never left see-through.
    auto image = YFImageFromSwatchInfoAndSize(infoWith(9), 100, 100);
    auto bitmap = image->bitmapOfSize(100, 100);
    ASSERT_TRUE(bitmap);
    // Row 33 lies on the first horizontal boundary, at 33.33, so every pixel along it must be
    // fully opaque.
    for (int x = 0; x < 100; ++x) EXPECT_EQ(platform::unpremultiply(bitmap->at(x, 33)).a, 255) << x;
}

}  // namespace
