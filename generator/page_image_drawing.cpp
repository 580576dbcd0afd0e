#include "generator/page_image_drawing.hpp"

#include <cmath>
#include <cstdint>

#include "platform/appkit/pdf_image_rep.hpp"

using platform::Bitmap;
using platform::Image;
using platform::Size;

namespace {

bool drawable(double v) { return std::isfinite(v) && v > 0; }

// One page of a PDF document, drawn afresh at every pixel size asked for. Copies of a PDF
// representation share the opened document, so a page costs no second parse.
class PageImageRep : public platform::ImageRep {
public:
    PageImageRep(const platform::PDFImageRep& page, Size size) : page_(page), size_(size) {}
    Size size() const override { return size_; }
    std::optional<Bitmap> render(int pixelsWide, int pixelsHigh) const override {
        return page_.render(pixelsWide, pixelsHigh);
    }

private:
    platform::PDFImageRep page_;
    Size size_;
};

// An image with an opaque colour under it. Drawn from the inner image at whatever size is asked
// for, so a vector picture stays vector.
class BackgroundImageRep : public platform::ImageRep {
public:
    BackgroundImageRep(std::shared_ptr<Image> inner, YFDeviceRGB color) : inner_(std::move(inner)) {
        auto channel = [](double v) {
            const double c = std::isfinite(v) ? std::fmin(1.0, std::fmax(0.0, v)) : 0.0;
            return std::uint32_t(std::lround(c * 255.0));
        };
        red_ = channel(color.red);
        green_ = channel(color.green);
        blue_ = channel(color.blue);
    }
    Size size() const override { return inner_->size(); }
    std::optional<Bitmap> render(int pixelsWide, int pixelsHigh) const override {
        auto bitmap = inner_->bitmapOfSize(pixelsWide, pixelsHigh);
        if (!bitmap) return std::nullopt;
        // Premultiplied source over an opaque colour: out = src + colour * (1 - alpha).
        for (std::uint32_t& px : bitmap->pixels) {
            const std::uint32_t a = px >> 24;
            if (a == 255) continue;
            const std::uint32_t rest = 255 - a;
            auto under = [rest](std::uint32_t src, std::uint32_t bg) {
                return std::min<std::uint32_t>(255, src + (bg * rest + 127) / 255);
            };
            const std::uint32_t r = under((px >> 16) & 0xFF, red_);
            const std::uint32_t g = under((px >> 8) & 0xFF, green_);
            const std::uint32_t b = under(px & 0xFF, blue_);
            px = 0xFF000000u | r << 16 | g << 8 | b;
        }
        return bitmap;
    }

private:
    std::shared_ptr<Image> inner_;
    std::uint32_t red_ = 0, green_ = 0, blue_ = 0;
};

}  // namespace

std::shared_ptr<Image> YFImageByDrawingPage(const platform::PDFImageRep& page, Size size) {
    if (!drawable(size.width) || !drawable(size.height)) return nullptr;
    auto rep = std::make_shared<PageImageRep>(page, size);
    return std::make_shared<Image>(size, std::vector<std::shared_ptr<platform::ImageRep>>{std::move(rep)});
}

void YFResizeImageToFit(Image& image, double maxWidth, double maxHeight) {
    const Size size = image.size();
    if (size.width == maxWidth && size.height == maxHeight) return;
    if (!drawable(size.width) || !drawable(size.height)) return;
    const float s = std::fmin(static_cast<float>(maxWidth / size.width), static_cast<float>(maxHeight / size.height));
    if (!drawable(s)) return;
    // The representations draw themselves at whatever size the image is drawn: a PDF page is
    // drawn again at the new size, a bitmap is resampled once from its own pixels.
    image.setSize({double(s) * size.width, double(s) * size.height});
}

std::shared_ptr<Image> YFImageWithBackground(const std::shared_ptr<Image>& image, YFDeviceRGB color) {
    if (!image) return nullptr;
    auto rep = std::make_shared<BackgroundImageRep>(image, color);
    return std::make_shared<Image>(image->size(), std::vector<std::shared_ptr<platform::ImageRep>>{std::move(rep)});
}
