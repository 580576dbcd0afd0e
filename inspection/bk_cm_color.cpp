/*
 * Wraps a platform colour with a colour-space tag and converts between spaces in three steps:
 * components are packed into 16-bit colour words, matched through a cached colour world, and a
 * colour is rebuilt from the matched words. Profiles and worlds live in file-level arrays indexed
 * by space tag. They are filled lazily and kept until the invalidate calls clear them. Lab colours
 * hold their own L, a and b and reach RGB for display through the same conversion, so making a Lab
 * colour itself runs a match. The integer and hex forms round or truncate the single-precision
 * components.
 */
#include "inspection/bk_cm_color.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

using platform::CMColor;
using platform::CMProfileRef;
using platform::CMWorldRef;
using platform::Color;

namespace {

constexpr int kCachedSpaces = 4;  // RGB, CMYK, Gray, Lab; XYZ has no default profile here

// Indexed by space tag 0..3; a null slot means the profile was not made yet or the last attempt
// failed.
CMProfileRef gProfiles[kCachedSpaces] = {};
// Indexed [source][destination]; the diagonal holds same-space worlds, which previewColor uses for
// an RGB colour.
CMWorldRef gWorlds[kCachedSpaces][kCachedSpaces] = {};

bool isCachedSpace(std::int32_t space) { return space >= 0 && space < kCachedSpaces; }

// Rounds half away from zero in single precision, subtracts the offset and truncates to int32.
std::int32_t roundedInt(float component, float scale, float offset = 0) {
    float rounded = std::round(component * scale) - offset;
    if (!std::isfinite(rounded)) return 0;
    // The float literal rounds to 2^31, so this catches exactly the values too large for int32.
    if (rounded >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (rounded <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

// Calls the given getter on the held colour through a member pointer and narrows its double to
// float; no colour reads as 0.
float narrowed(const std::optional<Color>& color, double (Color::*component)() const) {
    return color ? static_cast<float>(((*color).*component)()) : 0.0f;
}

}  // namespace

platform::OSType BKCMOSTypeFromBKCMColorSpace(std::int32_t colorSpace) {
    switch (colorSpace) {
    case BKCMColorSpaceCMYK: return platform::cmCMYKData;
    case BKCMColorSpaceGray: return platform::cmGrayData;
    case BKCMColorSpaceLab: return platform::cmLabData;
    case BKCMColorSpaceXYZ: return platform::cmXYZData;
    default: return platform::cmRGBData;
    }
}

BKCMColor BKCMColor::colorWithCalibratedRed(float red, float green, float blue, float alpha) {
    return BKCMColor(Color::colorWithCalibratedRed(red, green, blue, alpha), BKCMColorSpaceRGB);
}

BKCMColor BKCMColor::colorWithCalibratedHue(float hue, float saturation, float brightness, float alpha) {
    return BKCMColor(Color::colorWithCalibratedHue(hue, saturation, brightness, alpha), BKCMColorSpaceRGB);
}

BKCMColor BKCMColor::colorWithCalibratedL(float l, float a, float b, float /*alpha*/) {
    // The colour starts empty and L, a, b are set first, because the conversion below reads them
    // through lComponent and its siblings; if no Lab-to-RGB world can be made, color_ stays none.
    BKCMColor lab(std::nullopt, BKCMColorSpaceLab);
    lab.lValue_ = l;
    lab.aValue_ = a;
    lab.bValue_ = b;
    if (auto rgb = lab.colorConvertedToColorSpace(BKCMColorSpaceRGB)) lab.color_ = rgb->color_;
    return lab;
}

BKCMColor BKCMColor::colorWithDeviceCyan(float cyan, float magenta, float yellow, float black, float alpha) {
    return BKCMColor(Color::colorWithDeviceCyan(cyan, magenta, yellow, black, alpha), BKCMColorSpaceCMYK);
}

BKCMColor BKCMColor::colorWithCalibratedWhite(float white, float alpha) {
    return BKCMColor(Color::colorWithCalibratedWhite(white, alpha), BKCMColorSpaceGray);
}

std::optional<BKCMColor> BKCMColor::colorWithColor(const Color&) { return std::nullopt; }

CMProfileRef BKCMColor::defaultCMProfileForColorSpace(std::int32_t colorSpace) {
    if (!isCachedSpace(colorSpace)) return nullptr;
    if (!gProfiles[colorSpace]) {
        CMProfileRef profile = nullptr;
        // Only a success is stored, so a failing space is asked of the platform again on each
        // call.
        if (platform::CMGetDefaultProfileBySpace(BKCMOSTypeFromBKCMColorSpace(colorSpace), &profile) == platform::noErr)
            gProfiles[colorSpace] = profile;
    }
    return gProfiles[colorSpace];
}

CMWorldRef BKCMColor::defaultCMWorldForSourceColorSpace(std::int32_t source, std::int32_t destination) {
    if (!isCachedSpace(source) || !isCachedSpace(destination)) return nullptr;
    if (!gWorlds[source][destination]) {
        CMWorldRef world = nullptr;
        // Both profiles come through the profile cache, so making a world also fills those slots.
        if (platform::NCWNewColorWorld(&world, defaultCMProfileForColorSpace(source),
                                       defaultCMProfileForColorSpace(destination)) == platform::noErr)
            gWorlds[source][destination] = world;
    }
    return gWorlds[source][destination];
}

// Worlds already made from these profiles stay cached until invalidateDefaultCMWorlds is called.
void BKCMColor::invalidateDefaultCMProfiles() {
    // The profiles belong to the platform: forgetting them is all there is to do.
    for (auto& p : gProfiles) p = nullptr;
}

// Disposes each world and nulls its slot, so the next request builds a fresh one.
void BKCMColor::invalidateDefaultCMWorlds() {
    for (auto& row : gWorlds)
        for (auto& w : row) {
            if (w) platform::CWDisposeColorWorld(w);
            w = nullptr;
        }
}

std::uint16_t BKCMColor::wordFromComponent(float component) {
    float product = component * 65535.0f;
    // Only the low 16 bits of the truncated product are kept; the range guard keeps the
    // conversion itself defined for any input.
    if (!std::isfinite(product) || std::fabs(product) >= 9.0e18f) return 0;
    // For 0.5 the product 32767.5 gives 32767; for 1.5 it gives 98302, whose low 16 bits are
    // 32766.
    return static_cast<std::uint16_t>(static_cast<std::int64_t>(product));
}

// Word 65535 gives 1.0, so 0.5 packed as 32767 comes back as 32767/65535, just below 0.5.
float BKCMColor::componentFromWord(std::uint16_t word) { return static_cast<float>(word) / 65535.0f; }

std::optional<BKCMColor> BKCMColor::colorConvertedToColorSpace(std::int32_t destination) const {
    CMColor words;
    // Fills all four words; spaces with fewer components pad the rest with 0.
    auto pack = [&](float c0, float c1, float c2, float c3) {
        words.words[0] = wordFromComponent(c0);
        words.words[1] = wordFromComponent(c1);
        words.words[2] = wordFromComponent(c2);
        words.words[3] = wordFromComponent(c3);
    };
    switch (colorSpace_) {
    case BKCMColorSpaceCMYK: pack(cyanComponent(), magentaComponent(), yellowComponent(), blackComponent()); break;
    case BKCMColorSpaceGray: pack(whiteComponent(), 0, 0, 0); break;
    case BKCMColorSpaceLab: pack(lComponent(), aComponent(), bComponent(), 0); break;
    // RGB and any other tag, XYZ included, are packed as red, green and blue.
    default: pack(redComponent(), greenComponent(), blueComponent(), 0); break;
    }
    if (!isCachedSpace(destination)) return std::nullopt;
    // A tag outside the four spaces has no world; nothing defined can come of it.
    CMWorldRef world = defaultCMWorldForSourceColorSpace(colorSpace_, destination);
    if (!world) return std::nullopt;
    // Matches the one colour in place, so the words now hold destination-space values.
    platform::CWMatchColors(world, &words, 1);

    float w[4];
    for (int i = 0; i < 4; ++i) w[i] = componentFromWord(words.words[i]);
    // Each result has alpha 1. A Lab destination goes through colorWithCalibratedL, which runs a
    // second, Lab-to-RGB match to render itself.
    switch (destination) {
    case BKCMColorSpaceCMYK: return colorWithDeviceCyan(w[0], w[1], w[2], w[3], 1.0f);
    case BKCMColorSpaceGray: return colorWithCalibratedWhite(w[0], 1.0f);
    case BKCMColorSpaceLab: return colorWithCalibratedL(w[0], w[1], w[2], 1.0f);
    default: return colorWithCalibratedRed(w[0], w[1], w[2], 1.0f);
    }
}

// Each getter reads the held platform colour, whatever the tag says; a Lab colour's RGB rendering
// answers the RGB getters.
float BKCMColor::redComponent() const { return narrowed(color_, &Color::redComponent); }
float BKCMColor::greenComponent() const { return narrowed(color_, &Color::greenComponent); }
float BKCMColor::blueComponent() const { return narrowed(color_, &Color::blueComponent); }
float BKCMColor::whiteComponent() const { return narrowed(color_, &Color::whiteComponent); }
float BKCMColor::cyanComponent() const { return narrowed(color_, &Color::cyanComponent); }
float BKCMColor::magentaComponent() const { return narrowed(color_, &Color::magentaComponent); }
float BKCMColor::yellowComponent() const { return narrowed(color_, &Color::yellowComponent); }
float BKCMColor::blackComponent() const { return narrowed(color_, &Color::blackComponent); }
float BKCMColor::hueComponent() const { return narrowed(color_, &Color::hueComponent); }
float BKCMColor::saturationComponent() const { return narrowed(color_, &Color::saturationComponent); }
float BKCMColor::brightnessComponent() const { return narrowed(color_, &Color::brightnessComponent); }
float BKCMColor::alphaComponent() const { return narrowed(color_, &Color::alphaComponent); }

// Red 0.5 gives 127.5, which rounds away from zero to 128.
std::int32_t BKCMColor::redComponentAsInt() const { return roundedInt(redComponent(), 255); }
std::int32_t BKCMColor::greenComponentAsInt() const { return roundedInt(greenComponent(), 255); }
std::int32_t BKCMColor::blueComponentAsInt() const { return roundedInt(blueComponent(), 255); }
std::int32_t BKCMColor::whiteComponentAsInt() const { return roundedInt(whiteComponent(), 255); }
std::int32_t BKCMColor::cyanComponentAsInt() const { return roundedInt(cyanComponent(), 100); }
std::int32_t BKCMColor::magentaComponentAsInt() const { return roundedInt(magentaComponent(), 100); }
std::int32_t BKCMColor::yellowComponentAsInt() const { return roundedInt(yellowComponent(), 100); }
std::int32_t BKCMColor::blackComponentAsInt() const { return roundedInt(blackComponent(), 100); }
std::int32_t BKCMColor::hueComponentAsInt() const { return roundedInt(hueComponent(), 360); }
std::int32_t BKCMColor::saturationComponentAsInt() const { return roundedInt(saturationComponent(), 100); }
std::int32_t BKCMColor::brightnessComponentAsInt() const { return roundedInt(brightnessComponent(), 100); }
std::int32_t BKCMColor::alphaComponentAsInt() const { return roundedInt(alphaComponent(), 100); }
std::int32_t BKCMColor::lComponentAsInt() const { return roundedInt(lComponent(), 100); }
// An a of 0.5 gives 127.5, rounded to 128, minus 128 is 0; an a of 0 gives -128.
std::int32_t BKCMColor::aComponentAsInt() const { return roundedInt(aComponent(), 255, 128); }
std::int32_t BKCMColor::bComponentAsInt() const { return roundedInt(bComponent(), 255, 128); }

// Even an RGB colour goes through the RGB-to-RGB world, so the preview is the matched colour, not
// the held one.
std::optional<Color> BKCMColor::previewColor() const {
    auto rgb = colorConvertedToColorSpace(BKCMColorSpaceRGB);
    if (!rgb) return std::nullopt;
    return rgb->color_;
}

std::optional<std::string> BKCMColor::previewColorAsHexString() const {
    auto preview = previewColor();
    if (!preview) return std::nullopt;
    char text[16];
    // Channels are truncated: red 0.5 gives 127.5 and prints 7f, and 1.0 prints ff.
    std::snprintf(text, sizeof text, "%02x%02x%02x", static_cast<int>(preview->redComponent() * 255.0),
                  static_cast<int>(preview->greenComponent() * 255.0),
                  static_cast<int>(preview->blueComponent() * 255.0));
    return std::string(text);
}
