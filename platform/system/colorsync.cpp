#include "platform/system/colorsync.hpp"

#include "platform/system/icc_profiles.hpp"

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct CMProfile {
    OSType space;
    cmsHPROFILE handle;
};

struct CMWorld {
    OSType source;
    OSType destination;
    cmsHTRANSFORM transform;
};

namespace {

// Pixel layouts over one CMColor (four 16-bit words): the used channels first, the rest extra.
cmsUInt32Number wordFormat(OSType space) {
    switch (space) {
    case cmRGBData: return COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | EXTRA_SH(1) | BYTES_SH(2);
    case cmCMYKData: return COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(2);
    case cmGrayData: return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | EXTRA_SH(3) | BYTES_SH(2);
    case cmLabData: return COLORSPACE_SH(PT_Lab) | CHANNELS_SH(3) | EXTRA_SH(1) | BYTES_SH(2);
    default: return 0;
    }
}

int profileIndex(OSType space) {
    switch (space) {
    case cmRGBData: return 0;
    case cmCMYKData: return 1;
    case cmGrayData: return 2;
    case cmLabData: return 3;
    default: return -1;
    }
}

int usedWords(OSType space) {
    switch (space) {
    case cmCMYKData: return 4;
    case cmGrayData: return 1;
    default: return 3;
    }
}

// The ColorSync-shaped records around the default profiles, made once and kept for the life of
// the process, as the system's are.
struct DefaultProfiles {
    std::once_flag once[4];
    CMProfile* profiles[4] = {};
};

cmsHPROFILE makeGrayProfile() {
    // The sRGB tone curve keeps a neutral gray at the same number in RGB and Gray.
    const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    if (!curve) return nullptr;
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return p;
}

cmsHPROFILE makeDefaultICCProfile(OSType space) {
    switch (space) {
    case cmRGBData: return cmsCreate_sRGBProfile();
    case cmGrayData: return makeGrayProfile();
    case cmLabData: return cmsCreateLab4Profile(nullptr);
    case cmCMYKData: {
        cmsHPROFILE p = cmsOpenProfileFromFile(std::string(kDefaultCMYKProfilePath).c_str(), "r");
        if (p && cmsGetColorSpace(p) != cmsSigCmykData) {
            cmsCloseProfile(p);
            return nullptr;
        }
        return p;
    }
    default: return nullptr;
    }
}

}  // namespace

cmsHPROFILE defaultICCProfile(OSType space) {
    static std::once_flag once[4];
    static cmsHPROFILE profiles[4] = {};
    const int index = profileIndex(space);
    if (index < 0) return nullptr;
    std::call_once(once[index], [&] { profiles[index] = makeDefaultICCProfile(space); });
    return profiles[index];
}

CMError CMGetDefaultProfileBySpace(OSType dataColorSpace, CMProfileRef* profile) {
    if (!profile) return cmParamErr;
    *profile = nullptr;
    int index = profileIndex(dataColorSpace);
    if (index < 0) return cmProfileNotFound;
    static DefaultProfiles defaults;
    std::call_once(defaults.once[index], [&] {
        if (cmsHPROFILE handle = defaultICCProfile(dataColorSpace))
            defaults.profiles[index] = new CMProfile{dataColorSpace, handle};
    });
    if (!defaults.profiles[index]) return cmProfileNotFound;
    *profile = defaults.profiles[index];
    return noErr;
}

CMError NCWNewColorWorld(CMWorldRef* world, CMProfileRef source, CMProfileRef destination) {
    if (!world) return cmParamErr;
    *world = nullptr;
    if (!source || !destination) return cmParamErr;
    // No cache inside the transform: a world may be shared by threads that match at once. No
    // optimisation either: LittleCMS would fold the 16-bit chain into a sampled table, whose
    // interpolation misses the neutral ends (Lab 100/0/0 no longer white, 0/0/0 no longer black);
    // one colour at a time costs nothing to compute exactly.
    cmsHTRANSFORM t = cmsCreateTransform(source->handle, wordFormat(source->space), destination->handle,
                                         wordFormat(destination->space), kMatchingIntent,
                                         kMatchingFlags | cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    if (!t) return cmCantConcatenateError;
    *world = new CMWorld{source->space, destination->space, t};
    return noErr;
}

CMError CWMatchColors(CMWorldRef world, CMColor* colors, std::uint32_t count) {
    if (!world || (!colors && count > 0)) return cmParamErr;
    if (count == 0) return noErr;
    std::vector<CMColor> in(colors, colors + count);
    cmsDoTransform(world->transform, in.data(), colors, count);
    int used = usedWords(world->destination);
    for (std::uint32_t i = 0; i < count; ++i)
        for (int w = used; w < 4; ++w) colors[i].words[w] = 0;
    return noErr;
}

void CWDisposeColorWorld(CMWorldRef world) {
    if (!world) return;
    cmsDeleteTransform(world->transform);
    delete world;
}

}  // namespace platform
