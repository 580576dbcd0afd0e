// The process's default ICC profiles as LittleCMS handles, shared by the colour matching calls
// (colorsync.hpp) and the colour type's own conversions (platform/appkit/color.cpp). Internal to
// the platform library.
#pragma once

#include <lcms2.h>

#include "platform/foundation/mac_types.hpp"

namespace platform {

// The default profile of a colour-space signature (cmRGBData, cmCMYKData, cmGrayData, cmLabData):
// built-in sRGB, a built-in gray with the sRGB tone curve, the built-in ICC v4 Lab (D50), and
// Ghostscript's default CMYK profile read from kDefaultCMYKProfilePath. Made once and kept for the
// life of the process; callers never close it. Null for other signatures, or when the CMYK profile
// cannot be read or is no CMYK profile.
cmsHPROFILE defaultICCProfile(OSType space);

// How colours are matched between the default profiles, and so how device CMYK looks on screen:
// relative colorimetric with black-point compensation, the conversion designers see in their
// layout applications on the same profile (100% black as #231F20, 100% magenta as #EC008C; the
// perceptual intent gives a washed-out #2C292A for that black).
inline constexpr cmsUInt32Number kMatchingIntent = INTENT_RELATIVE_COLORIMETRIC;
inline constexpr cmsUInt32Number kMatchingFlags = cmsFLAGS_BLACKPOINTCOMPENSATION;

}  // namespace platform
