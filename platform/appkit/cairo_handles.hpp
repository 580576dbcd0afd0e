// Owning handles for Cairo's surfaces and contexts, shared by the platform's drawing and the
// drawing module (which links Cairo alone).
#pragma once

#include <cairo.h>

#include <memory>

namespace platform::cairo {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

}  // namespace platform::cairo
