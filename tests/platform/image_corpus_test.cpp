// The image readers against the real-file corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/appkit/image.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/appkit/pdf_image_rep.hpp"
#include "platform/appkit/postscript_image_rep.hpp"
#include "platform/appkit/pict_image_rep.hpp"
#include "support/test_support.hpp"

using namespace platform;

namespace {

// Gives the fraction of pixels with nonzero alpha, used as a measure of how much artwork was
// drawn.
double paintedShare(const Bitmap& b) {
    auto painted = std::count_if(b.pixels.begin(), b.pixels.end(), [](std::uint32_t p) { return (p >> 24) != 0; });
    return double(painted) / double(b.pixels.size());
}

// Scales the image so its longer side is box pixels, rounding each side to the nearest pixel with
// at least 1. For a box of 256 with height the longer side, the height becomes 256 and the width
// follows the aspect ratio.
std::optional<Bitmap> drawnToFit(const Image& image, int box) {
    double s = box / std::max(image.size().width, image.size().height);
    return image.bitmapOfSize(std::max(1, int(image.size().width * s + 0.5)), std::max(1, int(image.size().height * s + 0.5)));
}

// Every file's bytes through every reader that runs in-process: none may crash, and what the
// sniffer recognises is what the file is.
TEST(ImageCorpus, EveryFileThroughTheSnifferAndDecoders) {
    YF_REQUIRE_CORPUS();
    for (const auto& path : yftest::corpusFiles()) {
        std::string bytes = yftest::readFile(path);
        // The corpus is sorted into folders by file kind, so the parent folder's name, such as
        // "eps", gives the expected kind.
        std::string kind = path.parent_path().filename();
        auto format = sniffImageFormat(bytes);
        if (kind == "eps") {
            EXPECT_TRUE(format == ImageFormat::PostScript || format == ImageFormat::DOSEPS) << path;
        } else if (kind == "ai") {
            EXPECT_TRUE(format == ImageFormat::PDF || format == ImageFormat::PostScript) << path;
        } else if (kind == "ase" || kind == "indd") {
            // Neither of these kinds is a format the sniffer knows, so it must recognise nothing.
            EXPECT_FALSE(format) << path;
        }
        // Results are discarded: these calls only have to return without crashing on any file.
        probeImage(bytes);
        decodeBitmap(bytes);
        for (auto decode : {decodeJPEG, decodePNG, decodeTIFF, decodeGIF, decodeBMP}) decode(bytes);
        PICTImageRep::withData(bytes);
        // Also feeds the bytes with the first 100 dropped; min keeps substr in range when a file
        // is shorter than 100 bytes, which then gives an empty string.
        PICTImageRep::withData(bytes.substr(std::min<std::size_t>(bytes.size(), 100)));
    }
}

TEST(ImageCorpus, PicturesInTheCorpusDecode) {
    YF_REQUIRE_CORPUS();
    auto snakeware = Image::withContentsOfFile(yftest::corpusDir() / "xmpimg" / "magicknet_Snakeware.jpg");
    ASSERT_TRUE(snakeware);
    EXPECT_EQ(snakeware->size(), (Size{286, 67}));
    // The DOS EPS written by Photoshop Elements carries a TIFF preview after its PostScript.
    std::string dos = yftest::readFile(yftest::corpusDir() / "eps" / "exiv2_eps-flat_photoshop-e9-win-doseps.eps");
    // The DOS EPS binary header is 30 bytes, and the TIFF offset and length read below lie inside
    // it.
    ASSERT_GE(dos.size(), 30u);
    auto u32le = [&](std::size_t o) {
        return std::uint32_t(std::uint8_t(dos[o])) | std::uint32_t(std::uint8_t(dos[o + 1])) << 8 |
               std::uint32_t(std::uint8_t(dos[o + 2])) << 16 | std::uint32_t(std::uint8_t(dos[o + 3])) << 24;
    };
    // Bytes 20 and 24 of a DOS EPS header hold the little-endian offset and length of the TIFF
    // preview.
    auto tiff = decodeTIFF(std::string_view(dos).substr(u32le(20), u32le(24)));
    ASSERT_TRUE(tiff);
    EXPECT_GT(paintedShare(*tiff), 0.9);
}

// Every EPS is read but the DOS EPS whose PostScript section lies past its end; those with artwork
// show it when drawn.
TEST(ImageCorpus, EPSFilesConvertAndDraw) {
    YF_REQUIRE_CORPUS();
    const std::map<std::string, double> minimumPainted = {
        {"ghostpdl_tiger.eps", 0.9},
        {"exiv2_eps-flat_oodraw_ai-3-lev2.eps", 0.9},
        {"exiv2_eps-flat_photoshop-e9-win-doseps.eps", 0.9},  // DOS EPS
        {"exiftool_PostScript.eps", 0.9},
        {"filetype_fixture2.eps", 0.3},
    };
    for (const auto& path : yftest::corpusFiles("eps")) {
        auto image = Image::withContentsOfFile(path);
        if (path.filename() == "exiv2_eps-flat_invalid-doseps.eps") {
            // This file's header points outside the file, so opening it has to fail.
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image) << path;
        auto it = minimumPainted.find(path.filename());
        // Files that are not listed only have to load; the listed ones must also cover at least
        // the given share when drawn at 128.
        if (it == minimumPainted.end()) continue;
        auto b = drawnToFit(*image, 128);
        ASSERT_TRUE(b) << path;
        EXPECT_GE(paintedShare(*b), it->second) << path;
    }
    // "%%BoundingBox: 0 0 0 0" is no box: the default page.
    auto empty = Image::withContentsOfFile(yftest::corpusDir() / "eps" / "filetype_fixture.eps");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), kPostScriptDefaultPage);
}

TEST(ImageCorpus, IllustratorPDFPageDrawnAt256) {
    YF_REQUIRE_CORPUS();
    auto image = Image::withContentsOfFile(yftest::corpusDir() / "ai" / "gophervector_gopher.ai");
    ASSERT_TRUE(image);
    // The first representation has to be a PDF rep, meaning the .ai file was read as PDF and not
    // PostScript.
    auto* rep = dynamic_cast<const PDFImageRep*>(image->representations().front().get());
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->pageCount(), 1);
    auto b = drawnToFit(*image, 256);
    ASSERT_TRUE(b);
    // The page is taller than wide, so at 256 the height becomes exactly 256 and the width 184.
    EXPECT_EQ(b->height, 256);
    EXPECT_EQ(b->width, 184);
    EXPECT_GT(paintedShare(*b), 0.5);
    EXPECT_EQ(b->at(0, 0) >> 24, 0u) << "corners stay transparent";
    // Unpremultiplying gives straight colour values, so blue and red are compared as painted;
    // column 92 is the middle of the 184-pixel width.
    RGBA8 body = unpremultiply(b->at(92, 150));
    EXPECT_EQ(body.a, 255);
    EXPECT_GT(body.b, body.r) << "the gopher is blue";
}

}  // namespace
