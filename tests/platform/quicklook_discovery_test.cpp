/*
 * Tests how Quick Look generator bundles are found and read: the folders searched and their order,
 * the generator record read from a bundle's Info.plist, the bundles refused as generators, and
 * which bundle wins a content type. The helpers write small bundles whose plist holds just the
 * keys a case needs, and the environment variables each test sets decide which folders are
 * searched.
 */
#include <gtest/gtest.h>

#include "platform/foundation/paths.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/quicklook/discovery.hpp"
#include "support/test_support.hpp"

using namespace platform;
namespace fs = std::filesystem;

namespace {
const fs::path kTestGenerators = YF_TEST_GENERATORS_DIR;

// A bundle folder with the given Info.plist text and an (empty) executable.
fs::path makeBundle(const fs::path& folder, const std::string& name, const std::string& plistBody) {
    // The bundle is named after name, and its empty executable shares that name, because
    // CFBundleExecutable in the plist points at it.
    fs::path bundle = folder / (name + ".qlgenerator");
    fs::create_directories(bundle / "Contents" / "MacOS");
    yftest::writeFile(bundle / "Contents" / "MacOS" / name, "");
    // plistBody is spliced into the top dict unescaped, so it must already be well-formed plist
    // XML: keys with their values.
    yftest::writeFile(bundle / "Contents" / "Info.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                      "<key>CFBundleExecutable</key><string>" + name + "</string>" + plistBody +
                          "</dict></plist>");
    return bundle;
}

std::string registration(const std::string& type, const std::string& factory, const std::string& function,
                         const std::string& contentType) {
    // The three parts a generator needs: the factory UUID mapped to its function name, that
    // factory listed under the plug-in type, and the content type it handles.
    return "<key>CFPlugInFactories</key><dict><key>" + factory + "</key><string>" + function +
           "</string></dict><key>CFPlugInTypes</key><dict><key>" + type + "</key><array><string>" + factory +
           "</string></array></dict><key>CFBundleDocumentTypes</key><array><dict><key>LSItemContentTypes</key>"
           "<array><string>" + contentType + "</string></array></dict></array>";
}

// The plug-in type a generator must be registered under; the otherType case below is refused for
// registering under a different one.
const std::string kGeneratorType = "5E2D9680-5022-40FA-B806-43349622E5B9";
const std::string kFactory = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
}  // namespace

TEST(GeneratorSearchPath, EnvironmentFoldersThenUserThenComputerThenTheInstalledBundles) {
    // The installed bundles are found from the platform library: here the build tree's, whose
    // folder mirrors the installed one.
    const std::optional<fs::path> installed = installedGeneratorsFolder();
    ASSERT_TRUE(installed);
    EXPECT_EQ(*installed, (yftest::buildDir() / "lib/quicklook").lexically_normal());
    // The empty entries in "/a::/b:" are dropped, leaving /a and /b ahead of the user, computer
    // and installed folders.
    yftest::ScopedEnv path("QL_GENERATOR_PATH", "/a::/b:");
    yftest::ScopedEnv home("HOME", "/home/someone");
    yftest::ScopedEnv local("MACOS_LOCAL_LIBRARY", "/srv/Library");
    EXPECT_EQ(quickLookPluginFolder(NSLocalDomainMask), fs::path("/srv/Library/QuickLook"));
    EXPECT_EQ(generatorSearchPath(), (std::vector<fs::path>{"/a", "/b", "/home/someone/Library/QuickLook",
                                                            "/srv/Library/QuickLook", *installed}));
    // Without a computer Library of its own, the computer's Quick Look folder is the installed one.
    yftest::ScopedEnv noPath("QL_GENERATOR_PATH", nullptr);
    yftest::ScopedEnv noLocal("MACOS_LOCAL_LIBRARY", nullptr);
    // With MACOS_LOCAL_LIBRARY unset, the local domain falls back to the installed folder, and the
    // search path below lists that folder only once.
    EXPECT_EQ(quickLookPluginFolder(NSLocalDomainMask), installed);
    EXPECT_EQ(quickLookPluginFolder(NSUserDomainMask), fs::path("/home/someone/Library/QuickLook"));
    // The system domain has no Quick Look folder here.
    EXPECT_FALSE(quickLookPluginFolder(NSSystemDomainMask));
    EXPECT_EQ(generatorSearchPath(), (std::vector<fs::path>{"/home/someone/Library/QuickLook", *installed}));
}

TEST(GeneratorDiscovery, ReadsTheBuiltTestBundles) {
    auto info = generatorInfoForBundle(kTestGenerators / "image.qlgenerator");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->factoryFunction, "TestGeneratorFactory");
    EXPECT_EQ(info->factoryID.string(), "6A0E1C52-2D9B-4F36-9E3A-0B1E7D4C5A01");
    EXPECT_EQ(info->contentTypes, std::vector<std::string>{"org.yarrowfen.test.image"});
    EXPECT_EQ(info->executablePath, kTestGenerators / "image.qlgenerator" / "Contents" / "MacOS" / "image");
}

TEST(GeneratorDiscovery, TheProductBundleRegistersItsFactoryForTheGeneratorType) {
    auto info = generatorInfoForBundle(YF_BUNDLE_DIR);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->factoryFunction, "QuickLookGeneratorPluginFactory");
    std::string declared = yftest::readFile(fs::path(YF_SOURCE_DIR) / "resources" / "factory-uuid.txt");
    // Only the first 36 characters are compared, the length of a UUID in text, so a trailing
    // newline in the file does not matter.
    EXPECT_EQ(info->factoryID, UUID::fromString(declared.substr(0, 36)));
    for (const char* type : {"com.adobe.illustrator.ai-image", "com.adobe.indesign-interchange", "com.adobe.ase-file",
                             "dyn.ah62d4rv4gk8yw5wequ", "com.macromedia.freehand.fh11-image"})
        EXPECT_NE(std::find(info->contentTypes.begin(), info->contentTypes.end(), type), info->contentTypes.end())
            << type;
}

TEST(GeneratorDiscovery, RefusesBundlesThatAreNoGenerators) {
    yftest::TempDir dir;
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"nothing", ""},
        {"otherType", registration("00000000-0000-0000-C000-000000000046", kFactory, "F", "t")},
        {"unnamedFunction", registration(kGeneratorType, kFactory, "", "t")},
        {"badFactory", registration(kGeneratorType, "not-a-uuid", "F", "t")},
        {"factoryNotListed", "<key>CFPlugInFactories</key><dict/><key>CFPlugInTypes</key><dict><key>" +
                                 kGeneratorType + "</key><array><string>" + kFactory + "</string></array></dict>"},
    };
    // Each case lacks one part: any registration, the right plug-in type, a function name, a valid
    // factory UUID, or the factory's entry in CFPlugInFactories.
    for (const auto& c : cases)
        EXPECT_FALSE(generatorInfoForBundle(makeBundle(dir.path(), c.name, c.body))) << c.name;
    EXPECT_FALSE(generatorInfoForBundle(dir / "missing.qlgenerator"));
    // A bundle that is fully registered is still refused once its executable is gone.
    fs::path noExecutable = makeBundle(dir.path(), "noExecutable", registration(kGeneratorType, kFactory, "F", "t"));
    fs::remove(noExecutable / "Contents" / "MacOS" / "noExecutable");
    EXPECT_FALSE(generatorInfoForBundle(noExecutable));
}

TEST(GeneratorDiscovery, FirstBundleInSearchOrderHandlesAType) {
    yftest::TempDir first, second;
    makeBundle(second.path(), "a", registration(kGeneratorType, kFactory, "Second", "com.example.shared"));
    makeBundle(first.path(), "z", registration(kGeneratorType, kFactory, "First", "com.example.shared"));
    makeBundle(second.path(), "b", registration(kGeneratorType, kFactory, "Only", "com.example.only"));
    // A folder without the .qlgenerator suffix is not listed as a bundle.
    fs::create_directories(first / "NotABundle.txt");
    std::string path = first.path().string() + ":" + second.path().string();
    yftest::ScopedEnv env("QL_GENERATOR_PATH", path.c_str());
    yftest::ScopedEnv home("HOME", first.path().c_str());
    yftest::ScopedEnv local("MACOS_LOCAL_LIBRARY", first.path().c_str());

    // The folders keep their search order, and names are sorted within a folder, so z from first
    // comes before a from second.
    EXPECT_EQ(installedGeneratorBundles(),
              (std::vector<fs::path>{first / "z.qlgenerator", second / "a.qlgenerator", second / "b.qlgenerator"}));
    // Both bundles claim the shared type; the one in the earlier folder wins.
    EXPECT_EQ(generatorForContentType("com.example.shared")->factoryFunction, "First");
    EXPECT_EQ(generatorForContentType("com.example.only")->factoryFunction, "Only");
    // Content types are matched case-sensitively.
    EXPECT_FALSE(generatorForContentType("com.example.SHARED"));
}
