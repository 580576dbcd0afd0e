// PDF documents as an image representation, through poppler (in a module loaded with the first
// document: pdf_page_module.hpp) and Cairo. The page stays vector: it is drawn at the size it is
// asked for, once, never rasterised large and scaled down.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/appkit/image_rep.hpp"

struct YFPDFPageModule;
struct YFPDFDocument;

namespace platform {

class PDFImageRep : public ImageRep {
public:
    // None when poppler cannot open the bytes or file as a PDF with at least one page.
    static std::shared_ptr<PDFImageRep> withData(std::string bytes);
    static std::shared_ptr<PDFImageRep> withContentsOfFile(const std::filesystem::path& path);

    int pageCount() const;
    // The selected page, from 0; the first page at first. Out-of-range indexes are ignored.
    int currentPage() const { return current_; }
    void setCurrentPage(int index);

    // The selected page's box in points: the crop box, which is the media box unless the document
    // crops it, with the page's rotation applied. It is the area poppler draws.
    Size size() const override { return pageSize_; }
    std::optional<Bitmap> render(int pixelsWide, int pixelsHigh) const override;
    // Draws the selected page to fill the rectangle (in the context's user space) on what is
    // already there; the page's own background is not painted, so it stays transparent.
    void draw(GraphicsContext& context, double x, double y, double width, double height) const override;

    struct Document;

private:
    explicit PDFImageRep(std::shared_ptr<Document> doc);
    static std::shared_ptr<PDFImageRep> adopt(const YFPDFPageModule* module, YFPDFDocument* opened);
    std::shared_ptr<Document> doc_;
    int current_ = 0;
    Size pageSize_;
};

}  // namespace platform
