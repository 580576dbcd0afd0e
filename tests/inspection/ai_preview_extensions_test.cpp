#include "inspection/ai_preview_extensions.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/scanner.hpp"
#include "support/test_support.hpp"

namespace {

// The palette thumbnail block as Illustrator writes it into a file:
//   %AI7_Thumbnail: W H BPP \r %%BeginData: N Hex Bytes \r %<hex>\r%<hex>... \r%%EndData
struct ThumbnailBlock {
    std::int32_t width = 0, height = 0, bpp = 0;
    std::string data;
};

std::optional<ThumbnailBlock> thumbnailBlock(const std::string& fileBytes) {
    platform::Scanner s = platform::Scanner::bytes(fileBytes);
    ThumbnailBlock b;
    if (!(s.scanUpToString("%AI7_Thumbnail:") && s.scanString("%AI7_Thumbnail:") && s.scanInt(&b.width) &&
          s.scanInt(&b.height) && s.scanInt(&b.bpp) && s.scanUpToString("Hex Bytes") && s.scanString("Hex Bytes\r") &&
          s.scanUpToString("\r%%End", &b.data)))
        return std::nullopt;
    return b;
}

std::uint64_t fnv1a(const std::vector<std::uint32_t>& pixels) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint32_t p : pixels)
        for (int shift = 0; shift < 32; shift += 8) h = (h ^ ((p >> shift) & 0xFF)) * 0x100000001b3ull;
    return h;
}

// Checked by eye once (YF_DUMP_THUMBNAILS=folder writes them as PNG) against the drawing rendered
// by gs: a grey rectangle with a dotted texture, 128 x 104. Both files carry the same thumbnail;
// an independent decode gave the same checksum.
struct CorpusThumbnail {
    const char* file;
    std::uint64_t checksum;
};

class CorpusPaletteThumbnail : public testing::TestWithParam<CorpusThumbnail> {};

TEST_P(CorpusPaletteThumbnail, DecodesToThePinnedPicture) {
    YF_REQUIRE_CORPUS();
    const auto block = thumbnailBlock(yftest::readFile(yftest::corpusDir() / GetParam().file));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->width, 128);
    EXPECT_EQ(block->height, 104);
    auto image = AIPreviewExtensions::imageWithThumbnailDataString(block->data, block->width, block->height, block->bpp);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (platform::Size{128, 104}));
    auto bitmap = image->bitmap();
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(bitmap->isOpaque());
    if (const char* out = std::getenv("YF_DUMP_THUMBNAILS")) {
        auto png = platform::encodePNG(*bitmap);
        ASSERT_TRUE(png);
        yftest::writeFile(std::filesystem::path(out) / (std::filesystem::path(GetParam().file).stem().string() + ".png"), *png);
    }
    EXPECT_EQ(fnv1a(bitmap->pixels), GetParam().checksum) << std::hex << fnv1a(bitmap->pixels);
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusPaletteThumbnail, testing::Values(
    CorpusThumbnail{"eps/exiv2_eps-flat_oodraw_ai-8-lev3.eps", 0x45faecbe18e18217},
    CorpusThumbnail{"eps/exiv2_eps-flat_oodraw_ai-cs5-lev3.eps", 0x45faecbe18e18217}));

TEST(PaletteThumbnailImage, BitsPerPixelDoNotMatterAndZeroSizeGivesNone) {
    std::string digits(1536, '0');
    digits += "FD0601";
    auto one = AIPreviewExtensions::imageWithThumbnailDataString(digits, 3, 2, 1);
    auto eight = AIPreviewExtensions::imageWithThumbnailDataString(digits, 3, 2, 8);
    ASSERT_TRUE(one && eight);
    EXPECT_EQ(one->bitmap()->pixels, eight->bitmap()->pixels);
    EXPECT_EQ(one->size(), (platform::Size{3, 2}));
    EXPECT_FALSE(AIPreviewExtensions::imageWithThumbnailDataString(digits, 0, 0, 8));
}

}  // namespace
