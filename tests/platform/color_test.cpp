/*
 * Tests Color's constructors, its conversions between colour spaces, the named system colours and
 * how the current appearance is chosen. Constructors clamp every component into 0 to 1, and
 * reading a component of a space the colour is not in gives 0 rather than converting. Conversion
 * to RGB keeps alpha, and other targets are refused. A named colour keeps its name and resolves
 * under whatever appearance the thread has when it is converted. AppearanceGuard resets that
 * per-thread setting at scope end, so one test's choice cannot leak into the next.
 */
#include "platform/appkit/color.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/appkit/appearance.hpp"
#include "support/test_support.hpp"

using platform::Appearance;
using platform::Color;

namespace {

// Fed to every constructor to show that NaN clamps to 0 rather than propagating.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Restores the thread's appearance whatever a test set.
struct AppearanceGuard {
    // Passing nullopt returns the thread to following the global preferences, as the last test
    // shows.
    ~AppearanceGuard() { platform::setCurrentAppearance(std::nullopt); }
};

// Exact equality holds because clamped values are exactly 0 or 1, and an in-range value such as
// 0.3 passes through untouched.
TEST(Color, ConstructorsBringEveryComponentIntoRange) {
    struct Case {
        double in, out;
    } cases[] = {{-0.5, 0}, {1.5, 1}, {kNaN, 0}, {0.3, 0.3}, {std::numeric_limits<double>::infinity(), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // The same value goes into all four arguments, so alpha is clamped by the same rule as the
        // colour channels.
        Color rgb = Color::colorWithDeviceRed(c.in, c.in, c.in, c.in);
        EXPECT_EQ(rgb.redComponent(), c.out);
        EXPECT_EQ(rgb.blueComponent(), c.out);
        EXPECT_EQ(rgb.alphaComponent(), c.out);
        EXPECT_EQ(Color::colorWithDeviceCyan(0, 0, 0, c.in, 1).blackComponent(), c.out);
        EXPECT_EQ(Color::colorWithCalibratedWhite(c.in, 1).whiteComponent(), c.out);
    }
}

// The first four cases are red, green, cyan and blue at full saturation and brightness. For h
// 0.25, s 0.5, b 0.8, the maximum is 0.8 and the minimum 0.8 × 0.5 = 0.4; a hue of 90° lies
// halfway through the yellow-to-green sector, so red is 0.8 − 0.5 × 0.4 = 0.6. Zero saturation
// gives the grey 0.5 whatever the hue.
TEST(Color, HueSaturationBrightnessRoundTrip) {
    struct Case {
        double h, s, b, r, g, bl;
    } cases[] = {
        {0.0, 1, 1, 1, 0, 0}, {1.0 / 3, 1, 1, 0, 1, 0}, {0.5, 1, 1, 0, 1, 1},
        {2.0 / 3, 1, 1, 0, 0, 1}, {0.25, 0.5, 0.8, 0.6, 0.8, 0.4}, {0.7, 0, 0.5, 0.5, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.h);
        Color color = Color::colorWithCalibratedHue(c.h, c.s, c.b, 1);
        // Building from hue, saturation and brightness yields a CalibratedRGB colour, not a
        // separate HSB space.
        EXPECT_EQ(color.colorSpace(), Color::Space::CalibratedRGB);
        EXPECT_NEAR(color.redComponent(), c.r, 1e-12);
        EXPECT_NEAR(color.greenComponent(), c.g, 1e-12);
        EXPECT_NEAR(color.blueComponent(), c.bl, 1e-12);
        // At zero saturation the hue is not recoverable, so it is only checked for chromatic
        // cases.
        if (c.s > 0) {
            EXPECT_NEAR(color.hueComponent(), c.h, 1e-12);
        }
        EXPECT_NEAR(color.saturationComponent(), c.s, 1e-12);
        EXPECT_NEAR(color.brightnessComponent(), c.b, 1e-12);
    }
}

// Asking a CMYK colour for red, white or hue, or an RGB colour for cyan, returns 0 instead of
// converting.
TEST(Color, ComponentsOfAnotherSpaceReadAsZero) {
    Color cmyk = Color::colorWithDeviceCyan(0.2, 0.3, 0.4, 0.5, 0.6);
    EXPECT_EQ(cmyk.redComponent(), 0);
    EXPECT_EQ(cmyk.whiteComponent(), 0);
    EXPECT_EQ(cmyk.hueComponent(), 0);
    EXPECT_EQ(Color::colorWithDeviceRed(1, 0, 0, 1).cyanComponent(), 0);
}

TEST(Color, ConvertsEverySpaceToRGBKeepingAlpha) {
    Color rgb = Color::colorWithDeviceRed(0.1, 0.2, 0.3, 0.4);
    auto calibrated = rgb.colorUsingColorSpaceName(Color::kCalibratedRGBColorSpace);
    ASSERT_TRUE(calibrated);
    EXPECT_EQ(*calibrated, Color::colorWithCalibratedRed(0.1, 0.2, 0.3, 0.4));

    // A white value of 0.75 is copied into all three RGB channels, and alpha 0.5 carries over.
    auto gray = Color::colorWithCalibratedWhite(0.75, 0.5).colorUsingColorSpace(Color::Space::DeviceRGB);
    ASSERT_TRUE(gray);
    EXPECT_EQ(*gray, Color::colorWithDeviceRed(0.75, 0.75, 0.75, 0.5));

    // Through the CMYK profile: paper stays near white, full black ink is dark, cyan ink is cyan.
    struct Case {
        double c, m, y, k;
        // Matching goes through a profile, so only lower and upper bounds per channel are checked.
        double rLo, rHi, gLo, gHi, bLo, bHi;
    } cases[] = {
        {0, 0, 0, 0, 0.9, 1, 0.9, 1, 0.9, 1},
        {0, 0, 0, 1, 0, 0.3, 0, 0.3, 0, 0.3},
        {1, 0, 0, 0, 0, 0.3, 0.5, 1, 0.8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c << " " << c.k);
        // Alpha 0.25 is set on input so that the last check shows it survives the profile
        // conversion.
        auto out = Color::colorWithDeviceCyan(c.c, c.m, c.y, c.k, 0.25).colorUsingColorSpace(Color::Space::DeviceRGB);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->colorSpace(), Color::Space::DeviceRGB);
        EXPECT_GE(out->redComponent(), c.rLo);
        EXPECT_LE(out->redComponent(), c.rHi);
        EXPECT_GE(out->greenComponent(), c.gLo);
        EXPECT_LE(out->greenComponent(), c.gHi);
        EXPECT_GE(out->blueComponent(), c.bLo);
        EXPECT_LE(out->blueComponent(), c.bHi);
        EXPECT_EQ(out->alphaComponent(), 0.25);
    }
}

// RGB converts neither down to CMYK nor to a white space, and a pattern space name gives nothing,
// while device white to calibrated white succeeds.
TEST(Color, RefusesTargetsItCannotReach) {
    Color rgb = Color::colorWithDeviceRed(0.1, 0.2, 0.3, 1);
    EXPECT_FALSE(rgb.colorUsingColorSpace(Color::Space::DeviceCMYK));
    EXPECT_FALSE(rgb.colorUsingColorSpace(Color::Space::CalibratedWhite));
    EXPECT_FALSE(rgb.colorUsingColorSpaceName("NSPatternColorSpace"));
    EXPECT_TRUE(Color::colorWithDeviceWhite(0.2, 1).colorUsingColorSpace(Color::Space::CalibratedWhite));
}

TEST(Color, NamedColoursFollowTheThreadsAppearance) {
    AppearanceGuard guard;
    auto text = Color::namedSystemColor("textColor");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->colorSpace(), Color::Space::Named);
    // The named colour reports its own space and name rather than the RGB values it stands for.
    EXPECT_EQ(text->colorSpaceName(), "NSNamedColorSpace");
    EXPECT_EQ(text->colorName(), "textColor");

    platform::setCurrentAppearance(Appearance::Aqua);
    // The same colour object gives black under Aqua and white under DarkAqua, because it resolves
    // when converted, not when created.
    EXPECT_EQ(*text->colorUsingColorSpace(Color::Space::DeviceRGB), Color::colorWithDeviceRed(0, 0, 0, 1));
    platform::setCurrentAppearance(Appearance::DarkAqua);
    EXPECT_EQ(*text->colorUsingColorSpace(Color::Space::DeviceRGB), Color::colorWithDeviceRed(1, 1, 1, 1));

    auto separator = Color::namedSystemColor("separatorColor");
    ASSERT_TRUE(separator);
    // This alpha is read straight from the named colour while DarkAqua is still set on the thread.
    EXPECT_DOUBLE_EQ(separator->alphaComponent(), 0.10);
}

TEST(Color, EveryNamedColourResolvesAndUnknownNamesGiveNone) {
    AppearanceGuard guard;
    for (auto name : Color::namedSystemColorNames()) {
        SCOPED_TRACE(name);
        auto c = Color::namedSystemColor(name);
        ASSERT_TRUE(c);
        for (auto a : {Appearance::Aqua, Appearance::DarkAqua}) {
            platform::setCurrentAppearance(a);
            EXPECT_TRUE(c->colorUsingColorSpace(Color::Space::DeviceRGB));
        }
    }
    // Lookup is exact: case, a trailing space or an empty name each give no colour.
    for (const char* name : {"", "textcolor", "TextColor", "colorWithRed", "textColor "})
        EXPECT_FALSE(Color::namedSystemColor(name)) << name;
}

// With no per-thread appearance, currentAppearance reads AppleInterfaceStyle from
// .GlobalPreferences.plist under HOME, and gives Aqua when the file is missing.
TEST(Appearance, UnsetThreadFollowsTheGlobalPreferences) {
    AppearanceGuard guard;
    platform::setCurrentAppearance(std::nullopt);
    yftest::TempDir home;
    // HOME points at an empty temporary folder so the real user's preferences cannot sway the
    // result.
    yftest::ScopedEnv env("HOME", home.path().c_str());
    EXPECT_EQ(platform::currentAppearance(), Appearance::Aqua);  // no preferences file

    std::filesystem::create_directories(home / "Library/Preferences");
    auto write = [&](const std::string& style) {
        yftest::writeFile(home / "Library/Preferences/.GlobalPreferences.plist",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>AppleInterfaceStyle</key><string>" + style + "</string></dict></plist>\n");
    };
    write("Dark");
    EXPECT_EQ(platform::currentAppearance(), Appearance::DarkAqua);
    platform::setCurrentAppearance(Appearance::Aqua);  // a thread's own choice wins
    EXPECT_EQ(platform::currentAppearance(), Appearance::Aqua);
}

}  // namespace
