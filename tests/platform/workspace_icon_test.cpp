// File icons: the content type's icon names, the theme lookup by size, and SVG drawing.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/appkit/icon_theme.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/appkit/svg_image_rep.hpp"
#include "platform/appkit/workspace.hpp"
#include "support/test_support.hpp"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// True when some pixel has 0xFF in its top byte, which this check reads as full opacity.
bool anyOpaque(const Bitmap& b) {
    return std::any_of(b.pixels.begin(), b.pixels.end(), [](std::uint32_t px) { return (px >> 24) == 0xFF; });
}

// Where the Adwaita test looks for the installed theme; that test skips when the theme's
// index.theme is absent.
const fs::path kSystemIcons = "/usr/share/icons";

}  // namespace

TEST(WorkspaceIcons, NamesFollowTheContentTypeAndEndInAGenericOne) {
    yftest::TempDir dir;
    fs::create_directory(dir / "folder.ai");  // a folder, whatever its name says
    yftest::writeFile(dir / "art.ai", "%PDF");
    const struct {
        fs::path path;
        const char* first;
        const char* last;
    } cases[] = {
        {dir / "art.ai", "application-illustrator", "application-x-generic"},
        {dir / "photo.jpg", "image-jpeg", "application-x-generic"},  // missing: the name still tells
        {dir / "folder.ai", "inode-directory", "folder"},
        {dir / "no-extension", "application-octet-stream", "application-x-generic"},
        {dir / "odd.yfunknown", "application-octet-stream", "application-x-generic"},
    };
    // Each list runs from the most specific icon name to a generic one. art.ai exists, photo.jpg
    // does not, and folder.ai is a directory, so being a directory outweighs the extension.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        const auto names = Workspace::iconNamesForFile(c.path);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), c.first);
        EXPECT_EQ(names.back(), c.last);
        // No name anywhere in the list may be a symbolic variant.
        for (const auto& n : names) EXPECT_FALSE(n.ends_with("-symbolic")) << n;
    }
}

TEST(WorkspaceIcons, ThemeLookupPrefersTheFolderMadeForTheSize) {
    yftest::TempDir dir;
    const fs::path theme = dir / "Test";
    for (const char* sub : {"16x16/apps", "48x48/apps", "scalable/apps", "32x32@2/apps", "24x24/apps"})
        fs::create_directories(theme / sub);
    // Directories also lists undescribed/apps, which has no section and no folder. The scaled
    // 32x32@2 folder appears only under ScaledDirectories. The lookup must cope with both.
    yftest::writeFile(theme / "index.theme",
                      "[Icon Theme]\nName=Test\nDirectories=16x16/apps,48x48/apps,scalable/apps,24x24/apps,"
                      "undescribed/apps\nScaledDirectories=32x32@2/apps\n"
                      "[16x16/apps]\nSize=16\nType=Fixed\n"
                      "[48x48/apps]\nSize=48\nType=Fixed\n"
                      "[24x24/apps]\nSize=24\nType=Threshold\n"
                      "[32x32@2/apps]\nSize=32\nScale=2\nType=Fixed\n"
                      "[scalable/apps]\nSize=16\nMinSize=20\nMaxSize=40\nType=Scalable\n");
    // d exists only as an XPM file, so the d case shows that format is never picked.
    for (const char* f : {"16x16/apps/a.png", "48x48/apps/a.png", "scalable/apps/a.svg", "24x24/apps/b.png",
                          "32x32@2/apps/c.png", "16x16/apps/d.xpm"})
        yftest::writeFile(theme / f, "x");
    // The second search root does not exist; the theme must still be found in the first.
    const auto t = IconTheme::named("Test", {dir.path(), dir / "elsewhere"});
    ASSERT_TRUE(t);
    const struct {
        const char* name;
        int size;
        const char* expected;  // relative to the theme; null: none
    } cases[] = {
        {"a", 16, "16x16/apps/a.png"},   {"a", 48, "48x48/apps/a.png"},
        {"a", 30, "scalable/apps/a.svg"},  // within the scalable range
        {"a", 64, "48x48/apps/a.png"},     // nearest: 48 is 16 away, the scalable folder 24
        {"a", 12, "16x16/apps/a.png"},     {"b", 26, "24x24/apps/b.png"},  // within the threshold
        {"b", 100, "24x24/apps/b.png"},    {"c", 32, "32x32@2/apps/c.png"},  // only a scaled one: still found
        {"d", 16, nullptr},  // XPM is not looked for
        {"missing", 16, nullptr},          {"../Test/16x16/apps/a", 16, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.size));
        const auto found = t->lookupIcon(c.name, c.size);
        if (!c.expected) {
            // gtest evaluates the streamed message only when the expectation fails, that is when a
            // path was found, so *found is never read from an empty result.
            EXPECT_FALSE(found) << *found;
            continue;
        }
        ASSERT_TRUE(found);
        // Paths are compared whole, so the result must lie under the search root exactly as it was
        // given.
        EXPECT_EQ(*found, theme / c.expected);
    }
    EXPECT_FALSE(IconTheme::named("Absent", {dir.path()}));
    // From dir/Test/16x16 the name .. would reach Test/index.theme, which exists, so getting none
    // here shows a theme name cannot climb out of its search root.
    EXPECT_FALSE(IconTheme::named("..", {dir / "Test/16x16"}));
}

TEST(WorkspaceIcons, IconsAreTheThemePicturesForEachSize) {
    if (!fs::exists(kSystemIcons / "Adwaita/index.theme")) GTEST_SKIP() << "no Adwaita icon theme installed";
    yftest::TempDir dir;
    // A folder at 48 pixels is the theme's own 48-pixel folder picture, pixel for pixel.
    const auto icon = Workspace::sharedWorkspace().iconForFile(dir.path());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), (Size{32, 32}));
    const auto folder48 = icon->bitmapOfSize(48, 48);
    const auto expected = decodePNG(yftest::readFile(kSystemIcons / "Adwaita/48x48/places/folder.png"));
    ASSERT_TRUE(folder48 && expected);
    EXPECT_EQ(folder48->pixels, expected->pixels);
    // Every kind of file gives a picture at the row size and at the page's icon size.
    for (const char* name : {"art.ai", "swatches.ase", "photo.psd", "nothing-here"}) {
        SCOPED_TRACE(name);
        const auto file = Workspace::sharedWorkspace().iconForFile(dir / name);
        for (int side : {16, 48}) {
            const auto b = file->bitmapOfSize(side, side);
            ASSERT_TRUE(b);
            EXPECT_EQ(b->width, side);
            EXPECT_TRUE(anyOpaque(*b));
        }
    }
}

TEST(WorkspaceIcons, SvgIsDrawnAtTheAskedSizeAndBadTextGivesNone) {
    // Asserted rather than skipped, so a build without SVG rendering fails this test.
    ASSERT_TRUE(svgRenderingAvailable());
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10' viewBox='0 0 20 10'>"
        "<rect x='0' y='0' width='10' height='10' fill='#ff0000'/></svg>";
    const auto rep = SVGImageRep::withData(svg);
    ASSERT_TRUE(rep);
    // The reported size comes from the width and height attributes, 20 by 10.
    EXPECT_EQ(rep->size(), (Size{20, 10}));
    // Rendering at 80 by 40 scales by 4, so the 10-unit square covers x 0 to 40. In the middle row
    // 20, x 5 falls inside it and x 70 in the empty right half.
    const auto b = rep->render(80, 40);
    ASSERT_TRUE(b);
    // Colours are compared after unpremultiply, so full red reads as 255, 0, 0 at alpha 255.
    EXPECT_EQ(unpremultiply(b->at(5, 20)), (RGBA8{255, 0, 0, 255}));   // left half: the square
    EXPECT_EQ(unpremultiply(b->at(70, 20)).a, 0);                     // right half: nothing
    // Empty text, text that is not SVG, and an SVG cut off mid-element must each give no image
    // rep.
    for (const char* bad : {"", "not svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SVGImageRep::withData(bad));
    }
}
