/*
 * Tests PDF page handling and content-based image loading. The two-page document's pages differ in
 * size and colour, so selection, reported sizes and rendering can be told apart; the last test
 * loads PNG, TIFF, PDF and EPS bytes through Image, from memory and from files whose names
 * mislead.
 */
#include <gtest/gtest.h>

#include "platform/appkit/image.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/appkit/pdf_image_rep.hpp"
#include "platform/image_test_support.hpp"
#include "support/test_support.hpp"

using namespace platform;
using imgtest::rgba;

namespace fs = std::filesystem;

namespace {

// Page 1: 200 x 100 points, a red square in its left half (PDF y runs upward). Page 2: 50 x 300.
std::string twoPagePDF() {
    // Each content stream fills one colour: red over x 0 to 100 of the 200-wide first page, blue
    // over all of the second.
    return imgtest::tinyPDF({{{200, 100}, "1 0 0 rg 0 0 100 100 re f"}, {{50, 300}, "0 0 1 rg 0 0 50 300 re f"}});
}

// The bounding box spans 100 to 140 by 100 to 120, so the image is 40 x 20 whatever its origin.
const char* kEPS =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 100 100 140 120\n"
    "0 0 1 setrgbcolor 100 100 40 20 rectfill showpage\n";

TEST(PDFImageRep, PagesSelectionAndSizes) {
    auto rep = PDFImageRep::withData(twoPagePDF());
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->pageCount(), 2);
    EXPECT_EQ(rep->currentPage(), 0);
    EXPECT_EQ(rep->size(), (Size{200, 100}));
    rep->setCurrentPage(1);
    EXPECT_EQ(rep->currentPage(), 1);
    EXPECT_EQ(rep->size(), (Size{50, 300}));
    // Out-of-range pages, negative, equal to the count or far beyond, leave the current page
    // unchanged.
    for (int bad : {-1, 2, 1000}) {
        rep->setCurrentPage(bad);
        EXPECT_EQ(rep->currentPage(), 1);
    }
}

TEST(PDFImageRep, DrawsTheSelectedPageAtExactlyTheOutputSizeOnTransparency) {
    auto rep = PDFImageRep::withData(twoPagePDF());
    ASSERT_TRUE(rep);
    for (auto [w, h] : {std::pair{200, 100}, {64, 32}, {1000, 500}}) {
        auto b = rep->render(w, h);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->width, w);
        EXPECT_EQ(b->height, h);
        // A quarter of the width lands in the red square at every scale, e.g. x 16 of 64; three
        // quarters lands outside it.
        EXPECT_EQ(rgba(*b, w / 4, h / 2), (RGBA8{255, 0, 0, 255})) << w;
        EXPECT_EQ(rgba(*b, 3 * w / 4, h / 2), RGBA8{}) << "the page background stays transparent";
    }
    rep->setCurrentPage(1);
    EXPECT_EQ(rgba(*rep->render(10, 60), 5, 30), (RGBA8{0, 0, 255, 255}));
}

TEST(PDFImageRep, UnreadableDocumentsGiveNone) {
    std::string pdf = twoPagePDF();
    EXPECT_FALSE(PDFImageRep::withData(""));
    EXPECT_FALSE(PDFImageRep::withData("%PDF-1.4\nnothing else"));
    EXPECT_FALSE(PDFImageRep::withData(imgtest::tinyPDF({})));  // no pages
    EXPECT_FALSE(PDFImageRep::withContentsOfFile("/nonexistent/file.pdf"));
}

TEST(ImageLoading, FromBytesAndFilesByContent) {
    yftest::TempDir dir;
    Bitmap small = imgtest::patterned(5, 4);
    struct Case {
        const char* name;
        std::string bytes;
        Size size;
    } cases[] = {
        {"picture.dat", *encodePNG(small), {5, 4}},
        {"picture.pdf.png", *encodeTIFF(small), {5, 4}},  // the name never matters
        {"document", twoPagePDF(), {200, 100}},
        {"art.eps", kEPS, {40, 20}},
    };
    for (const auto& c : cases) {
        yftest::writeFile(dir / c.name, c.bytes);
        for (auto image : {Image::withData(c.bytes), Image::withContentsOfFile(dir / c.name)}) {
            ASSERT_TRUE(image) << c.name;
            EXPECT_TRUE(image->isValid()) << c.name;
            EXPECT_EQ(image->size(), c.size) << c.name;
        }
    }
    yftest::writeFile(dir / "text.png", "just text");
    EXPECT_FALSE(Image::withContentsOfFile(dir / "text.png"));
    EXPECT_FALSE(Image::withContentsOfFile(dir / "missing"));
    EXPECT_FALSE(Image::withContentsOfFile(dir.path()));
    EXPECT_FALSE(Image::withData(""));
}

}  // namespace
