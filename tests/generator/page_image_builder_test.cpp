/*
 * Tests the page image builder through YFImageInfoFromInfo and YFImageFromInfo, feeding it
 * documents written into a fresh temporary folder. The helpers build each kind of input the
 * builder reads: PDFs, PNGs, Illustrator palette thumbnails, PICTs, AppleDouble resource-fork
 * sidecars, EPS files and XMP info dictionaries. build() reduces a result to the sizes of its
 * images and the total page count, so each case can compare plain values. Taken together, the
 * cases fix the order in which sources are tried for each document type, how the small-file
 * threshold and page limit choose among them, and how images are sized.
 */
#include "generator/page_image_builder.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "inspection/document_info_keys.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/foundation/value.hpp"
#include "support/document_fixtures.hpp"
#include "support/mac_fork_writer.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Image;
using platform::Size;

namespace platform {
// Lets gtest print a Size as "w x h" in failure messages; it sits in namespace platform so
// argument-dependent lookup finds it.
void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }
}  // namespace platform

namespace {

// Type identifiers passed as the document type; the cases show the builder choosing its sources by
// them, for example an EPS ignoring InDesign page previews in the info dictionary.
constexpr const char* kAI = "com.adobe.illustrator.ai-image";
constexpr const char* kInDesign = "com.adobe.indesign-document";
constexpr const char* kINX = "com.adobe.indesign-interchange";
constexpr const char* kEPS = "com.adobe.encapsulated-postscript";
constexpr const char* kFreeHand = "com.macromedia.freehand.fh11-image";

// A PDF of `pages` pages of 200 x 100 points, each with a red square on its left half and nothing
// (transparency) on its right half.
std::string pdfWithPages(int pages) { return yftest::pdfWithPages(pages, 200, 100, yftest::Paper::transparent); }

// A PNG of w x h opaque blue pixels.
std::string png(int w, int h) {
    // Every pixel has alpha 255, so premultiplying leaves the blue unchanged.
    auto bitmap = platform::Bitmap::make(w, h);
    for (auto& px : bitmap->pixels) px = platform::premultiply({0, 0, 255, 255});
    return *platform::encodePNG(*bitmap);
}

// Gives an empty dictionary when bytes is nullopt, which lets the InDesign cases build page
// entries that carry no image.
Dictionary imageRecord(std::string_view key, std::optional<std::string> bytes) {
    Dictionary d;
    if (bytes) d.set(key, yftest::base64(*bytes));
    return d;
}

// The palette thumbnail block as Illustrator writes it: a 256-colour palette whose entry 5 is red,
// then a run of two pixels of entry 5. Lines end in CR as on a Mac, or as given.
std::string paletteThumbnailBlock(const std::string& lineEnd = "\r") {
    // 256 entries of 6 hex digits make 1536 characters, which the loop below splits into 24 lines
    // of 64.
    std::string hex;
    for (int i = 0; i < 256; ++i) hex += i == 5 ? "FF0000" : "000000";
    std::string lines;
    for (std::size_t i = 0; i < hex.size(); i += 64) lines += "%" + hex.substr(i, 64) + lineEnd;
    // The "2 1" in the header line gives the 2 x 1 size that the palette cases expect.
    return "%AI7_Thumbnail: 2 1 8" + lineEnd + "%%BeginData: 1600 Hex Bytes" + lineEnd + lines + "%FD0205" + lineEnd +
           "%%EndData" + lineEnd;
}

// Two raw-text markers for the Illustrator fallback: a compatibility line, and an XMP packet whose
// format is PDF, each appended after the PDF bytes.
const std::string kCompatibilityLine = "%_1 /Bool (kAIParametersPDFCompatibility)\n";
const std::string kPDFPacket =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><dc:format>application/pdf</dc:format></x:xmpmeta>\n";

// One PICT of w x h pixels, 32-bit direct pixels unpacked (rows under 8 bytes are never packed).
std::string pict(int w, int h) {
    std::string s;
    // The lambdas only append; the comma expressions below just sequence the appends in order.
    auto u16 = [&](unsigned v) { yftest::putU16(s, v); };
    auto u32 = [&](std::uint32_t v) { yftest::putU32(s, v); };
    // Appends four 16-bit values: 0, 0, h, w.
    auto rect = [&] { u16(0), u16(0), u16(unsigned(h)), u16(unsigned(w)); };
    u16(0), rect(), u16(0x0011), u16(0x02FF);
    u16(0x0C00), u16(0xFFFE), u16(0), u32(72u << 16), u32(72u << 16), rect(), u32(0);
    u16(0x009A), u32(0xFF);
    // Row bytes are 4 * w, since each pixel below takes 4 bytes, with the high bit set.
    u16(unsigned(4 * w) | 0x8000), rect(), u16(0), u16(1), u32(0), u32(72u << 16), u32(72u << 16);
    u16(16), u16(32), u16(3), u16(8), u32(0), u32(0), u32(0);
    rect(), rect(), u16(0);
    // Every pixel gets the same four bytes, so the picture is one flat colour.
    for (int i = 0; i < w * h; ++i) s += std::string("\0\x20\xC0\x20", 4);
    u16(0x00FF);
    return s;
}

// An AppleDouble sidecar holding a resource fork, beside `file`.
void writeForkBeside(const fs::path& file, const std::string& fork) {
    std::string s;
    // The header is 4 + 4 + 16 + 2 = 26 bytes and the single entry is 12, so the offset 26 + 12 =
    // 38 puts the fork directly after the entry.
    yftest::putU32(s, 0x00051607), yftest::putU32(s, 0x00020000);
    s += std::string(16, '\0');
    yftest::putU16(s, 1);
    yftest::putU32(s, 2), yftest::putU32(s, 26 + 12), yftest::putU32(s, std::uint32_t(fork.size()));
    // The sidecar is named "._" plus the file's name and sits in the same folder.
    yftest::writeFile(file.parent_path() / ("._" + file.filename().string()), s + fork);
}

// sizes holds every returned image in order; total is set only when the result carries a total
// page count.
struct Result {
    std::vector<Size> sizes;
    std::optional<std::int64_t> total;
};

// A null result gives an empty Result, so "no images" cases just compare against an empty vector;
// a non-null result without images fails the test. max defaults to 64 x 48.
Result build(const fs::path& path, std::optional<std::string_view> type, const Dictionary* info,
             std::uint64_t threshold, std::int64_t limit, bool fit = false, Size max = {64, 48}) {
    Result r;
    auto result = YFImageInfoFromInfo(platform::URL::fileURL(path.string()), type, nullptr, info, threshold, fit,
                                      max.width, max.height, limit);
    if (!result) return r;
    const Array* images = result->array(YFImageInfoImages);
    EXPECT_TRUE(images && !images->empty());
    if (!images) return r;
    for (const auto& v : *images) r.sizes.push_back(v.image()->size());
    if (const auto* total = result->get(YFImageInfoTotalNumberOfPages)) r.total = total->longLongValue();
    return r;
}

// Each test gets a new folder, and HOME points at it, so the preference plist is read from there
// and no real setting leaks in. dir is declared before home, so it exists before HOME is set and
// outlives the restore.
class PageImageBuilder : public ::testing::Test {
protected:
    yftest::TempDir dir;
    yftest::ScopedEnv home{"HOME", dir.path().c_str()};

    fs::path file(const std::string& name, const std::string& bytes) {
        fs::path p = dir / name;
        yftest::writeFile(p, bytes);
        return p;
    }
    // Writes a plist holding only the background colour name; the name is pasted in without
    // escaping.
    void setBackground(const std::string& name) {
        fs::create_directories(dir / "Library/Preferences");
        yftest::writeFile(dir / "Library/Preferences/com.carrowby.Carrowby.plist",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>Image Background Color Name</key><string>" + name + "</string></dict></plist>\n");
    }
};

// Declares the format as PDF, plus an XMP thumbnail only when one is given.
Dictionary pdfInfo(std::optional<std::string> thumbnail = std::nullopt) {
    Dictionary info;
    info.set(BKXMPFormatKey, "application/pdf");
    if (thumbnail) info.set(BKXMPThumbnailsKey, Array{imageRecord(BKXMPThumbnailImageKey, thumbnail)});
    return info;
}

// 200 x 100 fitted into 64 x 48 uses scale min(0.32, 0.48) = 0.32, giving 64 x 32. With threshold
// size - 1 the file counts as large, so the 5 x 3 XMP thumbnail is used and no total is reported.
TEST_F(PageImageBuilder, RendersThePdfContentUpToThePageLimitWhenTheFileIsSmall) {
    const fs::path doc = file("pages.ai", pdfWithPages(30));
    const std::uint64_t size = fs::file_size(doc);
    const Dictionary info = pdfInfo(png(5, 3));
    struct Case {
        std::int64_t limit;
        std::uint64_t threshold;
        std::size_t images;
        std::optional<std::int64_t> total;
        Size first;
    } cases[] = {
        {20, size, 20, 30, {64, 32}},     // a size equal to the threshold is small
        {0, size, 30, 30, {64, 32}},      // 0: every page
        {1, size, 1, 30, {64, 32}},
        {20, size - 1, 1, {}, {5, 3}},    // one byte above: the XMP thumbnail instead
        {-1, size, 1, {}, {5, 3}},        // a negative limit renders nothing; later sources go on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + " threshold " + std::to_string(c.threshold));
        Result r = build(doc, kAI, &info, c.threshold, c.limit);
        ASSERT_EQ(r.sizes.size(), c.images);
        EXPECT_EQ(r.total, c.total);
        for (const Size& s : r.sizes) EXPECT_EQ(s, c.first);
    }
}

// The default case runs first, before any plist exists; each later case overwrites it. In the 64 x
// 32 image, x = 10 falls in the red left half and x = 54 in the transparent right half, where the
// background shows; an unknown name such as Purple gives white.
TEST_F(PageImageBuilder, FirstImageOfAPdfIsItsFirstPageFittedAndPaintedOnTheBackground) {
    const fs::path doc = file("pages.ai", pdfWithPages(3));
    const Dictionary info = pdfInfo();
    struct Case {
        const char* name;  // the setting; null: none stored (white)
        platform::RGBA8 right;
    } cases[] = {
        {nullptr, {255, 255, 255, 255}}, {"White", {255, 255, 255, 255}}, {"None", {0, 0, 0, 0}},
        {"Gray", {128, 128, 128, 255}},  {"Black", {0, 0, 0, 255}},       {"Purple", {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(default)");
        if (c.name) setBackground(c.name);
        // The threshold is 1 << 20 = 1048576 bytes, far above the size of the 3-page PDF, so it is
        // rendered.
        auto image = YFImageFromInfo(platform::URL::fileURL(doc.string()), kAI, nullptr, &info, 1 << 20, false, 64, 48);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), (Size{64, 32}));
        auto bitmap = image->bitmap();
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(platform::unpremultiply(bitmap->at(10, 16)), (platform::RGBA8{255, 0, 0, 255}));
        EXPECT_EQ(platform::unpremultiply(bitmap->at(54, 16)), c.right);
    }
}

// Page entries without an image still use up the limit: with limit 2 and entries {none, 5x5, 6x6},
// only 5 x 5 comes back. A thumbnail that does not decode is passed over for the previews.
TEST_F(PageImageBuilder, InDesignTakesAValidThumbnailElsePagePreviewsUpToTheLimit) {
    const fs::path doc = file("doc.indd", "not much of a document");
    auto info = [](std::optional<std::string> thumbnail, std::vector<std::optional<std::string>> pages) {
        Dictionary d;
        if (thumbnail) d.set(BKXMPThumbnailsKey, Array{imageRecord(BKXMPThumbnailImageKey, thumbnail)});
        Array list;
        for (auto& p : pages) list.emplace_back(imageRecord(BKXMPPageInfoImageKey, p));
        d.set(BKXMPPageInfoKey, list);
        return d;
    };
    struct Case {
        const char* name;
        const char* type;
        Dictionary info;
        std::int64_t limit;
        std::vector<Size> sizes;
    } cases[] = {
        {"thumbnail first", kInDesign, info(png(9, 9), {png(4, 4)}), 0, {{9, 9}}},
        {"three previews, limit 2", kInDesign, info({}, {png(4, 4), png(5, 5), png(6, 6)}), 2, {{4, 4}, {5, 5}}},
        {"invalid thumbnail", kInDesign, info("not a picture", {png(4, 4)}), 0, {{4, 4}}},
        {"entries without image count", kINX, info({}, {std::nullopt, png(5, 5), png(6, 6)}), 2, {{5, 5}}},
        {"negative limit", kInDesign, info({}, {png(4, 4)}), -1, {}},
        {"no info for other types", kEPS, info({}, {png(4, 4)}), 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build(doc, c.type, &c.info, 0, c.limit).sizes, c.sizes);
    }
}

// A threshold equal to the file's size makes it small; a threshold of 0 makes any non-empty file
// large. No case reports a total page count.
TEST_F(PageImageBuilder, IllustratorFallsBackThroughRawXmpTextMarkersAndWholeFile) {
    const std::string pdf = pdfWithPages(1);
    const std::string palette = paletteThumbnailBlock();
    struct Case {
        const char* name;
        std::string bytes;
        bool small;
        Size size;
    } cases[] = {
        {"packet declares PDF, small", pdf + kPDFPacket, true, {200, 100}},
        {"compatibility line, small", pdf + kCompatibilityLine + palette, true, {200, 100}},
        {"compatibility line, large: palette", pdf + kCompatibilityLine + palette, false, {2, 1}},
        // The block is read from the start of the file, so a file under 512 KB is searched too.
        {"palette only", "%!PS-Adobe-3.0\n%%Creator: test\n" + palette + "%%EndComments\n", false, {2, 1}},
        {"palette only, LF line ends", "%!PS-Adobe-3.0\n" + paletteThumbnailBlock("\n") + "%%EndComments\n", false, {2, 1}},
        {"nothing else: the whole file, any size", pdf, false, {200, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path doc = file("doc.ai", c.bytes);
        const std::uint64_t threshold = c.small ? fs::file_size(doc) : 0;
        Result r = build(doc, kAI, nullptr, threshold, 0);
        ASSERT_EQ(r.sizes.size(), 1u);
        EXPECT_EQ(r.sizes[0], c.size);
        EXPECT_FALSE(r.total);
    }
}

// Only a PNG starting at exactly byte 92 is found; one byte earlier, or a 50-byte file, gives
// nothing.
TEST_F(PageImageBuilder, FreeHandPreviewIsTheBytesFromOffset92) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Size> sizes;
    } cases[] = {
        {"PNG at 92", std::string(92, 'F') + png(7, 3), {{7, 3}}},
        {"PNG at 91", std::string(91, 'F') + png(7, 3), {}},
        {"short file", std::string(50, 'F'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path doc = file("doc.fh11", c.bytes);
        EXPECT_EQ(build(doc, kFreeHand, nullptr, 0, 0).sizes, c.sizes);  // the size does not matter
    }
}

// The fork holds PICTs 3 x 2 (id 128) and 1 x 2 (id 256); every type returns the 1 x 2 one.
// Without a sidecar, or without the file, there is no image.
TEST_F(PageImageBuilder, ResourceForkPictureIsTheLastSourceOfEveryType) {
    const fs::path doc = file("doc.bin", "no picture in here");
    writeForkBeside(doc, yftest::resourceFork({{"PICT", 128, pict(3, 2)}, {"PICT", 256, pict(1, 2)}}));
    for (const char* type : {"public.data", kInDesign, kINX, kEPS, kFreeHand, kAI}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(build(doc, type, nullptr, 0, 0).sizes, (std::vector<Size>{{1, 2}}));
    }
    const fs::path bare = file("bare.bin", "no picture in here");
    EXPECT_TRUE(build(bare, "public.data", nullptr, 1 << 20, 0).sizes.empty());
    EXPECT_TRUE(build(dir / "missing.bin", kAI, nullptr, 1 << 20, 0).sizes.empty());
}

// An EPS of w x h points, blue all over, then `tail`.
std::string eps(int w, int h, const std::string& tail = "showpage\n") {
    // The bounding box and the blue rectfill both cover w x h, so the whole box is painted.
    const std::string size = std::to_string(w) + " " + std::to_string(h);
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + size + "\n0 0 1 setrgbcolor 0 0 " + size +
           " rectfill\n" + tail + "%%EOF\n";
}

// 14000 x 7000 into 256 x 256 gives 256 x 128. Under a 20000-pixel limit, 200 x 100 = 20000 is the
// largest 2:1 picture allowed. Fitting 40 x 20 into 1440 x 900 uses scale min(36, 45) = 36, giving
// 1440 x 720.
TEST_F(PageImageBuilder, EpsIsDrawnWholeWhenSmallAtTheSizeItIsShown) {
    struct Case {
        const char* name;
        std::string bytes;
        bool small, fit;
        Size max;
        std::vector<Size> sizes;
        std::uint64_t pixelLimit = platform::kDefaultMaxBitmapPixels;
    } cases[] = {
        {"thumbnail: its own size", eps(40, 20), true, false, {64, 48}, {{40, 20}}},
        {"thumbnail: no larger than shown", eps(400, 200), true, false, {64, 48}, {{64, 32}}},
        {"thumbnail of a poster", eps(14000, 7000), true, false, {256, 256}, {{256, 128}}},
        // With the bitmap limit lowered to 20,000 pixels: the largest picture it allows.
        {"thumbnail as large as there can be", eps(14000, 7000), true, false, {4e9, 4e9}, {{200, 100}}, 20000},
        {"preview: fitted to the box", eps(40, 20), true, true, {1440, 900}, {{1440, 720}}},
        {"above the threshold", eps(40, 20), false, false, {64, 48}, {}},
        // A picture gs cannot draw gives way to the next source: here the resource fork's.
        {"a PostScript error", eps(40, 20, "/undefined-name-here foo\n"), true, false, {64, 48}, {{1, 2}}},
        {"nothing drawn", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 20\nshowpage\n", true, false, {64, 48}, {{1, 2}}},
        {"a DOS EPS whose section lies past its end", std::string("\xc5\xd0\xd3\xc6\x20\0\0\0\xc2\x67\0\0", 12) +
             std::string(18, '\0'), true, false, {64, 48}, {{1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path doc = file("doc.eps", c.bytes);
        if (c.sizes == std::vector<Size>{{1, 2}}) writeForkBeside(doc, yftest::resourceFork({{"PICT", 256, pict(1, 2)}}));
        // The limit is global, so it is restored before any ASSERT can return early and leave it
        // lowered for later tests.
        platform::setMaxBitmapPixels(c.pixelLimit);
        Result r = build(doc, kEPS, nullptr, c.small ? fs::file_size(doc) : fs::file_size(doc) - 1, 0, c.fit, c.max);
        platform::setMaxBitmapPixels(platform::kDefaultMaxBitmapPixels);
        ASSERT_EQ(r.sizes.size(), c.sizes.size());
        for (std::size_t i = 0; i < r.sizes.size(); ++i) {
            EXPECT_NEAR(r.sizes[i].width, c.sizes[i].width, 0.5);
            EXPECT_NEAR(r.sizes[i].height, c.sizes[i].height, 0.5);
        }
        fs::remove(dir / "._doc.eps");
    }
}

// CountedProgram counts runs of gs. Producing the image and then asking for its TIFF must take one
// run in all. 400 x 200 into 64 x 48 gives width 64, and (32, 16) is the centre of the 64 x 32
// result.
TEST_F(PageImageBuilder, AThumbnailDrawnByGhostscriptCostsOneRun) {
    const fs::path doc = file("doc.eps", eps(400, 200));
    yftest::CountedProgram gs("gs");
    auto image = YFImageFromInfo(platform::URL::fileURL(doc.string()), kEPS, nullptr, nullptr, 1 << 20, false, 64, 48);
    ASSERT_TRUE(image);
    const auto tiff = platform::TIFFRepresentation(*image);
    ASSERT_TRUE(tiff);
    const auto bitmap = platform::decodeTIFF(*tiff);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 64);
    EXPECT_EQ(platform::unpremultiply(bitmap->at(32, 16)), (platform::RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(gs.runs(), 1);
}

// 100 x 50 into 1440 x 900 uses scale min(14.4, 18) = 14.4, giving 1440 x 720; into 40 x 40, scale
// 0.4 gives 40 x 20. A zero width means no box, so the image is left as it is.
TEST_F(PageImageBuilder, FitToSizeScalesEveryImageToMeetTheBox) {
    const fs::path doc = file("doc.fh11", std::string(92, 'F') + png(100, 50));
    struct Case {
        Size max;
        Size expected;
    } cases[] = {
        {{1440, 900}, {1440, 720}},  // smaller images grow
        {{40, 40}, {40, 20}},        // larger ones shrink
        {{100, 50}, {100, 50}},      // exactly the box: untouched
        {{0, 900}, {100, 50}},       // no box: nothing scaled
    };
    for (const auto& c : cases) {
        Result r = build(doc, kFreeHand, nullptr, 0, 0, true, c.max);
        ASSERT_EQ(r.sizes.size(), 1u);
        // The scale is held in single precision and the size is not rounded.
        EXPECT_NEAR(r.sizes[0].width, c.expected.width, 1e-3);
        EXPECT_NEAR(r.sizes[0].height, c.expected.height, 1e-3);
    }
}

}  // namespace
