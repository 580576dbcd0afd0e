/*
 * Checks how extensions and files map to type identifiers and descriptions. Tag strings and bare
 * extensions become "dyn." identifiers. Extensions resolve to declared types whatever their case,
 * or fall back to dynamic identifiers. Files on disk get a content type and a kind. The registry
 * tests point the generator path at the bundle directory's parent and the test generators, and
 * point HOME and the local library at an empty temporary folder.
 */
#include <gtest/gtest.h>

#include "platform/uti/type_identifiers.hpp"
#include "support/test_support.hpp"

using namespace platform;
namespace fs = std::filesystem;

TEST(DynamicIdentifier, EncodesTagsFiveBitsAtATime) {
    struct Case {
        const char* tags;
        const char* identifier;
    } cases[] = {
        {"?0=6:1=ait", "dyn.ah62d4rv4ge80c4py"},   {"?0=6:1=indd", "dyn.ah62d4rv4ge80w5xequ"},
        {"?0=6:1=indt", "dyn.ah62d4rv4ge80w5xesu"}, {"?0=6:1=ase", "dyn.ah62d4rv4ge80c65f"},
        {"?0=6:2=InDd", "dyn.ah62d4rv4gk8yw5wequ"}, {"?0=6:1=0", "dyn.ah62d4rv4ge8xa"},
        {"", "dyn.a"},
    };
    // Each failure message names its tag string; even the empty string must give an identifier.
    for (const auto& c : cases) EXPECT_EQ(dynamicIdentifierForTags(c.tags), c.identifier) << c.tags;
    // The extension shortcut must give the same identifier as the first case's full tag string.
    EXPECT_EQ(dynamicIdentifierForExtension("ait"), "dyn.ah62d4rv4ge80c4py");
}

class TypeRegistry : public ::testing::Test {
protected:
    // The product bundle and the test bundles are the installed generators; no real Library.
    yftest::TempDir library;
    // Members initialise in declaration order, so path must stay above generators, which is built
    // from its c_str(), and library must stay above home and local.
    std::string path = fs::path(YF_BUNDLE_DIR).parent_path().string() + ":" + YF_TEST_GENERATORS_DIR;
    yftest::ScopedEnv generators{"QL_GENERATOR_PATH", path.c_str()};
    yftest::ScopedEnv home{"HOME", library.path().c_str()};
    yftest::ScopedEnv local{"MACOS_LOCAL_LIBRARY", library.path().c_str()};
};

TEST_F(TypeRegistry, ExtensionsMapToDeclaredTypesWithoutRegardToCase) {
    struct Case {
        const char* extension;
        const char* identifier;
        const char* description;  // null: none
    } cases[] = {
        {"ai", "com.adobe.illustrator.ai-image", "Adobe Illustrator Document"},
        {"AIT", "com.adobe.illustrator.ait-template", "Adobe Illustrator Template"},
        {"indd", "com.adobe.indesign-document", "Adobe InDesign Document"},
        {"inx", "com.adobe.indesign-interchange", "Adobe InDesign Interchange Document"},
        {"Eps", "com.adobe.encapsulated-postscript", "Encapsulated PostScript"},
        {"fh11", "com.macromedia.freehand.fh11-image", "FreeHand 11 Document"},
        {"ase", "com.adobe.ase-file", "Adobe Swatch Exchange File"},
        {"yftimage", "org.yarrowfen.test.image", "Test image Document"},   // imported declaration
        {"YFTNOISY", "org.yarrowfen.test.noisy", "Test noisy Document"},   // exported declaration
        {"pdf", "com.adobe.pdf", "PDF document"},
        {"JPG", "public.jpeg", "JPEG image"},
        {"html", "public.html", "HTML text"},
        {"qqq", "dyn.ah62d4rv4ge81c6pv", nullptr},
    };
    // Mixed-case extensions such as AIT, Eps and JPG must resolve exactly like lower-case ones,
    // while the unknown qqq falls back to a dynamic identifier.
    for (const auto& c : cases) {
        EXPECT_EQ(preferredIdentifierForExtension(c.extension), c.identifier) << c.extension;
        auto description = descriptionForIdentifier(c.identifier);
        // A null description in the table means the lookup must return nullopt, as it does for
        // qqq's dynamic identifier.
        EXPECT_EQ(description, c.description ? std::optional<std::string>(c.description) : std::nullopt)
            << c.extension;
    }
}

TEST_F(TypeRegistry, ContentTypeAndKindOfFiles) {
    yftest::TempDir dir;
    yftest::writeFile(dir / "Poster.AI", "x");
    yftest::writeFile(dir / "notes", "x");
    yftest::writeFile(dir / "odd.qqq", "x");
    struct Case {
        fs::path file;
        std::optional<std::string> type, kind;
    } cases[] = {
        {dir / "Poster.AI", "com.adobe.illustrator.ai-image", "Adobe Illustrator Document"},
        {dir / "notes", "public.data", "Document"},
        {dir / "odd.qqq", "dyn.ah62d4rv4ge81c6pv", "Document"},
        {dir.path(), "public.folder", "Folder"},
        {dir / "missing.ai", std::nullopt, std::nullopt},
    };
    // A file with no extension and one with an unknown extension both get the kind Document, and a
    // missing file gets neither a type nor a kind.
    for (const auto& c : cases) {
        EXPECT_EQ(contentTypeOfFile(c.file), c.type) << c.file;
        EXPECT_EQ(kindOfFile(c.file), c.kind) << c.file;
        // The URL-based kind must agree with kindOfFile in every case, the missing file included.
        EXPECT_EQ(LSCopyKindStringForURL(URL::fileURL(c.file.string())), c.kind) << c.file;
    }
    // A non-file URL gives no kind, even though its name ends in a known extension.
    EXPECT_FALSE(LSCopyKindStringForURL(URL{"http://example.com/Poster.ai"}));
}
