// The boundary between the platform library and the modules that hold the picture codecs. Each
// codec library sits in a module of its own, loaded the first time a picture of its format is read
// or written (see platform_module.hpp): libtiff alone brings webp, zstd, lzma, Lerc and jbig and
// costs more to load than a thumbnail costs to encode, yet a client program that writes a PNG
// needs none of it, and one that writes a JPEG needs neither libtiff nor libpng. The service loads
// the modules its request uses the same way. Plain C types only, so that these declarations are
// all both sides must agree on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/appkit/module_pixels.hpp"

extern "C" {

// Bumped whenever the table's layout or a function's contract changes; the loader refuses a module
// of another version.
inline constexpr int kYFCodecModuleABIVersion = 3;

// Bytes a codec reads; borrowed for the call.
struct YFBytes {
    const char* data;
    std::size_t size;
};

// Where a decoder puts its picture. Once it knows the size it asks for the pixels, at most once,
// and fills every one of them (a YFPixels layout, all transparent to begin with). The answer is
// null when the caller will not hold a picture of that size; the decoder then fails.
struct YFPixelSink {
    void* context;
    std::uint32_t* (*allocate)(void* context, int width, int height);
};

// Where an encoder writes its bytes, in order, in one piece or several; false when the caller
// cannot take them, and the encoder then fails.
struct YFByteSink {
    void* context;
    bool (*append)(void* context, const char* bytes, std::size_t count);
};

// A codec that codes a large picture in bands side by side uses at most this many threads, the
// calling one included: more bands cost more than they save.
inline constexpr unsigned kYFCodecMostThreads = 8;

// How an encoder writes: quality from 0.0 (smallest) to 1.0 (best), already clamped, which formats
// without a lossy mode ignore; for formats that can store pixels either way, whether they are
// compressed (losslessly, in the format's usual way) or stored as they are; and how many threads it
// may code with, the calling one included (at least 1: the caller's share of the process's threads,
// thread_budget.hpp). The thread count never changes the pixels; a format may store bands apart.
struct YFEncodeOptions {
    float quality;
    bool uncompressed;
    unsigned threads;
};

// Every function answers false on failure and never throws.
struct YFCodecModule {
    int abiVersion;
    // maxPixels is the caller's cap on a picture's pixels (bitmap.hpp), which tests and fuzzers
    // lower; what a codec library allocates while reading is bounded by it too.
    //
    // The size in pixels from the header alone. A side beyond what a bitmap may have is reported
    // just past kMaxBitmapSide, which callers refuse.
    bool (*probe)(YFBytes bytes, std::uint64_t maxPixels, int* width, int* height);
    // The picture, refused before anything is allocated for it when its claimed size is beyond
    // the bitmap limits with maxPixels as the pixel cap; decoded with at most `threads` threads, the
    // calling one included (as YFEncodeOptions::threads).
    bool (*decode)(YFBytes bytes, std::uint64_t maxPixels, unsigned threads, YFPixelSink out);
    // Fails when the format cannot hold the picture.
    bool (*encode)(YFPixels pixels, YFEncodeOptions options, YFByteSink out);
};

inline constexpr const char* kYFCodecModuleSymbol = "YFGetCodecModule";
inline constexpr const char* kYFTIFFCodecModuleName = "libplatform-tiff.so";
inline constexpr const char* kYFPNGCodecModuleName = "libplatform-png.so";
inline constexpr const char* kYFJPEGCodecModuleName = "libplatform-jpeg.so";
inline constexpr const char* kYFGIFCodecModuleName = "libplatform-gif.so";
inline constexpr const char* kYFJPEG2000CodecModuleName = "libplatform-jpeg2000.so";

}  // extern "C"
