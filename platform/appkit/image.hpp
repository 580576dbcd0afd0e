// Images: a size in points and one or more representations. The core representation is a bitmap
// (RGBA, 8 bits a channel, premultiplied alpha as Cairo keeps it); PDF pages and PICT pictures
// join it as further representations. Decoding and encoding live beside it.
//
// Ownership: images and representations are shared (std::shared_ptr), as the platform's reference
// counted objects are; a Bitmap is a plain value. Nothing here throws on bad input: decoders and
// factories answer none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/appkit/bitmap.hpp"
#include "platform/foundation/geometry.hpp"
#include "platform/foundation/value.hpp"

typedef struct _cairo cairo_t;

namespace platform {

class ImageRep {
public:
    virtual ~ImageRep() = default;
    // The natural size in points (pixels for bitmaps).
    virtual Size size() const = 0;
    // Pixel size of the stored pixels; 0 x 0 for representations drawn from vectors.
    virtual int pixelsWide() const { return 0; }
    virtual int pixelsHigh() const { return 0; }
    // Draws the representation into a new bitmap of exactly pixelsWide x pixelsHigh, filling it.
    virtual std::optional<Bitmap> render(int pixelsWide, int pixelsHigh) const = 0;
    // Draws the representation to fill a rectangle of a Cairo context, over what is there. The
    // default renders pixels at the rectangle's size on the device and paints them; vector
    // representations draw themselves.
    virtual void draw(cairo_t* cr, double x, double y, double width, double height) const;

protected:
    // render() for representations that draw themselves: a new bitmap filled through draw().
    std::optional<Bitmap> renderByDrawing(int pixelsWide, int pixelsHigh) const;
};

class BitmapImageRep : public ImageRep {
public:
    explicit BitmapImageRep(Bitmap bitmap) : bitmap_(std::move(bitmap)) {}
    Size size() const override { return {double(bitmap_.width), double(bitmap_.height)}; }
    int pixelsWide() const override { return bitmap_.width; }
    int pixelsHigh() const override { return bitmap_.height; }
    std::optional<Bitmap> render(int pixelsWide, int pixelsHigh) const override;
    const Bitmap& bitmap() const { return bitmap_; }

private:
    Bitmap bitmap_;
};

// Drawing code: given a Cairo context whose user space is the image's rectangle in points (origin
// top left, y downward), it draws the image's content.
using DrawFunction = std::function<void(cairo_t* cr)>;

// A picture made by drawing. The drawing is kept and replayed at whatever pixel size the picture is
// asked for, so vector content in it (a PDF page) is drawn afresh at every size, never scaled as
// pixels. The function must keep alive what it draws and must not change between replays.
class DrawingImageRep : public ImageRep {
public:
    DrawingImageRep(Size size, DrawFunction draw) : size_(size), draw_(std::move(draw)) {}
    Size size() const override { return size_; }
    std::optional<Bitmap> render(int pixelsWide, int pixelsHigh) const override;
    void draw(cairo_t* cr, double x, double y, double width, double height) const override;

private:
    Size size_;
    DrawFunction draw_;
};

class Image {
public:
    Image(Size size, std::vector<std::shared_ptr<ImageRep>> reps) : size_(size), reps_(std::move(reps)) {}
    static std::shared_ptr<Image> withBitmap(Bitmap bitmap);
    // An image from the bytes of a picture, whatever its format, recognised by content alone:
    // JPEG, PNG, TIFF, GIF, BMP, PICT, PDF (first page selected) and PostScript/EPS (converted to
    // PDF by gs). None when the bytes are none of these or cannot be read. Check isValid() too: a
    // PDF page can have no area.
    static std::shared_ptr<Image> withData(std::string_view bytes);
    // The same for a file. Only the first kilobyte is read to recognise it; a PDF is read by
    // poppler from the file and a PostScript file handed to gs by path, so neither is copied.
    static std::shared_ptr<Image> withContentsOfFile(const std::filesystem::path& path);

    // A new image of the given size in points whose content `draw` makes (see DrawFunction).
    static std::shared_ptr<Image> byDrawing(Size size, DrawFunction draw);

    Size size() const { return size_; }
    // Resizes with scaling: the content is drawn to fill the new size whenever the image is drawn
    // or turned into pixels; vector representations are redrawn at it, bitmaps are filtered.
    void setSize(Size size) { size_ = size; }
    const std::vector<std::shared_ptr<ImageRep>>& representations() const { return reps_; }
    void addRepresentation(std::shared_ptr<ImageRep> rep) { reps_.push_back(std::move(rep)); }
    // True when the image has a representation and a size that can be drawn.
    bool isValid() const;

    // A bitmap of the given pixel size drawn from the best representation: a vector one is drawn
    // afresh at that size; among bitmaps the smallest that is at least that large, else the largest.
    std::optional<Bitmap> bitmapOfSize(int pixelsWide, int pixelsHigh) const;
    // A bitmap at the image's own size (points as pixels, rounded; at least 1 x 1).
    std::optional<Bitmap> bitmap() const;
    // Draws the image to fill a rectangle of a Cairo context (user space), over what is there,
    // from the representation that suits the rectangle's size on the device.
    void draw(cairo_t* cr, double x, double y, double width, double height) const;
    // The representation used for that many device pixels; null without representations.
    const ImageRep* bestRepresentation(int pixelsWide, int pixelsHigh) const;
    // Draws over the image's content: afterwards the image is one drawing of its old content at
    // its current size followed by `draw`. Nothing is rasterised here.
    void drawOver(DrawFunction draw);

private:
    Size size_;
    std::vector<std::shared_ptr<ImageRep>> reps_;
};

// Codecs over bitmaps. Decoders give none on anything they cannot read, never throw, and print
// nothing.
std::optional<Bitmap> decodeTIFF(std::string_view bytes);
std::optional<Bitmap> decodePNG(std::string_view bytes);
std::optional<std::string> encodeTIFF(const Bitmap& bitmap);  // LZW with horizontal predictor
std::optional<std::string> encodePNG(const Bitmap& bitmap);

// Fills the image's whole rectangle with a device RGB colour (components 0 to 1) using
// destination-over compositing: the colour shows only where the image is transparent or
// translucent, as a background.
void fillBackground(Image& image, double red, double green, double blue, double alpha = 1.0);

// The platform's TIFF form of an image (what TIFFRepresentation gives): its bitmap at its size.
std::optional<std::string> TIFFRepresentation(const Image& image);

}  // namespace platform
