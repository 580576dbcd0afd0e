/*
 * Checks that fonts are looked up by PostScript name through the platform font layer. An installed
 * name gives a font with exactly that name, an existing file, the expected format and a default
 * size of 12. An unknown name still gives some other real font, at the size asked for. Attributes
 * come back as typed values, and registering a file that cannot be read fails.
 */
#include "platform/coretext/font.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Font, FindsAnInstalledFontByItsExactPostScriptName) {
    const struct {
        const char* name;
        platform::FontFormat format;
    } cases[] = {
        {"DejaVuSans-Bold", platform::FontFormat::TrueType},
        {"DejaVuSerif", platform::FontFormat::TrueType},
        {"NimbusRoman-Regular", platform::FontFormat::OpenTypePostScript},  // fontconfig prefers the OpenType twin
    };
    // Each case reports its name with a failure, since all three share one loop.
    for (const auto& c : cases) {
        const platform::Font font = platform::Font::createWithName(c.name);
        EXPECT_EQ(font.postscriptName(), c.name);
        // ASSERT ends the test here when there is no path, because the next line dereferences it.
        ASSERT_TRUE(font.filePath()) << c.name;
        EXPECT_TRUE(std::filesystem::exists(*font.filePath())) << c.name;
        EXPECT_EQ(font.format(), c.format) << c.name;
        EXPECT_EQ(font.pointSize(), 12);
    }
}

TEST(Font, AlwaysGivesAFontAndSaysWhichItIs) {
    const platform::Font font = platform::Font::createWithName("Yarrowfen-NoSuchFont", 9);
    EXPECT_FALSE(font.postscriptName().empty());
    EXPECT_NE(font.postscriptName(), "Yarrowfen-NoSuchFont");
    EXPECT_EQ(font.pointSize(), 9);
    EXPECT_TRUE(font.format());
}

TEST(Font, CopiesItsAttributesAsCoreTextTypesThem) {
    const platform::Font font = platform::Font::createWithName("DejaVuSans");
    EXPECT_EQ(*font.copyAttribute(platform::kCTFontNameAttribute)->string(), "DejaVuSans");
    EXPECT_TRUE(font.copyAttribute(platform::kCTFontURLAttribute)->url()->isFileURL());
    EXPECT_EQ(font.copyAttribute(platform::kCTFontFormatAttribute)->kind(), platform::Value::Kind::Int32);
    // A key the font does not answer gives an empty result, not a default value.
    EXPECT_FALSE(font.copyAttribute("NSFontSizeAttribute"));
}

TEST(Font, UnreadableFileIsNotRegistered) {
    EXPECT_FALSE(platform::registerFontFile("/nonexistent/font.t1"));
}

}  // namespace
