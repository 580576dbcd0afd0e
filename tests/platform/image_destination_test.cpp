/*
 * Tests the ImageIO-style destination API that encodes one image to memory or to a file in a named
 * type. Each test builds a destination by type identifier and image count, adds images, then
 * finalizes, which is when bytes are written and success is reported. The tests check the list of
 * writable types, dimensions and pixels read back, BMP byte layout, quality affecting size,
 * refusal of bad types, counts and call orders, and file handling: a file appears only on success,
 * an old file survives failure, and links, devices and long names are handled.
 */
#include "platform/appkit/image_formats.hpp"
#include "platform/imageio/image_destination.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/image_file_checks.hpp"
#include "platform/image_test_support.hpp"
#include "support/test_support.hpp"

using namespace platform;
namespace fs = std::filesystem;

namespace {

using imgtest::ImageFileInfo;
using imgtest::imageFileInfo;

// Takes the bitmap by value and moves it into the new image, so callers can pass temporaries
// cheaply.
CGImageRef image(Bitmap b) { return CGImageCreateWithBitmap(std::move(b)); }

Dictionary quality(float q) { return Dictionary{{std::string(kCGImageDestinationLossyCompressionQuality), Value(q)}}; }

// Encodes a single image into a shared in-memory buffer and copies the bytes out. Gives nullopt
// when the type is refused at creation or when finalizing fails, so a test can assert on either
// without separate handling.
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
        // A fixed seed makes the noise, and so each encoded size, the same on every run.
        state = state * 1103515245 + 12345;
        // The top byte is forced to 255 so every pixel is opaque, and the colour takes 24 bits of
        // the state.
        p = 0xFF000000u | (state >> 8);
    }
    return b;
}

std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // Sorted so tests compare folder contents without depending on the order the directory lists
    // them.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(ImageDestination, ListsTheWritableTypes) {
    // The exact list, in this order, is what a caller receives; adding or reordering a writable
    // type changes this expectation.
    EXPECT_EQ(CGImageDestinationCopyTypeIdentifiers(),
              (std::vector<std::string>{"public.jpeg", "public.png", "com.compuserve.gif", "public.tiff",
                                        "com.microsoft.bmp", "public.jpeg-2000"}));
}

TEST(ImageDestination, EveryTypeWritesAFileOfThatTypeAndSize) {
    // Odd sizes and one pixel catch row-stride and padding mistakes; 40 x 33 has too many colours
    // for a GIF palette, so it goes through the quantizer.
    const std::pair<int, int> sizes[] = {{1, 1}, {7, 5}, {40, 33}};
    for (const std::string& type : CGImageDestinationCopyTypeIdentifiers())
        for (auto [w, h] : sizes) {
            const auto bytes = encodeToData(type, image(imgtest::patterned(w, h)));
            ASSERT_TRUE(bytes) << type << " " << w << "x" << h;
            // Reads the type and dimensions back from the file's own header, so a wrong row stride
            // or wrong type tag fails here.
            EXPECT_EQ(imageFileInfo(*bytes), (ImageFileInfo{type, w, h})) << type << " " << w << "x" << h;
        }
}

TEST(ImageDestination, LosslessTypesKeepThePixels) {
    const Bitmap source = imgtest::patterned(9, 6);
    for (const char* type : {"public.png", "public.tiff"}) {
        const auto bytes = encodeToData(type, image(source));
        ASSERT_TRUE(bytes);
        const auto back = std::string(type) == "public.png" ? decodePNG(*bytes) : decodeTIFF(*bytes);
        ASSERT_TRUE(back) << type;
        // The loop bounds match the 9 x 6 source picture.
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
    // For an opaque pixel premultiplication changes nothing, so this pixel's stored bytes equal
    // its straight colour.
    b.at(0, 0) = premultiply({200, 100, 50, 255});  // top left
    b.at(1, 1) = premultiply({0, 0, 255, 128});
    const auto bytes = encodeToData("com.microsoft.bmp", image(b));
    ASSERT_TRUE(bytes);
    // Bytes 10 to 13 of a BMP file header give the offset at which the pixel rows start.
    const std::size_t pixels = imgtest::detail::le32(*bytes, 10);
    // Rows are stored bottom up, as B, G, R, A.
    EXPECT_EQ(bytes->substr(pixels + 8, 4), std::string("\x32\x64\xC8\xFF", 4));
    // The bottom-right pixel starts 4 bytes in; its alpha byte keeps 128 and its red byte stays 0,
    // so colours are stored unpremultiplied.
    EXPECT_EQ(std::uint8_t((*bytes)[pixels + 4 + 3]), 128);
    EXPECT_EQ(std::uint8_t((*bytes)[pixels + 4 + 2]), 0);
}

TEST(ImageDestination, LowerQualityGivesSmallerLossyFiles) {
    for (const char* type : {"public.jpeg", "public.jpeg-2000"}) {
        // The same image is encoded at every quality, so only the quality setting can change the
        // size.
        const auto picture = image(noise(64, 64));
        const Dictionary best = quality(1.0f), half = quality(0.5f), least = quality(0.0f);
        const auto atBest = encodeToData(type, picture, &best);
        const auto atHalf = encodeToData(type, picture, &half);
        const auto atLeast = encodeToData(type, picture, &least);
        ASSERT_TRUE(atBest && atHalf && atLeast) << type;
        EXPECT_LT(atHalf->size(), atBest->size()) << type;
        // LE and not LT, since quality 0 may already be the encoder's smallest output at 0.5.
        EXPECT_LE(atLeast->size(), atHalf->size()) << type;
        // Out-of-range and non-number qualities are held to the range.
        const Dictionary above = quality(7.0f), nan = quality(std::nanf(""));
        // Equality with the quality-1 bytes needs a deterministic encoder, and shows 7 and NaN are
        // both treated as 1.
        EXPECT_EQ(encodeToData(type, picture, &above), atBest) << type;
        EXPECT_EQ(encodeToData(type, picture, &nan), atBest) << type;
    }
}

TEST(ImageDestination, RefusesWhatItCannotWrite) {
    auto data = std::make_shared<Data>();
    // Only exact type identifiers are accepted: a MIME type, a differently cased identifier, a
    // count of zero, a null buffer or a non-file URL all give no destination.
    EXPECT_FALSE(CGImageDestinationCreateWithData(data, "image/png", 1));
    EXPECT_FALSE(CGImageDestinationCreateWithData(data, "public.PNG", 1));
    EXPECT_FALSE(CGImageDestinationCreateWithData(data, "public.png", 0));
    EXPECT_FALSE(CGImageDestinationCreateWithData(nullptr, "public.png", 1));
    EXPECT_FALSE(CGImageDestinationCreateWithURL(URL{"http://example.com/a.png"}, "public.png", 1));

    // No image, a second image, finalizing twice, and a bitmap whose pixels do not match its size.
    auto empty = CGImageDestinationCreateWithData(data, "public.png", 1);
    // Finalizing with no image added fails.
    EXPECT_FALSE(CGImageDestinationFinalize(*empty));
    auto twice = CGImageDestinationCreateWithData(data, "public.png", 1);
    CGImageDestinationAddImage(*twice, image(imgtest::patterned(2, 2)), nullptr);
    CGImageDestinationAddImage(*twice, image(imgtest::patterned(2, 2)), nullptr);
    // Adding more images than the count given at creation makes finalizing fail.
    EXPECT_FALSE(CGImageDestinationFinalize(*twice));
    auto once = CGImageDestinationCreateWithData(data, "public.png", 1);
    CGImageDestinationAddImage(*once, image(imgtest::patterned(2, 2)), nullptr);
    EXPECT_TRUE(CGImageDestinationFinalize(*once));
    // A destination finalizes once; a second call fails even after a success.
    EXPECT_FALSE(CGImageDestinationFinalize(*once));
    // A 3 x 3 bitmap holding only 4 pixels has to be refused, not read past its end.
    Bitmap broken{3, 3, std::vector<std::uint32_t>(4, 0xFF000000u)};
    EXPECT_FALSE(encodeToData("com.microsoft.bmp", image(broken)));
}

TEST(ImageDestination, FileAppearsWholeOnlyOnSuccess) {
    yftest::TempDir dir;
    const fs::path target = dir / "thumb.png";
    auto destination = CGImageDestinationCreateWithURL(URL::fileURL(target.string()), "public.png", 1);
    ASSERT_TRUE(destination);
    // The target is written only at finalize, so a destination that is never finalized leaves no
    // file.
    EXPECT_FALSE(fs::exists(target));  // nothing at the target until finalized
    CGImageDestinationAddImage(*destination, image(imgtest::patterned(5, 4)), nullptr);
    ASSERT_TRUE(CGImageDestinationFinalize(*destination));
    EXPECT_EQ(imageFileInfo(yftest::readFile(target)), (ImageFileInfo{"public.png", 5, 4}));
    // Only the target remains in the folder, so no temporary file is left after success.
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"thumb.png"});
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // umask can only be read by setting it, so it is set and then put straight back; with a mask
    // of 022 the file must be mode 0644.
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
        // Failing for lack of an image must leave the existing file's contents as they were.
        EXPECT_FALSE(CGImageDestinationFinalize(*destination));  // no image added
    }
    {
        // This destination is destroyed without finalizing; the old file must still hold its bytes
        // afterwards.
        auto abandoned = CGImageDestinationCreateWithURL(URL::fileURL(old.string()), "public.png", 1);
        CGImageDestinationAddImage(*abandoned, image(imgtest::patterned(2, 2)), nullptr);
    }
    EXPECT_EQ(yftest::readFile(old), "old bytes");

    // A target that is a folder: the encoded file cannot take its place.
    fs::create_directory(dir / "folder.png");
    auto destination = CGImageDestinationCreateWithURL(URL::fileURL((dir / "folder.png").string()), "public.png", 1);
    ASSERT_TRUE(destination);
    CGImageDestinationAddImage(*destination, image(imgtest::patterned(2, 2)), nullptr);
    // Finalizing fails because a file cannot replace a folder, and the folder stays with no
    // leftover file beside it.
    EXPECT_FALSE(CGImageDestinationFinalize(*destination));
    EXPECT_TRUE(fs::is_directory(dir / "folder.png"));
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"folder.png", "old.png"}));
}

TEST(ImageDestination, FollowsLinksWritesDevicesInPlaceAndTakesLongNames) {
    yftest::TempDir dir;
    // Creates, adds one 3 x 3 image and finalizes; false means creation or finalizing failed.
    auto write = [](const fs::path& target) {
        auto destination = CGImageDestinationCreateWithURL(URL::fileURL(target.string()), "public.png", 1);
        if (!destination) return false;
        CGImageDestinationAddImage(*destination, image(imgtest::patterned(3, 3)), nullptr);
        return CGImageDestinationFinalize(*destination);
    };
    // A link stays a link; the file it names gets the picture.
    yftest::writeFile(dir / "real.png", "old");
    fs::create_symlink(dir / "real.png", dir / "link.png");
    ASSERT_TRUE(write(dir / "link.png"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    // The picture goes to the file the link names, while the link itself stays a link.
    EXPECT_EQ(imageFileInfo(yftest::readFile(dir / "real.png")), (ImageFileInfo{"public.png", 3, 3}));
    // A device keeps its name and kind (renaming over /dev/null would replace it).
    ASSERT_TRUE(write("/dev/null"));
    // /dev/null is written in place, so it is still a character device afterwards.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // A name at the length limit still leaves room for the temporary name beside it.
    const std::string longName(255, 'n');
    ASSERT_TRUE(write(dir / longName));
    // Only the link, the long-named file and the real file remain, so no temporary file is left
    // behind.
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"link.png", longName, "real.png"}));
}
