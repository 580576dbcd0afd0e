/*
 * Implements Color on two private tables: kNamedColors, whose index a named colour stores in
 * named_ and reads back on every query, and kSpaceNames, which maps each Space to its string name
 * in both directions. Every factory goes through the one private constructor, so clamping happens
 * in one place. A named colour keeps no components of its own. It is resolved against the table
 * and the current appearance only when it is converted or its alpha is read. Device CMYK reaches
 * RGB through one LittleCMS transform, built lazily and shared.
 */
#include "platform/appkit/color.hpp"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/appkit/appearance.hpp"
#include "platform/system/colorsync.hpp"
#include "platform/system/icc_profiles.hpp"

namespace platform {

namespace {

// The NaN test must come first: std::clamp compares with `<`, and every comparison with NaN is
// false, so NaN would pass through unchanged.
double clampUnit(double v) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0, 1.0);
}

struct RGBA {
    double r, g, b, a;
};

// Scales 8-bit channels to 0..1; for example, rgb8(0, 122, 255) gives (0, 0.478, 1.0) with alpha
// 1.
constexpr RGBA rgb8(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

struct NamedColor {
    std::string_view name;
    RGBA light;
    RGBA dark;
};

// The system colours a page can ask for by accessor name: text, backgrounds, separators,
// controls, selection and the accent colours, each with its light and its dark value (sRGB).
constexpr NamedColor kNamedColors[] = {
    {"textColor", rgb8(0, 0, 0), rgb8(255, 255, 255)},
    {"textBackgroundColor", rgb8(255, 255, 255), rgb8(30, 30, 30)},
    {"labelColor", rgb8(0, 0, 0, 0.85), rgb8(255, 255, 255, 0.85)},
    {"secondaryLabelColor", rgb8(0, 0, 0, 0.50), rgb8(255, 255, 255, 0.55)},
    {"tertiaryLabelColor", rgb8(0, 0, 0, 0.26), rgb8(255, 255, 255, 0.25)},
    {"quaternaryLabelColor", rgb8(0, 0, 0, 0.10), rgb8(255, 255, 255, 0.10)},
    {"placeholderTextColor", rgb8(0, 0, 0, 0.25), rgb8(255, 255, 255, 0.25)},
    {"headerTextColor", rgb8(0, 0, 0, 0.85), rgb8(255, 255, 255, 1.0)},
    {"linkColor", rgb8(0, 104, 218), rgb8(65, 156, 255)},
    {"windowBackgroundColor", rgb8(236, 236, 236), rgb8(50, 50, 50)},
    {"underPageBackgroundColor", rgb8(150, 150, 150, 0.9), rgb8(40, 40, 40)},
    {"controlBackgroundColor", rgb8(255, 255, 255), rgb8(30, 30, 30)},
    {"windowFrameTextColor", rgb8(0, 0, 0, 0.85), rgb8(255, 255, 255, 0.85)},
    {"separatorColor", rgb8(0, 0, 0, 0.10), rgb8(255, 255, 255, 0.10)},
    {"gridColor", rgb8(230, 230, 230), rgb8(26, 26, 26)},
    {"controlColor", rgb8(255, 255, 255), rgb8(255, 255, 255, 0.25)},
    {"controlTextColor", rgb8(0, 0, 0, 0.85), rgb8(255, 255, 255, 0.85)},
    {"disabledControlTextColor", rgb8(0, 0, 0, 0.25), rgb8(255, 255, 255, 0.25)},
    {"controlAccentColor", rgb8(0, 122, 255), rgb8(10, 132, 255)},
    {"keyboardFocusIndicatorColor", rgb8(0, 103, 244, 0.5), rgb8(26, 169, 255, 0.5)},
    {"selectedControlColor", rgb8(179, 215, 255), rgb8(63, 99, 139)},
    {"selectedControlTextColor", rgb8(0, 0, 0, 0.85), rgb8(255, 255, 255, 0.85)},
    {"selectedTextBackgroundColor", rgb8(179, 215, 255), rgb8(63, 99, 139)},
    {"selectedTextColor", rgb8(0, 0, 0), rgb8(255, 255, 255)},
    {"selectedContentBackgroundColor", rgb8(0, 99, 225), rgb8(0, 88, 208)},
    {"unemphasizedSelectedContentBackgroundColor", rgb8(220, 220, 220), rgb8(70, 70, 70)},
    {"unemphasizedSelectedTextBackgroundColor", rgb8(220, 220, 220), rgb8(70, 70, 70)},
    {"unemphasizedSelectedTextColor", rgb8(0, 0, 0), rgb8(255, 255, 255)},
    {"findHighlightColor", rgb8(255, 255, 0), rgb8(255, 255, 0)},
    {"highlightColor", rgb8(255, 255, 255), rgb8(180, 180, 180)},
    {"shadowColor", rgb8(0, 0, 0), rgb8(0, 0, 0)},
    {"systemBlueColor", rgb8(0, 122, 255), rgb8(10, 132, 255)},
    {"systemBrownColor", rgb8(162, 132, 94), rgb8(172, 142, 104)},
    {"systemGrayColor", rgb8(142, 142, 147), rgb8(152, 152, 157)},
    {"systemGreenColor", rgb8(40, 205, 65), rgb8(50, 215, 75)},
    {"systemOrangeColor", rgb8(255, 149, 0), rgb8(255, 159, 10)},
    {"systemPinkColor", rgb8(255, 45, 85), rgb8(255, 55, 95)},
    {"systemPurpleColor", rgb8(175, 82, 222), rgb8(191, 90, 242)},
    {"systemRedColor", rgb8(255, 59, 48), rgb8(255, 69, 58)},
    {"systemYellowColor", rgb8(255, 204, 0), rgb8(255, 214, 10)},
};

// index must be a valid table position, as namedSystemColor stores it. The appearance is read on
// each call, so one named Color can give different values at different times or on different
// threads.
RGBA resolveNamed(int index) {
    const NamedColor& n = kNamedColors[index];
    return currentAppearance() == Appearance::DarkAqua ? n.dark : n.light;
}

// Device CMYK to sRGB through the default CMYK profile. Made once; none when the profile cannot
// be read. The transform keeps no cache, so threads may share it.
cmsHTRANSFORM cmykToRGB() {
    // A function-local static is initialised once, even with concurrent callers. A null result is
    // kept too, so a profile that cannot be read is not retried and CMYK conversion fails from
    // then on.
    static cmsHTRANSFORM transform = [] {
        cmsHPROFILE cmyk = defaultICCProfile(cmCMYKData);
        cmsHPROFILE srgb = defaultICCProfile(cmRGBData);
        if (!cmyk || !srgb) return cmsHTRANSFORM(nullptr);
        return cmsCreateTransform(cmyk, TYPE_CMYK_DBL, srgb, TYPE_RGB_DBL, kMatchingIntent,
                                  kMatchingFlags | cmsFLAGS_NOCACHE);
    }();
    return transform;
}

struct SpaceName {
    Color::Space space;
    std::string_view name;
};
// Holds one entry for each of the six Space values, so colorSpaceName finds every space.
// colorUsingColorSpaceName walks the same table from name to space.
constexpr SpaceName kSpaceNames[] = {
    {Color::Space::DeviceRGB, Color::kDeviceRGBColorSpace},
    {Color::Space::CalibratedRGB, Color::kCalibratedRGBColorSpace},
    {Color::Space::DeviceCMYK, Color::kDeviceCMYKColorSpace},
    {Color::Space::CalibratedWhite, Color::kCalibratedWhiteColorSpace},
    {Color::Space::DeviceWhite, Color::kDeviceWhiteColorSpace},
    {Color::Space::Named, Color::kNamedColorSpace},
};

}  // namespace

// named defaults to -1, which colorName relies on to tell named colours from others.
Color::Color(Space space, double c0, double c1, double c2, double c3, double alpha, int named)
    : space_(space), c_{clampUnit(c0), clampUnit(c1), clampUnit(c2), clampUnit(c3)}, alpha_(clampUnit(alpha)),
      named_(named) {}

Color Color::colorWithDeviceRed(double red, double green, double blue, double alpha) {
    return Color(Space::DeviceRGB, red, green, blue, 0, alpha);
}

Color Color::colorWithCalibratedRed(double red, double green, double blue, double alpha) {
    return Color(Space::CalibratedRGB, red, green, blue, 0, alpha);
}

// This is the standard HSV-to-RGB sector formula. For example, hue 0.5, saturation 1, brightness 1
// gives sector 3, i = 3, f = 0, p = 0, q = 1, and row {p, q, v} = (0, 1, 1), which is cyan.
Color Color::colorWithCalibratedHue(double hue, double saturation, double brightness, double alpha) {
    double h = clampUnit(hue), s = clampUnit(saturation), v = clampUnit(brightness);
    // Six sectors of the hue circle; hue 1 is the same as hue 0.
    double sector = h * 6.0;
    // Clamping lets hue reach exactly 1, which gives sector 6; without this wrap, i would index
    // past the six-row table.
    if (sector >= 6.0) sector = 0;
    int i = static_cast<int>(sector);
    double f = sector - i;
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    return Color(Space::CalibratedRGB, rgb[i][0], rgb[i][1], rgb[i][2], 0, alpha);
}

Color Color::colorWithDeviceCyan(double cyan, double magenta, double yellow, double black, double alpha) {
    return Color(Space::DeviceCMYK, cyan, magenta, yellow, black, alpha);
}

Color Color::colorWithCalibratedWhite(double white, double alpha) {
    return Color(Space::CalibratedWhite, white, 0, 0, 0, alpha);
}

Color Color::colorWithDeviceWhite(double white, double alpha) {
    return Color(Space::DeviceWhite, white, 0, 0, 0, alpha);
}

// Linear search over the table. The stored alpha of 1 is never read, because alphaComponent takes
// a named colour's alpha from the table.
std::optional<Color> Color::namedSystemColor(std::string_view name) {
    for (int i = 0; i < int(std::size(kNamedColors)); ++i)
        if (kNamedColors[i].name == name) return Color(Space::Named, 0, 0, 0, 0, 1, i);
    return std::nullopt;
}

std::vector<std::string_view> Color::namedSystemColorNames() {
    std::vector<std::string_view> names;
    for (const auto& n : kNamedColors) names.push_back(n.name);
    return names;
}

std::string_view Color::colorSpaceName() const {
    for (const auto& s : kSpaceNames)
        if (s.space == space_) return s.name;
    return {};
}

std::string_view Color::colorName() const { return named_ >= 0 ? kNamedColors[named_].name : std::string_view(); }

// Same-space requests return a copy first. For a named target, that is the only way to succeed,
// since no other branch produces Named.
std::optional<Color> Color::colorUsingColorSpace(Space target) const {
    if (target == space_) return *this;
    if (target == Space::DeviceRGB || target == Space::CalibratedRGB) {
        if (isRGB()) return Color(target, c_[0], c_[1], c_[2], 0, alpha_);
        if (isWhite()) return Color(target, c_[0], c_[0], c_[0], 0, alpha_);
        // The appearance is taken at conversion time, so the result is a fixed RGB colour that no
        // longer follows appearance changes. Its alpha comes from the table entry.
        if (space_ == Space::Named) {
            RGBA v = resolveNamed(named_);
            return Color(target, v.r, v.g, v.b, 0, v.a);
        }
        if (space_ == Space::DeviceCMYK) {
            cmsHTRANSFORM t = cmykToRGB();
            if (!t) return std::nullopt;
            // Floating-point CMYK in LittleCMS is ink percentage, 0..100.
            double ink[4] = {c_[0] * 100, c_[1] * 100, c_[2] * 100, c_[3] * 100};
            double rgb[3] = {0, 0, 0};
            // Converts a single pixel. The output is passed through the constructor, so any value
            // the transform puts outside 0..1 is clamped.
            cmsDoTransform(t, ink, rgb, 1);
            return Color(target, rgb[0], rgb[1], rgb[2], 0, alpha_);
        }
        return std::nullopt;
    }
    // Only white spaces reach white targets. Any other colour, including RGB, yields none here, as
    // does a CMYK or Named target from another space.
    if (isWhite() && (target == Space::CalibratedWhite || target == Space::DeviceWhite))
        return Color(target, c_[0], 0, 0, 0, alpha_);
    return std::nullopt;
}

std::optional<Color> Color::colorUsingColorSpaceName(std::string_view name) const {
    for (const auto& s : kSpaceNames)
        if (s.name == name) return colorUsingColorSpace(s.space);
    return std::nullopt;
}

double Color::redComponent() const { return isRGB() ? c_[0] : 0; }
double Color::greenComponent() const { return isRGB() ? c_[1] : 0; }
double Color::blueComponent() const { return isRGB() ? c_[2] : 0; }

// For example, r = 1, g = 0.5, b = 0 gives d = 1 and h = 0.5 / 6 ≈ 0.083. For r = 1, g = 0, b =
// 0.5, h = -0.5 / 6 is negative and wraps to about 0.917.
double Color::hueComponent() const {
    if (!isRGB()) return 0;
    double r = c_[0], g = c_[1], b = c_[2];
    double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    // A grey, where all channels are equal, has no hue and answers 0 rather than dividing by zero.
    if (d <= 0) return 0;
    double h;
    // Exact equality is fine here because mx is one of r, g or b. When channels tie, the earlier
    // branch wins.
    if (mx == r)
        h = (g - b) / d;
    else if (mx == g)
        h = 2 + (b - r) / d;
    else
        h = 4 + (r - g) / d;
    h /= 6;
    return h < 0 ? h + 1 : h;
}

double Color::saturationComponent() const {
    if (!isRGB()) return 0;
    double mx = std::max({c_[0], c_[1], c_[2]}), mn = std::min({c_[0], c_[1], c_[2]});
    // Black answers 0 rather than dividing by zero. Otherwise saturation is the spread over the
    // maximum; for example, (1, 0.5, 0) gives 1.
    return mx <= 0 ? 0 : (mx - mn) / mx;
}

// Brightness is the HSV value, the largest channel, so it inverts colorWithCalibratedHue's
// brightness argument.
double Color::brightnessComponent() const { return isRGB() ? std::max({c_[0], c_[1], c_[2]}) : 0; }
double Color::whiteComponent() const { return isWhite() ? c_[0] : 0; }
double Color::cyanComponent() const { return space_ == Space::DeviceCMYK ? c_[0] : 0; }
double Color::magentaComponent() const { return space_ == Space::DeviceCMYK ? c_[1] : 0; }
double Color::yellowComponent() const { return space_ == Space::DeviceCMYK ? c_[2] : 0; }
double Color::blackComponent() const { return space_ == Space::DeviceCMYK ? c_[3] : 0; }
// For a named colour, alpha_ is always the constructor's 1, so the real alpha is read from the
// table for the current appearance.
double Color::alphaComponent() const { return space_ == Space::Named ? resolveNamed(named_).a : alpha_; }

}  // namespace platform
