/*
 * Tests the version helpers: a three-field BKVersion, its comparisons and text forms, parsing from
 * strings, and the running system's version. The system's values are set through MACOS_VERSION,
 * MACOS_VERSION_TEXT and MACOS_APPKIT_VERSION with scoped environment variables. The local
 * operator== and operator<< let gtest compare and print BKVersion values. BKVersionInfo's shared
 * instance keeps the first system version it reads, while BKVersionCurrentOperatingSystem reads it
 * again on each call.
 */
#include "generator/versions.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

// Found by argument lookup from the assertions: BKVersion lives in the global namespace.
static bool operator==(BKVersion a, BKVersion b) { return a.major == b.major && a.minor == b.minor && a.patch == b.patch; }
// Failure messages print all three fields, a zero patch included, unlike NSStringFromBKVersion.
static std::ostream& operator<<(std::ostream& os, BKVersion v) { return os << v.major << '.' << v.minor << '.' << v.patch; }

namespace {

// Fields compare major first, as signed 64-bit numbers. So 10.10.0 is above 10.9.5, a patch of -1
// is below 0, and INT64_MIN against INT64_MAX gives -1. The result is always exactly -1, 0 or 1,
// and each predicate must agree with it.
TEST(BKVersion, ComparesFieldByFieldAsSignedNumbers) {
    const struct {
        BKVersion a, b;
        std::int64_t result;
    } cases[] = {
        {{10, 10, 0}, {10, 9, 5}, 1},
        {{10, 9, 5}, {10, 10, 0}, -1},
        {{10, 6, 0}, {10, 6, 0}, 0},
        {{11, 0, 0}, {10, 99, 99}, 1},
        {{10, 6, 1}, {10, 6, 0}, 1},
        {{10, 6, -1}, {10, 6, 0}, -1},
        {{INT64_MIN, 0, 0}, {INT64_MAX, 0, 0}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BKVersionCompare(c.a, c.b), c.result) << c.a << " vs " << c.b;
        EXPECT_EQ(BKVersionIsGreaterThanVersion(c.a, c.b), c.result == 1);
        EXPECT_EQ(BKVersionIsGreaterThanOrEqualToVersion(c.a, c.b), c.result >= 0);
        EXPECT_EQ(BKVersionIsEqualToVersion(c.a, c.b), c.result == 0);
        EXPECT_EQ(BKVersionIsLessThanOrEqualToVersion(c.a, c.b), c.result <= 0);
        EXPECT_EQ(BKVersionIsLessThanVersion(c.a, c.b), c.result == -1);
    }
    EXPECT_EQ(BKVersionMake(1, 2, 3), (BKVersion{1, 2, 3}));
}

// A patch of zero or below is left out unless explicitly asked for. Major and minor are always
// written as they are, negatives included.
TEST(BKVersion, TextFormLeavesOutAPatchOfZeroOrLess) {
    EXPECT_EQ(NSStringFromBKVersion({10, 6, 0}), "10.6");
    EXPECT_EQ(NSStringFromBKVersion({10, 6, 8}), "10.6.8");
    EXPECT_EQ(NSStringFromBKVersion({10, 6, -1}), "10.6");
    EXPECT_EQ(NSStringFromBKVersion({-1, -2, 3}), "-1.-2.3");
    EXPECT_EQ(NSStringFromBKVersionIncludingZeroPatch({10, 6, 0}, true), "10.6.0");
    EXPECT_EQ(NSStringFromBKVersionIncludingZeroPatch({10, 6, -1}, true), "10.6.-1");
}

// Only the first three fields count. A field that does not start with a number (x, or nothing
// between two dots) counts as 0. Leading blanks and signs are accepted and trailing letters
// dropped, so +3b gives 3. Empty or absent text gives 0.0.0.
TEST(BKVersion, ParsesDotSeparatedIntegers) {
    const struct {
        std::optional<std::string_view> text;
        BKVersion version;
    } cases[] = {
        {"10.6.8.1", {10, 6, 8}},
        {"10.x.3", {10, 0, 3}},
        {"10.6", {10, 6, 0}},
        {" 10. -2.+3b", {10, -2, 3}},
        {"", {0, 0, 0}},
        {std::nullopt, {0, 0, 0}},
        {"1..2", {1, 0, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(BKVersionFromString(c.text), c.version) << c.text.value_or("(none)");
}

// Gestalt answers only for AppKit versions below 1266: 1265.9 still uses it and 1266.0 does not.
TEST(BKVersion, GestaltAnswersUpToTheAppKitOf109) {
    const struct {
        double appKit;
        bool gestalt;
    } cases[] = {{1138.5, true}, {1265.0, true}, {1265.2, true}, {1265.9, true}, {1266.0, false}, {1343.0, false}, {1671.6, false}};
    for (const auto& c : cases) EXPECT_EQ(BKVersionUsesGestalt(c.appKit), c.gestalt) << c.appKit;
}

// The two AppKit versions lie on either side of the Gestalt boundary, yet both must give the same
// system version.
TEST(BKVersion, RunningSystemFromEitherSource) {
    yftest::ScopedEnv version("MACOS_VERSION", "10.9.5");
    for (const char* appKit : {"1265.9", "1343.0"}) {
        yftest::ScopedEnv kit("MACOS_APPKIT_VERSION", appKit);
        EXPECT_EQ(BKVersionCurrentOperatingSystem(), (BKVersion{10, 9, 5})) << appKit;
    }
}

// versionString is the word after the first blank in the platform's text. With no blank or no
// text, it is written from the numbers with a zero patch left out: 10.9.0 gives 10.9, 10.9.5 gives
// 10.9.5.
TEST(BKOperatingSystemVersionInfo, TakesTheWordAfterTheFirstBlank) {
    const struct {
        const char* system;
        const char* text;  // null: the platform gives none
        const char* versionString;
    } cases[] = {
        {"10.14.6", "Version 10.14.6 (Build 18G103)", "10.14.6"},
        {"10.9.0", "Version10.9", "10.9"},    // no blank: written from the numbers
        {"10.9.5", "Version10.9", "10.9.5"},
        {"10.13.0", nullptr, "10.13"},
    };
    for (const auto& c : cases) {
        yftest::ScopedEnv version("MACOS_VERSION", c.system);
        // A null case sets the variable empty, and the code must then treat it as no text, leaving
        // fullVersionString out.
        yftest::ScopedEnv text("MACOS_VERSION_TEXT", c.text ? c.text : "");
        const platform::Dictionary info = BKOperatingSystemVersionInfo();
        EXPECT_EQ(*info.string("versionString"), c.versionString) << c.system;
        EXPECT_EQ(BKOperatingSystemVersion(), c.versionString);
        EXPECT_EQ(BKOperatingSystemFullVersion(), c.text ? std::optional<std::string>(c.text) : std::nullopt);
        EXPECT_EQ(info.contains("fullVersionString"), c.text != nullptr);
        EXPECT_EQ(BKVersionFromString(c.system), (BKVersion{info.get("major")->longLongValue(), info.get("minor")->longLongValue(),
                                                            info.get("patch")->longLongValue()}));
    }
}

// Each predicate says how the given version stands to the running one. On 10.8.5,
// IsGreaterThanVersion(10, 9, 0) holds because 10.9.0 is above 10.8.5.
TEST(BKOperatingSystem, ReadsTheGivenVersionAgainstTheRunningOne) {
    {
        yftest::ScopedEnv version("MACOS_VERSION", "10.8.5");
        EXPECT_TRUE(BKOperatingSystemIsGreaterThanVersion(10, 9, 0));
        EXPECT_EQ(BKOperatingSystemCompareToVersion(10, 8, 5), 0);
        EXPECT_TRUE(BKOperatingSystemIsLessThanVersion(10, 8, 4));
    }
    yftest::ScopedEnv version("MACOS_VERSION", "10.10.0");
    EXPECT_FALSE(BKOperatingSystemIsGreaterThanVersion(10, 9, 0));
    EXPECT_TRUE(BKOperatingSystemIsLessThanOrEqualToVersion(10, 9, 0));
    EXPECT_TRUE(BKOperatingSystemIsEqualToVersion(10, 10, 0));
    EXPECT_TRUE(BKOperatingSystemIsGreaterThanOrEqualToVersion(10, 10, 0));
    EXPECT_EQ(BKOperatingSystemMajorVersion(), 10);
    EXPECT_EQ(BKOperatingSystemMinorVersion(), 10);
    EXPECT_EQ(BKOperatingSystemPatchVersion(), 0);
    // The upper bound comes first: 10.10.0 is between 10.11.0 and 10.9.0, but not with the bounds
    // swapped. Equal bounds include the version itself.
    EXPECT_TRUE(BKOperatingSystemIsOrBetweenVersions(10, 11, 0, 10, 9, 0));
    EXPECT_FALSE(BKOperatingSystemIsOrBetweenVersions(10, 9, 0, 10, 11, 0));
    EXPECT_TRUE(BKOperatingSystemIsOrBetweenVersions(10, 10, 0, 10, 10, 0));
}

// The shared instance is one object, and it keeps 10.12.1 after the variable changes. A direct
// read gives the new 10.7.0.
TEST(BKVersionInfo, ReadsTheSystemOncePerProcess) {
    BKVersion first;
    {
        yftest::ScopedEnv version("MACOS_VERSION", "10.12.1");
        first = BKVersionInfo::sharedVersionInfo().currentOperatingSystemVersion();
    }
    yftest::ScopedEnv version("MACOS_VERSION", "10.7.0");
    EXPECT_EQ(&BKVersionInfo::sharedVersionInfo(), &BKVersionInfo::sharedVersionInfo());
    EXPECT_EQ(BKVersionInfo::sharedVersionInfo().currentOperatingSystemVersion(), first);
    EXPECT_EQ(BKVersionCurrentOperatingSystem(), (BKVersion{10, 7, 0}));
}

// The test program carries no application version, so the result is nullopt and the version form
// is 0.0.0.
TEST(BKApplicationVersion, TheTestProgramHasNone) {
    EXPECT_EQ(BKApplicationVersion(), std::nullopt);
    EXPECT_EQ(BKVersionCurrentApplication(), (BKVersion{0, 0, 0}));
}

}  // namespace
