/*
 * Fixes the key texts of each BKXMP record kind and the lookup of translated key titles.
 * BKXMPKeysOfKind yields the keys of a kind as string views in a fixed order, BKXMPAllKeys lists
 * every constant, and BKXMPReader::localizedTitleForKey looks a key up in a string table beside
 * the running program. The translation test launches a copy of this test binary from a temporary
 * folder, and an environment variable tells that child run to perform the checks.
 */
#include "inspection/document_info_keys.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "inspection/xmp_reader.hpp"
#include "support/test_support.hpp"

namespace {

// Copies the views into owned strings so that the lists compare with vector equality, order
// included.
std::vector<std::string> texts(std::span<const std::string_view> keys) {
    return {keys.begin(), keys.end()};
}

TEST(DocumentInfoKeys, EachKindHoldsItsKeyTexts) {
    using K = BKXMPRecordKind;
    const struct {
        K kind;
        std::vector<std::string> keys;
    } cases[] = {
        {K::Document, {"format", "CreatorTool", "CreateDate", "ModifyDate", "MetadataDate", "thumbnails",
                       "PageInfo", "NPages", "MaxPageSize", "Fonts", "PlateNames", "SwatchGroups",
                       "Manifest", "Colorants"}},
        {K::Thumbnail, {"width", "height", "format", "image"}},
        {K::PageInfo, {"PageNumber", "width", "height", "format", "image"}},
        {K::PageSize, {"w", "h", "unit"}},
        {K::Font, {"composite", "fontFace", "fontFamily", "fontName", "fontFileName", "fontType",
                   "versionString"}},
        {K::SwatchGroup, {"Colorants", "groupName", "groupType"}},
        {K::Colorant, {"swatchName", "mode", "type", "tint", "gray", "red", "green", "blue", "cyan",
                       "magenta", "yellow", "black", "L", "A", "B"}},
        {K::Manifest, {"linkForm", "filePath", "instanceID", "documentID", "lastURL",
                       "placedXResolution", "placedYResolution", "placedResolutionUnit"}},
    };
    // Equality covers order and count, so adding, dropping or reordering any key of any kind fails
    // here.
    for (const auto& c : cases) EXPECT_EQ(texts(BKXMPKeysOfKind(c.kind)), c.keys);
}

TEST(DocumentInfoKeys, AllKeysListsEveryConstantOnce) {
    const auto all = BKXMPAllKeys();
    // 58 counts constants, not distinct texts, so it has to change whenever a key constant is
    // added.
    ASSERT_EQ(all.size(), 58u);
    // Texts repeat across kinds ("format" is three constants), so 58 constants hold 53 texts.
    EXPECT_EQ(std::set<std::string_view>(all.begin(), all.end()).size(), 53u);
    EXPECT_EQ(BKXMPSwatchGroupColorantsKey, "Colorants");
    EXPECT_EQ(BKXMPManifestReferenceLastURLKey, "lastURL");
}

}  // namespace

namespace {

TEST(KeyTitles, UntranslatedTextsStayAsWritten) {
    // Keys without a translation, and texts that are no key at all, come back unchanged.
    for (const char* key : {"NPages", "Colorants", "not a key"})
        EXPECT_EQ(BKXMPReader::localizedTitleForKey(key), key);
}

// The titles come from the main bundle, the folder of the running program, so this test runs a
// copy of itself beside a string table.
TEST(KeyTitles, TranslationsComeFromTheMainBundle) {
    // In the child run the copied binary sits beside en.lproj, so the string table written below
    // is the one found.
    if (std::getenv("YF_KEY_TITLES_CHILD")) {
        EXPECT_EQ(BKXMPReader::localizedTitleForKey("NPages"), "Pages");
        EXPECT_EQ(BKXMPReader::localizedTitleForKey("Spot"), "Sonderfarbe");
        // format has no entry in the table, so it keeps its own text.
        EXPECT_EQ(BKXMPReader::localizedTitleForKey("format"), "format");
        return;
    }
    yftest::TempDir dir;
    // /proc/self/exe resolves to the running test binary, which ties this test to Linux.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::copy_file(self, dir / "tests");
    yftest::writeFile(dir / "en.lproj" / "Localizable.strings", "\"NPages\" = \"Pages\";\n\"Spot\" = \"Sonderfarbe\";\n");
    // The filter limits the child to this one test, and its exit status reports whether the
    // child's expectations held.
    const auto r = yftest::run({(dir / "tests").string(), "--gtest_filter=KeyTitles.TranslationsComeFromTheMainBundle"},
                               {}, {"YF_KEY_TITLES_CHILD=1"});
    // The child's output is printed on failure, since its assertion messages appear nowhere else.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
