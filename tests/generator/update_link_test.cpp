/*
 * Tests how the update link is built from an installed generator bundle. Each test points HOME and
 * the local library at a temporary folder, writes the bundle's Info.plist there, and checks the
 * host and query string that the link functions derive from it. The fixture resets the plugin info
 * dictionary caches when it is built and again when it is destroyed, so no test reads a plist
 * cached by another. Gestalt's system version comes from MACOS_GESTALT_SYSV, which ends up as
 * os_ver in the query.
 */
#include "generator/update_link.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "generator/installation.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

class UpdateLink : public ::testing::Test {
protected:
    // Members are initialised in declaration order, and tmp_ is declared first, so it exists
    // before home_ and local_ build paths inside it.
    UpdateLink()
        : home_("HOME", (tmp_ / "home").c_str()),
          local_("MACOS_LOCAL_LIBRARY", (tmp_ / "Library").c_str()),
          sysv_("MACOS_GESTALT_SYSV", "0x1095") {
        // Without this reset, cached bundle info from an earlier test would answer instead of this
        // test's Info.plist.
        yf_testing::resetPluginInfoDictionaryCaches();
    }
    ~UpdateLink() override { yf_testing::resetPluginInfoDictionaryCaches(); }

    // Entries are spliced raw into the dict, so they must already be valid plist XML; that is why
    // installQuillBox writes &amp; rather than a bare ampersand.
    void install(const std::string& entries) {
        const fs::path bundle = tmp_ / "home/Library/QuickLook/Yarrowfen Pro.qlgenerator/Contents";
        fs::create_directories(bundle);
        yftest::writeFile(bundle / "Info.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                                                     entries + "</dict></plist>\n");
    }
    void installQuillBox(const std::string& host) {
        install("<key>CFBundleName</key><string>Quill Box</string>"
                "<key>CFBundleShortVersionString</key><string>6.0 b2</string>"
                "<key>BKReleaseVersion</key><string>6.0.1</string>"
                "<key>BKReleaseStage</key><string>beta &amp; more</string>"
                "<key>YFUpdateHost</key><string>" + host + "</string>");
    }

    yftest::TempDir tmp_;
    yftest::ScopedEnv home_;
    yftest::ScopedEnv local_;
    yftest::ScopedEnv sysv_;
};

TEST_F(UpdateLink, ReportsTheInstalledBundleWithBlanksEscaped) {
    installQuillBox("updates.yarrowfen.test");
    // Blanks become %20, but the ampersand in "beta & more" is not escaped, so stage reads
    // beta%20&%20more; os_ver is 1095, taken from the fixture's 0x1095.
    const std::string query = "su_ver=1.0&app=Quill%20Box&ver=6.0%20b2&rel=6.0.1&stage=beta%20&%20more&plat=MacOSX"
                              "&os_ver=1095&end=little&lang=en";
    EXPECT_EQ(YFUpdateURLString(), "http://updates.yarrowfen.test/cgi-bin/software/softwareupdate.cgi?" + query);
    EXPECT_EQ(YFUpdateURLStringForHTTP(),
              "http://updates.yarrowfen.test/cgi-bin/software/softwareupdate.cgi?" + query + "&form=HTTP&ref=quicklook");
    EXPECT_EQ(YFUpdateURLStringForXML(),
              "http://updates.yarrowfen.test/cgi-bin/software/softwareupdate.cgi?" + query + "&form=XML");
}

// A port is kept, but a path, a user part, an empty value or a blank each make the host fall back
// to updates.example.com.
TEST_F(UpdateLink, HostMustBeAPlainHostName) {
    const struct {
        const char* configured;
        const char* used;
    } cases[] = {
        {"updates.yarrowfen.test", "updates.yarrowfen.test"},
        {"localhost:8080", "localhost:8080"},
        {"evil.test/path?x=", "updates.example.com"},
        {"user@evil.test", "updates.example.com"},
        {"", "updates.example.com"},
        {"a b", "updates.example.com"},
    };
    for (const auto& c : cases) {
        // install rewrites the plist, but a cached dictionary would still hold the first case's
        // host, so the cache is reset for each case.
        yf_testing::resetPluginInfoDictionaryCaches();
        installQuillBox(c.configured);
        EXPECT_EQ(YFUpdateHost(), c.used) << c.configured;
    }
}

// With no bundle installed and Gestalt giving nothing, the host falls back and each missing value
// is written as (null), so every key still appears.
TEST_F(UpdateLink, MissingValuesStillGiveAnAddress) {
    yftest::ScopedEnv failingGestalt("MACOS_GESTALT_SYSV", "");
    EXPECT_EQ(YFUpdateHost(), "updates.example.com");
    EXPECT_EQ(YFUpdateURLStringForXML(),
              "http://updates.example.com/cgi-bin/software/softwareupdate.cgi?su_ver=1.0&app=(null)&ver=(null)"
              "&rel=(null)&stage=(null)&plat=MacOSX&os_ver=(null)&end=little&lang=en&form=XML");
}

// An integer plist value is written in decimal, and a missing BKReleaseVersion gives rel=(null).
TEST_F(UpdateLink, NumbersAreWrittenInDecimal) {
    install("<key>CFBundleName</key><string>Fen</string><key>CFBundleShortVersionString</key><integer>6</integer>");
    const std::string url = YFUpdateURLString();
    EXPECT_NE(url.find("&app=Fen&ver=6&rel=(null)&"), std::string::npos) << url;
}

}  // namespace
