// PDFs of a chosen number of pages, made in memory for the generator tests.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>

#include <string>

namespace yftest {

inline cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

enum class Paper { white, transparent };

// A PDF of `pages` pages of width x height points, each with a red square at its left edge as
// tall as the page, on white paper or on nothing (transparency).
inline std::string pdfWithPages(int pages, double width = 200, double height = 100, Paper paper = Paper::white) {
    std::string out;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendTo, &out, width, height);
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < pages; ++i) {
        if (paper == Paper::white) {
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
        }
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, 0, 0, height, height);
        cairo_fill(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return out;
}

}  // namespace yftest
