// Images: a size in points and one or more representations. The core representation is a bitmap
// (RGBA, 8 bits a channel, premultiplied alpha as Cairo keeps it); PDF pages and PICT pictures
// join it as further representations. Decoding and encoding live beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/value.hpp"

namespace platform {

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Pixels in memory: rows top to bottom, 4 bytes a pixel in Cairo's ARGB32 order (native-endian
// 32-bit words, premultiplied alpha), stride = 4 * width.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    static std::optional<Bitmap> make(int width, int height);  // none when too large
};

class ImageRep {
public:
    virtual ~ImageRep() = default;
    virtual Size size() const = 0;
    // Draws the representation into a new bitmap of exactly pixelsWide x pixelsHigh.
    virtual std::optional<Bitmap> render(int pixelsWide, int pixelsHigh) const = 0;
};

class BitmapImageRep : public ImageRep {
public:
    explicit BitmapImageRep(Bitmap bitmap) : bitmap_(std::move(bitmap)) {}
    Size size() const override { return {double(bitmap_.width), double(bitmap_.height)}; }
    std::optional<Bitmap> render(int pixelsWide, int pixelsHigh) const override;
    const Bitmap& bitmap() const { return bitmap_; }

private:
    Bitmap bitmap_;
};

class Image {
public:
    Image(Size size, std::vector<std::shared_ptr<ImageRep>> reps) : size_(size), reps_(std::move(reps)) {}
    static std::shared_ptr<Image> withBitmap(Bitmap bitmap);

    Size size() const { return size_; }
    void setSize(Size size) { size_ = size; }
    const std::vector<std::shared_ptr<ImageRep>>& representations() const { return reps_; }
    void addRepresentation(std::shared_ptr<ImageRep> rep) { reps_.push_back(std::move(rep)); }
    // True when the image has a representation and a size that can be drawn.
    bool isValid() const;

    // A bitmap of the given pixel size drawn from the best representation.
    std::optional<Bitmap> bitmapOfSize(int pixelsWide, int pixelsHigh) const;
    // A bitmap at the image's own size (points as pixels).
    std::optional<Bitmap> bitmap() const;

private:
    Size size_;
    std::vector<std::shared_ptr<ImageRep>> reps_;
};

// Codecs over bitmaps. Decoders give none on anything they cannot read, never throw.
std::optional<Bitmap> decodeTIFF(std::string_view bytes);
std::optional<Bitmap> decodePNG(std::string_view bytes);
std::optional<std::string> encodeTIFF(const Bitmap& bitmap);  // LZW with horizontal predictor
std::optional<std::string> encodePNG(const Bitmap& bitmap);

// The platform's TIFF form of an image (what TIFFRepresentation gives): its bitmap at its size.
std::optional<std::string> TIFFRepresentation(const Image& image);

}  // namespace platform
