/*
 * Tests BKCMColor: how its colour-space numbers map to four-character signatures, the 16-bit word
 * and integer forms of components, the constructors and re-tagging, and conversions between RGB,
 * CMYK, Gray and Lab. It also covers the cached default profiles and conversion worlds, and the
 * preview colour with its hex text. Most checks are small tables run case by case, with the input
 * printed on failure.
 */
#include "inspection/bk_cm_color.hpp"

#include <gtest/gtest.h>

using platform::fourCharCode;

namespace {

TEST(BKCMColor, SignatureOfEachSpace) {
    struct Case {
        std::int32_t space;
        const char* code;
    } cases[] = {{0, "RGB "}, {1, "CMYK"}, {2, "GRAY"}, {3, "Lab "}, {4, "XYZ "}, {7, "RGB "}, {-1, "RGB "}};
    for (const auto& c : cases) EXPECT_EQ(BKCMOSTypeFromBKCMColorSpace(c.space), fourCharCode(c.code)) << c.space;
}

TEST(BKCMColor, ColourWordsTruncateInSinglePrecision) {
    struct Case {
        float component;
        std::uint16_t word;
    } cases[] = {{1.0f, 65535}, {0.5f, 32767}, {0.0f, 0}, {0.25f, 16383}, {2.0f, 65534}, {-1.0f, 1}};
    for (const auto& c : cases) EXPECT_EQ(BKCMColor::wordFromComponent(c.component), c.word) << c.component;
    EXPECT_EQ(BKCMColor::componentFromWord(65535), 1.0f);
    EXPECT_EQ(BKCMColor::componentFromWord(0), 0.0f);
    EXPECT_EQ(BKCMColor::componentFromWord(32767), 32767.0f / 65535.0f);
    // NaN gives word 0.
    EXPECT_EQ(BKCMColor::wordFromComponent(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(BKCMColor, IntegerFormsRoundHalfAwayFromZero) {
    struct Case {
        const char* what;
        std::int32_t got, want;
    } cases[] = {
        {"red 0.5", BKCMColor::colorWithCalibratedRed(0.5f, 0, 0, 1).redComponentAsInt(), 128},
        {"green 0.2", BKCMColor::colorWithCalibratedRed(0, 0.2f, 0, 1).greenComponentAsInt(), 51},
        {"hue 0.5", BKCMColor::colorWithCalibratedHue(0.5f, 1, 1, 1).hueComponentAsInt(), 180},
        {"saturation 0.5", BKCMColor::colorWithCalibratedHue(0.5f, 0.5f, 1, 1).saturationComponentAsInt(), 50},
        {"brightness 0.255", BKCMColor::colorWithCalibratedHue(0, 1, 0.255f, 1).brightnessComponentAsInt(), 26},
        {"alpha 0.4", BKCMColor::colorWithCalibratedRed(0, 0, 0, 0.4f).alphaComponentAsInt(), 40},
        {"cyan 0.457", BKCMColor::colorWithDeviceCyan(0.457f, 0, 0, 0, 1).cyanComponentAsInt(), 46},
        {"black 0.005", BKCMColor::colorWithDeviceCyan(0, 0, 0, 0.005f, 1).blackComponentAsInt(), 1},
        {"white 0.5", BKCMColor::colorWithCalibratedWhite(0.5f, 1).whiteComponentAsInt(), 128},
        {"L 0.5", BKCMColor::colorWithCalibratedL(0.5f, 0.5f, 0.5f, 1).lComponentAsInt(), 50},
        {"a 0.5", BKCMColor::colorWithCalibratedL(0.5f, 0.5f, 0.5f, 1).aComponentAsInt(), 0},
        {"b 0", BKCMColor::colorWithCalibratedL(0.5f, 0.5f, 0.0f, 1).bComponentAsInt(), -128},
        {"b 1", BKCMColor::colorWithCalibratedL(0.5f, 0.5f, 1.0f, 1).bComponentAsInt(), 127},
        {"L NaN", BKCMColor::colorWithCalibratedL(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1).lComponentAsInt(), 0},
    };
    // The expectations fit red, green and white × 255, hue × 360 and the rest × 100, rounded half
    // away from zero: red 0.5 gives 127.5 → 128 and brightness 0.255 gives 25.5 → 26. Lab a and b
    // fit round(c × 255) − 128, so 0.5 gives 0, 0 gives -128 and 1.0 gives 127, while a NaN L
    // gives 0.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(BKCMColor, ConstructorsTagTheirSpace) {
    EXPECT_EQ(BKCMColor::colorWithCalibratedRed(0, 0, 0, 1).colorSpace(), BKCMColorSpaceRGB);
    // The hue constructor also yields a colour tagged as RGB.
    EXPECT_EQ(BKCMColor::colorWithCalibratedHue(0, 0, 0, 1).colorSpace(), BKCMColorSpaceRGB);
    EXPECT_EQ(BKCMColor::colorWithDeviceCyan(0, 0, 0, 0, 1).colorSpace(), BKCMColorSpaceCMYK);
    EXPECT_EQ(BKCMColor::colorWithCalibratedWhite(0, 1).colorSpace(), BKCMColorSpaceGray);
    BKCMColor lab = BKCMColor::colorWithCalibratedL(0.25f, 0.75f, 0.5f, 1);
    EXPECT_EQ(lab.colorSpace(), BKCMColorSpaceLab);
    EXPECT_EQ(lab.lComponent(), 0.25f);
    EXPECT_EQ(lab.aComponent(), 0.75f);
    EXPECT_EQ(lab.bComponent(), 0.5f);
    ASSERT_TRUE(lab.color());
    // A Lab colour's platform colour comes back in calibrated RGB.
    EXPECT_EQ(lab.color()->colorSpace(), platform::Color::Space::CalibratedRGB);
    // colorWithColor gives none for a device-RGB platform colour.
    EXPECT_FALSE(BKCMColor::colorWithColor(platform::Color::colorWithDeviceRed(1, 1, 1, 1)));

    BKCMColor tagged = BKCMColor::colorWithCalibratedRed(0.1f, 0.2f, 0.3f, 1);
    tagged.setColorSpace(BKCMColorSpaceCMYK);  // re-tags, converts nothing
    EXPECT_EQ(tagged.colorSpace(), BKCMColorSpaceCMYK);
    // The red component is unchanged after re-tagging as CMYK.
    EXPECT_EQ(tagged.redComponent(), 0.1f);
}

TEST(BKCMColor, ConversionsBetweenTheFourSpaces) {
    BKCMColor white = BKCMColor::colorWithCalibratedRed(1, 1, 1, 0.4f);
    // White at alpha 0.4 converted to Lab should give L near 1 with a and b at 0.
    auto lab = white.colorConvertedToColorSpace(BKCMColorSpaceLab);
    ASSERT_TRUE(lab);
    EXPECT_EQ(lab->colorSpace(), BKCMColorSpaceLab);
    EXPECT_NEAR(lab->lComponent(), 1.0f, 0.002f);
    EXPECT_EQ(lab->aComponentAsInt(), 0);
    EXPECT_EQ(lab->bComponentAsInt(), 0);

    auto gray = BKCMColor::colorWithCalibratedRed(0.5f, 0.5f, 0.5f, 1).colorConvertedToColorSpace(BKCMColorSpaceGray);
    ASSERT_TRUE(gray);
    EXPECT_NEAR(gray->whiteComponent(), 0.5f, 0.005f);

    auto cmyk = BKCMColor::colorWithCalibratedRed(0, 0, 0, 1).colorConvertedToColorSpace(BKCMColorSpaceCMYK);
    ASSERT_TRUE(cmyk);
    EXPECT_GT(cmyk->blackComponent(), 0.5f);

    auto back = lab->colorConvertedToColorSpace(BKCMColorSpaceRGB);
    ASSERT_TRUE(back);
    EXPECT_GE(back->redComponentAsInt(), 252);
    EXPECT_EQ(back->alphaComponentAsInt(), 100);  // the source alpha 0.4 does not carry over
    // Converting to CMYK likewise sets alpha to 100.
    EXPECT_EQ(white.colorConvertedToColorSpace(BKCMColorSpaceCMYK)->alphaComponentAsInt(), 100);
}

// The worlds match one colour exactly rather than through an optimised table: the neutral ends
// of Lab are pure white and black, and process black shows as the layout applications show it.
TEST(BKCMColor, NeutralEndsAndProcessBlackAreExact) {
    const float neutral = 128.0f / 255.0f;  // a* = b* = 0
    EXPECT_EQ(BKCMColor::colorWithCalibratedL(1, neutral, neutral, 1).previewColorAsHexString(), "ffffff");
    EXPECT_EQ(BKCMColor::colorWithCalibratedL(0, neutral, neutral, 1).previewColorAsHexString(), "000000");
    const BKCMColor black = BKCMColor::colorWithDeviceCyan(0, 0, 0, 1, 1);
    const auto shown = black.colorConvertedToColorSpace(BKCMColorSpaceRGB);
    ASSERT_TRUE(shown);
    // Process black must map to these exact channel values rather than to pure black.
    EXPECT_EQ(shown->redComponentAsInt(), 0x23);
    EXPECT_EQ(shown->greenComponentAsInt(), 0x1F);
    EXPECT_EQ(shown->blueComponentAsInt(), 0x20);
}

TEST(BKCMColor, ConversionToXYZOrUnknownGivesNone) {
    BKCMColor c = BKCMColor::colorWithCalibratedRed(0.2f, 0.3f, 0.4f, 1);
    // XYZ (4) and the unknown spaces 5 and -1 have no conversion.
    for (std::int32_t space : {4, 5, -1}) EXPECT_FALSE(c.colorConvertedToColorSpace(space)) << space;
    EXPECT_EQ(BKCMColor::defaultCMProfileForColorSpace(BKCMColorSpaceXYZ), nullptr);
    EXPECT_EQ(BKCMColor::defaultCMWorldForSourceColorSpace(BKCMColorSpaceRGB, BKCMColorSpaceXYZ), nullptr);
}

TEST(BKCMColor, CachesAreReusedAndRebuiltAfterInvalidation) {
    auto world = BKCMColor::defaultCMWorldForSourceColorSpace(BKCMColorSpaceRGB, BKCMColorSpaceLab);
    ASSERT_TRUE(world);
    // A second request returns the same cached pointer.
    EXPECT_EQ(BKCMColor::defaultCMWorldForSourceColorSpace(BKCMColorSpaceRGB, BKCMColorSpaceLab), world);
    auto profile = BKCMColor::defaultCMProfileForColorSpace(BKCMColorSpaceCMYK);
    ASSERT_TRUE(profile);
    EXPECT_EQ(BKCMColor::defaultCMProfileForColorSpace(BKCMColorSpaceCMYK), profile);

    // Once both caches are cleared, later requests build new ones, and preview colours that rely
    // on them still work.
    BKCMColor::invalidateDefaultCMWorlds();
    BKCMColor::invalidateDefaultCMProfiles();
    EXPECT_TRUE(BKCMColor::defaultCMWorldForSourceColorSpace(BKCMColorSpaceRGB, BKCMColorSpaceLab));
    EXPECT_TRUE(BKCMColor::colorWithCalibratedWhite(0.5f, 1).previewColor());
}

TEST(BKCMColor, PreviewColourAndHexText) {
    BKCMColor half = BKCMColor::colorWithCalibratedRed(0.5f, 0.5f, 0.5f, 1);
    // The integer form rounds 127.5 up to 128, while the hex text keeps 127 as 7f.
    EXPECT_EQ(half.redComponentAsInt(), 128);
    EXPECT_EQ(half.previewColorAsHexString(), "7f7f7f");  // truncated, unlike the integer form
    auto preview = half.previewColor();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->colorSpace(), platform::Color::Space::CalibratedRGB);
    EXPECT_EQ(BKCMColor::colorWithCalibratedRed(1, 0, 0, 1).previewColorAsHexString(), "ff0000");
}

}  // namespace
