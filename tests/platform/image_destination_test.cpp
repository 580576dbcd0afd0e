#include "platform/imageio/image_destination.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "platform/image_test_support.hpp"
#include "support/test_support.hpp"

using namespace platform;
namespace fs = std::filesystem;

namespace {

struct PixelSize {
    int width = 0, height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

std::uint32_t le16(const std::string& s, std::size_t at) {
    return std::uint8_t(s[at]) | (std::uint8_t(s[at + 1]) << 8);
}
std::uint32_t le32(const std::string& s, std::size_t at) { return le16(s, at) | (le16(s, at + 2) << 16); }
std::uint32_t be16(const std::string& s, std::size_t at) {
    return (std::uint8_t(s[at]) << 8) | std::uint8_t(s[at + 1]);
}
std::uint32_t be32(const std::string& s, std::size_t at) { return (be16(s, at) << 16) | be16(s, at + 2); }

// Each format's pixel size read from its own header, without the encoder's library.
std::optional<PixelSize> jpegSize(const std::string& s) {
    if (s.rfind("\xFF\xD8", 0) != 0) return std::nullopt;
    for (std::size_t at = 2; at + 9 < s.size();) {
        if (std::uint8_t(s[at]) != 0xFF) return std::nullopt;
        const std::uint8_t marker = s[at + 1];
        if (marker == 0xC0 || marker == 0xC2) return PixelSize{int(be16(s, at + 7)), int(be16(s, at + 5))};
        at += 2 + be16(s, at + 2);
    }
    return std::nullopt;
}
std::optional<PixelSize> gifSize(const std::string& s) {
    if (s.rfind("GIF89a", 0) != 0 || s.back() != ';') return std::nullopt;
    return PixelSize{int(le16(s, 6)), int(le16(s, 8))};
}
std::optional<PixelSize> bmpSize(const std::string& s) {
    if (s.rfind("BM", 0) != 0 || le32(s, 2) != s.size()) return std::nullopt;
    return PixelSize{int(le32(s, 18)), int(le32(s, 22))};
}
std::optional<PixelSize> jp2Size(const std::string& s) {
    if (s.rfind(std::string("\0\0\0\x0CjP  \r\n\x87\n", 12), 0) != 0) return std::nullopt;
    const auto at = s.find("ihdr");
    if (at == std::string::npos) return std::nullopt;
    return PixelSize{int(be32(s, at + 8)), int(be32(s, at + 4))};
}
std::optional<PixelSize> decodedSize(std::optional<Bitmap> b) {
    if (!b) return std::nullopt;
    return PixelSize{b->width, b->height};
}

struct Format {
    const char* type;
    std::function<std::optional<PixelSize>(const std::string&)> size;
};

const Format kFormats[] = {
    {"public.jpeg", jpegSize},
    {"public.png", [](const std::string& s) { return decodedSize(decodePNG(s)); }},
    {"com.compuserve.gif", gifSize},
    {"public.tiff", [](const std::string& s) { return decodedSize(decodeTIFF(s)); }},
    {"com.microsoft.bmp", bmpSize},
    {"public.jpeg-2000", jp2Size},
};

CGImageRef image(Bitmap b) { return CGImageCreateWithBitmap(std::move(b)); }

Dictionary quality(float q) { return Dictionary{{std::string(kCGImageDestinationLossyCompressionQuality), Value(q)}}; }

std::optional<std::string> encodeToData(const std::string& type, CGImageRef picture, const Dictionary* props = nullptr) {
    auto data = std::make_shared<Data>();
    auto destination = CGImageDestinationCreateWithData(data, type, 1);
    if (!destination) return std::nullopt;
    CGImageDestinationAddImage(*destination, std::move(picture), props);
    if (!CGImageDestinationFinalize(*destination)) return std::nullopt;
    return std::string(data->begin(), data->end());
}

// Noise compresses badly, so quality differences show in the size.
Bitmap noise(int w, int h) {
    auto b = *Bitmap::make(w, h);
    std::uint32_t state = 12345;
    for (auto& p : b.pixels) {
        state = state * 1103515245 + 12345;
        p = 0xFF000000u | (state >> 8);
    }
    return b;
}

std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(ImageDestination, ListsTheWritableTypes) {
    EXPECT_EQ(CGImageDestinationCopyTypeIdentifiers(),
              (std::vector<std::string>{"public.jpeg", "public.png", "com.compuserve.gif", "public.tiff",
                                        "com.microsoft.bmp", "public.jpeg-2000"}));
}

TEST(ImageDestination, EveryTypeWritesAFileOfThatTypeAndSize) {
    // Odd sizes and one pixel catch row-stride and padding mistakes; 300 colours make GIF quantize.
    const PixelSize sizes[] = {{1, 1}, {7, 5}, {40, 33}};
    for (const Format& f : kFormats)
        for (PixelSize size : sizes) {
            const auto bytes = encodeToData(f.type, image(imgtest::patterned(size.width, size.height)));
            ASSERT_TRUE(bytes) << f.type << " " << size.width << "x" << size.height;
            EXPECT_EQ(f.size(*bytes), size) << f.type << " " << size.width << "x" << size.height;
        }
}

TEST(ImageDestination, LosslessTypesKeepThePixels) {
    const Bitmap source = imgtest::patterned(9, 6);
    for (const char* type : {"public.png", "public.tiff"}) {
        const auto bytes = encodeToData(type, image(source));
        ASSERT_TRUE(bytes);
        const auto back = std::string(type) == "public.png" ? decodePNG(*bytes) : decodeTIFF(*bytes);
        ASSERT_TRUE(back) << type;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x) {
                // Translucent pixels may round differently through premultiplication.
                if (imgtest::rgba(source, x, y).a != 255) continue;
                EXPECT_EQ(imgtest::rgba(*back, x, y), imgtest::rgba(source, x, y)) << type << " " << x << "," << y;
            }
    }
}

TEST(ImageDestination, BMPKeepsStraightColourAndAlphaBottomUp) {
    auto b = *Bitmap::make(2, 2);
    b.at(0, 0) = premultiply({200, 100, 50, 255});  // top left
    b.at(1, 1) = premultiply({0, 0, 255, 128});
    const auto bytes = encodeToData("com.microsoft.bmp", image(b));
    ASSERT_TRUE(bytes);
    const std::size_t pixels = le32(*bytes, 10);
    // Rows are stored bottom up, as B, G, R, A.
    EXPECT_EQ(bytes->substr(pixels + 8, 4), std::string("\x32\x64\xC8\xFF", 4));
    EXPECT_EQ(std::uint8_t((*bytes)[pixels + 4 + 3]), 128);
    EXPECT_EQ(std::uint8_t((*bytes)[pixels + 4 + 2]), 0);
}

TEST(ImageDestination, LowerQualityGivesSmallerLossyFiles) {
    for (const char* type : {"public.jpeg", "public.jpeg-2000"}) {
        const auto picture = image(noise(64, 64));
        const Dictionary best = quality(1.0f), half = quality(0.5f), least = quality(0.0f);
        const auto atBest = encodeToData(type, picture, &best);
        const auto atHalf = encodeToData(type, picture, &half);
        const auto atLeast = encodeToData(type, picture, &least);
        ASSERT_TRUE(atBest && atHalf && atLeast) << type;
        EXPECT_LT(atHalf->size(), atBest->size()) << type;
        EXPECT_LE(atLeast->size(), atHalf->size()) << type;
        // Out-of-range and non-number qualities are held to the range.
        const Dictionary above = quality(7.0f), nan = quality(std::nanf(""));
        EXPECT_EQ(encodeToData(type, picture, &above), atBest) << type;
        EXPECT_EQ(encodeToData(type, picture, &nan), atBest) << type;
    }
}

TEST(ImageDestination, RefusesWhatItCannotWrite) {
    auto data = std::make_shared<Data>();
    EXPECT_FALSE(CGImageDestinationCreateWithData(data, "image/png", 1));
    EXPECT_FALSE(CGImageDestinationCreateWithData(data, "public.PNG", 1));
    EXPECT_FALSE(CGImageDestinationCreateWithData(data, "public.png", 0));
    EXPECT_FALSE(CGImageDestinationCreateWithData(nullptr, "public.png", 1));
    EXPECT_FALSE(CGImageDestinationCreateWithURL(URL{"http://example.com/a.png"}, "public.png", 1));

    // No image, a second image, finalizing twice, and a bitmap whose pixels do not match its size.
    auto empty = CGImageDestinationCreateWithData(data, "public.png", 1);
    EXPECT_FALSE(CGImageDestinationFinalize(*empty));
    auto twice = CGImageDestinationCreateWithData(data, "public.png", 1);
    CGImageDestinationAddImage(*twice, image(imgtest::patterned(2, 2)), nullptr);
    CGImageDestinationAddImage(*twice, image(imgtest::patterned(2, 2)), nullptr);
    EXPECT_FALSE(CGImageDestinationFinalize(*twice));
    auto once = CGImageDestinationCreateWithData(data, "public.png", 1);
    CGImageDestinationAddImage(*once, image(imgtest::patterned(2, 2)), nullptr);
    EXPECT_TRUE(CGImageDestinationFinalize(*once));
    EXPECT_FALSE(CGImageDestinationFinalize(*once));
    Bitmap broken{3, 3, std::vector<std::uint32_t>(4, 0xFF000000u)};
    EXPECT_FALSE(encodeToData("com.microsoft.bmp", image(broken)));
}

TEST(ImageDestination, FileAppearsWholeOnlyOnSuccess) {
    yftest::TempDir dir;
    const fs::path target = dir / "thumb.png";
    auto destination = CGImageDestinationCreateWithURL(URL::fileURL(target.string()), "public.png", 1);
    ASSERT_TRUE(destination);
    EXPECT_FALSE(fs::exists(target));  // nothing at the target until finalized
    CGImageDestinationAddImage(*destination, image(imgtest::patterned(5, 4)), nullptr);
    ASSERT_TRUE(CGImageDestinationFinalize(*destination));
    EXPECT_EQ(decodedSize(decodePNG(yftest::readFile(target))), (PixelSize{5, 4}));
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"thumb.png"});
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    const mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(ImageDestination, FailedOrAbandonedFileLeavesNothingBehind) {
    yftest::TempDir dir;
    // A folder that does not exist: no destination at all.
    EXPECT_FALSE(CGImageDestinationCreateWithURL(URL::fileURL((dir / "missing/thumb.png").string()), "public.png", 1));

    // An old file survives a failed write untouched.
    const fs::path old = dir / "old.png";
    yftest::writeFile(old, "old bytes");
    {
        auto destination = CGImageDestinationCreateWithURL(URL::fileURL(old.string()), "public.png", 1);
        ASSERT_TRUE(destination);
        EXPECT_FALSE(CGImageDestinationFinalize(*destination));  // no image added
    }
    {
        auto abandoned = CGImageDestinationCreateWithURL(URL::fileURL(old.string()), "public.png", 1);
        CGImageDestinationAddImage(*abandoned, image(imgtest::patterned(2, 2)), nullptr);
    }
    EXPECT_EQ(yftest::readFile(old), "old bytes");

    // A target that is a folder: the encoded file cannot take its place.
    fs::create_directory(dir / "folder.png");
    auto destination = CGImageDestinationCreateWithURL(URL::fileURL((dir / "folder.png").string()), "public.png", 1);
    ASSERT_TRUE(destination);
    CGImageDestinationAddImage(*destination, image(imgtest::patterned(2, 2)), nullptr);
    EXPECT_FALSE(CGImageDestinationFinalize(*destination));
    EXPECT_TRUE(fs::is_directory(dir / "folder.png"));
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"folder.png", "old.png"}));
}
