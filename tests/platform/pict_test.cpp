#include "platform/appkit/image_formats.hpp"
#include "platform/appkit/pict_image_rep.hpp"

#include <gtest/gtest.h>

#include "platform/image_test_support.hpp"

using namespace platform;
using imgtest::PictWriter;
using imgtest::rgba;

namespace {

const RGBA8 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255},
    kBlack{0, 0, 0, 255}, kClear{};

// Rows of an indexed picture where pixel x of row y has index (x + y) % colours, packed at `bits`.
std::vector<std::string> indexedRows(int w, int h, unsigned bits, unsigned rowBytes, unsigned colours) {
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row(rowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            unsigned index = unsigned(x + y) % colours;
            std::size_t bit = std::size_t(x) * bits;
            row[bit / 8] = char(std::uint8_t(row[bit / 8]) | (index << (8 - bits - bit % 8)));
        }
        rows.push_back(row);
    }
    return rows;
}

std::string indexedPict(int w, int h, unsigned bits, bool fileHeader = false) {
    unsigned rowBytes = (unsigned(w) * bits + 15) / 16 * 2;
    PictWriter p(0, 0, h, w);
    p.headerOp(0, 0, h, w).op(0x98).pixMap(rowBytes, w, h, 0, bits, 1, bits);
    p.colorTable(bits == 1 ? std::vector{kRed, kBlue} : std::vector{kRed, kGreen, kBlue, kWhite});
    p.rect(0, 0, h, w).rect(0, 0, h, w).body.u16(0);
    p.rows(indexedRows(w, h, bits, rowBytes, bits == 1 ? 2 : 4), rowBytes);
    return p.finish(fileHeader);
}

// 32-bit direct pixels, component planes per row: red where x < w/2, blue to the right.
std::string directPict32(int w, int h, unsigned cmpCount) {
    unsigned rowBytes = unsigned(w) * 4;
    PictWriter p(0, 0, h, w);
    p.headerOp(0, 0, h, w).op(0x9A);
    p.body.u32(0xFF);
    p.pixMap(rowBytes, w, h, 4, 32, cmpCount, 8).rect(0, 0, h, w).rect(0, 0, h, w).body.u16(0);
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string a(std::size_t(w), '\0'), r, g(std::size_t(w), '\0'), b;
        for (int x = 0; x < w; ++x) r += char(x < w / 2 ? 0xFF : 0), b += char(x < w / 2 ? 0 : 0xFF);
        rows.push_back((cmpCount == 4 ? a : "") + r + g + b);
    }
    p.rows(rows, rowBytes);
    return p.finish();
}

// 16-bit direct pixels (x RRRRR GGGGG BBBBB), word-packed: all green.
std::string directPict16(int w, int h) {
    unsigned rowBytes = unsigned(w) * 2;
    PictWriter p(0, 0, h, w);
    p.op(0x9A);
    p.body.u32(0xFF);
    p.pixMap(rowBytes, w, h, 3, 16, 3, 5).rect(0, 0, h, w).rect(0, 0, h, w).body.u16(0);
    std::string row;
    for (int x = 0; x < w; ++x) row += std::string("\x03\xe0", 2);
    p.rows(std::vector<std::string>(std::size_t(h), row), rowBytes, 2);
    return p.finish();
}

// A version 1 picture with a one-bit bit map (1 is black), preceded by opcodes to skip.
std::string version1Pict() {
    PictWriter p(0, 0, 2, 16, 1);
    p.op(0xA0).body.u16(100);                      // short comment
    p.op(0x29).body.u8(3).u8(2).bytes("hi");       // DH text
    p.op(0x31).rect(0, 0, 1, 1);                   // paint rect (not drawn)
    p.op(0x90).body.u16(2);
    p.rect(0, 0, 2, 16).rect(0, 0, 2, 16).rect(0, 0, 2, 16).body.u16(0);
    p.body.bytes(std::string("\xff\x00\x00\xff", 4));
    return p.finish();
}

// Every kind of opcode that is skipped, then a bit map: the bit map must still be found.
std::string skippingPict() {
    PictWriter p(0, 0, 4, 4);
    p.headerOp(0, 0, 4, 4);
    p.op(0x0001).body.u16(10); p.rect(0, 0, 4, 4);              // clip region
    p.op(0x001A).body.u16(1).u16(2).u16(3);                     // RGB foreground
    p.op(0x00A1).body.u16(4).u16(5).bytes("odd!x");             // long comment, odd length
    p.op(0x002C).body.u16(3).bytes("abc");                      // font name
    p.op(0x0031).rect(0, 0, 4, 4);                              // paint rect
    p.op(0x0070).body.u16(10); p.rect(0, 0, 4, 4);              // frame polygon
    p.op(0x0028).body.u32(0).u8(2).bytes("ab");                 // long text
    p.op(0x00D5).body.u32(3).bytes("xyz");                      // reserved, 32-bit length
    p.op(0x0300).body.u16(1).u16(2).u16(3);                     // reserved, (op >> 8) * 2 bytes
    p.op(0x8100).body.u32(2).bytes("..");                       // reserved, 32-bit length
    p.op(0x0098).pixMap(2, 4, 4, 0, 4, 1, 4).colorTable({kRed, kGreen, kBlue, kWhite});
    p.rect(0, 0, 4, 4).rect(0, 0, 4, 4).body.u16(0);
    p.rows(indexedRows(4, 4, 4, 2, 4), 2);
    return p.finish();
}

// A QuickTime-compressed image: preamble, identity matrix placing it at (left, top), description,
// then the encoded payload.
std::string quickTimePict(const std::string& payload, int w, int h, int left, int top) {
    imgtest::BE qt;
    qt.u16(0);
    const std::uint32_t one = 1u << 16, fractOne = 1u << 30;
    for (std::uint32_t v : {one, 0u, 0u, 0u, one, 0u, std::uint32_t(left) << 16, std::uint32_t(top) << 16, fractOne}) qt.u32(v);
    qt.u32(0).zeros(8).u16(0).i16(0).i16(0).i16(h).i16(w).u32(0).u32(0);  // matte, mode, source, accuracy, mask
    imgtest::BE desc;
    desc.u32(86).bytes("png ").u32(0).u16(0).u16(0).u16(0).u16(0).u32(0).u32(0).u32(0);
    desc.u16(unsigned(w)).u16(unsigned(h)).u32(72u << 16).u32(72u << 16).u32(std::uint32_t(payload.size())).u16(1);
    desc.zeros(32).u16(24).i16(-1);
    qt.bytes(desc.s).bytes(payload);
    PictWriter p(0, 0, 10, 10);
    p.headerOp(0, 0, 10, 10).op(0x8200).body.u32(std::uint32_t(qt.s.size())).bytes(qt.s);
    return p.finish();
}

TEST(PICTDecode, BitmapOpcodes) {
    struct Case {
        const char* name;
        std::string bytes;
        int w, h;
        std::vector<std::tuple<int, int, RGBA8>> pixels;
    };
    const Case cases[] = {
        {"8-bit packed", indexedPict(12, 3, 8), 12, 3, {{0, 0, kRed}, {1, 0, kGreen}, {2, 0, kBlue}, {3, 0, kWhite}, {11, 2, kGreen}}},
        {"4-bit unpacked", indexedPict(5, 2, 4), 5, 2, {{0, 0, kRed}, {4, 1, kGreen}}},
        {"2-bit", indexedPict(30, 2, 2), 30, 2, {{0, 0, kRed}, {3, 0, kWhite}, {29, 1, kBlue}}},
        {"1-bit pixel map", indexedPict(70, 2, 1), 70, 2, {{0, 0, kRed}, {1, 0, kBlue}, {69, 1, kRed}}},
        {"file header", indexedPict(12, 3, 8, true), 12, 3, {{2, 0, kBlue}}},
        {"32-bit planes ARGB", directPict32(20, 3, 4), 20, 3, {{0, 0, kRed}, {19, 2, kBlue}}},
        {"32-bit planes RGB", directPict32(20, 3, 3), 20, 3, {{9, 1, kRed}, {10, 1, kBlue}}},
        {"16-bit", directPict16(9, 2), 9, 2, {{0, 0, kGreen}, {8, 1, kGreen}}},
        {"version 1 bit map", version1Pict(), 16, 2, {{0, 0, kBlack}, {8, 0, kWhite}, {15, 1, kBlack}}},
        {"skipped opcodes", skippingPict(), 4, 4, {{0, 0, kRed}, {3, 3, kBlue}}},
    };
    for (const auto& c : cases) {
        auto info = PICTImageRep::probe(c.bytes);
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->width, c.w) << c.name;
        auto rep = PICTImageRep::withData(c.bytes);
        ASSERT_TRUE(rep) << c.name;
        EXPECT_EQ(rep->size(), (Size{double(c.w), double(c.h)})) << c.name;
        for (auto [x, y, colour] : c.pixels) EXPECT_EQ(rgba(rep->bitmap(), x, y), colour) << c.name << " at " << x << "," << y;
    }
}

TEST(PICTDecode, DestinationRectanglePlacesAndScales) {
    // A 2 x 1 bit map drawn into a 4 x 2 rectangle at (2, 1) of an 8 x 4 frame, itself at (10, 10).
    PictWriter p(10, 10, 14, 18);
    p.headerOp(10, 10, 14, 18).op(0x98).pixMap(2, 2, 1, 0, 8, 1, 8).colorTable({kRed, kBlue});
    p.rect(0, 0, 1, 2).rect(11, 12, 13, 16).body.u16(0);
    p.body.bytes(std::string("\x00\x01", 2));
    auto rep = PICTImageRep::withData(p.finish());
    ASSERT_TRUE(rep);
    const Bitmap& b = rep->bitmap();
    EXPECT_EQ(rgba(b, 0, 0), kClear);
    EXPECT_EQ(rgba(b, 2, 1), kRed);
    EXPECT_EQ(rgba(b, 3, 2), kRed);
    EXPECT_EQ(rgba(b, 5, 2), kBlue);
    EXPECT_EQ(rgba(b, 6, 1), kClear);
}

TEST(PICTDecode, QuickTimePayloads) {
    Bitmap png = imgtest::filled(4, 3, {0, 128, 255, 255});
    auto rep = PICTImageRep::withData(quickTimePict(*encodePNG(png), 4, 3, 5, 6));
    ASSERT_TRUE(rep);
    EXPECT_EQ(rgba(rep->bitmap(), 5, 6), (RGBA8{0, 128, 255, 255}));
    EXPECT_EQ(rgba(rep->bitmap(), 8, 8), (RGBA8{0, 128, 255, 255}));
    EXPECT_EQ(rgba(rep->bitmap(), 4, 6), kClear);
    auto tiff = PICTImageRep::withData(quickTimePict(*encodeTIFF(png), 4, 3, 0, 0));
    ASSERT_TRUE(tiff);
    EXPECT_EQ(rgba(tiff->bitmap(), 0, 0), (RGBA8{0, 128, 255, 255}));
    // An undecodable payload leaves the picture blank but present.
    auto junk = PICTImageRep::withData(quickTimePict("not a picture", 4, 3, 0, 0));
    ASSERT_TRUE(junk);
    EXPECT_EQ(rgba(junk->bitmap(), 0, 0), kClear);
}

TEST(PICTDecode, HostileAndBrokenPictures) {
    // None: no picture, or a frame that cannot be allocated.
    PictWriter hugeFrame(0, 0, 32000, 32000);
    const std::string refused[] = {"", std::string(600, '\0'), "PICT? no", hugeFrame.finish()};
    for (const auto& bytes : refused) EXPECT_FALSE(PICTImageRep::withData(bytes)) << bytes.size();

    // A picture: whatever was drawn before a fault stays; the fault itself draws nothing.
    std::string good = indexedPict(12, 3, 8);
    PictWriter hugeMap(0, 0, 4, 4);
    hugeMap.op(0x98).pixMap(0x3FFF, 30000, 30000, 0, 8, 1, 8).colorTable({kRed});
    hugeMap.rect(0, 0, 4, 4).rect(0, 0, 4, 4).body.u16(0).u8(2).u8(0xFF).u8(0);
    PictWriter lyingLength(0, 0, 4, 4);
    lyingLength.op(0x00A1).body.u16(0).u16(0xFFFF);
    PictWriter badRowBytes(0, 0, 4, 40);
    badRowBytes.op(0x98).pixMap(8, 40, 4, 0, 8, 1, 8).colorTable({kRed});  // 40 pixels need 40 bytes
    badRowBytes.rect(0, 0, 4, 40).rect(0, 0, 4, 40).body.u16(0).zeros(64);
    const std::string blank[] = {good.substr(0, good.size() - 10), hugeMap.finish(), lyingLength.finish(),
                                 badRowBytes.finish()};
    for (const auto& bytes : blank) {
        auto rep = PICTImageRep::withData(bytes);
        ASSERT_TRUE(rep) << bytes.size();
        EXPECT_EQ(rgba(rep->bitmap(), 0, 0), kClear) << bytes.size();
    }
}

TEST(PICTDecode, ImagesFromPICTBytes) {
    auto image = Image::withData(indexedPict(12, 3, 8, true));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isValid());
    EXPECT_EQ(image->size(), (Size{12, 3}));
    EXPECT_EQ(rgba(*image->bitmap(), 1, 0), kGreen);
}

}  // namespace
