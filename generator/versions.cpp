/*
 * Holds three-number versions, compares them field by field, writes them as dotted text and parses
 * them back, and finds the running system's version. BKVersionCurrentOperatingSystem is the single
 * place the system's numbers are read, through Gestalt or through the process information
 * depending on the AppKit version number. BKOperatingSystemVersionInfo wraps those numbers, with
 * the platform's version text, in a fresh dictionary. The major, minor and patch getters and the
 * comparison helpers each build that dictionary again, so each call asks the system anew.
 * BKVersionInfo instead reads once, in its constructor, and keeps the result for the process.
 */
#include "generator/versions.hpp"

#include <cmath>
#include <vector>

#include "platform/foundation/bundle.hpp"
#include "platform/system/system_facts.hpp"

namespace {

// AppKit's version number in macOS 10.9; later systems answer through the process information.
constexpr double kLastGestaltAppKitVersion = 1265;

// Every separator yields a piece, so empty pieces are kept: "10." gives "10" and "", and an empty
// text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return pieces;
        start = at + 1;
    }
}

// The Gestalt answers are read whatever the result code says: a failed call leaves 0.
std::int64_t gestaltNumber(platform::OSType selector) {
    std::int32_t response = 0;
    (void)platform::Gestalt(selector, &response);
    return static_cast<std::int64_t>(response);
}

}  // namespace

extern "C" {

BKVersion BKVersionMake(std::int64_t major, std::int64_t minor, std::int64_t patch) {
    return BKVersion{major, minor, patch};
}

// Only 1, -1 and 0 come back, which the == 1 and == -1 tests of the helpers below rely on; an
// earlier field decides and later ones are never looked at.
std::int64_t BKVersionCompare(BKVersion a, BKVersion b) {
    if (a.major != b.major) return a.major > b.major ? 1 : -1;
    if (a.minor != b.minor) return a.minor > b.minor ? 1 : -1;
    if (a.patch != b.patch) return a.patch > b.patch ? 1 : -1;
    return 0;
}

bool BKVersionIsGreaterThanVersion(BKVersion a, BKVersion b) { return BKVersionCompare(a, b) == 1; }
bool BKVersionIsGreaterThanOrEqualToVersion(BKVersion a, BKVersion b) { return BKVersionCompare(a, b) >= 0; }
bool BKVersionIsEqualToVersion(BKVersion a, BKVersion b) { return BKVersionCompare(a, b) == 0; }
bool BKVersionIsLessThanOrEqualToVersion(BKVersion a, BKVersion b) { return BKVersionCompare(a, b) <= 0; }
bool BKVersionIsLessThanVersion(BKVersion a, BKVersion b) { return BKVersionCompare(a, b) == -1; }

BKVersion BKVersionCurrentOperatingSystem(void) {
    // The AppKit number is read on every call; at 1265.x or below, the three Gestalt selectors are
    // asked one by one, and each one that fails gives 0 independently of the others.
    if (BKVersionUsesGestalt(platform::NSAppKitVersionNumber())) {
        const std::int64_t major = gestaltNumber(platform::gestaltSystemVersionMajor);
        const std::int64_t minor = gestaltNumber(platform::gestaltSystemVersionMinor);
        const std::int64_t patch = gestaltNumber(platform::gestaltSystemVersionBugFix);
        return BKVersion{major, minor, patch};
    }
    // The platform always has a process-information object, so the all-zero answer for a
    // missing one cannot arise here.
    const platform::OperatingSystemVersion version = platform::ProcessInfo::processInfo().operatingSystemVersion();
    return BKVersion{version.majorVersion, version.minorVersion, version.patchVersion};
}

// With no short version text the result is 0.0.0.
BKVersion BKVersionCurrentApplication(void) { return BKVersionFromString(BKApplicationVersion()); }

std::int64_t BKOperatingSystemMajorVersion(void) {
    // Each getter builds the whole info dictionary, version texts included, to take one number;
    // "major", "minor" and "patch" are always set there.
    return BKOperatingSystemVersionInfo().get("major")->longLongValue();
}
std::int64_t BKOperatingSystemMinorVersion(void) {
    return BKOperatingSystemVersionInfo().get("minor")->longLongValue();
}
std::int64_t BKOperatingSystemPatchVersion(void) {
    return BKOperatingSystemVersionInfo().get("patch")->longLongValue();
}

std::int64_t BKOperatingSystemCompareToVersion(std::int64_t major, std::int64_t minor, std::int64_t patch) {
    // Three getter calls here mean three separate reads of the system's version.
    const BKVersion running{BKOperatingSystemMajorVersion(), BKOperatingSystemMinorVersion(),
                            BKOperatingSystemPatchVersion()};
    return BKVersionCompare(BKVersion{major, minor, patch}, running);
}

bool BKOperatingSystemIsGreaterThanVersion(std::int64_t major, std::int64_t minor, std::int64_t patch) {
    return BKOperatingSystemCompareToVersion(major, minor, patch) > 0;
}
bool BKOperatingSystemIsGreaterThanOrEqualToVersion(std::int64_t major, std::int64_t minor, std::int64_t patch) {
    return BKOperatingSystemCompareToVersion(major, minor, patch) >= 0;
}
bool BKOperatingSystemIsEqualToVersion(std::int64_t major, std::int64_t minor, std::int64_t patch) {
    return BKOperatingSystemCompareToVersion(major, minor, patch) == 0;
}
bool BKOperatingSystemIsLessThanOrEqualToVersion(std::int64_t major, std::int64_t minor, std::int64_t patch) {
    return BKOperatingSystemCompareToVersion(major, minor, patch) <= 0;
}
bool BKOperatingSystemIsLessThanVersion(std::int64_t major, std::int64_t minor, std::int64_t patch) {
    return BKOperatingSystemCompareToVersion(major, minor, patch) < 0;
}

bool BKOperatingSystemIsOrBetweenVersions(std::int64_t major1, std::int64_t minor1, std::int64_t patch1,
                                          std::int64_t major2, std::int64_t minor2, std::int64_t patch2) {
    // Both ends are inclusive: second bound <= running <= first bound, so (10,12,0) and (10,9,0)
    // hold on 10.9.0, 10.10.5 and 10.12.0.
    return BKOperatingSystemCompareToVersion(major1, minor1, patch1) >= 0 &&
           BKOperatingSystemCompareToVersion(major2, minor2, patch2) <= 0;
}

}  // extern "C"

bool BKVersionUsesGestalt(double appKitVersionNumber) {
    // Because of floor, any 1265.x counts as 1265 and takes the Gestalt path, while 1266 and above
    // do not.
    return std::floor(appKitVersionNumber) <= kLastGestaltAppKitVersion;
}

std::string NSStringFromBKVersion(BKVersion version) { return NSStringFromBKVersionIncludingZeroPatch(version, false); }

std::string NSStringFromBKVersionIncludingZeroPatch(BKVersion version, bool includeZeroPatch) {
    // For {10,6,0}: "10.6" without the flag and "10.6.0" with it; {10,6,8} gives "10.6.8" either
    // way.
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor);
    if (includeZeroPatch || version.patch > 0) text += "." + std::to_string(version.patch);
    return text;
}

BKVersion BKVersionFromString(std::optional<std::string_view> text) {
    BKVersion version{0, 0, 0};
    if (!text) return version;
    const std::vector<std::string_view> pieces = split(*text, '.');
    std::int64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < pieces.size() && i < 3; ++i) *fields[i] = platform::integerFromText(pieces[i]);
    return version;
}

std::optional<std::string> BKApplicationVersion() {
    const auto bundle = platform::Bundle::mainBundle();
    if (!bundle) return std::nullopt;
    const platform::Value* value = bundle->objectForInfoDictionaryKey("CFBundleShortVersionString");
    // A value that is present but holds no text also gives none.
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

platform::Dictionary BKOperatingSystemVersionInfo() {
    const std::optional<std::string> fullText = platform::ProcessInfo::processInfo().operatingSystemVersionString();

    std::optional<std::string> versionText;
    if (fullText) {
        const std::vector<std::string_view> words = split(*fullText, ' ');
        // The version text is the second blank-separated word, so "A B C" gives "B"; a text
        // without a blank has one word and falls back to the numbers.
        if (words.size() >= 2) versionText = std::string(words[1]);
    }

    // The numbers always come from the system query, whichever text is used; written from them,
    // 10.9.0 becomes "10.9".
    const BKVersion version = BKVersionCurrentOperatingSystem();
    if (!versionText) versionText = NSStringFromBKVersion(version);

    platform::Dictionary info;
    info.set("major", version.major);
    info.set("minor", version.minor);
    info.set("patch", version.patch);
    info.set("versionString", *versionText);
    if (fullText) info.set("fullVersionString", *fullText);
    return info;
}

// "versionString" is always set by BKOperatingSystemVersionInfo, so the lookup finds it.
std::string BKOperatingSystemVersion() { return *BKOperatingSystemVersionInfo().string("versionString"); }

std::optional<std::string> BKOperatingSystemFullVersion() {
    const platform::Dictionary info = BKOperatingSystemVersionInfo();
    // "fullVersionString" is present only when the platform gave a version text.
    if (const std::string* text = info.string("fullVersionString")) return *text;
    return std::nullopt;
}

// The shared object's single read of the system's version; set_currentOperatingSystemVersion can
// replace it afterwards.
BKVersionInfo::BKVersionInfo() { set_currentOperatingSystemVersion(BKVersionCurrentOperatingSystem()); }

BKVersionInfo& BKVersionInfo::sharedVersionInfo() {
    // The initialisation of a function's static is the once-only guard; the object lives until
    // the process ends.
    static BKVersionInfo* const shared = new BKVersionInfo();
    return *shared;
}
