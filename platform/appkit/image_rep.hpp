// Image representations: the forms an image's content takes. A bitmap, a drawing replayed at the
// size it is asked for, and (in their own headers) PDF pages, PostScript, PICT pictures and filled
// rectangles.
// Representations are shared (std::shared_ptr), as the platform's reference counted objects are;
// a Bitmap is a plain value. Nothing here throws on bad input: factories answer none.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/appkit/bitmap.hpp"
#include "platform/foundation/geometry.hpp"

namespace platform {

// Where drawing goes: the platform's graphics context, opaque outside the drawing code (it is a
// Cairo context inside; see cairo_support.hpp, internal to the library and its tests).
struct GraphicsContext;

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
    // Draws the representation to fill a rectangle of the context's user space, over what is
    // there. The default renders pixels at the rectangle's size on the device and paints them;
    // vector representations draw themselves.
    virtual void draw(GraphicsContext& context, double x, double y, double width, double height) const;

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

// Drawing code: given a context whose user space is the image's rectangle in points (origin top
// left, y downward), it draws the image's content.
using DrawFunction = std::function<void(GraphicsContext& context)>;

// A picture made by drawing. The drawing is kept and replayed at whatever pixel size the picture is
// asked for, so vector content in it (a PDF page) is drawn afresh at every size, never scaled as
// pixels. The function must keep alive what it draws and must not change between replays.
class DrawingImageRep : public ImageRep {
public:
    DrawingImageRep(Size size, DrawFunction draw) : size_(size), draw_(std::move(draw)) {}
    Size size() const override { return size_; }
    std::optional<Bitmap> render(int pixelsWide, int pixelsHigh) const override;
    void draw(GraphicsContext& context, double x, double y, double width, double height) const override;

private:
    Size size_;
    DrawFunction draw_;
};

}  // namespace platform
