#include "platform/appkit/svg_image_rep.hpp"

#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <mutex>

#include "platform/appkit/cairo_support.hpp"

namespace platform {

namespace {

// The few librsvg calls we make, resolved from the library once, with the two GLib calls that free
// what it hands back (found through librsvg, which needs GLib: the platform library links neither,
// so a process that draws no SVG never loads GLib). The declarations of the headers give the
// pointer types, so a signature that changed would not compile.
struct Rsvg {
    decltype(&rsvg_handle_new_from_data) newFromData = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsicSize = nullptr;
    decltype(&rsvg_handle_render_document) renderDocument = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
    decltype(&g_error_free) errorFree = nullptr;
    bool loaded = false;
};

const Rsvg& rsvg() {
    static Rsvg r;
    static std::once_flag once;
    std::call_once(once, [] {
        // Never unloaded: the library registers GObject types, which cannot be unregistered.
        void* lib = ::dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        r.newFromData = reinterpret_cast<decltype(r.newFromData)>(::dlsym(lib, "rsvg_handle_new_from_data"));
        r.intrinsicSize =
            reinterpret_cast<decltype(r.intrinsicSize)>(::dlsym(lib, "rsvg_handle_get_intrinsic_size_in_pixels"));
        r.renderDocument = reinterpret_cast<decltype(r.renderDocument)>(::dlsym(lib, "rsvg_handle_render_document"));
        r.objectUnref = reinterpret_cast<decltype(r.objectUnref)>(::dlsym(lib, "g_object_unref"));
        r.errorFree = reinterpret_cast<decltype(r.errorFree)>(::dlsym(lib, "g_error_free"));
        r.loaded = r.newFromData && r.intrinsicSize && r.renderDocument && r.objectUnref && r.errorFree;
    });
    return r;
}

constexpr double kDefaultSide = 16;
// A picture that claims a size beyond the bitmap limits is still drawn at the size it is asked for;
// its own size only has to be a sane number.
constexpr double kLargestOwnSide = kMaxBitmapSide;

}  // namespace

bool svgRenderingAvailable() { return rsvg().loaded; }

std::shared_ptr<SVGImageRep> SVGImageRep::withData(std::string_view bytes) {
    const Rsvg& r = rsvg();
    if (!r.loaded || bytes.empty()) return nullptr;
    GError* error = nullptr;
    RsvgHandle* handle = r.newFromData(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error);
    if (error) r.errorFree(error);
    if (!handle) return nullptr;
    double width = 0, height = 0;
    if (!r.intrinsicSize(handle, &width, &height) || !(width > 0 && height > 0) || width > kLargestOwnSide ||
        height > kLargestOwnSide) {
        width = height = kDefaultSide;
    }
    return std::shared_ptr<SVGImageRep>(new SVGImageRep(handle, {std::ceil(width), std::ceil(height)}));
}

SVGImageRep::~SVGImageRep() { rsvg().objectUnref(handle_); }

void SVGImageRep::draw(GraphicsContext& context, double x, double y, double width, double height) const {
    cairo_t* cr = context.cairo;
    if (!(width > 0 && height > 0)) return;
    const RsvgRectangle viewport{x, y, width, height};
    GError* error = nullptr;
    cairo_save(cr);
    rsvg().renderDocument(static_cast<RsvgHandle*>(handle_), cr, &viewport, &error);
    cairo_restore(cr);
    if (error) rsvg().errorFree(error);
}

std::optional<Bitmap> SVGImageRep::render(int pixelsWide, int pixelsHigh) const {
    return renderByDrawing(pixelsWide, pixelsHigh);
}

}  // namespace platform
