// The drawing the page image builder needs on top of the platform's images: a PDF page drawn into
// a new image, an image resized so that its content is redrawn at the new size, and a colour painted
// behind an image's transparent areas. Each keeps the picture as a recipe and draws it only when
// pixels are asked for, at the size they are asked for, so a vector page is never rasterised and
// then scaled.
#pragma once

#include <memory>

#include "platform/appkit/image.hpp"

namespace platform {
class PDFImageRep;
}

// A device RGB colour, components 0 to 1.
struct YFDeviceRGB {
    double red = 0, green = 0, blue = 0;
};

// A new image of `size` points holding the PDF document's selected page, drawn to fill it. None
// when the size is not positive and finite.
std::shared_ptr<platform::Image> YFImageByDrawingPage(const platform::PDFImageRep& page, platform::Size size);

// Scales the image so that it fits maxWidth x maxHeight with one side meeting the box: s = the
// smaller of the two ratios (in double, held in single precision; a ratio that is not a number
// gives way to the other), new size (s * w, s * h), not rounded. An image already of the box's
// size, or one with no area, is left alone.
void YFResizeImageToFit(platform::Image& image, double maxWidth, double maxHeight);

// A new image of the same size showing the image over an opaque fill of the colour (destination-over
// compositing: the colour shows only where the image is transparent or translucent).
std::shared_ptr<platform::Image> YFImageWithBackground(const std::shared_ptr<platform::Image>& image,
                                                       YFDeviceRGB color);
