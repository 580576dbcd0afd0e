// Version numbers: the three-number record, its comparisons, text forms and parsing, and the
// running system's version (numbers, texts, and one process-wide copy).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

extern "C" {

struct BKVersion {
    std::int64_t major;
    std::int64_t minor;
    std::int64_t patch;
};

BKVersion BKVersionMake(std::int64_t major, std::int64_t minor, std::int64_t patch);
// 1, -1 or 0, field by field from major down, as signed numbers (10.10.0 is above 10.9.5).
std::int64_t BKVersionCompare(BKVersion a, BKVersion b);
bool BKVersionIsGreaterThanVersion(BKVersion a, BKVersion b);
bool BKVersionIsGreaterThanOrEqualToVersion(BKVersion a, BKVersion b);
bool BKVersionIsEqualToVersion(BKVersion a, BKVersion b);
bool BKVersionIsLessThanOrEqualToVersion(BKVersion a, BKVersion b);
bool BKVersionIsLessThanVersion(BKVersion a, BKVersion b);

// The running system's version, asked afresh: through Gestalt "sys1"/"sys2"/"sys3" on systems
// whose AppKit is that of 10.9 or older, else from the process information.
BKVersion BKVersionCurrentOperatingSystem(void);
// The main bundle's short version text, parsed as BKVersionFromString does.
BKVersion BKVersionCurrentApplication(void);

std::int64_t BKOperatingSystemMajorVersion(void);
std::int64_t BKOperatingSystemMinorVersion(void);
std::int64_t BKOperatingSystemPatchVersion(void);

// These read the GIVEN version against the running system: 1 when the given version is above
// it. So BKOperatingSystemIsGreaterThanVersion(10, 9, 0) is true on 10.8.5.
std::int64_t BKOperatingSystemCompareToVersion(std::int64_t major, std::int64_t minor, std::int64_t patch);
bool BKOperatingSystemIsGreaterThanVersion(std::int64_t major, std::int64_t minor, std::int64_t patch);
bool BKOperatingSystemIsGreaterThanOrEqualToVersion(std::int64_t major, std::int64_t minor, std::int64_t patch);
bool BKOperatingSystemIsEqualToVersion(std::int64_t major, std::int64_t minor, std::int64_t patch);
bool BKOperatingSystemIsLessThanOrEqualToVersion(std::int64_t major, std::int64_t minor, std::int64_t patch);
bool BKOperatingSystemIsLessThanVersion(std::int64_t major, std::int64_t minor, std::int64_t patch);
// The running system lies between the two versions, the FIRST being the upper bound.
bool BKOperatingSystemIsOrBetweenVersions(std::int64_t major1, std::int64_t minor1, std::int64_t patch1,
                                          std::int64_t major2, std::int64_t minor2, std::int64_t patch2);

}  // extern "C"

// Whether the running system's numbers come from Gestalt: an AppKit version number whose whole
// part is 1265 (10.9's) or less.
bool BKVersionUsesGestalt(double appKitVersionNumber);

// "10.6" for 10.6.0, "10.6.8" for 10.6.8; a patch of 0 or below is left out unless
// includeZeroPatch is set.
std::string NSStringFromBKVersion(BKVersion version);
std::string NSStringFromBKVersionIncludingZeroPatch(BKVersion version, bool includeZeroPatch);

// Pieces between dots, each read as NSString's integerValue reads it ("x" is 0); pieces after
// the third are ignored and fields without a piece (and all three for no text) are 0.
BKVersion BKVersionFromString(std::optional<std::string_view> text);

// The main bundle's "CFBundleShortVersionString", as stored; none when it is missing or no text.
// In the Quick Look service that is the service's bundle, not the generator's.
std::optional<std::string> BKApplicationVersion();

// A fresh record: "major", "minor", "patch" (64-bit numbers), "versionString" (the word after
// the first blank of the platform's version text, else written from the numbers) and
// "fullVersionString" (the platform's whole text, when it gives one).
platform::Dictionary BKOperatingSystemVersionInfo();
std::string BKOperatingSystemVersion();
std::optional<std::string> BKOperatingSystemFullVersion();

// The running system's version, read once per process when the shared object is first asked
// for; concurrent first calls are safe. The shared object is never released.
class BKVersionInfo {
public:
    static BKVersionInfo& sharedVersionInfo();

    BKVersion currentOperatingSystemVersion() const { return _currentOperatingSystemVersion(); }

    BKVersion _currentOperatingSystemVersion() const { return currentOperatingSystemVersion_; }
    void set_currentOperatingSystemVersion(BKVersion version) { currentOperatingSystemVersion_ = version; }

    BKVersionInfo(const BKVersionInfo&) = delete;
    BKVersionInfo& operator=(const BKVersionInfo&) = delete;

private:
    BKVersionInfo();
    BKVersion currentOperatingSystemVersion_{0, 0, 0};
};
