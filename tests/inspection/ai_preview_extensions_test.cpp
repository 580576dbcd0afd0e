/*
 * Tests how AIPreviewExtensions turns document previews into images from four sources: hex
 * thumbnail data located by yf::findPaletteThumbnailBlock, Base64 picture text, PICT resources in
 * a resource fork (held in an AppleDouble sidecar or an extended attribute), and a whole EPS file
 * rendered directly. The corpus tests pin each decoded thumbnail by its size and a pixel checksum.
 * They then check that the decode gives the same pixels after the file's line ends are rewritten.
 * The other tests build their inputs in memory or in a temporary directory, and each one also
 * checks that absent or unusable input gives no image.
 */
#include "inspection/ai_preview_extensions.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "inspection/palette_thumbnail.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/image_test_support.hpp"
#include "support/mac_fork_writer.hpp"
#include "support/test_support.hpp"

namespace {

// Hashes the pixels as 64-bit FNV-1a, feeding each pixel's four bytes lowest first, so one number
// stands for the whole picture and nearly any changed channel value changes it.
std::uint64_t fnv1a(const std::vector<std::uint32_t>& pixels) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint32_t p : pixels)
        for (int shift = 0; shift < 32; shift += 8) h = (h ^ ((p >> shift) & 0xFF)) * 0x100000001b3ull;
    return h;
}

// The same file with every line end (CR, LF or CR LF) turned into `lineEnd`.
std::string withLineEnds(const std::string& bytes, std::string_view lineEnd) {
    std::string out;
    // Reserves a sixteenth extra because turning single-byte line ends into CR LF can lengthen the
    // text; it is only a capacity hint.
    out.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') {
            out += bytes[i];
            continue;
        }
        // A CR directly followed by LF counts as one line end, so CR LF input yields one
        // `lineEnd`, not two: "a\r\nb" with "\n" gives "a\nb".
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        out += lineEnd;
    }
    return out;
}

// Checked by eye once (YF_DUMP_THUMBNAILS=folder writes them as PNG) against each drawing: the two
// EPS files (CR line ends) carry the same grey rectangle with a dotted texture, the three
// Illustrator files (CR LF line ends) their logo or flyer. An independent decode gave the same
// checksums. Every file also decodes alike with its line ends turned into each kind.
struct CorpusThumbnail {
    const char* file;
    int width, height;
    // 64-bit hash of the decoded pixels as computed by fnv1a, pinned in the table below.
    std::uint64_t checksum;
};
// Lets gtest print a parameter as its file path instead of raw bytes in failure messages.
void PrintTo(const CorpusThumbnail& c, std::ostream* os) { *os << c.file; }

class CorpusPaletteThumbnail : public testing::TestWithParam<CorpusThumbnail> {};

TEST_P(CorpusPaletteThumbnail, DecodesToThePinnedPictureWhateverTheLineEnds) {
    YF_REQUIRE_CORPUS();
    const auto& c = GetParam();
    const std::string bytes = yftest::readFile(yftest::corpusDir() / c.file);
    // Runs the full chain on one copy of the file: locate the thumbnail block, decode its hex data
    // at the block's stated size, then take the bitmap. Any stage that finds nothing gives
    // nullopt, so the caller asserts only once.
    const auto decode = [](const std::string& fileBytes) -> std::optional<platform::Bitmap> {
        const auto block = yf::findPaletteThumbnailBlock(fileBytes);
        if (!block) return std::nullopt;
        auto image = AIPreviewExtensions::imageWithThumbnailDataString(block->data, block->width, block->height,
                                                                       block->bitsPerPixel);
        if (!image) return std::nullopt;
        // The image must report exactly the width and height from the block's own header, apart
        // from the later check against the table.
        EXPECT_EQ(image->size(), (platform::Size{double(block->width), double(block->height)}));
        auto bitmap = image->bitmap();
        if (!bitmap) return std::nullopt;
        return *bitmap;
    };
    const auto bitmap = decode(bytes);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, c.width);
    EXPECT_EQ(bitmap->height, c.height);
    // Thumbnails carry no transparency, so every decoded pixel must be fully opaque.
    EXPECT_TRUE(bitmap->isOpaque());
    // Setting YF_DUMP_THUMBNAILS to a folder saves each decoded thumbnail there as <stem>.png for
    // checking by eye; without it nothing is written.
    if (const char* out = std::getenv("YF_DUMP_THUMBNAILS")) {
        auto png = platform::encodePNG(*bitmap);
        ASSERT_TRUE(png);
        yftest::writeFile(std::filesystem::path(out) / (std::filesystem::path(c.file).stem().string() + ".png"), *png);
    }
    // On a mismatch the actual hash is printed in hex, ready to compare with the table entry.
    EXPECT_EQ(fnv1a(bitmap->pixels), c.checksum) << std::hex << fnv1a(bitmap->pixels);
    // Every rewritten copy must decode to exactly the same pixels as the original, including the
    // copy that uses the kind of line end the file already has.
    for (std::string_view lineEnd : {"\r", "\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd == "\r" ? "CR" : lineEnd == "\n" ? "LF" : "CR LF");
        const auto converted = decode(withLineEnds(bytes, lineEnd));
        ASSERT_TRUE(converted);
        EXPECT_EQ(converted->pixels, bitmap->pixels);
    }
}

// Parameter names come from each file's stem, so a failing case names its document.
INSTANTIATE_TEST_SUITE_P(Files, CorpusPaletteThumbnail, testing::Values(
    CorpusThumbnail{"eps/exiv2_eps-flat_oodraw_ai-8-lev3.eps", 128, 104, 0x45faecbe18e18217},
    CorpusThumbnail{"eps/exiv2_eps-flat_oodraw_ai-cs5-lev3.eps", 128, 104, 0x45faecbe18e18217},
    CorpusThumbnail{"ai/lghs_logo.ai", 120, 128, 0x95a63ec7700c4e25},
    CorpusThumbnail{"ai/freifunktelgte_flyer.ai", 128, 44, 0x44c79d1913c95930},
    CorpusThumbnail{"ai/overlayscrollbars_v1_logo.ai", 128, 88, 0xe7b38e86c50b506e}),
    [](const auto& info) { return yftest::testName(std::filesystem::path(info.param.file).stem().string()); });

TEST(PaletteThumbnailImage, BitsPerPixelDoNotMatterAndZeroSizeGivesNone) {
    // Both calls below share these hex digits and differ only in bits per pixel, and the test
    // requires identical pixels, so the decoder must not depend on that argument.
    std::string digits(1536, '0');
    digits += "FD0601";
    auto one = AIPreviewExtensions::imageWithThumbnailDataString(digits, 3, 2, 1);
    auto eight = AIPreviewExtensions::imageWithThumbnailDataString(digits, 3, 2, 8);
    ASSERT_TRUE(one && eight);
    EXPECT_EQ(one->bitmap()->pixels, eight->bitmap()->pixels);
    EXPECT_EQ(one->size(), (platform::Size{3, 2}));
    // Zero width and height must give no image even though the digit string is unchanged.
    EXPECT_FALSE(AIPreviewExtensions::imageWithThumbnailDataString(digits, 0, 0, 8));
}

// Standard Base64 with '=' padding: each group of up to three bytes becomes four characters, so
// "Man" encodes to "TWFu" and a lone "M" to "TQ==".
std::string base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t v = std::uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= std::uint8_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= std::uint8_t(bytes[i + 2]);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += i + 1 < bytes.size() ? alphabet[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
        // The test out.size() % 77 == 76 fires once a line holds 76 characters: after 19 groups
        // the size is 76, the newline makes it 77, and the next break comes at 153.
        if (out.size() % 77 == 76) out += "\n";  // line ends as documents have them
    }
    return out;
}

TEST(Base64Image, DecodesThePictureInsideTheText) {
    // Fills a 3 by 2 bitmap with one packed colour, then encodes it as PNG and the PNG as Base64,
    // so decoding must undo both layers.
    auto bitmap = platform::Bitmap::make(3, 2);
    ASSERT_TRUE(bitmap);
    std::fill(bitmap->pixels.begin(), bitmap->pixels.end(), 0xFF00FF00u);
    const auto png = platform::encodePNG(*bitmap);
    ASSERT_TRUE(png);
    auto image = AIPreviewExtensions::imageWithBase64String(base64(*png));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (platform::Size{3, 2}));
    // Checks the bottom-right pixel, the last one in the picture.
    EXPECT_EQ(image->bitmap()->at(2, 1), 0xFF00FF00u);
}

TEST(Base64Image, NoPictureGivesNone) {
    // No text, empty text, valid Base64 that is not an image, and non-ASCII bytes ahead of valid
    // Base64 must each give no image.
    EXPECT_FALSE(AIPreviewExtensions::imageWithBase64String(std::nullopt));
    EXPECT_FALSE(AIPreviewExtensions::imageWithBase64String(""));
    EXPECT_FALSE(AIPreviewExtensions::imageWithBase64String(base64("plain text, no picture")));
    EXPECT_FALSE(AIPreviewExtensions::imageWithBase64String("\xC3\xA9" + base64("x")));
}

// A one-colour 8-bit picture: every row of index 0, packed.
std::string solidPict(int width, int height, platform::RGBA8 colour) {
    // Row length is rounded up to an even number of bytes: width 30 gives 30, and width 3 gives 4.
    const unsigned rowBytes = (unsigned(width) + 1) / 2 * 2;
    imgtest::PictWriter p(0, 0, height, width);
    p.headerOp(0, 0, height, width).op(0x98).pixMap(rowBytes, width, height, 0, 8, 1, 8);
    p.colorTable({colour});
    p.rect(0, 0, height, width).rect(0, 0, height, width).body.u16(0);
    // Every row is all zero bytes, so every pixel takes entry 0 of the one-entry colour table and
    // the whole picture is `colour`.
    p.rows(std::vector<std::string>(std::size_t(height), std::string(rowBytes, '\0')), rowBytes);
    return p.finish();
}

const platform::RGBA8 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

class ResourceForkPicture : public testing::Test {
protected:
    // The data file holds only a PostScript header line, so any picture found must come from the
    // fork that each test writes.
    void SetUp() override { yftest::writeFile(file_, "%!PS-Adobe-3.0"); }
    void expectPicture(double width, double height, platform::RGBA8 colour) {
        auto image = AIPreviewExtensions::imageWithResourceForkAtPath(file_);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), (platform::Size{width, height}));
        auto bitmap = image->bitmap();
        ASSERT_TRUE(bitmap);
        // Samples the centre pixel and undoes premultiplication before comparing it with the
        // expected opaque colour.
        EXPECT_EQ(platform::unpremultiply(bitmap->at(bitmap->width / 2, bitmap->height / 2)), colour);
    }
    yftest::TempDir dir_;
    std::filesystem::path file_ = dir_ / "Poster.eps";
};

// With resources 128 and 256 both present, the 300 by 200 blue picture from 256 must be the one
// returned.
TEST_F(ResourceForkPicture, AppleDoubleTakes256Before128) {
    yftest::writeAppleDoubleSidecar(file_, yftest::resourceFork({{"PICT", 128, solidPict(30, 20, kRed)},
                                                                 {"PICT", 256, solidPict(300, 200, kBlue)}}));
    expectPicture(300, 200, kBlue);
}

TEST_F(ResourceForkPicture, AttributeWithOnly128) {
    const std::string fork = yftest::resourceFork({{"PICT", 128, solidPict(30, 20, kRed)}});
    ASSERT_LT(fork.size(), 4000u);  // ext4 keeps attribute values within one block
    // Filesystems without user extended attributes skip the test rather than fail it.
    if (!yftest::setResourceForkAttribute(file_, fork)) GTEST_SKIP() << "no user extended attributes here";
    expectPicture(30, 20, kRed);
}

TEST_F(ResourceForkPicture, NoPictureGivesNone) {
    // A missing file, a file with no fork, and a fork whose only PICT has id 129 must each give
    // none.
    EXPECT_FALSE(AIPreviewExtensions::imageWithResourceForkAtPath(dir_ / "missing.eps"));
    EXPECT_FALSE(AIPreviewExtensions::imageWithResourceForkAtPath(file_));
    yftest::writeAppleDoubleSidecar(file_, yftest::resourceFork({{"PICT", 129, solidPict(4, 4, kRed)}}));
    EXPECT_FALSE(AIPreviewExtensions::imageWithResourceForkAtPath(file_));
    // Resource 256 is taken whenever it exists: one that is no picture gives none, not 128.
    yftest::writeAppleDoubleSidecar(file_, yftest::resourceFork({{"PICT", 128, solidPict(4, 4, kRed)},
                                                                 {"PICT", 256, "not a picture"}}));
    EXPECT_FALSE(AIPreviewExtensions::imageWithResourceForkAtPath(file_));
}

TEST(EPSImage, CorpusFileConvertedAndDrawn) {
    YF_REQUIRE_CORPUS();
    // The EPS file is rendered as a whole here, not through its embedded thumbnail.
    auto image = AIPreviewExtensions::imageWithContentsOfEPSFile(yftest::corpusDir() /
                                                                 "eps/exiv2_eps-flat_oodraw_ai-8-lev3.eps");
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->size().width, 213, 1);  // its bounding box (gs keeps the fractional one)
    EXPECT_NEAR(image->size().height, 170, 1);
    // Renders at about half the reported 213 by 170 size and samples the centre pixel (53, 42).
    auto bitmap = image->bitmapOfSize(106, 85);
    ASSERT_TRUE(bitmap);
    const platform::RGBA8 middle = platform::unpremultiply(bitmap->at(53, 42));
    EXPECT_EQ(middle.a, 255);
    EXPECT_LT(middle.r, 230);  // the grey drawing, not an empty page
}

TEST(EPSImage, NoPostScriptGivesNone) {
    yftest::TempDir dir;
    yftest::writeFile(dir / "text.eps", "just words");
    // Text with no PostScript in it and a path that does not exist must both give no image.
    EXPECT_FALSE(AIPreviewExtensions::imageWithContentsOfEPSFile(dir / "text.eps"));
    EXPECT_FALSE(AIPreviewExtensions::imageWithContentsOfEPSFile(dir / "missing.eps"));
}

}  // namespace
