// PDF pages through poppler-glib, built as a module of its own and never into the platform library
// (see pdf_page_module.hpp for why).
#include <poppler.h>

#include "platform/appkit/pdf_page_module.hpp"

// Pages are fetched when asked for: poppler keeps its own page cache, and holding none here keeps
// memory flat.
struct YFPDFDocument {
    PopplerDocument* document;
};

namespace {

struct Page {
    PopplerPage* page;
    Page(YFPDFDocument* d, int index) : page(poppler_document_get_page(d->document, index)) {}
    ~Page() {
        if (page) g_object_unref(page);
    }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
};

YFPDFDocument* adopt(PopplerDocument* document, GError* error) {
    if (error) g_error_free(error);
    if (!document) return nullptr;
    return new YFPDFDocument{document};
}

YFPDFDocument* openData(const char* bytes, std::size_t length, void (*release)(void*), void* context) {
    // GBytes holds the caller's bytes and gives them back when poppler lets go of them, at the
    // latest when the document is closed.
    GBytes* data = g_bytes_new_with_free_func(bytes, length, release, context);
    GError* error = nullptr;
    PopplerDocument* document = poppler_document_new_from_bytes(data, nullptr, &error);
    g_bytes_unref(data);
    return adopt(document, error);
}

YFPDFDocument* openFile(const char* path) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path, nullptr, &error);
    if (!uri) {
        if (error) g_error_free(error);
        return nullptr;
    }
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    return adopt(document, error);
}

void close(YFPDFDocument* d) {
    if (!d) return;
    g_object_unref(d->document);
    delete d;
}

int pageCount(YFPDFDocument* d) { return poppler_document_get_n_pages(d->document); }

int pageSize(YFPDFDocument* d, int index, double* width, double* height) {
    Page page(d, index);
    if (!page.page) return 0;
    poppler_page_get_size(page.page, width, height);
    return 1;
}

void drawPage(YFPDFDocument* d, int index, cairo_t* context) {
    Page page(d, index);
    if (page.page) poppler_page_render(page.page, context);
}

constexpr YFPDFPageModule kModule{kYFPDFPageModuleABIVersion, openData, openFile, close, pageCount, pageSize, drawPage};

}  // namespace

extern "C" __attribute__((visibility("default"))) const YFPDFPageModule* YFGetPDFPageModule() { return &kModule; }
