// The facts of the emulated macOS: system version and its texts, the AppKit version number,
// Gestalt's version selectors and the screens. Each has a default (a Mojave machine with one
// 1440 x 900 screen) and an environment variable that overrides it; every call reads the
// environment again, so tests can reach each branch by setting a variable.
//
//   MACOS_VERSION          "10.14.6"                           system version
//   MACOS_VERSION_TEXT     "Version 10.14.6 (Build 18G103)"    version text (set but empty: none)
//   MACOS_APPKIT_VERSION   "1671.6"                            AppKit version number
//   MACOS_GESTALT_SYSV     BCD of the system version           "sysv" answer (set but empty: fails)
//   MACOS_SCREEN           "1440x900"                          "WxH", or "none" for no screen
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/geometry.hpp"
#include "platform/foundation/mac_types.hpp"

namespace platform {

struct OperatingSystemVersion {
    std::int64_t majorVersion = 0;
    std::int64_t minorVersion = 0;
    std::int64_t patchVersion = 0;
    friend bool operator==(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

// The process information: the running system's version as numbers and as the platform's text.
class ProcessInfo {
public:
    static ProcessInfo& processInfo();
    // MACOS_VERSION read as "major.minor[.patch]", missing numbers 0; unset or empty: 10.14.6.
    OperatingSystemVersion operatingSystemVersion() const;
    // The availability test (@available): the running system is this version or a later one.
    bool isOperatingSystemAtLeastVersion(const OperatingSystemVersion& version) const;
    // MACOS_VERSION_TEXT when set (none when empty); otherwise "Version <version> (Build 18G103)",
    // the version written as the platform writes it (the patch only when above 0), so that an
    // overridden MACOS_VERSION shows in the text as well.
    std::optional<std::string> operatingSystemVersionString() const;
};

// AppKit's version number (NSAppKitVersionNumber): MACOS_APPKIT_VERSION, else 1671.6.
double NSAppKitVersionNumber();

// Gestalt selectors are four-character codes.
inline constexpr OSType gestaltSystemVersion = fourCharCode("sysv");
inline constexpr OSType gestaltSystemVersionMajor = fourCharCode("sys1");
inline constexpr OSType gestaltSystemVersionMinor = fourCharCode("sys2");
inline constexpr OSType gestaltSystemVersionBugFix = fourCharCode("sys3");

inline constexpr OSErr gestaltUndefSelectorErr = -5551;

// Answers "sysv" (BCD 0xMMmb of the system version, each field held at its own largest digits:
// 0x1096 for 10.14.6, 0x1049 for 10.4.11; MACOS_GESTALT_SYSV overrides, as decimal or 0x hex, and
// set but empty makes the call fail) and "sys1"/"sys2"/"sys3" (major, minor, bugfix). Returns noErr with the answer in
// *response, else an error code and *response untouched.
OSErr Gestalt(OSType selector, std::int32_t* response);

// A display; only its full frame's size matters here.
struct Screen {
    Size frame;
};
// MACOS_SCREEN: one screen of "WxH" (positive numbers), none for "none"; unset, empty or
// unreadable: one 1440 x 900 screen.
std::vector<Screen> screens();
// The screen with the menu bar: the first one, or none without screens.
std::optional<Screen> mainScreen();

}  // namespace platform
