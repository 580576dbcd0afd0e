// A colour tagged with the colour space it stands for, converted between spaces through the
// platform's colour matching with each space's default profile. Lab colours keep their L, a and b
// (each 0..1: L* 0..100, a* and b* -128..127) and hold an RGB rendering for display.
//
// Default profiles and colour worlds are made on first use and kept for the process. The caches
// are not guarded: use the class from one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/appkit/color.hpp"
#include "platform/system/colorsync.hpp"

enum BKCMColorSpace : std::int32_t {
    BKCMColorSpaceRGB = 0,
    BKCMColorSpaceCMYK = 1,
    BKCMColorSpaceGray = 2,
    BKCMColorSpaceLab = 3,
    BKCMColorSpaceXYZ = 4,
};

// The ICC signature of the space; any value outside the table gives the RGB signature.
platform::OSType BKCMOSTypeFromBKCMColorSpace(std::int32_t colorSpace);

class BKCMColor {
public:
    static BKCMColor colorWithCalibratedRed(float red, float green, float blue, float alpha);
    static BKCMColor colorWithCalibratedHue(float hue, float saturation, float brightness, float alpha);
    // Renders itself to RGB through the Lab-to-RGB world; the alpha is not used.
    static BKCMColor colorWithCalibratedL(float l, float a, float b, float alpha);
    static BKCMColor colorWithDeviceCyan(float cyan, float magenta, float yellow, float black, float alpha);
    static BKCMColor colorWithCalibratedWhite(float white, float alpha);
    // Wrapping an arbitrary platform colour is not supported: always none.
    static std::optional<BKCMColor> colorWithColor(const platform::Color& color);

    // Process-wide caches: one default profile per space (RGB, CMYK, Gray, Lab) and one colour
    // world per (source, destination) pair of those spaces. None when the platform fails.
    static platform::CMProfileRef defaultCMProfileForColorSpace(std::int32_t colorSpace);
    static platform::CMWorldRef defaultCMWorldForSourceColorSpace(std::int32_t source, std::int32_t destination);
    static void invalidateDefaultCMProfiles();
    static void invalidateDefaultCMWorlds();

    // The colour matched into the destination space (alpha 1.0); none for a destination outside
    // RGB, CMYK, Gray and Lab, or when no colour world can be made for the pair.
    std::optional<BKCMColor> colorConvertedToColorSpace(std::int32_t destination) const;

    std::int32_t colorSpace() const { return colorSpace_; }
    void setColorSpace(std::int32_t colorSpace) { colorSpace_ = colorSpace; }  // converts nothing
    // The held platform colour; none only for a Lab colour whose rendering failed.
    const std::optional<platform::Color>& color() const { return color_; }

    // Components read from the held colour in single precision (0 without a colour).
    float redComponent() const;
    float greenComponent() const;
    float blueComponent() const;
    float whiteComponent() const;
    float cyanComponent() const;
    float magentaComponent() const;
    float yellowComponent() const;
    float blackComponent() const;
    float hueComponent() const;
    float saturationComponent() const;
    float brightnessComponent() const;
    float alphaComponent() const;
    float lComponent() const { return lValue_; }
    float aComponent() const { return aValue_; }
    float bComponent() const { return bValue_; }

    // Integer forms: component x scale in single precision, rounded half away from zero (a and b
    // then minus 128). Scales: RGB and white 255, inks, saturation, brightness, alpha and L 100,
    // hue 360, a and b 255.
    std::int32_t redComponentAsInt() const;
    std::int32_t greenComponentAsInt() const;
    std::int32_t blueComponentAsInt() const;
    std::int32_t whiteComponentAsInt() const;
    std::int32_t cyanComponentAsInt() const;
    std::int32_t magentaComponentAsInt() const;
    std::int32_t yellowComponentAsInt() const;
    std::int32_t blackComponentAsInt() const;
    std::int32_t hueComponentAsInt() const;
    std::int32_t saturationComponentAsInt() const;
    std::int32_t brightnessComponentAsInt() const;
    std::int32_t alphaComponentAsInt() const;
    std::int32_t lComponentAsInt() const;
    std::int32_t aComponentAsInt() const;
    std::int32_t bComponentAsInt() const;

    // The colour of the conversion to RGB (a calibrated-RGB platform colour), and its
    // "%02x%02x%02x" text of truncated channels; none when the conversion fails.
    std::optional<platform::Color> previewColor() const;
    std::optional<std::string> previewColorAsHexString() const;

    // The 16-bit colour words: trunc(c x 65535) in single precision, kept to the low 16 bits;
    // and back, w / 65535 in single precision.
    static std::uint16_t wordFromComponent(float component);
    static float componentFromWord(std::uint16_t word);

private:
    BKCMColor(std::optional<platform::Color> color, std::int32_t colorSpace)
        : color_(std::move(color)), colorSpace_(colorSpace) {}

    std::optional<platform::Color> color_;
    std::int32_t colorSpace_ = BKCMColorSpaceRGB;
    float lValue_ = 0;
    float aValue_ = 0;
    float bValue_ = 0;
};
