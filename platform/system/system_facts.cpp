/*
 * Answers questions about the emulated system's version, its AppKit version, Gestalt's selectors
 * and its screens from environment variables, falling back to fixed defaults. Nothing is cached:
 * each call reads its variable again, and Gestalt and isOperatingSystemAtLeastVersion go through
 * operatingSystemVersion, so an override of MACOS_VERSION reaches them as well. Small parsers turn
 * each variable's text into numbers and reject anything but a full match.
 */
#include "platform/system/system_facts.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <tuple>

#include "platform/foundation/value.hpp"

namespace platform {

namespace {

// Defaults for unset or empty variables; kBuild has no override and shows only in the default
// version text.
constexpr std::string_view kDefaultVersion = "10.14.6";
constexpr std::string_view kBuild = "18G103";
constexpr double kDefaultAppKitVersion = 1671.6;
constexpr Size kDefaultScreen{1440, 900};

// The variable's value; none when unset.
std::optional<std::string_view> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string_view(v);
}

// Writes 10.14.0 as 10.14 and 10.14.6 as 10.14.6.
std::string versionText(const OperatingSystemVersion& v) {
    std::string out = std::to_string(v.majorVersion) + "." + std::to_string(v.minorVersion);
    if (v.patchVersion > 0) out += "." + std::to_string(v.patchVersion);
    return out;
}

// A whole number, all of the text: decimal, or hex after "0x".
std::optional<std::int64_t> wholeNumber(std::string_view s) {
    // The minus is taken off before the hex prefix, so -0x10 gives -16; empty text, stray
    // characters or a value beyond int64 give none.
    int base = 10;
    bool negative = false;
    if (!s.empty() && s[0] == '-') negative = true, s.remove_prefix(1);
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, s.remove_prefix(2);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return negative ? -v : v;
}

// Values outside int32 are held at the nearest limit: 5000000000 becomes 2147483647.
std::int32_t clampToInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

// Binary-coded decimal as Gestalt's "sysv" packs it: two digits of major, one each of minor and
// bug-fix. Each field too large for its digits is held at its own largest value (major 99, minor
// and bug-fix 9) without touching the others: 10.14.6 is 0x1096, 10.4.11 is 0x1049.
std::int32_t bcdVersion(const OperatingSystemVersion& v) {
    // Negative fields become 0, so -1.2.3 packs as 0x0023.
    const auto field = [](std::int64_t n, std::int64_t limit) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, limit));
    };
    const std::int32_t major = field(v.majorVersion, 99);
    return (major / 10) << 12 | (major % 10) << 8 | field(v.minorVersion, 9) << 4 | field(v.patchVersion, 9);
}

std::optional<Size> parseScreen(std::string_view s) {
    // Splits at the first x; 1440x900 gives 1440 by 900, while 0x900 or 1440x give none.
    const auto x = s.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    double w = 0, h = 0;
    const auto a = std::from_chars(s.data(), s.data() + x, w);
    const auto b = std::from_chars(s.data() + x + 1, s.data() + s.size(), h);
    if (a.ec != std::errc() || a.ptr != s.data() + x || b.ec != std::errc() || b.ptr != s.data() + s.size())
        return std::nullopt;
    // The negated tests also reject NaN; infinity fails the upper limit.
    if (!(w > 0) || !(h > 0) || w > 1e6 || h > 1e6) return std::nullopt;
    return Size{w, h};
}

}  // namespace

ProcessInfo& ProcessInfo::processInfo() {
    // The one instance for the process; it holds no state, and every answer comes from the
    // environment.
    static ProcessInfo info;
    return info;
}

OperatingSystemVersion ProcessInfo::operatingSystemVersion() const {
    std::string_view text = env("MACOS_VERSION").value_or(kDefaultVersion);
    if (text.empty()) text = kDefaultVersion;
    std::int64_t parts[3] = {0, 0, 0};
    for (std::int64_t& part : parts) {
        const auto dot = text.find('.');
        part = integerFromText(text.substr(0, dot));
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return {parts[0], parts[1], parts[2]};
}

bool ProcessInfo::isOperatingSystemAtLeastVersion(const OperatingSystemVersion& version) const {
    const OperatingSystemVersion running = operatingSystemVersion();
    // Compares field by field as numbers, so 10.14.6 is at least 10.9 because 14 exceeds 9.
    return std::tie(running.majorVersion, running.minorVersion, running.patchVersion) >=
           std::tie(version.majorVersion, version.minorVersion, version.patchVersion);
}

std::optional<std::string> ProcessInfo::operatingSystemVersionString() const {
    if (auto text = env("MACOS_VERSION_TEXT")) {
        // Set but empty means no text at all, not the default.
        if (text->empty()) return std::nullopt;
        return std::string(*text);
    }
    return "Version " + versionText(operatingSystemVersion()) + " (Build " + std::string(kBuild) + ")";
}

double NSAppKitVersionNumber() {
    auto text = env("MACOS_APPKIT_VERSION");
    if (!text || text->empty()) return kDefaultAppKitVersion;
    return doubleFromText(*text);
}

OSErr Gestalt(OSType selector, std::int32_t* response) {
    if (!response) return paramErr;
    // The version is read before the selector is checked, whatever the selector.
    const OperatingSystemVersion v = ProcessInfo::processInfo().operatingSystemVersion();
    switch (selector) {
        case gestaltSystemVersion:
            if (auto text = env("MACOS_GESTALT_SYSV")) {
                // An override that is empty or not a whole number makes sysv fail rather than fall
                // back; 0x1096 gives 4246.
                auto n = wholeNumber(*text);
                if (!n) return gestaltUndefSelectorErr;
                *response = clampToInt32(*n);
                return noErr;
            }
            *response = bcdVersion(v);
            return noErr;
        case gestaltSystemVersionMajor: *response = clampToInt32(v.majorVersion); return noErr;
        case gestaltSystemVersionMinor: *response = clampToInt32(v.minorVersion); return noErr;
        case gestaltSystemVersionBugFix: *response = clampToInt32(v.patchVersion); return noErr;
        default: return gestaltUndefSelectorErr;
    }
}

std::vector<Screen> screens() {
    auto text = env("MACOS_SCREEN");
    // Only the exact text "none" means no screen; any other unreadable text falls back to the
    // default screen.
    if (text && *text == "none") return {};
    if (text && !text->empty())
        if (auto size = parseScreen(*text)) return {Screen{*size}};
    return {Screen{kDefaultScreen}};
}

std::optional<Screen> mainScreen() {
    auto all = screens();
    if (all.empty()) return std::nullopt;
    return all.front();
}

}  // namespace platform
