#include "platform/appkit/pdf_image_rep.hpp"

#include <poppler.h>

#include "platform/appkit/cairo_support.hpp"

namespace platform {

// One opened document shared by every copy of a representation made from it. Pages are fetched
// when drawn: poppler keeps its own page cache, and holding none here keeps memory flat.
struct PDFImageRep::Document {
    PopplerDocument* doc = nullptr;
    int pages = 0;
    ~Document() {
        if (doc) g_object_unref(doc);
    }
};

namespace {

struct PageRef {
    PopplerPage* page;
    ~PageRef() {
        if (page) g_object_unref(page);
    }
};

std::shared_ptr<PDFImageRep::Document> adopt(PopplerDocument* doc, GError* error) {
    if (error) g_error_free(error);
    if (!doc) return nullptr;
    auto d = std::make_shared<PDFImageRep::Document>();
    d->doc = doc;
    d->pages = poppler_document_get_n_pages(doc);
    if (d->pages <= 0) return nullptr;
    return d;
}

}  // namespace

PDFImageRep::PDFImageRep(std::shared_ptr<Document> doc) : doc_(std::move(doc)) { setCurrentPage(0); }

std::shared_ptr<PDFImageRep> PDFImageRep::withData(std::string bytes) {
    if (bytes.empty()) return nullptr;
    // GBytes takes the buffer over; poppler keeps the reference for the document's lifetime.
    auto* owned = new std::string(std::move(bytes));
    GBytes* gbytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GError* error = nullptr;
    PopplerDocument* doc = poppler_document_new_from_bytes(gbytes, nullptr, &error);
    g_bytes_unref(gbytes);
    auto d = adopt(doc, error);
    if (!d) return nullptr;
    return std::shared_ptr<PDFImageRep>(new PDFImageRep(std::move(d)));
}

std::shared_ptr<PDFImageRep> PDFImageRep::withContentsOfFile(const std::filesystem::path& path) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, &error);
    if (!uri) {
        if (error) g_error_free(error);
        return nullptr;
    }
    PopplerDocument* doc = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    auto d = adopt(doc, error);
    if (!d) return nullptr;
    return std::shared_ptr<PDFImageRep>(new PDFImageRep(std::move(d)));
}

int PDFImageRep::pageCount() const { return doc_->pages; }

void PDFImageRep::setCurrentPage(int index) {
    if (index < 0 || index >= doc_->pages) return;
    PageRef page{poppler_document_get_page(doc_->doc, index)};
    if (!page.page) return;
    current_ = index;
    double w = 0, h = 0;
    poppler_page_get_size(page.page, &w, &h);
    pageSize_ = {w, h};
}

void PDFImageRep::draw(GraphicsContext& context, double x, double y, double width, double height) const {
    cairo_t* cr = context.cairo;
    if (!(width > 0 && height > 0 && pageSize_.width > 0 && pageSize_.height > 0)) return;
    PageRef page{poppler_document_get_page(doc_->doc, current_)};
    if (!page.page) return;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, width / pageSize_.width, height / pageSize_.height);
    poppler_page_render(page.page, cr);
    cairo_restore(cr);
}

std::optional<Bitmap> PDFImageRep::render(int pixelsWide, int pixelsHigh) const {
    return renderByDrawing(pixelsWide, pixelsHigh);
}

}  // namespace platform
