/*
 * Turns platform colours into their device-RGB preview and into hex and CSS texts of its truncated
 * channels. It also converts CIE Lab figures to a device-RGB colour through XYZ, with two steps
 * kept in single precision. Every text goes through truncatedChannels, so all three texts agree on
 * the channels for one colour.
 */
#include "inspection/carrowby_ql_extensions.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace CarrowbyQLExtensions {

namespace {

struct Channels {
    int r, g, b;
    double alpha;
};

// Truncates each 0..1 channel times 255 toward zero, so 0.999 gives 254; alpha is carried as it
// stands.
std::optional<Channels> truncatedChannels(const platform::Color& color) {
    auto preview = previewColor(color);
    if (!preview) return std::nullopt;
    return Channels{static_cast<int>(preview->redComponent() * 255.0),
                    static_cast<int>(preview->greenComponent() * 255.0),
                    static_cast<int>(preview->blueComponent() * 255.0), preview->alphaComponent()};
}

// The Lab formulas keep two steps in single precision: the cube of f(t) and the sRGB power.
double cubeInSingle(double t) { return static_cast<double>(std::pow(static_cast<float>(t), 3.0f)); }
double gammaPowerInSingle(double c) {
    return static_cast<double>(std::pow(static_cast<float>(c), static_cast<float>(1.0 / 2.4)));
}

double labInverse(double t) {
    double c = cubeInSingle(t);
    // Above the 0.008856 threshold the cube is used; below it, the linear segment of the Lab curve
    // is inverted instead.
    return c > 0.008856 ? c : (t - 16.0 / 116.0) / 7.787;
}

// Values at or below 0.0031308 use the linear segment 12.92 c; values above it use the 1/2.4 power
// curve.
double srgbCompand(double c) { return c > 0.0031308 ? 1.055 * gammaPowerInSingle(c) - 0.055 : 12.92 * c; }

}  // namespace

std::optional<platform::Color> previewColor(const platform::Color& color) {
    return color.colorUsingColorSpace(platform::Color::Space::DeviceRGB);
}

std::optional<std::string> previewColorAsHexString(const platform::Color& color) {
    auto ch = truncatedChannels(color);
    if (!ch) return std::nullopt;
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", ch->r, ch->g, ch->b);
    return std::string(text);
}

std::optional<std::string> previewColorAsCSSRGBString(const platform::Color& color) {
    auto ch = truncatedChannels(color);
    if (!ch) return std::nullopt;
    char text[48];
    std::snprintf(text, sizeof text, "rgb(%i, %i, %i)", ch->r, ch->g, ch->b);
    return std::string(text);
}

std::optional<std::string> previewColorAsCSSRGBAString(const platform::Color& color) {
    auto ch = truncatedChannels(color);
    if (!ch) return std::nullopt;
    // to_chars rounds like printf's %.2f but never uses a locale's decimal comma.
    char alpha[32];
    // Alpha 0.5 is written as "0.50"; its length is passed to %.*s because to_chars does not end
    // the text with a zero byte.
    auto end = std::to_chars(alpha, alpha + sizeof alpha, ch->alpha, std::chars_format::fixed, 2).ptr;
    char text[80];
    std::snprintf(text, sizeof text, "rgba(%i, %i, %i, %.*s)", ch->r, ch->g, ch->b, int(end - alpha), alpha);
    return std::string(text);
}

// L = 1 with a = b = 128/255 gives a* = b* = 0 and f = 1 on each axis, so XYZ equals the white
// point and R, G and B each land within 0.0002 of 1.
platform::Color colorAsDeviceRGBWithLabComponents(double L, double a, double b, double /*alpha*/) {
    double Ls = 100.0 * L;
    double as = 255.0 * a - 128.0;
    double bs = 255.0 * b - 128.0;

    double fy = (Ls + 16.0) / 116.0;
    double fx = fy + as / 500.0;
    double fz = fy - bs / 200.0;

    // D65 reference white, 2-degree observer.
    double X = 95.047 * labInverse(fx) / 100.0;
    double Y = 100.000 * labInverse(fy) / 100.0;
    double Z = 108.883 * labInverse(fz) / 100.0;

    // XYZ to linear sRGB with the standard's four-decimal matrix.
    double R = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
    double G = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
    double B = 0.0557 * X - 0.2040 * Y + 1.0570 * Z;

    // Out-of-gamut channels are left to the constructor, which clamps them.
    return platform::Color::colorWithDeviceRed(srgbCompand(R), srgbCompand(G), srgbCompand(B), 1.0);
}

std::optional<platform::Color> colorWithColorSelectorString(std::string_view name) {
    return platform::Color::namedSystemColor(name);
}

}  // namespace CarrowbyQLExtensions
