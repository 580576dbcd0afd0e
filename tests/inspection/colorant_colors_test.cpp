/*
 * Checks how swatch colorant records, which are dictionaries keyed by the BKXMP colorant
 * constants, become a colour, a description text and a hex text through ColorFromSwatchInfo,
 * ColorDescriptionFromSwatchInfo and HexStringFromColor. The mode field picks the colour model and
 * is matched case-sensitively; an unknown or absent mode gives no colour, an empty description and
 * black hex. The process-ink rows fix the exact hex that each CMYK ink renders to. The last tests
 * set the rounding of HexStringFromColor against the truncating preview text of the extension, and
 * feed text and oversized numbers into the fields.
 */
#include "inspection/colorant_colors.hpp"

#include <gtest/gtest.h>

#include "inspection/carrowby_ql_extensions.hpp"
#include "inspection/document_info_keys.hpp"

using platform::Color;
using platform::Dictionary;
using platform::Value;

namespace {

// A null mode leaves the mode key out entirely; the last table rows use this to show that a record
// without a mode gives no colour.
Dictionary colorant(const char* mode, std::initializer_list<std::pair<std::string_view, Value>> fields) {
    Dictionary d;
    if (mode) d.set(BKXMPSwatchGroupColorantModeKey, mode);
    for (const auto& [k, v] : fields) d.set(k, v);
    return d;
}

// The expected texts show how values are rounded. CMYK percentages are rounded to two decimals and
// then truncated, so 45.7 shows as 45 and 9.99 as 9, while 14.999998 becomes 15.00 and shows as
// 15. L behaves the same way (64.99999 shows 65, 50.9 shows 50). Lab a and b are shifted by 128
// and divided by 255, so a=3 gives 131/255, b=-4 gives 124/255, and -128 and 127 reach 0 and 1.
// Gray is inverted: gray 0 is white, 255 is black, and 51 gives 1 − 0.2 = 0.8, which is CC.
TEST(ColorantColors, ColourTextAndHexOfEachMode) {
    struct Case {
        Dictionary record;
        std::optional<Color> color;
        const char* description;
        const char* hex;
    } cases[] = {
        {colorant("RGB", {{BKXMPSwatchGroupColorantRedKey, 255}, {BKXMPSwatchGroupColorantGreenKey, 128},
                          {BKXMPSwatchGroupColorantBlueKey, 0}}),
         Color::colorWithDeviceRed(1.0, 128 / 255.0, 0.0, 1.0), "R=255, G=128, B=0", "#FF8000"},
        {colorant("RGB", {{BKXMPSwatchGroupColorantRedKey, 10}}),  // missing fields count as 0
         Color::colorWithDeviceRed(10 / 255.0, 0, 0, 1.0), "R=10, G=0, B=0", "#0A0000"},
        {colorant("CMYK", {{BKXMPSwatchGroupColorantCyanKey, 45.7f}, {BKXMPSwatchGroupColorantMagentaKey, 0.0f},
                           {BKXMPSwatchGroupColorantYellowKey, 100.0f}, {BKXMPSwatchGroupColorantBlackKey, 9.99f}}),
         Color::colorWithDeviceCyan(double(45.7f) / 100, 0, 1, double(9.99f) / 100, 1), "C=45%, M=0%, Y=100%, K=9%",
         nullptr},
        // As design tools store the figures typed "C=15 M=0 Y=30 K=90": rounded to two decimals first.
        {colorant("CMYK", {{BKXMPSwatchGroupColorantCyanKey, 14.999998f}, {BKXMPSwatchGroupColorantMagentaKey, 0.004f},
                           {BKXMPSwatchGroupColorantYellowKey, 29.9988f}, {BKXMPSwatchGroupColorantBlackKey, 89.9994f}}),
         Color::colorWithDeviceCyan(double(14.999998f) / 100, double(0.004f) / 100, double(29.9988f) / 100,
                                    double(89.9994f) / 100, 1),
         "C=15%, M=0%, Y=30%, K=90%", nullptr},
        {colorant("LAB", {{BKXMPSwatchGroupColorantLKey, 64.99999f}, {BKXMPSwatchGroupColorantAKey, 3},
                          {BKXMPSwatchGroupColorantBKey, -4}}),
         CarrowbyQLExtensions::colorAsDeviceRGBWithLabComponents(double(64.99999f) / 100, 131 / 255.0, 124 / 255.0, 1),
         "L=65, a=3, b=-4", nullptr},
        {colorant("GRAY", {{BKXMPSwatchGroupColorantGrayKey, 0}}), Color::colorWithDeviceWhite(1, 1), "Gray=0", "#FFFFFF"},
        {colorant("GRAY", {{BKXMPSwatchGroupColorantGrayKey, 255}}), Color::colorWithDeviceWhite(0, 1), "Gray=255",
         "#000000"},
        {colorant("GRAY", {{BKXMPSwatchGroupColorantGrayKey, 51}}),
         Color::colorWithDeviceWhite(1.0 - double(static_cast<float>(51 / 255.0)), 1), "Gray=51", "#CCCCCC"},
        {colorant("LAB", {{BKXMPSwatchGroupColorantLKey, 100.0f}, {BKXMPSwatchGroupColorantAKey, 0},
                          {BKXMPSwatchGroupColorantBKey, 0}}),
         CarrowbyQLExtensions::colorAsDeviceRGBWithLabComponents(1.0, 128 / 255.0, 128 / 255.0, 1), "L=100, a=0, b=0",
         "#FFFFFF"},
        {colorant("LAB", {{BKXMPSwatchGroupColorantLKey, 50.9f}, {BKXMPSwatchGroupColorantAKey, -128},
                          {BKXMPSwatchGroupColorantBKey, 127}}),
         CarrowbyQLExtensions::colorAsDeviceRGBWithLabComponents(double(50.9f) / 100, 0, 1, 1), "L=50, a=-128, b=127",
         nullptr},
        {colorant("rgb", {{BKXMPSwatchGroupColorantRedKey, 255}}), std::nullopt, "", "#000000"},
        {colorant("Lab", {{BKXMPSwatchGroupColorantLKey, 50.0f}}), std::nullopt, "", "#000000"},
        {colorant(nullptr, {{BKXMPSwatchGroupColorantRedKey, 255}}), std::nullopt, "", "#000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // Both sides are compared as optionals, so a nullopt row also checks that no colour was
        // made.
        auto color = ColorFromSwatchInfo(c.record);
        EXPECT_EQ(color, c.color);
        EXPECT_EQ(ColorDescriptionFromSwatchInfo(c.record), c.description);
        // A null hex means the exact hex of that row is not pinned, so only its colour and
        // description are compared.
        if (c.hex) {
            EXPECT_EQ(HexStringFromColor(color), c.hex);
        }
    }
}

// Process inks shown as designers know them from their layout applications on the same profile
// (relative colorimetric with black-point compensation); the perceptual intent gave #2C292A for
// the black.
TEST(ColorantColors, ProcessInksShowAsInLayoutApplications) {
    struct Case {
        float c, m, y, k;
        const char* hex;
    } cases[] = {
        {0, 0, 0, 100, "#231F20"},
        {0, 100, 0, 0, "#EC008C"},
        {15, 100, 100, 0, "#D2232A"},
        {0, 0, 0, 0, "#FFFFFF"},
    };
    for (const auto& c : cases) {
        // The ink values go in as float, like the CMYK rows of the table above.
        const Dictionary record = colorant("CMYK", {{BKXMPSwatchGroupColorantCyanKey, c.c},
                                                    {BKXMPSwatchGroupColorantMagentaKey, c.m},
                                                    {BKXMPSwatchGroupColorantYellowKey, c.y},
                                                    {BKXMPSwatchGroupColorantBlackKey, c.k}});
        // Compared exactly, so any change in how CMYK is rendered shows up here; 0/0/0/0 must
        // still come out pure white.
        EXPECT_EQ(HexStringFromColor(ColorFromSwatchInfo(record)), c.hex)
            << c.c << "/" << c.m << "/" << c.y << "/" << c.k;
    }
}

TEST(ColorantColors, HexTextRoundsWhereTheExtensionTruncates) {
    // 0.5 × 255 = 127.5: HexStringFromColor rounds it up to 80, while previewColorAsHexString
    // truncates it to 7f. The two also differ in the # prefix and in letter case.
    Color c = Color::colorWithCalibratedRed(1.0, 0.5, 0.0, 1.0);
    EXPECT_EQ(HexStringFromColor(c), "#FF8000");
    EXPECT_EQ(CarrowbyQLExtensions::previewColorAsHexString(c), "ff7f00");
    // No colour gives black rather than an empty text.
    EXPECT_EQ(HexStringFromColor(std::nullopt), "#000000");
    // 0.002 × 255 = 0.51 rounds to 01, 0.998 × 255 ≈ 254.49 rounds to FE, and 1/255 stays 01.
    EXPECT_EQ(HexStringFromColor(Color::colorWithCalibratedRed(0.002, 0.998, 1.0 / 255, 1)), "#01FE01");
}

TEST(ColorantColors, TextFieldsAndHugeNumbersAreReadSafely) {
    // The metadata reader may hand over texts; they read as NSString reads numbers.
    Dictionary text = colorant("RGB", {{BKXMPSwatchGroupColorantRedKey, "200"}, {BKXMPSwatchGroupColorantGreenKey, "x"}});
    // The text "200" reads as 200, the non-numeric "x" as 0, and the absent blue also shows as 0.
    EXPECT_EQ(ColorDescriptionFromSwatchInfo(text), "R=200, G=0, B=0");
    // Each value lies far outside its component range: 1e30 for L, 2^40 for a, and an eleven-digit
    // text for b.
    Dictionary huge = colorant("LAB", {{BKXMPSwatchGroupColorantLKey, 1e30f},
                                       {BKXMPSwatchGroupColorantAKey, std::int64_t(1) << 40},
                                       {BKXMPSwatchGroupColorantBKey, "99999999999"}});
    auto color = ColorFromSwatchInfo(huge);
    ASSERT_TRUE(color);
    // Whatever happens to the out-of-range values, the hex keeps # plus six digits, so each
    // channel stays within one byte.
    EXPECT_EQ(HexStringFromColor(color).size(), 7u);
}

}  // namespace
