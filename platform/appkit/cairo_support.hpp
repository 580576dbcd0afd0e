// Cairo glue shared by the drawing code: owning handles, a surface view over a Bitmap, and the
// graphics context, which is a Cairo context. Internal to the platform library (and its tests):
// no public header names a Cairo type.
#pragma once

#include <cairo.h>

#include <memory>

#include "platform/appkit/bitmap.hpp"
#include "platform/appkit/cairo_handles.hpp"
#include "platform/appkit/image_rep.hpp"

namespace platform {

// What drawing code draws into (image_rep.hpp): a Cairo context it does not own.
struct GraphicsContext {
    cairo_t* cairo;
};

}  // namespace platform

namespace platform::cairo {

// A surface that borrows the bitmap's pixels: the bitmap must outlive it and keep its size.
inline Surface surfaceOver(Bitmap& bitmap) {
    return Surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(bitmap.pixels.data()),
                                                       CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height,
                                                       bitmap.stride()));
}
inline Surface surfaceOver(const Bitmap& bitmap) {
    // Cairo takes a mutable pointer but only reads a surface used as a source.
    return surfaceOver(const_cast<Bitmap&>(bitmap));
}

}  // namespace platform::cairo
