/*
 * Checks the system facts the platform layer reports against built-in defaults and against
 * overrides from environment variables. The facts are the OS version and its text, the AppKit
 * version number, the Gestalt answers and the screens. Each test starts with CleanFacts, which
 * clears all five override variables, then sets one at a time in a ScopedEnv, so each case sees
 * its own override alone. The answers follow the variables at the moment of each call, because
 * ProcessInfo::processInfo() is asked again after every change.
 */
#include "platform/system/system_facts.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

using namespace platform;

namespace {
// Clears every override for the test's lifetime.
struct CleanFacts {
    yftest::ScopedEnv a{"MACOS_VERSION", nullptr}, b{"MACOS_VERSION_TEXT", nullptr}, c{"MACOS_APPKIT_VERSION", nullptr},
        d{"MACOS_GESTALT_SYSV", nullptr}, e{"MACOS_SCREEN", nullptr};
};
}  // namespace

TEST(SystemFacts, Defaults) {
    CleanFacts clean;
    auto& info = ProcessInfo::processInfo();
    EXPECT_EQ(info.operatingSystemVersion(), (OperatingSystemVersion{10, 14, 6}));
    EXPECT_EQ(info.operatingSystemVersionString(), "Version 10.14.6 (Build 18G103)");
    EXPECT_DOUBLE_EQ(NSAppKitVersionNumber(), 1671.6);
    std::int32_t r = -1;
    EXPECT_EQ(Gestalt(gestaltSystemVersion, &r), noErr);
    EXPECT_EQ(r, 0x1096) << "minor capped at 9 on its own; the bug-fix digit stays";
    EXPECT_EQ(Gestalt(gestaltSystemVersionMajor, &r), noErr);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(Gestalt(gestaltSystemVersionMinor, &r), noErr);
    EXPECT_EQ(r, 14);
    EXPECT_EQ(Gestalt(gestaltSystemVersionBugFix, &r), noErr);
    EXPECT_EQ(r, 6);
    ASSERT_EQ(screens().size(), 1u);
    EXPECT_EQ(mainScreen()->frame, (Size{1440, 900}));
}

TEST(SystemFacts, VersionOverrides) {
    CleanFacts clean;
    struct Case {
        const char* version;
        OperatingSystemVersion expected;
        const char* text;
        std::int32_t sysv;
    };
    // The packed sysv value has one hex digit each for minor and bug-fix, capped at 9, and two for
    // the major, capped at 99. So 10.4.11 packs to 0x1049, 100.2.3 to 0x9923 and 9 to 0x0900. The
    // bug-fix selector still gives the full 11, and an empty variable falls back to the defaults.
    const Case cases[] = {
        {"10.15.7", {10, 15, 7}, "Version 10.15.7 (Build 18G103)", 0x1097},
        {"10.9", {10, 9, 0}, "Version 10.9 (Build 18G103)", 0x1090},
        {"10.4.11", {10, 4, 11}, "Version 10.4.11 (Build 18G103)", 0x1049},
        {"11.0.1", {11, 0, 1}, "Version 11.0.1 (Build 18G103)", 0x1101},
        {"9", {9, 0, 0}, "Version 9.0 (Build 18G103)", 0x0900},
        {"10.9.8", {10, 9, 8}, "Version 10.9.8 (Build 18G103)", 0x1098},
        {"100.2.3", {100, 2, 3}, "Version 100.2.3 (Build 18G103)", 0x9923},
        {"", {10, 14, 6}, "Version 10.14.6 (Build 18G103)", 0x1096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        yftest::ScopedEnv v("MACOS_VERSION", c.version);
        EXPECT_EQ(ProcessInfo::processInfo().operatingSystemVersion(), c.expected);
        EXPECT_EQ(ProcessInfo::processInfo().operatingSystemVersionString(), c.text);
        std::int32_t r = 0;
        EXPECT_EQ(Gestalt(gestaltSystemVersion, &r), noErr);
        EXPECT_EQ(r, c.sysv);
        EXPECT_EQ(Gestalt(gestaltSystemVersionBugFix, &r), noErr);
        EXPECT_EQ(r, c.expected.patchVersion);
    }
}

TEST(SystemFacts, TextAppKitAndGestaltOverrides) {
    CleanFacts clean;
    {
        yftest::ScopedEnv t("MACOS_VERSION_TEXT", "Version 10.8.5 (Build 12F45)");
        EXPECT_EQ(ProcessInfo::processInfo().operatingSystemVersionString(), "Version 10.8.5 (Build 12F45)");
    }
    {
        yftest::ScopedEnv t("MACOS_VERSION_TEXT", "");
        // An empty text override gives no string at all, unlike an empty MACOS_VERSION, which
        // falls back to the default.
        EXPECT_FALSE(ProcessInfo::processInfo().operatingSystemVersionString());
    }
    {
        yftest::ScopedEnv a("MACOS_APPKIT_VERSION", "1265.21");
        EXPECT_DOUBLE_EQ(NSAppKitVersionNumber(), 1265.21);
    }
    struct Case {
        const char* value;
        std::int16_t status;
        std::int32_t response;
    };
    // The override is read as hex after 0x or as decimal, so 0x1085 and 4229 are the same value.
    // Empty or unreadable text makes the selector unknown and leaves the response at -1.
    const Case cases[] = {{"0x1085", noErr, 0x1085}, {"4229", noErr, 4229}, {"", gestaltUndefSelectorErr, -1},
                          {"junk", gestaltUndefSelectorErr, -1}};
    for (const auto& c : cases) {
        yftest::ScopedEnv g("MACOS_GESTALT_SYSV", c.value);
        std::int32_t r = -1;
        EXPECT_EQ(Gestalt(gestaltSystemVersion, &r), c.status) << c.value;
        EXPECT_EQ(r, c.response) << c.value;
    }
    std::int32_t r = -1;
    // Any other selector is unknown here and leaves the response untouched; a null response
    // pointer gives paramErr.
    EXPECT_EQ(Gestalt(fourCharCode("cpuf"), &r), gestaltUndefSelectorErr);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(Gestalt(gestaltSystemVersion, nullptr), paramErr);
}

TEST(SystemFacts, Screens) {
    CleanFacts clean;
    struct Case {
        const char* value;
        std::optional<Size> main;
    };
    // Both x and X split width from height, and none means no screens at all. An empty value, a
    // zero width or unreadable text falls back to the single default 1440 x 900 screen.
    const Case cases[] = {
        {"2560x1440", Size{2560, 1440}}, {"800X600", Size{800, 600}}, {"none", std::nullopt},
        {"", Size{1440, 900}},           {"0x900", Size{1440, 900}},  {"wide", Size{1440, 900}},
    };
    for (const auto& c : cases) {
        yftest::ScopedEnv s("MACOS_SCREEN", c.value);
        auto m = mainScreen();
        EXPECT_EQ(m.has_value(), c.main.has_value()) << c.value;
        if (m && c.main) {
            EXPECT_EQ(m->frame, *c.main) << c.value;
        }
        EXPECT_EQ(screens().size(), c.main ? 1u : 0u);
    }
}

TEST(SystemFacts, AvailabilityTestComparesTheWholeVersion) {
    CleanFacts clean;
    const struct {
        const char* running;
        bool atLeast10_14;
    } cases[] = {{"10.14", true}, {"10.14.6", true}, {"10.13.6", false}, {"10.15", true}, {"11.0", true}, {"9.9.9", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.running);
        yftest::ScopedEnv v("MACOS_VERSION", c.running);
        EXPECT_EQ(ProcessInfo::processInfo().isOperatingSystemAtLeastVersion({10, 14, 0}), c.atLeast10_14);
    }
}
