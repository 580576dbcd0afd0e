#include <gtest/gtest.h>

#include "platform/appkit/image.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/appkit/pdf_image_rep.hpp"
#include "platform/image_test_support.hpp"

using namespace platform;
using imgtest::rgba;

namespace {

const RGBA8 kRed{255, 0, 0, 255}, kClear{};

// Drawing code made of images drawn into rectangles, as the generator draws.
void redSquare(GraphicsContext& context) {
    static const auto red = Image::withBitmap(imgtest::filled(1, 1, kRed));
    red->draw(context, 0, 0, 5, 5);
}

TEST(ImageDrawing, DrawingsReplayAtEverySize) {
    auto image = Image::byDrawing({10, 5}, redSquare);
    ASSERT_TRUE(image->isValid());
    auto b = image->bitmap();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, 10);
    EXPECT_EQ(rgba(*b, 4, 2), kRed);
    EXPECT_EQ(rgba(*b, 5, 2), kClear);
    // Eight times larger and still a hard edge: drawn again, not scaled pixels.
    image->setSize({80, 40});
    b = image->bitmap();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, 80);
    EXPECT_EQ(rgba(*b, 39, 20), kRed);
    EXPECT_EQ(rgba(*b, 40, 20), kClear);
}

TEST(ImageDrawing, PDFPageDrawnIntoAnImageIsRedrawnWhenResized) {
    auto rep = PDFImageRep::withData(
        imgtest::tinyPDF({{{200, 100}, "1 0 0 rg 0 0 100 100 re f"}}));
    ASSERT_TRUE(rep);
    // As a page image is made: a small image with the page drawn into its whole rectangle.
    auto page = Image::byDrawing({20, 10}, [rep](GraphicsContext& context) { rep->draw(context, 0, 0, 20, 10); });
    page->setSize({200, 100});
    auto b = page->bitmap();
    ASSERT_TRUE(b);
    EXPECT_EQ(rgba(*b, 99, 50), kRed);
    EXPECT_EQ(rgba(*b, 100, 50), kClear);
    // A bitmap scaled the same way blurs the edge: the difference the redraw makes.
    auto scaled = Image::withBitmap(*rep->render(20, 10));
    scaled->setSize({200, 100});
    EXPECT_NE(rgba(*scaled->bitmap(), 100, 50), kClear);
}

TEST(ImageDrawing, BackgroundGoesOnlyBehindTransparentAreas) {
    struct Case {
        const char* name;
        double r, g, b;
        RGBA8 behindClear, behindHalfRed;
    } cases[] = {
        {"white", 1, 1, 1, {255, 255, 255, 255}, {255, 128, 128, 255}},
        {"gray", 0.5, 0.5, 0.5, {128, 128, 128, 255}, {191, 64, 64, 255}},
        {"black", 0, 0, 0, {0, 0, 0, 255}, {128, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        auto bitmap = *Bitmap::make(3, 1);
        bitmap.at(1, 0) = premultiply({255, 0, 0, 128});
        bitmap.at(2, 0) = premultiply({0, 0, 255, 255});
        auto image = Image::withBitmap(bitmap);
        fillBackground(*image, c.r, c.g, c.b);
        auto b = image->bitmap();
        ASSERT_TRUE(b);
        auto close = [](RGBA8 x, RGBA8 y) { return std::abs(x.r - y.r) <= 2 && std::abs(x.g - y.g) <= 2 && std::abs(x.b - y.b) <= 2 && x.a == y.a; };
        EXPECT_TRUE(close(rgba(*b, 0, 0), c.behindClear)) << c.name;
        EXPECT_TRUE(close(rgba(*b, 1, 0), c.behindHalfRed)) << c.name;
        EXPECT_EQ(rgba(*b, 2, 0), (RGBA8{0, 0, 255, 255})) << c.name;
    }
}

TEST(ImageDrawing, BackgroundStaysInsideTheImageWhenDrawnElsewhere) {
    auto image = Image::byDrawing({10, 10}, redSquare);
    fillBackground(*image, 1, 1, 1);
    // Drawn onto a green canvas, the white fill covers the green inside the image's rectangle
    // (it belongs to the image) and nothing outside it.
    auto green = Image::withBitmap(imgtest::filled(1, 1, {0, 255, 0, 255}));
    auto canvas = Image::byDrawing({20, 10}, [image, green](GraphicsContext& context) {
        green->draw(context, 0, 0, 20, 10);
        image->draw(context, 0, 0, 10, 10);
    });
    auto b = canvas->bitmap();
    ASSERT_TRUE(b);
    EXPECT_EQ(rgba(*b, 2, 2), kRed);
    EXPECT_EQ(rgba(*b, 8, 8), (RGBA8{255, 255, 255, 255}));
    EXPECT_EQ(rgba(*b, 15, 5), (RGBA8{0, 255, 0, 255}));
}

TEST(ImageDrawing, ThumbnailTIFFOfADrawnPage) {
    auto rep = PDFImageRep::withData(imgtest::tinyPDF({{{200, 100}, "1 0 0 rg 0 0 100 100 re f"}}));
    ASSERT_TRUE(rep);
    auto page = Image::byDrawing({128, 64}, [rep](GraphicsContext& context) { rep->draw(context, 0, 0, 128, 64); });
    fillBackground(*page, 1, 1, 1);
    auto tiff = TIFFRepresentation(*page);
    ASSERT_TRUE(tiff);
    auto b = decodeTIFF(*tiff);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, 128);
    EXPECT_EQ(b->height, 64);
    EXPECT_TRUE(b->isOpaque());
    EXPECT_EQ(rgba(*b, 10, 10), kRed);
    EXPECT_EQ(rgba(*b, 100, 10), (RGBA8{255, 255, 255, 255}));
}

}  // namespace
