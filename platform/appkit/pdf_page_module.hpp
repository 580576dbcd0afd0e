// The boundary between the platform library and the module that reads and draws PDF pages. The
// module links poppler, which brings GLib, GIO, NSS and a few dozen more libraries: loading them
// costs more than most requests do, so the platform library loads the module the first time a PDF
// is opened (see platform_module.hpp). Plain C types only, so that these declarations are all
// both sides must agree on.
#pragma once

#include <cstddef>

typedef struct _cairo cairo_t;

extern "C" {

// Bumped whenever the table's layout or a function's contract changes; the loader refuses a module
// of another version.
inline constexpr int kYFPDFPageModuleABIVersion = 1;

// An open document; only the module looks inside.
struct YFPDFDocument;

struct YFPDFPageModule {
    int abiVersion;
    // A document over bytes the module borrows until it calls release(context), which it does
    // exactly once, also when the bytes are no PDF. Null when they are no PDF.
    YFPDFDocument* (*openData)(const char* bytes, std::size_t length, void (*release)(void* context),
                               void* context);
    // A document read from an absolute path; null when it is no PDF.
    YFPDFDocument* (*openFile)(const char* path);
    void (*close)(YFPDFDocument* document);
    int (*pageCount)(YFPDFDocument* document);
    // 1 and the page's size in points (its crop box, rotated), or 0 when there is no such page.
    int (*pageSize)(YFPDFDocument* document, int index, double* width, double* height);
    // Draws the page into the context's user space, one unit a point, over what is there.
    void (*drawPage)(YFPDFDocument* document, int index, cairo_t* context);
};

inline constexpr const char* kYFPDFPageModuleSymbol = "YFGetPDFPageModule";
inline constexpr const char* kYFPDFPageModuleName = "libplatform-pdf.so";

}  // extern "C"
