/*
 * Checks the decoder of 8-bit palette thumbnails and the finder of their block in a PostScript
 * header. Every decode input starts with a 256-entry palette of six hex digits per entry, built by
 * paletteColour and paletteHex, followed by pixel codes: a byte names a palette index, while FD,
 * count, index paints a run. The parameterised cases compare each decoded pixel with the expected
 * palette colour, or with opaque black where no code reaches. The refusal cases expect no bitmap.
 * The block test feeds the finder's data text straight back into the decoder.
 */
#include "inspection/palette_thumbnail.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <vector>

#include "support/test_support.hpp"

namespace {

// A palette where every entry differs: entry i is (i, 255 - i, i ^ 0x55), except entry 5, pure red.
std::uint32_t paletteColour(int i) {
    if (i == 5) return 0xFFFF0000u;
    // No entry can equal the opaque black left in unreached pixels: red i and green 255 - i are
    // never both zero, and entry 5 has red 255.
    return 0xFF000000u | std::uint32_t(i) << 16 | std::uint32_t(255 - i) << 8 | std::uint32_t(i ^ 0x55);
}

// Each entry becomes six upper-case digits, red first, so the palette is 256 × 6 = 1536 digits;
// PaletteCutShort keeps 1534 of them.
std::string paletteHex() {
    std::string hex;
    char buf[8];
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = paletteColour(i);
        std::snprintf(buf, sizeof buf, "%02X%02X%02X", (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        hex += buf;
    }
    return hex;
}

// Data lines as a document holds them: "%" + up to 60 digits, carriage returns between lines.
std::string asDataLines(const std::string& digits) {
    std::string text;
    // For 1536 palette digits plus 6 code digits this gives 26 lines, the last holding 42 digits.
    // Only the first line lacks the leading carriage return.
    for (std::size_t i = 0; i < digits.size(); i += 60) text += (i ? "\r%" : "%") + digits.substr(i, 60);
    return text;
}

constexpr int kUnreached = -1;  // stays black

struct Case {
    const char* name;
    std::string codes;
    int width, height;
    std::vector<int> indices;  // palette index of each pixel, row by row
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PaletteDecode : public testing::TestWithParam<Case> {};

TEST_P(PaletteDecode, FillsPixelsFromCodesAndRuns) {
    const auto& c = GetParam();
    // No separator stands between the palette and the codes; the codes start right after the
    // 1536th digit.
    const auto bitmap = yf::decodePaletteThumbnail(asDataLines(paletteHex() + c.codes), c.width, c.height);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->pixels.size(), c.indices.size());
    for (std::size_t i = 0; i < c.indices.size(); ++i) {
        const std::uint32_t want = c.indices[i] == kUnreached ? 0xFF000000u : paletteColour(c.indices[i]);
        EXPECT_EQ(bitmap->pixels[i], want) << "pixel " << i;
    }
}

// ExactFillReadsNoFurther: 01 and 02 fill the first row and FD0203 paints two pixels of index 3,
// which fills 2 × 2, so FD0904 is never used. RunStopsAtLastPixel cuts the run of 9 to the 2
// pixels left. StreamEndsInsideRun has no index for its run, so both pixels stay black. In
// LoneLastDigitIgnored the trailing 0 forms no byte. IndexFDOnlyThroughRun paints index FD, which
// a single code cannot name because FD opens a run.
INSTANTIATE_TEST_SUITE_P(Cases, PaletteDecode, testing::Values(
    Case{"RunOfTenRed", "FD0A05", 10, 1, std::vector<int>(10, 5)},
    Case{"RunOfZeroGivesNone", "FD000501", 2, 1, {1, kUnreached}},
    Case{"ExactFillReadsNoFurther", "0102FD0203FD0904", 2, 2, {1, 2, 3, 3}},
    Case{"RunStopsAtLastPixel", "01FD0907", 3, 1, {1, 7, 7}},
    Case{"StreamEndsInsideRun", "01FD05", 3, 1, {1, kUnreached, kUnreached}},
    Case{"LoneLastDigitIgnored", "FD01010", 2, 1, {1, kUnreached}},
    Case{"IndexFDOnlyThroughRun", "FD01FD", 1, 1, {0xFD}},
    Case{"LowerCaseDigits", "fd02ab", 1, 2, {0xAB, 0xAB}},
    Case{"RowsTopFirst", "0102030405FD0106", 3, 2, {1, 2, 3, 4, 5, 6}}),
    [](const auto& info) { return info.param.name; });

// FD0C05 and FD0C10 each paint 12 pixels, which fills 6 × 4. The same digits are decoded once
// bare, with no % or line break, and once lower-cased and split into data lines; both must give
// the same pixels.
TEST(PaletteDecode, LineBreaksAndLetterCaseDoNotChangeTheImage) {
    std::string digits = paletteHex() + "FD0C05FD0C10";
    const auto plain = yf::decodePaletteThumbnail(digits, 6, 4);
    for (char& ch : digits) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const auto lined = yf::decodePaletteThumbnail(asDataLines(digits), 6, 4);
    ASSERT_TRUE(plain && lined);
    EXPECT_EQ(plain->pixels, lined->pixels);
}

TEST(PaletteDecode, SizeTheLongestRunsCanFillIsAccepted) {
    // 3 bytes of run and one single code paint at most 256 pixels; one more is refused below.
    const auto bitmap = yf::decodePaletteThumbnail(paletteHex() + "FDFF0102", 256, 1);
    ASSERT_TRUE(bitmap);
    // The first pixel comes from the 255-pixel run of index 1 and the last from the single code
    // 02, so both parts of the stream were used.
    EXPECT_EQ(bitmap->pixels.front(), paletteColour(1));
    EXPECT_EQ(bitmap->pixels.back(), paletteColour(2));
}

struct Refusal {
    const char* name;
    std::string text;
    int width, height;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class PaletteRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(PaletteRefuses, GivesNone) {
    const auto& c = GetParam();
    EXPECT_FALSE(yf::decodePaletteThumbnail(c.text, c.width, c.height));
}

// Zero or negative sizes are refused. Both palettes here are whole, yet ClaimsAHugePicture and
// CodesCannotFill8000Squared are refused: two FDFF runs paint at most 510 pixels, far short of
// 8000 × 8000. OnePixelMoreThanTheLongestRunsPaint asks for 257 pixels where 256 is the most that
// can be painted.
INSTANTIATE_TEST_SUITE_P(Cases, PaletteRefuses, testing::Values(
    Refusal{"ZeroSize", paletteHex() + "01", 0, 0},
    Refusal{"ZeroWidth", paletteHex() + "01", 0, 4},
    Refusal{"NegativeHeight", paletteHex() + "01", 4, -1},
    Refusal{"ClaimsAHugePicture", paletteHex() + "FDFF01", 2000000000, 2000000000},
    Refusal{"CodesCannotFill8000Squared", asDataLines(paletteHex() + "FDFF01FDFF02"), 8000, 8000},
    Refusal{"OnePixelMoreThanTheLongestRunsPaint", paletteHex() + "FDFF0102", 257, 1},
    Refusal{"PaletteCutShort", paletteHex().substr(0, 1534), 1, 1},
    Refusal{"Empty", "", 1, 1}),
    [](const auto& info) { return info.param.name; });

// A 3 x 2 thumbnail block inside a PostScript header, every line ended by `lineEnd`, and its data
// lines as the block's text should give them.
struct DocumentText {
    std::string bytes, dataLines;
};

// The data lines use the same line end as the header. The returned dataLines is what the finder
// must hand back: those lines without the line end before %%EndData.
DocumentText documentWithBlock(const std::string& lineEnd) {
    const std::string digits = paletteHex() + "0102030405FD0106";
    std::string lines;
    for (std::size_t i = 0; i < digits.size(); i += 60) lines += (i ? lineEnd : "") + "%" + digits.substr(i, 60);
    return {"%!PS-Adobe-3.0" + lineEnd + "%AI7_Thumbnail: 3 2 8" + lineEnd + "%%BeginData: 1600 Hex Bytes" + lineEnd +
                lines + lineEnd + "%%EndData" + lineEnd + "%%EndComments" + lineEnd,
            lines};
}

TEST(PaletteBlock, FoundAndDecodedAlikeWithEveryLineEnd) {
    // CR, LF and CR LF must each give the same width, height, bit depth and data. SCOPED_TRACE
    // names the ending that failed.
    for (const std::string lineEnd : {"\r", "\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd == "\r" ? "CR" : lineEnd == "\n" ? "LF" : "CR LF");
        const DocumentText doc = documentWithBlock(lineEnd);
        const auto block = yf::findPaletteThumbnailBlock(doc.bytes);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->width, 3);
        EXPECT_EQ(block->height, 2);
        EXPECT_EQ(block->bitsPerPixel, 8);
        EXPECT_EQ(block->data, doc.dataLines);
        const auto bitmap = yf::decodePaletteThumbnail(block->data, block->width, block->height);
        ASSERT_TRUE(bitmap);
        const std::vector<std::uint32_t> want{paletteColour(1), paletteColour(2), paletteColour(3),
                                              paletteColour(4), paletteColour(5), paletteColour(6)};
        EXPECT_EQ(bitmap->pixels, want);
    }
}

// Each refusal lacks one piece: the %AI7_Thumbnail line, its third number, a line end right after
// Hex Bytes, or any data line. Without %%EndData the data runs to the end of the text, keeping its
// inner CR LF.
TEST(PaletteBlock, MissingPiecesGiveNoneAndAMissingEndTakesTheRest) {
    const std::string header = "%!PS\n%AI7_Thumbnail: 3 2 8\n%%BeginData: 1600 Hex Bytes";
    EXPECT_FALSE(yf::findPaletteThumbnailBlock("%!PS\n%%BeginData: 1600 Hex Bytes\n%00\n%%EndData"));
    EXPECT_FALSE(yf::findPaletteThumbnailBlock("%!PS\n%AI7_Thumbnail: 3 2\n%%BeginData: 1600 Hex Bytes\n%00\n"));
    EXPECT_FALSE(yf::findPaletteThumbnailBlock(header + " %00\n%%EndData"));  // "Hex Bytes" must end its line
    EXPECT_FALSE(yf::findPaletteThumbnailBlock(header + "\r\n"));             // no data at all
    const auto unended = yf::findPaletteThumbnailBlock(header + "\r\n%0A0B\r\n%0C");
    ASSERT_TRUE(unended);
    EXPECT_EQ(unended->data, "%0A0B\r\n%0C");
}

struct HexCase {
    const char* chars;
    unsigned value;
};
void PrintTo(const HexCase& c, std::ostream* os) { *os << yftest::quoted(c.chars); }

class DoubleHex : public testing::TestWithParam<HexCase> {};

TEST_P(DoubleHex, MapsEachCharacterOnItsOwn) {
    EXPECT_EQ(DoubleHexCharsToUnsignedChar(GetParam().chars), GetParam().value) << GetParam().chars;
}

// Each character counts on its own. A hex digit in either case gives its digit value, and any
// other character gives its own byte value. The pair is then high × 16 + low, cut to 8 bits.
INSTANTIATE_TEST_SUITE_P(Cases, DoubleHex, testing::Values(
    HexCase{"7f", 127}, HexCase{"FF", 255}, HexCase{"G0", (71 * 16) % 256}, HexCase{"00", 0},
    HexCase{"a9", 0xA9}, HexCase{" 1", (32 * 16 + 1) % 256}, HexCase{"\xff\xff", (255 * 16 + 255) % 256}));

}  // namespace
