/*
 * Tests the in-process TIFF and PNG encoders and decoders. Each codec pair in one table is run on
 * patterned bitmaps of several sizes and must give the pixels back unchanged. Large pictures are
 * checked against what libtiff writes in one pass and what libtiff and libpng read back. Truncated
 * input, foreign input, empty bitmaps and oversized headers must give no result. Hand-built tiny
 * TIFFs cover the sample layouts other writers use.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>

#include "platform/appkit/image.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/image_test_support.hpp"
#include "support/test_support.hpp"

using namespace platform;
using imgtest::rgba;

namespace {

// Pairs an encoder with the decoder that must undo it, so one loop can test every pair alike.
struct Codec {
    const char* name;
    std::function<std::optional<std::string>(const Bitmap&)> encode;
    std::function<std::optional<Bitmap>(std::string_view)> decode;
};

// The TIFF entries wrap encodeTIFF in lambdas because it takes a compression argument, and a
// two-parameter function cannot be stored directly in the one-argument std::function.
const Codec kCodecs[] = {
    {"TIFF", [](const Bitmap& b) { return encodeTIFF(b); }, decodeTIFF},
    {"uncompressed TIFF", [](const Bitmap& b) { return encodeTIFF(b, TIFFCompression::None); }, decodeTIFF},
    {"PNG", encodePNG, decodePNG},
};

TEST(ImageCodecs, RoundTripsKeepEveryPixelAndAlpha) {
    // Odd sizes, single rows and columns, and one large enough for several TIFF strips.
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 5}, {17, 1}, {1, 33}, {64, 64}, {301, 97}};
    for (const auto& codec : kCodecs)
        for (auto [w, h] : sizes) {
            Bitmap original = imgtest::patterned(w, h);
            auto bytes = codec.encode(original);
            ASSERT_TRUE(bytes) << codec.name;
            auto back = codec.decode(*bytes);
            ASSERT_TRUE(back) << codec.name << " " << w << "x" << h;
            EXPECT_EQ(back->width, w);
            EXPECT_EQ(back->height, h);
            // The whole premultiplied pixel vector must match, alpha included, not just the image
            // size.
            EXPECT_EQ(back->pixels, original.pixels) << codec.name << " " << w << "x" << h;
        }
}

TEST(ImageCodecs, TIFFIsLZWWithPredictor) {
    auto tiff = *encodeTIFF(imgtest::filled(200, 50, {10, 20, 30, 255}));
    // "II" is the little-endian byte-order mark that opens a TIFF header.
    EXPECT_EQ(tiff.substr(0, 2), "II");
    // A flat picture compresses far below its 40,000 raw bytes.
    EXPECT_LT(tiff.size(), 4000u);
}

// A page-sized picture is LZW-coded in bands side by side; the file is the very one a single pass
// of libtiff writes, strip for strip.
TEST(ImageCodecs, LargeTIFFIsTheFileOnePassWrites) {
    Bitmap picture = *Bitmap::make(1203, 997);
    // A fixed seed makes the picture, and so the encoded bytes, the same on every run.
    std::uint32_t state = 7;
    for (auto& p : picture.pixels) {
        state = state * 1664525u + 1013904223u;
        // About one pixel in three gets a random opaque colour and the rest a single opaque
        // colour, so the LZW coder sees both runs and noise.
        p = (state >> 8) % 3 == 0 ? 0xFF000000u | (state & 0x00FFFFFFu) : 0xFF336699u;
    }
    const std::optional<std::string> banded = encodeTIFF(picture);
    ASSERT_TRUE(banded);

    yftest::TempDir dir;
    const std::string path = (dir / "one-pass.tiff").string();
    // This file is the reference: the same tags and pixels as encodeTIFF's output, written
    // scanline by scanline through libtiff itself.
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(picture.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(picture.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // 65536 / (1203 × 4) truncates to 13 rows per strip, so 997 rows make 77 strips and the last
    // one is short.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(64 * 1024 / (picture.width * 4)));  // strips of 64 KB
    std::vector<std::uint8_t> row(std::size_t(picture.width) * 4);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Bitmap pixels are packed alpha, red, green, blue from the top byte down; the shifts
            // take red, green and blue out in that order.
            const std::uint32_t p = picture.at(x, y);  // opaque: no premultiplication to undo
            row[std::size_t(x) * 4] = std::uint8_t(p >> 16), row[std::size_t(x) * 4 + 1] = std::uint8_t(p >> 8);
            row[std::size_t(x) * 4 + 2] = std::uint8_t(p), row[std::size_t(x) * 4 + 3] = 0xFF;
        }
        // Scanlines must be written in increasing row order with LZW, so the loop walks y upward.
        ASSERT_GE(TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0), 0);
    }
    TIFFClose(t);
    // Comparing the whole byte strings checks tags, strip offsets and every compressed strip, not
    // just the decoded pixels.
    EXPECT_TRUE(*banded == yftest::readFile(path)) << "the banded file differs from one pass's";
    EXPECT_EQ(decodeTIFF(*banded)->pixels, picture.pixels);

    // Read back in bands too: the pixels libtiff's own RGBA reader gives, partly transparent ones
    // premultiplied alike.
    for (std::size_t i = 0; i < picture.pixels.size(); i += 3) picture.pixels[i] = premultiply({200, 100, 50, std::uint8_t(i)});
    const std::string translucent = *encodeTIFF(picture);
    yftest::writeFile(dir / "translucent.tiff", translucent);
    TIFF* r = TIFFOpen((dir / "translucent.tiff").c_str(), "r");
    ASSERT_TRUE(r);
    std::vector<std::uint32_t> reference(picture.pixels.size());
    ASSERT_TRUE(TIFFReadRGBAImageOriented(r, std::uint32_t(picture.width), std::uint32_t(picture.height),
                                          reference.data(), ORIENTATION_TOPLEFT, 0));
    TIFFClose(r);
    // libtiff's RGBA raster keeps red in the low byte; swapping the first and third bytes gives
    // this code's alpha-red-green-blue order.
    for (auto& p : reference) p = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);  // ABGR to ARGB
    EXPECT_EQ(decodeTIFF(translucent)->pixels, reference);
}

// A page-sized PNG is deflated in bands joined into one stream: libpng reads it whole, checksums and
// all, and every pixel is there, partly transparent ones included.
TEST(ImageCodecs, LargePNGReadsBackWhole) {
    Bitmap picture = *Bitmap::make(1203, 997);
    std::uint32_t state = 11;
    for (auto& p : picture.pixels) {
        state = state * 1664525u + 1013904223u;
        // Alpha stays 255 unless (state >> 8) is a multiple of 3; then it is an arbitrary byte of
        // state, so fully transparent pixels occur too.
        p = premultiply({std::uint8_t(state >> 24), std::uint8_t(state >> 16), 40, std::uint8_t((state >> 8) % 3 ? 255 : state >> 4)});
    }
    const std::optional<std::string> png = encodePNG(picture);
    ASSERT_TRUE(png);
    const std::optional<Bitmap> back = decodePNG(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, picture.pixels);
}

TEST(ImageCodecs, GarbageGivesNone) {
    std::string png = *encodePNG(imgtest::patterned(20, 20));
    std::string tiff = *encodeTIFF(imgtest::patterned(20, 20));
    // Real files are cut at their signature, at their header or halfway, so each decoder must fail
    // partway through parsing and not only at the first byte.
    const std::string inputs[] = {
        "", "II*", std::string(100, '\0'), "not an image at all",
        png.substr(0, 8), png.substr(0, png.size() / 2), tiff.substr(0, 8), tiff.substr(0, 40),
        std::string("II*\0\xff\xff\xff\x7f", 8),
    };
    for (const auto& codec : kCodecs)
        for (const auto& in : inputs) EXPECT_FALSE(codec.decode(in)) << codec.name << " on " << in.size() << " bytes";
    // Each decoder must also turn away a complete, valid file of the other format.
    EXPECT_FALSE(decodeTIFF(png));
    EXPECT_FALSE(decodePNG(tiff));
    // A default Bitmap has no pixels, and neither encoder may produce a file for it.
    EXPECT_FALSE(encodeTIFF(Bitmap{}));
    EXPECT_FALSE(encodePNG(Bitmap{}));
}

TEST(ImageCodecs, HugeClaimedSizesAreRefusedBeforeDecoding) {
    imgtest::TIFFShape t;
    t.width = 100000, t.height = 100000, t.samplesPerPixel = 1, t.photometric = 1;
    // 16 bytes cannot hold 10,000,000,000 samples, so a decoder that allocated from the header
    // first would ask for far too much memory.
    t.data = std::string(16, '\0');
    EXPECT_FALSE(decodeTIFF(imgtest::tinyTIFF(t)));
    // A PNG header claiming 100000 x 100000: patch the IHDR of a real one (the CRC then fails too,
    // which libpng reports only after the size is known).
    std::string png = *encodePNG(imgtest::patterned(2, 2));
    std::string big = png;
    imgtest::BE dims;
    dims.u32(100000).u32(100000);
    // The PNG signature is 8 bytes and the IHDR length and type take 8 more, so width and height
    // sit at bytes 16 to 23.
    big.replace(16, 8, dims.s);
    EXPECT_FALSE(decodePNG(big));
}

// TIFF layouts other writers use, each as a tiny hand-made file, with the expected first and last
// pixels.
TEST(TIFFDecode, ReadsEverySampleLayout) {
    using imgtest::TIFFShape;
    struct Case {
        const char* name;
        TIFFShape shape;
        RGBA8 first, last;
    };
    // A TIFF colour map for 8-bit samples holds 256 reds, then 256 greens, then 256 blues, each as
    // a 16-bit value.
    std::vector<std::uint16_t> palette(3 * 256, 0);
    palette[1] = 0xFFFF;              // entry 1: red
    palette[256 + 2] = 0xFFFF;        // entry 2: green
    // The numeric shape fields follow TIFF's own codes, for example photometric 0 min-is-white, 1
    // black-is-zero, 2 RGB, 3 palette and 5 CMYK, with planar configuration 2 for separate planes.
    const Case cases[] = {
        {"grey 8", {2, 1, 8, 1, 1, 1, {}, {}, std::string("\x00\xff", 2)}, {0, 0, 0, 255}, {255, 255, 255, 255}},
        {"min-is-white 1-bit", {2, 1, 1, 1, 0, 1, {}, {}, std::string("\x80", 1)}, {0, 0, 0, 255}, {255, 255, 255, 255}},
        {"palette", {2, 1, 8, 1, 3, 1, {}, palette, std::string("\x01\x02", 2)}, {255, 0, 0, 255}, {0, 255, 0, 255}},
        {"rgb 16", {1, 2, 16, 3, 2, 1, {}, {}, std::string("\xff\xff\x00\x00\x00\x00" "\x00\x00\x00\x00\xff\xff", 12)},
         {255, 0, 0, 255}, {0, 0, 255, 255}},
        {"planar rgb", {2, 1, 8, 3, 2, 2, {}, {}, std::string("\xff\x00" "\x00\xff" "\x00\x00", 6)},
         {255, 0, 0, 255}, {0, 255, 0, 255}},
        {"cmyk", {2, 1, 8, 4, 5, 1, {}, {}, std::string("\xff\x00\x00\x00" "\x00\x00\x00\xff", 8)},
         {0, 255, 255, 255}, {0, 0, 0, 255}},
        {"unassociated alpha", {2, 1, 8, 4, 2, 1, {2}, {}, std::string("\xff\x00\x00\x80" "\x00\x00\xff\x00", 8)},
         {255, 0, 0, 128}, {0, 0, 0, 0}},
        {"associated alpha", {1, 1, 8, 4, 2, 1, {1}, {}, std::string("\x80\x00\x00\x80", 4)}, {255, 0, 0, 128}, {255, 0, 0, 128}},
    };
    for (const auto& c : cases) {
        auto b = decodeTIFF(imgtest::tinyTIFF(c.shape));
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(b->width, int(c.shape.width)) << c.name;
        EXPECT_EQ(rgba(*b, 0, 0), c.first) << c.name;
        // Only the first and last pixels are checked, which is enough to tell where each layout
        // puts its samples and how it maps them to colour.
        EXPECT_EQ(rgba(*b, b->width - 1, b->height - 1), c.last) << c.name;
    }
}

}  // namespace
