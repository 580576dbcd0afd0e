/*
 * Tests which generator bundle counts as installed and where its info dictionaries come from. The
 * fixture points HOME and MACOS_LOCAL_LIBRARY at a temporary folder and empties the dictionary
 * caches before and after each test. install writes a minimal bundle whose name and localized name
 * tell the copies apart. Domain 1 is the user's Library and domain 2 the computer's.
 */
#include "generator/installation.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/foundation/generator_search_path.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

TEST(YFOperatingSystemVersionIsCompatible, From106UpToButNotIncluding1015) {
    const struct {
        BKVersion version;
        bool supported;
    } cases[] = {
        {{10, 5, 8}, false}, {{10, 6, 0}, true}, {{10, 9, 5}, true}, {{10, 14, 6}, true},
        {{10, 15, 0}, false}, {{11, 0, 0}, false}, {{9, 99, 0}, false},
    };
    // The range runs from 10.6.0 inclusive to 10.15.0 exclusive; 9.99.0 is below it despite its
    // large minor number.
    for (const auto& c : cases)
        EXPECT_EQ(YFOperatingSystemVersionIsCompatible(c.version), c.supported)
            << c.version.major << '.' << c.version.minor << '.' << c.version.patch;
}

TEST(YFOperatingSystemIsCompatibleCompatible, AnswersForTheSharedVersion) {
    EXPECT_EQ(YFOperatingSystemIsCompatibleCompatible(),
              YFOperatingSystemVersionIsCompatible(BKVersionInfo::sharedVersionInfo().currentOperatingSystemVersion()));
}

// A temporary home folder and computer Library, and an empty dictionary cache.
class Installation : public ::testing::Test {
protected:
    // tmp_ is declared before the environment members, so the temporary folder exists when their
    // values are built.
    Installation()
        : home_("HOME", (tmp_ / "home").c_str()), local_("MACOS_LOCAL_LIBRARY", (tmp_ / "Library").c_str()) {
        yf_testing::resetPluginInfoDictionaryCaches();
    }
    ~Installation() override { yf_testing::resetPluginInfoDictionaryCaches(); }

    fs::path userBundle() const { return tmp_ / "home/Library/QuickLook/Yarrowfen Pro.qlgenerator"; }
    fs::path localBundle() const { return tmp_ / "Library/QuickLook/Yarrowfen Pro.qlgenerator"; }

    static void install(const fs::path& bundle, const std::string& name) {
        fs::create_directories(bundle / "Contents/Resources/en.lproj");
        yftest::writeFile(bundle / "Contents/Info.plist",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>CFBundleName</key><string>" + name + "</string></dict></plist>\n");
        yftest::writeFile(bundle / "Contents/Resources/en.lproj/InfoPlist.strings",
                          "\"CFBundleName\" = \"" + name + " (en)\";\n");
    }

    yftest::TempDir tmp_;
    yftest::ScopedEnv home_;
    yftest::ScopedEnv local_;
};

TEST_F(Installation, BundlePathsAreFixedFolderNamesInEachLibrary) {
    EXPECT_EQ(YFPluginPathForDomain(1), userBundle().string());
    EXPECT_EQ(YFPluginPathForDomain(2), localBundle().string());
}

// With both copies present, the user's copy supplies both the path and the dictionary.
TEST_F(Installation, UserCopyWinsOverTheComputersCopy) {
    install(userBundle(), "User");
    install(localBundle(), "Local");
    EXPECT_TRUE(YFPluginInstalled());
    EXPECT_EQ(YFInstalledPluginPath(), userBundle().string());
    EXPECT_EQ(*YFPluginInfoDictionary()->string("CFBundleName"), "User");
}

TEST_F(Installation, NotInstalledGivesTheComputersPathAndNoDictionaryUntilInstalled) {
    // With neither copy present, the path still names the computer's location and both
    // dictionaries are null.
    EXPECT_FALSE(YFPluginInstalled());
    EXPECT_EQ(YFInstalledPluginPath(), localBundle().string());
    EXPECT_EQ(YFPluginInfoDictionary(), nullptr);
    EXPECT_EQ(YFPluginLocalizedInfoDictionary(), nullptr);

    install(localBundle(), "Late");
    EXPECT_TRUE(YFPluginInstalledForDomain(2));
    const auto info = YFPluginInfoDictionary();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(*info->string("CFBundleName"), "Late");
    ASSERT_NE(YFPluginLocalizedInfoDictionary(), nullptr);
    EXPECT_EQ(*YFPluginLocalizedInfoDictionary()->string("CFBundleName"), "Late (en)");

    // Kept for the rest of the process: neither a removal nor a newer copy is seen.
    fs::remove_all(localBundle());
    install(userBundle(), "Newer");
    // The same pointer comes back: the dictionary read once is kept even after the bundle is
    // removed and a user copy appears.
    EXPECT_EQ(YFPluginInfoDictionary(), info);
    EXPECT_EQ(*YFPluginLocalizedInfoDictionary()->string("CFBundleName"), "Late (en)");
}

// Installed programs put the bundle in <prefix>/<libdir>/quicklook, which is the computer's Quick
// Look folder when no computer Library is named: there an installed system finds its own bundle.
TEST_F(Installation, WithoutAComputerLibraryTheBundleIsTheOneInstalledWithThePrograms) {
    // Unsets the variable for this test only.
    yftest::ScopedEnv noLocal("MACOS_LOCAL_LIBRARY", nullptr);
    const std::optional<fs::path> installed = platform::installedGeneratorsFolder();
    ASSERT_TRUE(installed);
    const fs::path bundle = *installed / "Yarrowfen Pro.qlgenerator";
    EXPECT_EQ(YFPluginPathForDomain(2), bundle.string());
    EXPECT_EQ(YFInstalledPluginPath(), bundle.string());
    // A user copy still beats the bundle installed with the programs.
    install(userBundle(), "User");
    EXPECT_EQ(YFInstalledPluginPath(), userBundle().string());
}

TEST_F(Installation, PlainFileIsNotAnInstalledBundle) {
    fs::create_directories(userBundle().parent_path());
    // A regular file at the bundle path does not count, so the lookup falls back to the computer's
    // path.
    yftest::writeFile(userBundle(), "not a bundle");
    EXPECT_FALSE(YFPluginInstalledForDomain(1));
    EXPECT_FALSE(YFPluginInstalled());
    EXPECT_EQ(YFInstalledPluginPath(), localBundle().string());
}

}  // namespace
