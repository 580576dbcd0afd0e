// Colour matching in the shape of the classic ColorSync calls, over LittleCMS.
//
// Default profiles: built-in sRGB for RGB, a built-in gray with the sRGB tone curve for Gray, the
// built-in ICC v4 Lab (D50) for Lab, and Ghostscript's default_cmyk.icc for CMYK. Colours travel as
// four unsigned 16-bit words in the ICC 16-bit encodings: RGB (red, green, blue, -), CMYK (c, m, y,
// k), Gray (gray, -, -, -) and Lab (L, a, b, -) where L 0..65535 is L* 0..100 and a, b 0..65535
// are a*, b* -128..127. Words a space does not use come back as 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/foundation/mac_types.hpp"

namespace platform {

using CMError = std::int32_t;

// ICC colour-space signatures.
constexpr OSType cmRGBData = fourCharCode("RGB ");
constexpr OSType cmCMYKData = fourCharCode("CMYK");
constexpr OSType cmGrayData = fourCharCode("GRAY");
constexpr OSType cmLabData = fourCharCode("Lab ");
constexpr OSType cmXYZData = fourCharCode("XYZ ");

constexpr CMError cmProfileNotFound = -4175;   // no default profile for the space
constexpr CMError cmCantConcatenateError = -4170;  // the two profiles make no transform
constexpr CMError cmParamErr = -50;

// Where the default CMYK profile is read from (installed with Ghostscript).
constexpr std::string_view kDefaultCMYKProfilePath = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

struct CMProfile;  // opaque
using CMProfileRef = CMProfile*;
struct CMWorld;  // opaque
using CMWorldRef = CMWorld*;

struct CMColor {
    std::uint16_t words[4] = {0, 0, 0, 0};
};

// The process's default profile for a colour-space signature. The profile belongs to the system
// (it lives for the rest of the process; callers never free it). cmProfileNotFound for a space
// without a default profile (XYZ, unknown signatures) or when the CMYK profile cannot be read.
CMError CMGetDefaultProfileBySpace(OSType dataColorSpace, CMProfileRef* profile);

// A colour world from source to destination profile (perceptual intent). The caller owns it and
// frees it with CWDisposeColorWorld.
CMError NCWNewColorWorld(CMWorldRef* world, CMProfileRef source, CMProfileRef destination);

// Matches count colours in place from the world's source space to its destination space.
CMError CWMatchColors(CMWorldRef world, CMColor* colors, std::uint32_t count);

void CWDisposeColorWorld(CMWorldRef world);

}  // namespace platform
