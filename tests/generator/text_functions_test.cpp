#include "generator/text_functions.hpp"

#include <filesystem>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "platform/coretext/font.hpp"
#include "platform/foundation/scanner.hpp"
#include "support/test_support.hpp"

namespace {

TEST(GWRandomString, DrawsFromTheKeyAlphabet) {
    const std::string key = GWRandomString(16);
    ASSERT_EQ(key.size(), 16u);
    for (char c : key) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << key;
    EXPECT_EQ(GWRandomString(0), "");
    EXPECT_NE(GWRandomString(16), GWRandomString(16));
}

TEST(GWRandomString, ReachesEveryCharacterOfTheAlphabet) {
    std::set<char> seen;
    for (char c : GWRandomString(20000)) seen.insert(c);
    EXPECT_EQ(seen.size(), 62u);
}

TEST(GWNumberOfBytesToFileSizeString, SwitchesUnitsAtNineTenths) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {1023, "0 KB"},
        {1024, "1 KB"},
        {943717, "921 KB"},
        {943718, "0.9 MB"},
        {1u << 20, "1.0 MB"},
        {966367640, "921.6 MB"},
        {966367641, "0.9 GB"},
        {5ull << 30, "5.0 GB"},
        {UINT64_MAX, "17179869184.0 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(GWNumberOfBytesToFileSizeString(c.bytes), c.text) << c.bytes;
}

TEST(GWOutlineFontFileName, KeepsFiveThenThreeCharactersPerWord) {
    const struct {
        const char* name;
        const char* outline;
    } cases[] = {
        {"Quillon-BoldItalic", "QuillBolIta"},
        {"Sedge-Roman", "SedgeRom"},
        {"ABCord-Regular", "ABCorReg"},  // an acronym gives one word per capital
        {"xylo-Bold", "xyloBol"},        // no leading capital: the first word is the lower-case run
        {"Fen", "Fen"},
        {"Helvetica", "Helve"},
        {"Times--Bold", "TimesBol"},     // runs of hyphens vanish
        {"Abc-", "Abc"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GWOutlineFontFileName(c.name), c.outline) << c.name;
}

TEST(GWRowStringFromRowScanner, TakesTheFirstBlockWithTheMarkersAsPassed) {
    const struct {
        const char* page;
        std::optional<std::string> row;
    } cases[] = {
        {"<p><YF_FONTROW>\n  <tr>%name%</tr>\n</yf_fontRow></p>",
         "<yf_fontRow><tr>%name%</tr>\n</yf_fontRow>"},          // leading break skipped, trailing kept
        {"a<yf_fontRow>x</yf_fontRow><yf_fontRow>y</yf_fontRow>", "<yf_fontRow>x</yf_fontRow>"},
        {"<yf_fontRow></yf_fontRow>", std::nullopt},                // nothing between the markers
        {"<yf_fontRow> \n </yf_fontRow>", std::nullopt},
        {"no markers", std::nullopt},
        {"<yf_fontRow>", std::nullopt},                             // opening marker ends the text
        {"<yf_fontRow>\n rest of page ", "rest of page "},         // no closing marker: unmarked rest
    };
    for (const auto& c : cases) {
        platform::Scanner scanner = platform::Scanner::utf8(c.page);
        scanner.setScanLocation(3);  // the search starts over from the beginning
        EXPECT_EQ(GWRowStringFromRowScanner("<yf_fontRow>", "</yf_fontRow>", scanner), c.row) << c.page;
    }
}

TEST(GWReplaceStringWithString, ReplacesEveryOccurrenceWithoutRegardToCase) {
    const struct {
        const char* text;
        std::optional<std::string_view> target;
        std::optional<std::string_view> replacement;
        std::size_t count;
        const char* result;
    } cases[] = {
        {"<yf_x>a<YF_X>b<Yf_x>", "<yf_x>", "1", 3, "1a1b1"},
        {"MARK mark", "mark", "mark mark", 2, "mark mark mark mark"},  // inserted text is not searched
        {"aaaa", "aa", "b", 2, "bb"},                                   // left to right, no overlap
        {"aaa", "aa", "b", 1, "ba"},
        {"x{NAME}y", "{name}", std::nullopt, 1, "xy"},                  // a missing replacement is empty
        {"abc", std::nullopt, "z", 0, "abc"},
        {"abc", "", "z", 0, "abc"},
        {"abc", "d", "z", 0, "abc"},
        {"Grüße ÉTÉ", "été", "summer", 1, "Grüße summer"},              // non-ASCII letters fold
        {"STRASSE", "straße", "x", 1, "x"},                             // full folding: ß is ss
        {"Straße", "s", "_", 1, "_traße"},                              // but never half of a character
        {"\xff<M>\xfe", "<m>", "ok", 1, "\xffok\xfe"},                  // ill-formed bytes survive
        // Targets that begin with a character only itself folds to, such as "<": the characters
        // after it still fold fully, whatever their length, and a near miss at the end is no match.
        {"<k <\u212A><K>", "<k>", "_", 2, "<k __"},                     // the Kelvin sign is k
        {"/\u017Fx /sx", "/SX", "1", 2, "1 1"},                          // long s after the "/"
        {"<\u00C9>\xC3<\u00E9>", "<\u00E9>", "e", 2, "e\xC3" "e"},
        {"ab<", "<b", "x", 0, "ab<"},
        // A target that begins with a letter starts at the letter or at a character that folds to it.
        {"\u212Aelvin, KELVIN", "kelvin", "K", 2, "K, K"},
        {"Stra\u00DFe", "SS", "_", 1, "Stra_e"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(GWReplaceStringWithString(c.target, c.replacement, &text), c.count) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
    }
    EXPECT_EQ(GWReplaceStringWithString("a", "b", nullptr), 0u);
}

TEST(GWFontInfoForPostscriptName, Type1FontHasItsOutlineFileBesideOnlyWhenItExists) {
    // Registered once per process: fontconfig keeps a registered file for the process's life.
    // Sedge-Roman has its outline file beside it (as on a Mac); Quillon-BoldItalic holds its own
    // outlines, as Type 1 fonts on Linux do, so the derived name names nothing.
    static const yftest::TempDir dir;
    static const std::filesystem::path sedge = yftest::makeType1Font(dir.path(), "Sedge-Roman");
    static const std::filesystem::path quillon = yftest::makeType1Font(dir.path(), "Quillon-BoldItalic");
    static const bool registered =
        !sedge.empty() && !quillon.empty() && platform::registerFontFile(sedge) && platform::registerFontFile(quillon);
    ASSERT_TRUE(registered) << "fonts-urw-base35 is needed";
    yftest::writeFile(dir / "SedgeRom", "outlines");

    const struct {
        const char* name;
        std::filesystem::path file;
        std::optional<std::filesystem::path> outline;
    } cases[] = {
        {"Sedge-Roman", sedge, dir / "SedgeRom"},
        {"Quillon-BoldItalic", quillon, std::nullopt},
    };
    for (const auto& c : cases) {
        const platform::Dictionary info = GWFontInfoForPostscriptName(c.name);
        ASSERT_TRUE(info.get(platform::kCTFontURLAttribute)) << c.name;
        EXPECT_EQ(info.get(platform::kCTFontURLAttribute)->url()->path(), c.file.string());
        EXPECT_EQ(info.get(platform::kCTFontFormatAttribute)->intValue(), 4) << c.name;
        const platform::Value* outline = info.get(NSCTOutlineFontFileURLAttribute);
        EXPECT_EQ(outline ? std::optional(std::filesystem::path(outline->url()->path())) : std::nullopt, c.outline)
            << c.name;
    }
}

TEST(GWFontInfoForPostscriptName, TrueTypeFontHasNoOutlineFile) {
    const platform::Dictionary info = GWFontInfoForPostscriptName("DejaVuSans");
    ASSERT_TRUE(info.get(platform::kCTFontURLAttribute));
    EXPECT_EQ(info.get(platform::kCTFontURLAttribute)->url()->path(), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_EQ(info.get(platform::kCTFontFormatAttribute)->intValue(), 3);
    EXPECT_FALSE(info.contains(NSCTOutlineFontFileURLAttribute));
}

TEST(GWFontInfoForPostscriptName, NameWithoutExactFontGivesOnlyTheSubstituteFormat) {
    for (const char* name : {"Yarrowfen-NoSuchFont", "dejavusans"}) {
        const platform::Dictionary info = GWFontInfoForPostscriptName(name);
        EXPECT_FALSE(info.contains(platform::kCTFontURLAttribute)) << name;
        EXPECT_FALSE(info.contains(NSCTOutlineFontFileURLAttribute)) << name;
        EXPECT_TRUE(info.contains(platform::kCTFontFormatAttribute)) << name;
    }
}

}  // namespace
