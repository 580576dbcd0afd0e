#include "platform/foundation/user_defaults.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

using namespace platform;

TEST(UserDefaults, DictionaryFiles) {
    yftest::TempDir dir;
    yftest::writeFile(dir / "dict.plist", "<plist><dict><key>a</key><integer>1</integer></dict></plist>");
    yftest::writeFile(dir / "array.plist", "<plist><array/></plist>");
    yftest::writeFile(dir / "junk.plist", "junk");
    EXPECT_EQ(dictionaryWithContentsOfFile(dir / "dict.plist"), (Dictionary{{"a", Value(std::int64_t{1})}}));
    for (const char* name : {"array.plist", "junk.plist", "missing.plist", ""})
        EXPECT_FALSE(dictionaryWithContentsOfFile(dir / name)) << name;
}

TEST(UserDefaults, AppearanceFromTheGlobalDomain) {
    yftest::TempDir home;
    yftest::ScopedEnv env("HOME", home.path().c_str());
    const auto file = home / "Library/Preferences/.GlobalPreferences.plist";
    EXPECT_EQ(preferencesPathForDomain(NSGlobalDomain), file);
    EXPECT_FALSE(globalPreferences());
    EXPECT_FALSE(isDarkAppearance());

    struct Case {
        const char* value;  // the plist element under "AppleInterfaceStyle"
        bool dark;
    };
    const Case cases[] = {
        {"<string>Dark</string>", true},
        {"<string>SuperDarkish</string>", true},
        {"<string>dark</string>", false},
        {"<string>Light</string>", false},
        {"<integer>1</integer>", false},
        {"<true/>", false},
    };
    for (const auto& c : cases) {
        yftest::writeFile(file, std::string("<plist><dict><key>AppleInterfaceStyle</key>") + c.value + "</dict></plist>");
        EXPECT_EQ(isDarkAppearance(), c.dark) << c.value;
    }
    yftest::writeFile(file, "<plist><dict><key>Other</key><string>Dark</string></dict></plist>");
    EXPECT_FALSE(isDarkAppearance());
    EXPECT_FALSE(appleInterfaceStyle());
}
