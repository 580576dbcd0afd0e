/*
 * Tests strings-file parsing and Bundle lookups against folders built on disk. BundleFolder lays
 * out a Contents tree in a temporary directory, and each test builds its own. That tree holds an
 * Info.plist, an executable, plain resources, resources in the Base, English and fr .lproj
 * folders, and several strings tables. parseStringsFile is checked for syntax, escapes, encodings
 * and malformed input. Bundle is checked for info keys, localized overrides, resource search
 * order, localized strings with table and default fallbacks, missing or bare folders, a flat
 * program-folder layout, and the main bundle.
 */
#include "platform/foundation/bundle.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

using namespace platform;

namespace {

const char* kInfoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>com.example.Thing</string>
  <key>CFBundleExecutable</key><string>Thing</string>
  <key>CFBundleName</key><string>Thing</string>
  <key>CFBundleShortVersionString</key><string>1.2</string>
</dict></plist>)";

// A bundle folder with an Info.plist, an executable, plain and localized resources and tables.
struct BundleFolder {
    // dir is declared before root because members are built in declaration order and root's
    // initializer uses dir.
    yftest::TempDir dir;
    std::filesystem::path root = dir / "Thing.bundle";
    BundleFolder() {
        yftest::writeFile(root / "Contents/Info.plist", kInfoPlist);
        yftest::writeFile(root / "Contents/MacOS/Thing", "");
        yftest::writeFile(root / "Contents/Resources/Page.html", "<html>");
        yftest::writeFile(root / "Contents/Resources/Base.lproj/Icon.png", "base");
        yftest::writeFile(root / "Contents/Resources/English.lproj/Icon.png", "english");
        yftest::writeFile(root / "Contents/Resources/English.lproj/Only.txt", "");
        yftest::writeFile(root / "Contents/Resources/fr.lproj/French.txt", "");
        // The line "\"Same\";" uses the short form, which maps the key to itself.
        yftest::writeFile(root / "Contents/Resources/English.lproj/Localizable.strings",
                          "\"Hello\" = \"Hi\";\n\"Same\";\n");
        yftest::writeFile(root / "Contents/Resources/English.lproj/InfoPlist.strings",
                          "CFBundleName = \"Thing (English)\";\n");
        yftest::writeFile(root / "Contents/Resources/Base.lproj/Other.strings", "\"Hello\" = \"Base hello\";");
    }
};

}  // namespace

TEST(StringsFile, ParsesEntries) {
    struct Case {
        const char* name;
        std::string bytes;
        Dictionary expected;
    };
    const Case cases[] = {
        {"plain", "\"a\" = \"b\";", {{"a", Value("b")}}},
        {"empty file", "", {}},
        {"comments", "/* c \"x\" = \"y\"; */\n// \"z\" = \"w\";\n\"a\" /* mid */ = \"b\"; // end", {{"a", Value("b")}}},
        {"short form", "\"Done\";", {{"Done", Value("Done")}}},
        {"unquoted", "key_1.x = value-2;", {{"key_1.x", Value("value-2")}}},
        {"escapes", R"("k" = "q\" b\\ n\n t\t o\101 u\U00e9 \U263a \UD83C\UDFA8 \z";)",
         {{"k", Value("q\" b\\ n\n t\t oA u\xC3\xA9 \xE2\x98\xBA \xF0\x9F\x8E\xA8 z")}}},
        {"lone surrogate", R"("k" = "\UD800!";)", {{"k", Value("\xEF\xBF\xBD!")}}},
        {"duplicate keeps the last", "\"a\" = \"1\"; \"a\" = \"2\";", {{"a", Value("2")}}},
        {"utf-8 with mark", "\xEF\xBB\xBF\"\xC3\xA9\" = \"e\";", {{"\xC3\xA9", Value("e")}}},
        {"utf-16 LE", std::string("\xFF\xFE\"\0a\0\"\0;\0", 10), {{"a", Value("a")}}},
        {"utf-16 BE", std::string("\xFE\xFF\0\"\0\xE9\0\"\0;", 10), {{"\xC3\xA9", Value("\xC3\xA9")}}},
        {"utf-16 pair", std::string("\xFF\xFE\"\0\x3C\xD8\xA8\xDF\"\0;\0", 12),
         {{"\xF0\x9F\x8E\xA8", Value("\xF0\x9F\x8E\xA8")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = parseStringsFile(c.bytes);
        // ASSERT returns from the whole test, so a failed parse stops all later cases rather than
        // dereferencing an empty result.
        ASSERT_TRUE(d);
        EXPECT_EQ(*d, c.expected);
    }
}

TEST(StringsFile, MalformedGivesNone) {
    const std::string cases[] = {
        "\"a\" = \"b\"",          // no semicolon
        "\"a\" = \"b",            // text never ends
        "\"a\" \"b\";",           // no equals sign
        "\"a\" = ;",              // no value
        "/* never closed",
        "= \"b\";",
        "\"a\" = \"b\";;",
        std::string("\xFF\xFE\"\0a", 5),  // odd UTF-16 length
    };
    for (const auto& c : cases) EXPECT_FALSE(parseStringsFile(c)) << c;
}

TEST(Bundle, ReadsInfoAndFindsResources) {
    BundleFolder f;
    auto b = Bundle::bundleWithPath(f.root);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bundleIdentifier(), "com.example.Thing");
    EXPECT_EQ(*b->infoDictionary().string("CFBundleName"), "Thing");
    EXPECT_EQ(*b->localizedInfoDictionary().string("CFBundleName"), "Thing (English)");
    // objectForInfoDictionaryKey prefers the value from InfoPlist.strings and falls back to
    // Info.plist for keys that table lacks, as the version check on the next line shows.
    EXPECT_EQ(*b->objectForInfoDictionaryKey("CFBundleName")->string(), "Thing (English)");
    EXPECT_EQ(*b->objectForInfoDictionaryKey("CFBundleShortVersionString")->string(), "1.2");
    EXPECT_EQ(b->objectForInfoDictionaryKey("Missing"), nullptr);
    EXPECT_EQ(b->executablePath(), f.root / "Contents/MacOS/Thing");
    // Only English and Base are preferred; fr is present on disk but not chosen.
    EXPECT_EQ(b->preferredLocalizations(), (std::vector<std::string>{"English", "Base"}));

    const auto res = f.root / "Contents/Resources";
    EXPECT_EQ(b->resourcesPath(), res);
    EXPECT_EQ(b->pathForResource("Page", "html"), res / "Page.html");
    EXPECT_EQ(b->pathForResource("Page.html", ""), res / "Page.html");
    // Icon.png exists in both Base and English, and the English copy wins, following the preferred
    // order.
    EXPECT_EQ(b->pathForResource("Icon", "png"), res / "English.lproj/Icon.png");
    EXPECT_EQ(b->pathForResource("Only", "txt"), res / "English.lproj/Only.txt");
    EXPECT_FALSE(b->pathForResource("French", "txt")) << "other languages are not this process's";
    EXPECT_FALSE(b->pathForResource("Page", "htm"));
    // A name that climbs out of the resources folder is not found, and neither is an empty name.
    EXPECT_FALSE(b->pathForResource("../Info", "plist"));
    EXPECT_FALSE(b->pathForResource("", ""));
}

TEST(Bundle, LocalizedStringsFallBack) {
    BundleFolder f;
    auto b = Bundle::bundleWithPath(f.root);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->localizedString("Hello"), "Hi");
    EXPECT_EQ(b->localizedString("Same"), "Same");
    // For a missing key the default is returned when it is non-empty; otherwise the key itself
    // comes back.
    EXPECT_EQ(b->localizedString("Unknown"), "Unknown");
    EXPECT_EQ(b->localizedString("Unknown", "Default"), "Default");
    EXPECT_EQ(b->localizedString("Unknown", ""), "Unknown");
    EXPECT_EQ(b->localizedString("Hello", "Default"), "Hi");
    // The third argument names the table, so Other.strings in Base answers; a table that does not
    // exist gives back the key.
    EXPECT_EQ(b->localizedString("Hello", std::nullopt, "Other"), "Base hello");
    EXPECT_EQ(b->localizedString("Hello", std::nullopt, "Missing"), "Hello");
}

TEST(Bundle, MissingOrBareFolders) {
    yftest::TempDir dir;
    EXPECT_FALSE(Bundle::bundleWithPath(dir / "nothing"));
    yftest::writeFile(dir / "file", "");
    // A regular file is not a bundle, but an existing directory without Info.plist still is, with
    // empty info.
    EXPECT_FALSE(Bundle::bundleWithPath(dir / "file"));
    auto bare = Bundle::bundleWithPath(dir.path());
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->infoDictionary().empty());
    EXPECT_FALSE(bare->bundleIdentifier());
    EXPECT_FALSE(bare->executablePath());
    EXPECT_EQ(bare->localizedString("Key"), "Key");
    // A broken Info.plist reads as none.
    yftest::writeFile(dir / "Contents/Info.plist", "<plist><dict>");
    // An Info.plist that fails to parse leaves the info dictionary empty rather than failing
    // bundle creation.
    EXPECT_TRUE(Bundle::bundleWithPath(dir.path())->infoDictionary().empty());
}

TEST(Bundle, ProgramFolderIsFlat) {
    yftest::TempDir dir;
    yftest::writeFile(dir / "en.lproj/Localizable.strings", "\"Show in Finder\" = \"Reveal\";");
    yftest::writeFile(dir / "Base.lproj/Localizable.strings", "\"Show in Finder\" = \"Base\";");
    yftest::writeFile(dir / "Info.plist", kInfoPlist);
    // The second argument selects a flat layout: Info.plist and the .lproj folders sit in the
    // folder itself, so resourcesPath equals it, and en.lproj outranks Base.
    Bundle b(dir.path(), true);
    EXPECT_EQ(b.resourcesPath(), dir.path());
    EXPECT_EQ(b.localizedString("Show in Finder"), "Reveal");
    EXPECT_EQ(b.bundleIdentifier(), "com.example.Thing");
}

TEST(Bundle, MainBundleIsTheProgramFolder) {
    char exe[4096];
    // readlink does not add a terminating zero, so the path is built from the returned length n.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::filesystem::path folder = std::filesystem::path(std::string(exe, static_cast<std::size_t>(n))).parent_path();
    EXPECT_EQ(Bundle::mainBundle()->bundlePath(), folder);
    // mainBundle gives back the same pointer on each call.
    EXPECT_EQ(Bundle::mainBundle(), Bundle::mainBundle());
    // A key with no translation in any table comes back unchanged.
    EXPECT_EQ(LocalizedString("A text nobody translates"), "A text nobody translates");
}
