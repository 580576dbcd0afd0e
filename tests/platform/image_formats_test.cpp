/*
 * Tests the image format layer: recognising a format from its leading bytes, reading width and
 * height from headers, and decoding JPEG, JPEG 2000, GIF and BMP into bitmaps. It also checks the
 * codec table that ties these together. Inputs come from fixture files, from the platform's own
 * encoders, and from the byte builders in the test support header (tinyGIF, tinyBMP, PictWriter,
 * BE). Each decoder is checked on good input by sampling pixels with rgba. It is also fed
 * truncated, garbled and oversized input, where it must return no value. The last test encodes a
 * pattern with every writer in the table and runs the bytes back through sniffing, probing and
 * decoding.
 */
#include "platform/appkit/image_formats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "platform/image_test_support.hpp"
#include "support/test_support.hpp"

using namespace platform;
using imgtest::rgba;

namespace {

// Returns the whole file from the images folder of the test fixtures, as raw bytes.
std::string fixture(const std::string& name) { return yftest::readFile(yftest::fixturesDir() / "images" / name); }

// Colour channels may differ by up to the tolerance but alpha must match exactly. For example,
// {204, 38, 90, 255} is near {200, 40, 90, 255} at tolerance 6.
bool near(RGBA8 a, RGBA8 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           a.a == b.a;
}

// Builds an all-zero 24-bit BMP. Rows are padded to a multiple of four bytes, so a width of 2
// gives (6 + 3) / 4 * 4 = 8 bytes per row. A negative height, meaning top-down rows, still gets
// abs(h) rows of data.
std::string bmp24(int w, int h) {
    imgtest::BMPShape s;
    s.width = w, s.height = h;
    std::size_t rowBytes = (std::size_t(w) * 3 + 3) / 4 * 4;
    s.rows.assign(rowBytes * std::size_t(std::abs(h)), 0);
    return imgtest::tinyBMP(s);
}

// Each case pairs bytes with the format expected, or none. The PDF header is found after 300 bytes
// of junk but not after 2000, so the search covers only a leading window. A bare "BM" is too short
// to count as a BMP. The PictWriter arguments are top, left, bottom, right, as the probe test
// below shows, so (4, 4, 4, 8) has a frame of height 0.
TEST(ImageFormats, SniffsByContent) {
    struct Case {
        std::string bytes;
        std::optional<ImageFormat> format;
    } cases[] = {
        {*encodePNG(imgtest::patterned(2, 2)), ImageFormat::PNG},
        {*encodeTIFF(imgtest::patterned(2, 2)), ImageFormat::TIFF},
        {std::string("MM\0*\0\0\0\x08", 8), ImageFormat::TIFF},
        {fixture("red-blue.jpg"), ImageFormat::JPEG},
        {"GIF87a......", ImageFormat::GIF},
        {bmp24(2, 2), ImageFormat::BMP},
        {std::string("\0\0\0\x0cjP  \r\n\x87\n", 12), ImageFormat::JPEG2000},
        {"%PDF-1.7\n", ImageFormat::PDF},
        {std::string(300, ' ') + "%PDF-1.4\n", ImageFormat::PDF},  // junk before the header
        {"%!PS-Adobe-3.0 EPSF-3.0\n", ImageFormat::PostScript},
        {std::string("\xc5\xd0\xd3\xc6", 4) + std::string(26, '\0'), ImageFormat::DOSEPS},
        {imgtest::PictWriter(0, 0, 4, 4).finish(), ImageFormat::PICT},
        {imgtest::PictWriter(0, 0, 4, 4).finish(true), ImageFormat::PICT},
        {imgtest::PictWriter(0, 0, 4, 4, 1).finish(), ImageFormat::PICT},
        {"", std::nullopt},
        {"BM", std::nullopt},
        {"plain text that is no picture", std::nullopt},
        {std::string(2000, ' ') + "%PDF-1.4", std::nullopt},  // beyond the window
        {imgtest::PictWriter(4, 4, 4, 8).finish(), std::nullopt},  // empty frame
    };
    // The first 12 bytes in the failure message identify which case failed.
    for (const auto& c : cases) {
        EXPECT_EQ(sniffImageFormat(c.bytes), c.format) << c.bytes.substr(0, 12);
    }
}

// The GIF probe reports the logical screen size (7 x 3), not the 1 x 1 frame. The BMP with height
// -2 reports 2. The PICT frame from (10, 20) to (40, 120) gives 120 - 20 = 100 wide and 40 - 10 =
// 30 high. A PDF probes with a size of 0 x 0.
TEST(ImageFormats, ProbeReadsSizesFromHeaders) {
    imgtest::GIFShape gif;
    gif.screenWidth = 7, gif.screenHeight = 3, gif.width = 1, gif.height = 1, gif.indices = {0};
    struct Case {
        std::string bytes;
        ImageFormat format;
        int w, h;
    } cases[] = {
        {*encodePNG(imgtest::patterned(5, 3)), ImageFormat::PNG, 5, 3},
        {*encodeTIFF(imgtest::patterned(4, 9)), ImageFormat::TIFF, 4, 9},
        {fixture("red-blue.jpg"), ImageFormat::JPEG, 16, 8},
        {imgtest::tinyGIF(gif), ImageFormat::GIF, 7, 3},
        {bmp24(6, -2), ImageFormat::BMP, 6, 2},
        {imgtest::PictWriter(10, 20, 40, 120).finish(true), ImageFormat::PICT, 100, 30},
        {"%PDF-1.4", ImageFormat::PDF, 0, 0},
        {*encodeJPEG2000(imgtest::patterned(6, 4), 1.0f), ImageFormat::JPEG2000, 6, 4},
    };
    for (const auto& c : cases) {
        auto p = probeImage(c.bytes);
        ASSERT_TRUE(p) << imageFormatName(c.format);
        EXPECT_EQ(p->format, c.format);
        EXPECT_EQ(p->width, c.w) << imageFormatName(c.format);
        EXPECT_EQ(p->height, c.h) << imageFormatName(c.format);
    }
    // The probe looks at headers only: a PNG cut after its header still tells its size.
    EXPECT_EQ(probeImage(encodePNG(imgtest::patterned(5, 3))->substr(0, 40))->width, 5);
}

// Each fixture is 16 x 8, with one colour in the left half and another in the right half. Sampling
// at x = 3 and x = 12 keeps away from the middle edge, where compression smears the colours. The
// tolerance of 24 covers JPEG loss.
TEST(JPEGDecode, ColourCMYKAndGrey) {
    const RGBA8 red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    struct Case {
        const char* file;
        RGBA8 left, right;
    } cases[] = {
        {"red-blue.jpg", red, blue},
        // Adobe-inverted CMYK; the writer's colour management stored blue as C 88% M 77%.
        {"red-blue-cmyk.jpg", red, {31, 59, 255, 255}},
        {"red-blue-gray.jpg", {130, 130, 130, 255}, {70, 70, 70, 255}},
    };
    for (const auto& c : cases) {
        auto b = decodeJPEG(fixture(c.file));
        ASSERT_TRUE(b) << c.file;
        EXPECT_EQ(b->width, 16);
        EXPECT_EQ(b->height, 8);
        EXPECT_TRUE(near(rgba(*b, 3, 4), c.left, 24)) << c.file;
        EXPECT_TRUE(near(rgba(*b, 12, 4), c.right, 24)) << c.file;
    }
}

// The frame header is the marker (2 bytes), length (2), precision (1), then height and width as
// 16-bit big-endian values. Writing 0x7f into bytes 5 to 8 therefore claims 32639 x 32639. Both
// decodeJPEG and the generic decodeBitmap must refuse it.
TEST(JPEGDecode, BrokenInputGivesNone) {
    std::string jpeg = fixture("red-blue.jpg");
    EXPECT_FALSE(decodeJPEG(""));
    EXPECT_FALSE(decodeJPEG(jpeg.substr(0, 20)));
    EXPECT_FALSE(decodeJPEG("\xff\xd8\xff\xe0 garbage garbage"));
    std::string huge = jpeg;
    auto sof = huge.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    huge[sof + 5] = huge[sof + 6] = huge[sof + 7] = huge[sof + 8] = '\x7f';  // 32639 x 32639
    EXPECT_FALSE(decodeJPEG(huge));
    EXPECT_FALSE(decodeBitmap(huge));
}

// The bare codestream inside a JP2 file: from its start marker and size segment to the end.
std::string codestreamOf(const std::string& jp2) {
    // The start marker and the size-segment marker must appear together. When they are absent the
    // result is empty, and the huge-size test asserts against that.
    const auto at = jp2.find("\xff\x4f\xff\x51");
    return at == std::string::npos ? std::string() : jp2.substr(at);
}

// A quality of 1.0 is lossless, so the premultiplied pixel vectors must match exactly, through
// both the JP2 wrapper and the bare codestream. The odd 37 x 21 size avoids even dimensions.
TEST(JPEG2000Decode, LosslessFilesAndBareCodestreamsKeepEveryPixelAndAlpha) {
    Bitmap original = imgtest::patterned(37, 21);
    // With alpha 0 this premultiplies to all zeros, so no colour is expected back. The next pixel
    // keeps half alpha.
    original.at(3, 2) = premultiply({10, 20, 30, 0});
    original.at(4, 2) = premultiply({200, 100, 50, 128});
    const std::string jp2 = *encodeJPEG2000(original, 1.0f);
    for (const std::string& bytes : {jp2, codestreamOf(jp2)}) {
        EXPECT_EQ(sniffImageFormat(bytes), ImageFormat::JPEG2000);
        const auto probe = probeImage(bytes);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->width, 37);
        EXPECT_EQ(probe->height, 21);
        const auto decoded = decodeBitmap(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixels, original.pixels);
    }
    // Lossy files come back close.
    const Bitmap flat = imgtest::filled(16, 16, {200, 40, 90, 255});
    // Lossy quality 0.3 on a flat colour must stay within 6 of each channel.
    const auto lossy = decodeJPEG2000(*encodeJPEG2000(flat, 0.3f));
    ASSERT_TRUE(lossy);
    EXPECT_TRUE(near(rgba(*lossy, 8, 8), {200, 40, 90, 255}, 6));
}

// Small files in layouts our own writer never makes, written with OpenJPEG from known samples (the
// CMYK file's colour space box set to CMYK by hand: OpenJPEG writes no code for it).
TEST(JPEG2000Decode, GreyColourSpacesSubsamplingAndPrecisions) {
    struct Case {
        const char* file;
        int width, height;
        RGBA8 first, last;
    } cases[] = {
        {"jpeg2000-gray.j2k", 4, 1, {0, 0, 0, 255}, {255, 255, 255, 255}},
        {"jpeg2000-gray-alpha.jp2", 2, 1, {200, 200, 200, 255}, {0, 0, 0, 0}},
        {"jpeg2000-ycc420.jp2", 4, 2, {254, 0, 0, 255}, {0, 0, 254, 255}},  // chroma at half size
        {"jpeg2000-cmyk.jp2", 2, 1, {0, 255, 255, 255}, {255, 255, 255, 255}},
        {"jpeg2000-gray12s.j2k", 2, 1, {0, 0, 0, 255}, {255, 255, 255, 255}},  // 12 bits, signed
    };
    // Only the first and last pixel of each fixture are checked, within 2 per channel.
    for (const auto& c : cases) {
        const auto b = decodeBitmap(fixture(c.file));
        ASSERT_TRUE(b) << c.file;
        EXPECT_EQ(b->width, c.width) << c.file;
        EXPECT_EQ(b->height, c.height) << c.file;
        EXPECT_TRUE(near(rgba(*b, 0, 0), c.first, 2)) << c.file;
        EXPECT_TRUE(near(rgba(*b, c.width - 1, c.height - 1), c.last, 2)) << c.file;
    }
    // The grey ramp's second sample, 85, must come back exactly, not merely near.
    EXPECT_EQ(rgba(*decodeBitmap(fixture("jpeg2000-gray.j2k")), 1, 0), (RGBA8{85, 85, 85, 255}));
}

// A JP2 file around the grey 4 x 1 codestream (samples 0, 85, 170, 255) whose samples index a
// palette of two entries of `columns` columns (each `bits` wide, written as bytes): OpenJPEG
// turns the one component into one per column while it decodes.
std::string palettedJP2(unsigned columns, unsigned bits) {
    imgtest::BE ihdr, colr, pclr, cmap, header, file;
    // Box length 22, then height 1, width 4, one component, and a bit depth of 8 stored as 7 (bits
    // minus one). The last fields are the compression type 7 and two zero flag bytes.
    ihdr.u32(22).bytes("ihdr").u32(1).u32(4).u16(1).u8(7).u8(7).u8(0).u8(0);
    colr.u32(15).bytes("colr").u8(1).u8(0).u8(0).u32(16);  // enumerated sRGB
    // Each palette value takes its bit width in whole bytes, capped at 4. So 8 bits gives 1 byte,
    // and 128 bits would give 16 but is capped at 4.
    const unsigned entryBytes = std::min((bits + 7) / 8, 4u);
    // Box length is the 8-byte box header, 2 bytes of entry count, 1 byte of column count, one
    // depth byte per column, and the entries. For 3 columns of 8 bits: 8 + 3 + 3 + 2 * 3 * 1 = 20.
    pclr.u32(8 + 3 + columns + 2 * columns * entryBytes).bytes("pclr").u16(2).u8(columns);
    // The depth byte is bits minus one, so 128 bits is written as 127, wider than the bytes stored
    // per entry.
    for (unsigned c = 0; c < columns; ++c) pclr.u8(bits - 1);
    for (unsigned entry = 0; entry < 2; ++entry)
        for (unsigned c = 0; c < columns; ++c) {
            // With three columns, entry 0 is {FF, 0, 0} and entry 1 is {0, 0, FF}. Columns past
            // the third are always 0.
            const bool on = entry == 0 ? c == 0 : c == 2;  // entry 0 red, entry 1 blue
            for (unsigned b = 0; b < entryBytes; ++b) pclr.u8(on ? 0xFF : 0);
        }
    // Each output column takes component 0 through the palette (mapping type 1), from palette
    // column c, at 4 bytes per column.
    cmap.u32(8 + 4 * columns).bytes("cmap");
    for (unsigned c = 0; c < columns; ++c) cmap.u16(0).u8(1).u8(c);
    // The header super box length is its own 8 bytes plus all four child boxes.
    header.u32(8 + ihdr.s.size() + colr.s.size() + pclr.s.size() + cmap.s.size()).bytes("jp2h");
    header.bytes(ihdr.s).bytes(colr.s).bytes(pclr.s).bytes(cmap.s);
    const std::string codestream = fixture("jpeg2000-gray.j2k");
    // The signature box comes first, then the file type box: length 20, brand "jp2 ", minor
    // version 0, and one compatible brand.
    file.bytes(std::string("\0\0\0\x0cjP  \r\n\x87\n", 12)).u32(20).bytes("ftypjp2 ").u32(0).bytes("jp2 ");
    // The codestream box length counts its own 8-byte header.
    file.bytes(header.s).u32(8 + codestream.size()).bytes("jp2c").bytes(codestream);
    return file.s;
}

// The palette is applied while decoding, after the header was checked: what it makes is checked
// again (more colour columns than a pixel has, or samples wider than the decoder keeps, are none).
TEST(JPEG2000Decode, PalettedFilesGiveTheirColoursOrNone) {
    // The grey samples 0, 85, 170 and 255 act as indices into a two-entry palette. Sample 0
    // selects red, and 255 lies past entry 1.
    const auto colour = decodeBitmap(palettedJP2(3, 8));
    ASSERT_TRUE(colour);
    EXPECT_EQ(rgba(*colour, 0, 0), (RGBA8{255, 0, 0, 255})) << "index 0";
    EXPECT_EQ(rgba(*colour, 3, 0), (RGBA8{0, 0, 255, 255})) << "index 255, held at the last entry";
    // The first two cases have 5 and 200 columns. For 200 columns the palette box alone is 8 + 3 +
    // 200 + 400 = 611 bytes. The third case declares 128-bit values.
    for (const auto& [columns, bits] : {std::pair{5u, 8u}, {200u, 8u}, {3u, 128u}}) {
        EXPECT_FALSE(decodeJPEG2000(palettedJP2(columns, bits))) << columns << " columns of " << bits << " bits";
    }
}

// The codestream starts with the start marker, then the size marker, length and capabilities, 2
// bytes each. The width therefore begins at offset 8.
TEST(JPEG2000Decode, HugeClaimedSizesAndBrokenInputGiveNone) {
    const std::string codestream = codestreamOf(*encodeJPEG2000(imgtest::patterned(8, 8), 1.0f));
    ASSERT_FALSE(codestream.empty());
    // The size segment: marker, length, capabilities, then width, height, offsets, tile size.
    std::string huge = codestream;
    imgtest::BE size;
    size.u32(20000).u32(20000).u32(0).u32(0).u32(20000).u32(20000);
    // 24 bytes are replaced: width, height, the x and y offsets, and the tile width and height.
    // The values are 20000 x 20000 in one tile, about 400 million pixels.
    huge.replace(8, size.s.size(), size.s);
    const auto probe = probeImage(huge);
    ASSERT_TRUE(probe) << "the header still reads";
    EXPECT_EQ(probe->width, 20000);
    EXPECT_FALSE(decodeJPEG2000(huge)) << "400 million pixels are refused before decoding";
    EXPECT_FALSE(decodeBitmap(huge));

    // Tiles cost the decoder memory and time before it tells the size: more tiles than the bytes
    // can hold tile-parts for, or than pictures within the pixel cap use, are refused at once.
    for (auto [side, tile, padding] : {std::tuple{8000u, 32u, 0u}, {8000u, 64u, 1u << 20}}) {
        // 8000 x 8000 in 32-pixel tiles is 250 * 250 = 62500 tiles in a stream of a few hundred
        // bytes. 64-pixel tiles give 15625 tiles, padded with 1 MiB of zeros so the bytes could
        // hold more tile-parts. Unlike the 20000 case, even the probe refuses these.
        std::string tiled = codestream;
        imgtest::BE siz;
        siz.u32(side).u32(side).u32(0).u32(0).u32(tile).u32(tile);
        tiled.replace(8, siz.s.size(), siz.s);
        tiled.append(padding, '\0');
        EXPECT_FALSE(probeImage(tiled)) << tile;
        EXPECT_FALSE(decodeBitmap(tiled)) << tile;
    }

    const std::string jp2 = *encodeJPEG2000(imgtest::patterned(8, 8), 1.0f);
    // The cases are the bare markers, a JP2 cut at 40 bytes, a codestream cut at 30 bytes, and a
    // JP2 signature followed by 200 bytes of 0xFF.
    for (const std::string& broken : {std::string("\xff\x4f\xff\x51", 4), jp2.substr(0, 40), codestream.substr(0, 30),
                                      std::string("\0\0\0\x0cjP  \r\n\x87\n", 12) + std::string(200, '\xff')}) {
        EXPECT_FALSE(decodeJPEG2000(broken)) << broken.size();
        EXPECT_FALSE(decodeBitmap(broken)) << broken.size();
    }
}

// The screen is 4 x 11 with a 3 x 10 frame at (1, 1). Frame column 2 uses the transparent index,
// and the other columns are red on even rows and green on odd ones. So screen (1, 1) is frame row
// 0 and red, (1, 10) is frame row 9 and green, and (3, 5) is transparent. The interlaced pass
// checks that rows are put back in order.
TEST(GIFDecode, FramesOnTheirScreenWithTransparency) {
    const RGBA8 red{255, 0, 0, 255}, green{0, 255, 0, 255};
    for (bool interlace : {false, true}) {
        imgtest::GIFShape g;
        g.screenWidth = 4, g.screenHeight = 11, g.left = 1, g.top = 1, g.width = 3, g.height = 10;
        g.palette = {red, green, {0, 0, 255, 255}};
        g.transparent = 2;
        g.interlace = interlace;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) g.indices.push_back(x == 2 ? 2 : std::uint8_t(y % 2));
        auto b = decodeGIF(imgtest::tinyGIF(g));
        ASSERT_TRUE(b) << interlace;
        EXPECT_EQ(b->width, 4);
        EXPECT_EQ(b->height, 11);
        EXPECT_EQ(rgba(*b, 0, 0), RGBA8{}) << "outside the frame";
        EXPECT_EQ(rgba(*b, 1, 1), red);
        EXPECT_EQ(rgba(*b, 2, 2), green);
        EXPECT_EQ(rgba(*b, 1, 10), green) << "last row, interlace " << interlace;
        EXPECT_EQ(rgba(*b, 3, 5), RGBA8{}) << "transparent index";
    }
}

// 1200 pixels drawn from 256 colours with varying indices fill the code table more than once. The
// last index is 1199 * 7 mod 256 = 201, giving {201, 54, 7, 255}.
TEST(GIFDecode, LargeFramesUseSeveralClearCodes) {
    imgtest::GIFShape g;
    g.screenWidth = g.width = 40, g.screenHeight = g.height = 30;
    for (int i = 0; i < 256; ++i) g.palette.push_back({std::uint8_t(i), std::uint8_t(255 - i), 7, 255});
    for (int i = 0; i < 1200; ++i) g.indices.push_back(std::uint8_t(i * 7));
    auto b = decodeGIF(imgtest::tinyGIF(g));
    ASSERT_TRUE(b);
    EXPECT_EQ(rgba(*b, 39, 29), (RGBA8{std::uint8_t(1199 * 7), std::uint8_t(255 - std::uint8_t(1199 * 7)), 7, 255}));
}

// The cases are empty input, a header alone, a file cut at 785 bytes, one missing its last 6
// bytes, and a header with 7 zero bytes and a trailer. A 65535 x 65535 screen must be refused too.
TEST(GIFDecode, BrokenInputGivesNone) {
    imgtest::GIFShape g;
    g.indices = {0};
    std::string gif = imgtest::tinyGIF(g);
    const std::string inputs[] = {"", "GIF89a", gif.substr(0, 785), gif.substr(0, gif.size() - 6), "GIF89a" + std::string(7, '\0') + ";"};
    for (const auto& in : inputs) EXPECT_FALSE(decodeGIF(in)) << in.size();
    imgtest::GIFShape huge = g;
    huge.screenWidth = huge.screenHeight = 65535;
    EXPECT_FALSE(decodeGIF(imgtest::tinyGIF(huge)));
}

// Shape fields in order: width, height, bits per pixel, compression, header size (40, 12 for the
// core header, 108 for V4), masks, palette, rows. Stored 24-bit pixels are blue, green, red. In
// the bottom-up case the first row, red then blue, is the bottom row, so both corners are blue. In
// the 1-bit case 0x80 sets pixel 0 to index 1 (blue), and the ninth pixel falls in a zero byte, so
// it is red.
TEST(BMPDecode, EveryDepthAndRowOrder) {
    using imgtest::BMPShape;
    const RGBA8 red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    struct Case {
        const char* name;
        BMPShape shape;
        RGBA8 topLeft, bottomRight;
    } cases[] = {
        // 24-bit, bottom-up: the first stored row is the bottom one.
        {"24 bottom-up", {2, 2, 24, 0, 40, {}, {}, std::string("\x00\x00\xff\xff\x00\x00\0\0" "\xff\x00\x00\x00\x00\xff\0\0", 16)},
         blue, blue},
        {"24 top-down", {2, -2, 24, 0, 40, {}, {}, std::string("\x00\x00\xff\x00\x00\x00\0\0" "\x00\x00\x00\xff\x00\x00\0\0", 16)},
         red, blue},
        {"8 palette", {2, -1, 8, 0, 40, {}, {red, blue}, std::string("\x00\x01\0\0", 4)}, red, blue},
        {"4 palette", {2, -1, 4, 0, 40, {}, {red, blue}, std::string("\x10\0\0\0", 4)}, blue, red},
        {"1 palette core", {9, 1, 1, 0, 12, {}, {red, blue}, std::string("\x80\x00\0\0", 4)}, blue, red},
        {"16 default 555", {1, -1, 16, 0, 40, {}, {}, std::string("\x00\x7c\0\0", 4)}, red, red},
        {"16 bitfields 565", {1, -1, 16, 3, 40, {0xF800, 0x07E0, 0x001F}, {}, std::string("\x1f\x00\0\0", 4)}, blue, blue},
        {"32 V4 alpha", {1, -1, 32, 3, 108, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, std::string("\xff\x00\x00\x80", 4)},
         {0, 0, 255, 128}, {0, 0, 255, 128}},
        {"32 plain is opaque", {1, -1, 32, 0, 40, {}, {}, std::string("\x00\x00\xff\x00", 4)}, red, red},
    };
    // The second sample is the bottom-right pixel, whatever the row order.
    for (const auto& c : cases) {
        auto b = decodeBMP(imgtest::tinyBMP(c.shape));
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(rgba(*b, 0, 0), c.topLeft) << c.name;
        EXPECT_EQ(rgba(*b, b->width - 1, b->height - 1), c.bottomRight) << c.name;
    }
}

// The cases are empty input, a bare "BM", a file cut at 30 bytes, one missing its last byte, an
// 8-bit RLE file, and a 30000 x 30000 claim. decodeBMP must return nothing for each.
TEST(BMPDecode, BrokenInputGivesNone) {
    std::string good = bmp24(3, 3);
    imgtest::BMPShape rle;
    rle.compression = 1;
    rle.bpp = 8;
    rle.rows = std::string(4, '\0');
    imgtest::BMPShape huge;
    huge.width = 30000, huge.height = 30000;
    const std::string inputs[] = {"", "BM", good.substr(0, 30), good.substr(0, good.size() - 1),
                                  imgtest::tinyBMP(rle), imgtest::tinyBMP(huge)};
    for (const auto& in : inputs) EXPECT_FALSE(decodeBMP(in)) << in.size();
}

}  // namespace

namespace {

// The table is the one list of formats: each format once, and what each writer writes is
// recognised, probed and (where the platform decodes it) read back by the same table.
TEST(ImageCodecs, OneEntryPerFormatAndWhatEachWritesReadsBack) {
    // Collects each format seen so a second entry for the same format fails.
    std::vector<ImageFormat> seen;
    for (const ImageCodec& codec : imageCodecs()) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), codec.format), 0) << codec.name;
        seen.push_back(codec.format);
        // The lookup must return the table entry itself, compared by address, not a copy.
        EXPECT_EQ(&codecForFormat(codec.format), &codec);
        EXPECT_EQ(imageFormatName(codec.format), codec.name);
        // An entry with no encoder must not be reachable by its type identifier.
        if (!codec.encode) {
            EXPECT_EQ(encoderForTypeIdentifier(codec.typeIdentifier), nullptr) << codec.name;
            continue;
        }
        EXPECT_EQ(encoderForTypeIdentifier(codec.typeIdentifier), &codec);
        // Encoded at quality 1.0, so every writer yields a full-size 5 x 3 image.
        const auto bytes = codec.encode(imgtest::patterned(5, 3), 1.0f);
        ASSERT_TRUE(bytes) << codec.name;
        EXPECT_EQ(sniffImageFormat(*bytes), codec.format) << codec.name;
        // Probing and decoding are checked only for entries that provide them.
        if (codec.probe) {
            const auto probe = probeImage(*bytes);
            ASSERT_TRUE(probe) << codec.name;
            EXPECT_EQ(probe->width, 5) << codec.name;
            EXPECT_EQ(probe->height, 3) << codec.name;
        }
        if (codec.decode) {
            const auto decoded = decodeBitmap(*bytes);
            ASSERT_TRUE(decoded) << codec.name;
            EXPECT_EQ(decoded->width, 5) << codec.name;
            EXPECT_EQ(decoded->height, 3) << codec.name;
        }
    }
    // This assumes the format values run from 0 to PICT, so one entry per value gives PICT + 1
    // entries.
    EXPECT_EQ(seen.size(), std::size_t(ImageFormat::PICT) + 1) << "every format has its entry";
    // PDF is read but has no writer reachable by its identifier.
    EXPECT_EQ(encoderForTypeIdentifier("com.adobe.pdf"), nullptr);
}

}  // namespace
