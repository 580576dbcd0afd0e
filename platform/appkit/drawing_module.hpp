// The boundary between the platform library and the module that draws on bitmaps with Cairo.
// Cairo brings X11, xcb, fontconfig, FreeType and more; the client programs (qlmanage, pictlet,
// iconcast) share the code that scales and frames a thumbnail, yet most of their requests draw
// nothing (the picture already fits), so that code loads the module the first time it draws (see
// platform_module.hpp). Plain C types only, so that these declarations are all both sides must
// agree on.
#pragma once

#include "platform/appkit/module_pixels.hpp"

extern "C" {

// Bumped whenever the table's layout or a function's contract changes; the loader refuses a module
// of another version.
inline constexpr int kYFDrawingModuleABIVersion = 1;

struct YFRectangle {
    double x, y, width, height;
};

// Straight colour components from 0 to 1.
struct YFColor {
    double red, green, blue, alpha;
};

struct YFDrawingModule {
    int abiVersion;
    // Replaces target's pixels with source scaled to fill it exactly, filtered; the edges are
    // padded so that the filter does not fade them into transparency.
    bool (*scale)(YFPixels source, YFPixels target);
    // Draws source over target scaled by `scale` with its top left corner at (x, y), filtered.
    bool (*paintScaled)(YFPixels target, YFPixels source, double x, double y, double scale);
    // Fills a rectangle of target with a colour, over what is there (antialiased edges).
    bool (*fillRectangle)(YFPixels target, YFRectangle rectangle, YFColor color);
    // Strokes the outline of a rectangle, centred on its edges.
    bool (*strokeRectangle)(YFPixels target, YFRectangle rectangle, double lineWidth, YFColor color);
};

inline constexpr const char* kYFDrawingModuleSymbol = "YFGetDrawingModule";
inline constexpr const char* kYFDrawingModuleName = "libplatform-drawing.so";

}  // extern "C"
