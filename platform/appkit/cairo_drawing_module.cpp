// The platform's drawing on bare bitmaps, built as a module of its own with Cairo (see
// drawing_module.hpp for why).
#include <cairo.h>

#include <memory>

#include "platform/appkit/cairo_handles.hpp"
#include "platform/appkit/drawing_module.hpp"

namespace {

using platform::cairo::Context;
using platform::cairo::Surface;

// A surface that borrows the pixels (Cairo takes a mutable pointer but only reads a source).
Surface surfaceOver(YFPixels p) {
    return Surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(p.pixels), CAIRO_FORMAT_ARGB32,
                                                       p.width, p.height, p.width * 4));
}

// Runs draw on a context over target and writes the result back to its pixels.
template <typename Draw>
bool drawOn(YFPixels target, Draw draw) {
    Surface surface = surfaceOver(target);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
    Context cr(cairo_create(surface.get()));
    const bool drawn = draw(cr.get()) && cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
    cr.reset();
    cairo_surface_flush(surface.get());
    return drawn;
}

bool scale(YFPixels source, YFPixels target) {
    return drawOn(target, [&](cairo_t* cr) {
        Surface src = surfaceOver(source);
        cairo_scale(cr, double(target.width) / source.width, double(target.height) / source.height);
        cairo_set_source_surface(cr, src.get(), 0, 0);
        // PAD keeps the edges from fading into transparency when the filter reaches past them.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        return true;
    });
}

bool paintScaled(YFPixels target, YFPixels source, double x, double y, double scale) {
    return drawOn(target, [&](cairo_t* cr) {
        Surface picture = surfaceOver(source);
        cairo_translate(cr, x, y);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, picture.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, 0, 0, source.width, source.height);
        cairo_fill(cr);
        return true;
    });
}

bool fillRectangle(YFPixels target, YFRectangle r, YFColor c) {
    return drawOn(target, [&](cairo_t* cr) {
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_fill(cr);
        return true;
    });
}

bool strokeRectangle(YFPixels target, YFRectangle r, double lineWidth, YFColor c) {
    return drawOn(target, [&](cairo_t* cr) {
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        cairo_set_line_width(cr, lineWidth);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_stroke(cr);
        return true;
    });
}

constexpr YFDrawingModule kModule{kYFDrawingModuleABIVersion, scale, paintScaled, fillRectangle, strokeRectangle};

}  // namespace

extern "C" __attribute__((visibility("default"))) const YFDrawingModule* YFGetDrawingModule() { return &kModule; }
