// Images: a size in points and one or more representations (image_rep.hpp). Pictures in any
// format the platform reads become images here; the formats themselves are in image_formats.hpp.
//
// Ownership: images are shared (std::shared_ptr), as the platform's reference counted objects
// are. Nothing here throws on bad input: factories answer none.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/appkit/image_formats.hpp"
#include "platform/appkit/image_rep.hpp"

namespace platform {

class Image {
public:
    Image(Size size, std::vector<std::shared_ptr<ImageRep>> reps) : size_(size), reps_(std::move(reps)) {}
    static std::shared_ptr<Image> withBitmap(Bitmap bitmap);
    // An image from the bytes of a picture, whatever its format, recognised by content alone:
    // JPEG, PNG, TIFF, GIF, BMP, PICT, PDF (first page selected) and PostScript/EPS (drawn by gs
    // when the image is drawn). None when the bytes are none of these or cannot be read. Check
    // isValid() too: a PDF page can have no area. Whether gs can draw a PostScript image is known
    // only once it is drawn (see PostScriptImageRep).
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
    // Draws the image to fill a rectangle of the context's user space, over what is there, from
    // the representation that suits the rectangle's size on the device.
    void draw(GraphicsContext& context, double x, double y, double width, double height) const;
    // The representation used for that many device pixels; null without representations.
    const ImageRep* bestRepresentation(int pixelsWide, int pixelsHigh) const;
    // Draws over the image's content: afterwards the image is one drawing of its old content at
    // its current size followed by `draw`. Nothing is rasterised here.
    void drawOver(DrawFunction draw);

private:
    Size size_;
    std::vector<std::shared_ptr<ImageRep>> reps_;
};

// Fills the image's whole rectangle with a device RGB colour (components 0 to 1) using
// destination-over compositing: the colour shows only where the image is transparent or
// translucent, as a background.
void fillBackground(Image& image, double red, double green, double blue, double alpha = 1.0);

// The platform's TIFF form of an image: its bitmap at its size, uncompressed, as AppKit's
// TIFFRepresentation gives it when no compression is asked for.
std::optional<std::string> TIFFRepresentation(const Image& image);
// The same, compressed as asked (TIFFRepresentationUsingCompression:factor:).
std::optional<std::string> TIFFRepresentationUsingCompression(const Image& image, TIFFCompression compression);

}  // namespace platform
