// Pixels as they cross into a module of the platform library (drawing, the picture codecs): a
// bitmap's pixels, borrowed. Plain C types only, like every module boundary.
#pragma once

#include <cstdint>

extern "C" {

// Pixels as a Bitmap holds them: rows top to bottom, native-endian premultiplied ARGB32 words,
// stride 4 * width. A source is only read.
struct YFPixels {
    std::uint32_t* pixels;
    int width;
    int height;
};

}  // extern "C"
