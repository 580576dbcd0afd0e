/*
 * Pins down the colour helpers of CarrowbyQLExtensions: turning Lab components into a device-RGB
 * colour, the hex and CSS texts made from a colour, the device-RGB preview of a colour, and lookup
 * of named colours by selector text. Each table row runs all its assertions under a SCOPED_TRACE,
 * so a failure names the inputs of that row. The named-colour test changes the process-wide
 * current appearance and resets it in a destructor, so later tests start with no appearance set.
 */
#include "inspection/carrowby_ql_extensions.hpp"

#include <gtest/gtest.h>

#include "platform/appkit/appearance.hpp"

using platform::Color;
namespace ext = CarrowbyQLExtensions;

namespace {

// The a and b inputs are byte values scaled to 0..1, so 128/255 is the midpoint that the
// conversion treats as zero.
constexpr double kNeutral = 128.0 / 255.0;  // a* = b* = 0

TEST(LabConversion, EdgeValues) {
    struct Case {
        double L, a, b;
        // The tolerance applies to each channel. The L=1 row expects blue 0.99993, and 0.99993 ×
        // 255 ≈ 254.98 truncates to 254, which is why its hex ends in fe.
        double r, g, bl, tolerance;
        const char* hex;
    } cases[] = {
        {0.0, kNeutral, kNeutral, 0, 0, 0, 0, "000000"},
        {1.0, kNeutral, kNeutral, 1, 1, 0.99993, 0.00002, "fffffe"},
        {0.5, kNeutral, kNeutral, 0.4663, 0.4663, 0.4663, 0.0001, "767676"},
        // Out of gamut (and out of the nominal input range) ends at the nearest bound.
        {0.5, 1.0, 0.0, 0.7182, 0, 1, 0.0001, "b700ff"},
        {2.0, kNeutral, kNeutral, 1, 1, 1, 0, "ffffff"},
        {-1.0, kNeutral, kNeutral, 0, 0, 0, 0, "000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.L << " " << c.a << " " << c.b);
        // The fourth argument is an alpha of 0.3, yet every expected colour is opaque.
        Color color = ext::colorAsDeviceRGBWithLabComponents(c.L, c.a, c.b, 0.3);
        EXPECT_EQ(color.colorSpace(), Color::Space::DeviceRGB);
        EXPECT_NEAR(color.redComponent(), c.r, c.tolerance);
        EXPECT_NEAR(color.greenComponent(), c.g, c.tolerance);
        EXPECT_NEAR(color.blueComponent(), c.bl, c.tolerance);
        EXPECT_EQ(color.alphaComponent(), 1.0);  // the alpha passed in never reaches the colour
        // The hex text truncates rather than rounds: L=0.5 gives 0.4663 per channel, and 0.4663 ×
        // 255 ≈ 118.9 shows as 76 (118), not 77.
        EXPECT_EQ(ext::previewColorAsHexString(color), c.hex);
    }
    // Black is exactly black, not merely close.
    Color black = ext::colorAsDeviceRGBWithLabComponents(0, kNeutral, kNeutral, 1);
    EXPECT_EQ(black, Color::colorWithDeviceRed(0, 0, 0, 1));
}

TEST(LabConversion, NaNInputsGiveAValidColour) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is passed for every input, alpha included, and the result must still be a usable opaque
    // black.
    Color c = ext::colorAsDeviceRGBWithLabComponents(nan, nan, nan, nan);
    EXPECT_EQ(ext::previewColorAsCSSRGBAString(c), "rgba(0, 0, 0, 1.00)");
}

TEST(PreviewTexts, TruncateEveryChannel) {
    struct Case {
        Color color;
        const char* hex;
        const char* rgb;
        const char* rgba;
    } cases[] = {
        {Color::colorWithDeviceRed(0.5, 0.5, 0.5, 1.0), "7f7f7f", "rgb(127, 127, 127)", "rgba(127, 127, 127, 1.00)"},
        {Color::colorWithCalibratedRed(1, 0, 0.999, 0.5), "ff00fe", "rgb(255, 0, 254)", "rgba(255, 0, 254, 0.50)"},
        {ext::colorAsDeviceRGBWithLabComponents(0.5, kNeutral, kNeutral, 1), "767676", "rgb(118, 118, 118)",
         "rgba(118, 118, 118, 1.00)"},
        {Color::colorWithCalibratedWhite(0.75, 0.333), "bfbfbf", "rgb(191, 191, 191)", "rgba(191, 191, 191, 0.33)"},
        {Color::colorWithDeviceRed(0, 0, 0, 0), "000000", "rgb(0, 0, 0)", "rgba(0, 0, 0, 0.00)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(ext::previewColorAsHexString(c.color), c.hex);
        EXPECT_EQ(ext::previewColorAsCSSRGBString(c.color), c.rgb);
        EXPECT_EQ(ext::previewColorAsCSSRGBAString(c.color), c.rgba);
    }
}

TEST(PreviewTexts, PreviewColourIsDeviceRGB) {
    auto preview = ext::previewColor(Color::colorWithCalibratedRed(0.2, 0.4, 0.6, 0.8));
    ASSERT_TRUE(preview);
    EXPECT_EQ(*preview, Color::colorWithDeviceRed(0.2, 0.4, 0.6, 0.8));
    auto cmyk = ext::previewColor(Color::colorWithDeviceCyan(0, 0, 0, 1, 1));
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(cmyk->colorSpace(), Color::Space::DeviceRGB);
}

TEST(NamedColours, LookUpBySelectorNameAndFollowTheAppearance) {
    struct Reset {
        // Runs even when an ASSERT leaves the test early, so the appearance is always reset to
        // unset.
        ~Reset() { platform::setCurrentAppearance(std::nullopt); }
    } reset;
    // The colour is resolved when its text is made, not when it is looked up: the same Color gives
    // black under Aqua and white under DarkAqua.
    auto text = ext::colorWithColorSelectorString("textColor");
    ASSERT_TRUE(text);
    platform::setCurrentAppearance(platform::Appearance::Aqua);
    EXPECT_EQ(ext::previewColorAsCSSRGBAString(*text), "rgba(0, 0, 0, 1.00)");
    platform::setCurrentAppearance(platform::Appearance::DarkAqua);
    EXPECT_EQ(ext::previewColorAsCSSRGBAString(*text), "rgba(255, 255, 255, 1.00)");
    // DarkAqua is still current here, so the dark variant of separatorColor is expected.
    EXPECT_EQ(ext::previewColorAsCSSRGBAString(*ext::colorWithColorSelectorString("separatorColor")),
              "rgba(255, 255, 255, 0.10)");
    // Unknown and empty selector names give no colour rather than a fallback.
    EXPECT_FALSE(ext::colorWithColorSelectorString("noSuchColor"));
    EXPECT_FALSE(ext::colorWithColorSelectorString(""));
}

}  // namespace
