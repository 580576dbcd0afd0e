#include "platform/appkit/pdf_image_rep.hpp"

#include <algorithm>
#include <cmath>

#include "platform/appkit/cairo_support.hpp"
#include "platform/appkit/pdf_page_module.hpp"
#include "platform/foundation/platform_module.hpp"

namespace platform {

namespace {

// Device pixels per point at or below which a page is drawn with the coarser antialiasing grid.
constexpr double kFastAntialiasScale = 0.5;

// The module that reads PDF, loaded with the first document; null when it cannot be loaded, and
// then no PDF opens.
const YFPDFPageModule* pageModule() {
    static const YFPDFPageModule* const module =
        platformModuleTable<YFPDFPageModule>(kYFPDFPageModuleName, kYFPDFPageModuleSymbol, kYFPDFPageModuleABIVersion);
    return module;
}

}  // namespace

// One opened document shared by every copy of a representation made from it.
struct PDFImageRep::Document {
    const YFPDFPageModule* module = nullptr;
    YFPDFDocument* doc = nullptr;
    int pages = 0;
    Document(const YFPDFPageModule* m, YFPDFDocument* d) : module(m), doc(d), pages(m->pageCount(d)) {}
    ~Document() { module->close(doc); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
};

PDFImageRep::PDFImageRep(std::shared_ptr<Document> doc) : doc_(std::move(doc)) { setCurrentPage(0); }

std::shared_ptr<PDFImageRep> PDFImageRep::adopt(const YFPDFPageModule* module, YFPDFDocument* opened) {
    if (!opened) return nullptr;
    auto d = std::make_shared<Document>(module, opened);
    if (d->pages <= 0) return nullptr;
    return std::shared_ptr<PDFImageRep>(new PDFImageRep(std::move(d)));
}

std::shared_ptr<PDFImageRep> PDFImageRep::withData(std::string bytes) {
    const YFPDFPageModule* module = pageModule();
    if (bytes.empty() || !module) return nullptr;
    // The module hands the buffer back when poppler lets go of it: at the latest when the document
    // closes.
    auto* owned = new std::string(std::move(bytes));
    return adopt(module, module->openData(owned->data(), owned->size(),
                                          [](void* p) { delete static_cast<std::string*>(p); }, owned));
}

std::shared_ptr<PDFImageRep> PDFImageRep::withContentsOfFile(const std::filesystem::path& path) {
    const YFPDFPageModule* module = pageModule();
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (!module || ec) return nullptr;
    return adopt(module, module->openFile(absolute.c_str()));
}

int PDFImageRep::pageCount() const { return doc_->pages; }

void PDFImageRep::setCurrentPage(int index) {
    if (index < 0 || index >= doc_->pages) return;
    double w = 0, h = 0;
    if (!doc_->module->pageSize(doc_->doc, index, &w, &h)) return;
    current_ = index;
    pageSize_ = {w, h};
}

void PDFImageRep::draw(GraphicsContext& context, double x, double y, double width, double height) const {
    cairo_t* cr = context.cairo;
    if (!(width > 0 && height > 0 && pageSize_.width > 0 && pageSize_.height > 0)) return;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, width / pageSize_.width, height / pageSize_.height);
    // A page drawn at half its natural size or less (a thumbnail) has detail finer than the pixels
    // that show it: a 4 x 4 grid of samples a pixel, as pdftoppm uses at every size, settles edges
    // as well as Cairo's finest grid, which costs up to half again as much on pages of many paths.
    double dx = 1, dy = 1;
    cairo_user_to_device_distance(cr, &dx, &dy);
    if (std::max(std::fabs(dx), std::fabs(dy)) <= kFastAntialiasScale) cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
    doc_->module->drawPage(doc_->doc, current_, cr);
    cairo_restore(cr);
}

std::optional<Bitmap> PDFImageRep::render(int pixelsWide, int pixelsHigh) const {
    return renderByDrawing(pixelsWide, pixelsHigh);
}

}  // namespace platform
