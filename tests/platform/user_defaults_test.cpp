/*
 * Checks how property lists are read from files. dictionaryWithContentsOfFile gives only a
 * dictionary root, and the global preferences file under HOME decides the dark appearance.
 * Preferences files over kMaxPreferencesFileBytes read as none, and a PreferencesReadScope keeps
 * the first read of each file until the outermost scope ends. Tests point HOME at a temporary
 * folder so that preferencesPathForDomain resolves inside it.
 */
#include "platform/foundation/user_defaults.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/test_support.hpp"

using namespace platform;

TEST(UserDefaults, DictionaryFiles) {
    yftest::TempDir dir;
    yftest::writeFile(dir / "dict.plist", "<plist><dict><key>a</key><integer>1</integer></dict></plist>");
    yftest::writeFile(dir / "array.plist", "<plist><array/></plist>");
    yftest::writeFile(dir / "junk.plist", "junk");
    EXPECT_EQ(dictionaryWithContentsOfFile(dir / "dict.plist"), (Dictionary{{"a", Value(std::int64_t{1})}}));
    // An empty name leaves the path at the folder itself, which is no dictionary file either.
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
    // Only string values can be dark, and case matters: dark is not, while SuperDarkish, which
    // holds Dark inside it, is.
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
    // Without the key, both the appearance test and the style itself give nothing.
    EXPECT_FALSE(appleInterfaceStyle());
}

// A preferences file of any size is a dictionary and a little padding; one past the cap is refused
// however well-formed it is, as a damaged one would be.
TEST(UserDefaults, PreferencesFilesPastTheCapReadAsNone) {
    yftest::TempDir home;
    yftest::ScopedEnv env("HOME", home.path().c_str());
    const auto file = home / "Library/Preferences/.GlobalPreferences.plist";
    const std::string head = "<plist><dict><key>AppleInterfaceStyle</key><string>Dark</string></dict>";
    const std::string tail = "</plist>";
    for (const std::uint64_t size : {kMaxPreferencesFileBytes, kMaxPreferencesFileBytes + 1}) {
        // The padding makes the file exactly size bytes, so the two passes sit on either side of
        // the cap.
        yftest::writeFile(file, head + std::string(size - head.size() - tail.size(), ' ') + tail);
        const bool withinCap = size <= kMaxPreferencesFileBytes;
        EXPECT_EQ(preferencesWithContentsOfFile(file).has_value(), withinCap) << size;
        EXPECT_EQ(isDarkAppearance(), withinCap) << size;
        EXPECT_TRUE(dictionaryWithContentsOfFile(file)) << "only preferences files have the lower cap";
    }
}

// Inside a scope a file is read once, whatever happens to it meanwhile; the outermost scope's end
// lets the next one read it afresh.
TEST(UserDefaults, AScopeReadsEachPreferencesFileOnce) {
    yftest::TempDir dir;
    const auto file = dir / "p.plist";
    const auto other = dir / "q.plist";
    auto store = [](const std::filesystem::path& path, int n) {
        yftest::writeFile(path, "<plist><dict><key>n</key><integer>" + std::to_string(n) + "</integer></dict></plist>");
    };
    auto n = [](const std::filesystem::path& path) -> std::optional<std::int64_t> {
        const auto d = preferencesWithContentsOfFile(path);
        if (!d) return std::nullopt;
        // The reader relies on the key n being present in any file it finds.
        return d->get("n")->longLongValue();
    };
    store(file, 1);
    EXPECT_EQ(n(file), 1);
    store(file, 2);
    EXPECT_EQ(n(file), 2) << "without a scope every read goes to the file";
    {
        PreferencesReadScope outer;
        EXPECT_EQ(n(file), 2);
        EXPECT_EQ(n(other), std::nullopt);
        store(file, 3);
        store(other, 3);
        {
            PreferencesReadScope inner;
            // The inner scope reuses what the outer one read, so it still sees 2 despite the store
            // of 3 above.
            EXPECT_EQ(n(file), 2);
        }
        EXPECT_EQ(n(file), 2) << "an inner scope's end keeps the reads";
        EXPECT_EQ(n(other), std::nullopt) << "a missing file stays missing for the scope";
    }
    // After the outermost scope ends, reads go to the files again and see the stored 3 in both.
    EXPECT_EQ(n(file), 3);
    EXPECT_EQ(n(other), 3);
}
