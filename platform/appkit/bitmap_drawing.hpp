// Drawing on bitmaps without a graphics context: scaling and the few shapes a thumbnail's frame
// needs. The client programs share this code, so it reaches Cairo through a module loaded the first
// time something is drawn (drawing_module.hpp): a request whose picture needs no drawing never loads
// Cairo. Every call answers none or false when the module cannot be loaded or the drawing fails.
#pragma once

#include <optional>

#include "platform/appkit/bitmap.hpp"

namespace platform {

// A new bitmap of exactly pixelsWide x pixelsHigh showing the whole of `bitmap`, filtered.
std::optional<Bitmap> scaleBitmap(const Bitmap& bitmap, int pixelsWide, int pixelsHigh);

// Draws source over target scaled by `scale` with its top left corner at (x, y), filtered.
bool paintBitmapScaled(Bitmap& target, const Bitmap& source, double x, double y, double scale);

struct DrawingColor {
    double red = 0, green = 0, blue = 0, alpha = 1;  // straight components from 0 to 1
};
// A rectangle filled over what is there, with antialiased edges.
bool fillBitmapRectangle(Bitmap& target, double x, double y, double width, double height, DrawingColor color);
// The outline of a rectangle, centred on its edges.
bool strokeBitmapRectangle(Bitmap& target, double x, double y, double width, double height, double lineWidth,
                           DrawingColor color);

}  // namespace platform
