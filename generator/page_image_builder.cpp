#include "generator/page_image_builder.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "generator/settings.hpp"
#include "generator/swatch_sheet.hpp"
#include "inspection/ai_preview_extensions.hpp"
#include "inspection/base64_extensions.hpp"
#include "inspection/document_info_keys.hpp"
#include "inspection/document_types.hpp"
#include "inspection/packet_finder.hpp"
#include "inspection/palette_thumbnail.hpp"
#include "platform/appkit/pdf_image_rep.hpp"
#include "platform/appkit/postscript_image_rep.hpp"
#include "platform/foundation/file_handle.hpp"
#include "platform/foundation/paths.hpp"
#include "platform/foundation/scanner.hpp"

using platform::Array;
using platform::Dictionary;
using platform::Image;
using ImagePtr = std::shared_ptr<Image>;

const std::string_view YFImageInfoImages = "YFImageInfoImages";
const std::string_view YFImageInfoTotalNumberOfPages = "YFImageInfoTotalNumberOfPages";

namespace {

constexpr std::string_view kPDFFormat = "application/pdf";
constexpr std::string_view kPDFCompatibilityLine = "%_1 /Bool (kAIParametersPDFCompatibility)";
constexpr std::size_t kDefaultImageCapacity = 20;

std::string_view bytesOf(const platform::Data& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// Bytes that name no picture the platform decodes give none.
ImagePtr imageFromBase64(const std::string* text) {
    if (!text) return nullptr;
    const platform::Data bytes = Base64Extensions::dataWithBase64String(*text);
    return Image::withData(bytesOf(bytes));
}

// The "image" text of a thumbnail or page info record held in a list entry.
const std::string* imageTextOf(const platform::Value& entry, std::string_view key) {
    const Dictionary* record = entry.dictionary();
    return record ? record->string(key) : nullptr;
}

// The smaller of the two ratios in single precision; a ratio that is not a number gives way to the
// other (fmin's rule).
float fitScale(double maxWidth, double maxHeight, double width, double height) {
    return std::fmin(static_cast<float>(maxWidth / width), static_cast<float>(maxHeight / height));
}

bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

// The document's own PDF pages, each drawn into a new image that fits the maximum size with one
// side meeting it. Returns the document's page count when at least one page was drawn.
std::optional<std::int64_t> appendPDFPages(const std::filesystem::path& path, double maxWidth, double maxHeight,
                                           std::int64_t pageLimit, std::vector<ImagePtr>& images) {
    ImagePtr whole = Image::withContentsOfFile(path);
    if (!whole || whole->representations().empty()) return std::nullopt;
    auto pdf = std::dynamic_pointer_cast<platform::PDFImageRep>(whole->representations().back());
    if (!pdf) return std::nullopt;
    const std::int64_t count = pdf->pageCount();
    bool drew = false;
    for (std::int64_t i = 0; i < count && (pageLimit == 0 || i < pageLimit); ++i) {
        pdf->setCurrentPage(static_cast<int>(i));
        const platform::Size pageSize = pdf->size();
        const float s = fitScale(maxWidth, maxHeight, pageSize.width, pageSize.height);
        const float w = std::round(static_cast<float>(pageSize.width * double(s)));
        const float h = std::round(static_cast<float>(pageSize.height * double(s)));
        // A page whose fitted size rounds to nothing (or to no number) has nowhere to be drawn.
        if (!positiveFinite(w) || !positiveFinite(h)) continue;
        // Each page image keeps its own copy of the representation, which shares the opened
        // document, and draws its page afresh at whatever size the image is finally drawn.
        auto page = std::make_shared<platform::PDFImageRep>(*pdf);
        images.push_back(Image::byDrawing({w, h}, [page, w, h](platform::GraphicsContext& context) {
            page->draw(context, 0, 0, w, h);
        }));
        drew = true;
    }
    if (!drew) return std::nullopt;
    return count;
}

// The grey level painted behind a thumbnail's transparent areas; none for "None".
std::optional<double> backgroundGray(const Dictionary& settings) {
    const platform::Value* value = settings.get(imageBackgroundColorName);
    const std::string* name = value ? value->string() : nullptr;
    if (name && *name == imageBackgroundColorNameNone) return std::nullopt;
    if (name && *name == imageBackgroundColorNameGray) return 0.5;
    if (name && *name == imageBackgroundColorNameBlack) return 0.0;
    return 1.0;
}

// Scales an image so that it fits the box with one side meeting it; the size is not rounded. The
// image's representations are drawn afresh at the new size. An image already of the box's size,
// or one with no area, is left alone.
void resizeToFit(Image& image, double maxWidth, double maxHeight) {
    const platform::Size size = image.size();
    if (size.width == maxWidth && size.height == maxHeight) return;
    if (!positiveFinite(size.width) || !positiveFinite(size.height)) return;
    const float s = fitScale(maxWidth, maxHeight, size.width, size.height);
    if (!positiveFinite(s)) return;
    image.setSize({double(s) * size.width, double(s) * size.height});
}

// What the sources of one request share.
struct Request {
    std::filesystem::path path;
    std::optional<std::string_view> type;
    const Dictionary* info;          // the document info, when the request read one
    platform::FileHandle* handle;    // the open file; null when it cannot be read
    bool small;                      // small enough to be rendered whole
    double maxWidth, maxHeight;
    std::int64_t pageLimit;
    bool fitToSize;                  // a preview's images fill the box; a thumbnail's keep their size
    bool illustrator, inDesign, eps;
};

struct Found {
    std::vector<ImagePtr> images;
    std::optional<std::int64_t> totalPages;  // only from the document's own PDF pages
};

// One place a page image can come from: whether it applies to the request, and what it adds.
struct Source {
    bool (*applies)(const Request&);
    void (*add)(const Request&, Found&);
};

bool drawnByGhostscript(const Image& image) {
    const auto& reps = image.representations();
    return std::any_of(reps.begin(), reps.end(), [](const std::shared_ptr<platform::ImageRep>& rep) {
        return dynamic_cast<const platform::PostScriptImageRep*>(rep.get()) != nullptr;
    });
}

// A PostScript picture is drawn by gs only when it is drawn, at the size it is drawn. It gets now
// the size it will have in the result: fitted to the box for a preview; for a thumbnail no larger
// than the box, since the thumbnail is shown no larger. Neither is larger than a bitmap may be.
// It is drawn once here, so that a document gs cannot draw (a PostScript error, a page with nothing
// on it) gives way to the next source; the drawing is kept, so the result costs no second run.
ImagePtr drawnAtItsSize(ImagePtr image, const Request& r) {
    const platform::Size size = image->size();
    if (!positiveFinite(size.width) || !positiveFinite(size.height)) return nullptr;
    double scale = fitScale(r.maxWidth, r.maxHeight, size.width, size.height);
    if (!positiveFinite(scale) || (!r.fitToSize && scale > 1)) scale = 1;
    scale *= platform::scaleWithinBitmapLimits(size.width * scale, size.height * scale);
    if (!positiveFinite(scale)) return nullptr;
    image->setSize({scale * size.width, scale * size.height});
    return image->bitmap() ? image : nullptr;
}

void addImage(const Request& r, ImagePtr image, Found& found) {
    if (image && drawnByGhostscript(*image)) image = drawnAtItsSize(std::move(image), r);
    if (image) found.images.push_back(std::move(image));
}

// The Illustrator text markers of a block of the file: the PDF-compatibility parameter line (the
// file is then rendered whole, when small), else the palette thumbnail comment block.
void appendFromTextMarkers(const Request& r, const std::string& block, Found& found) {
    platform::Scanner scanner = platform::Scanner::bytes(block);
    if (r.small && scanner.scanUpToString(kPDFCompatibilityLine) && scanner.scanString(kPDFCompatibilityLine))
        addImage(r, Image::withContentsOfFile(r.path), found);
    if (!found.images.empty()) return;

    const auto thumbnail = yf::findPaletteThumbnailBlock(block);
    if (!thumbnail) return;
    addImage(r,
             AIPreviewExtensions::imageWithThumbnailDataString(thumbnail->data, thumbnail->width, thumbnail->height,
                                                               thumbnail->bitsPerPixel),
             found);
}

// The sources, tried in order until one gives an image; the order is the order of preference.
// Their conditions on the type are exclusive where they share a place in that order.
constexpr Source kSources[] = {
    // The document's own PDF pages.
    {[](const Request& r) {
         const std::string* format = r.info ? r.info->string(BKXMPFormatKey) : nullptr;
         return r.illustrator && r.small && format && *format == kPDFFormat;
     },
     [](const Request& r, Found& f) {
         f.totalPages = appendPDFPages(r.path, r.maxWidth, r.maxHeight, r.pageLimit, f.images);
     }},
    // The thumbnail of the XMP metadata, when it decodes to a drawable picture.
    {[](const Request& r) { return r.info && (r.illustrator || r.inDesign || r.eps); },
     [](const Request& r, Found& f) {
         const Array* thumbnails = r.info->array(BKXMPThumbnailsKey);
         if (!thumbnails || thumbnails->empty()) return;
         ImagePtr image = imageFromBase64(imageTextOf(thumbnails->front(), BKXMPThumbnailImageKey));
         if (image && image->isValid()) addImage(r, std::move(image), f);
     }},
    // InDesign's page previews; entries without a picture still count toward the limit.
    {[](const Request& r) { return r.info && r.inDesign; },
     [](const Request& r, Found& f) {
         const Array* pages = r.info->array(BKXMPPageInfoKey);
         if (!pages) return;
         for (std::int64_t k = 0; k < std::int64_t(pages->size()) && (r.pageLimit == 0 || k < r.pageLimit); ++k)
             addImage(r, imageFromBase64(imageTextOf((*pages)[std::size_t(k)], BKXMPPageInfoImageKey)), f);
     }},
    // An Illustrator file whose raw packet says it is PDF-compatible, rendered whole.
    {[](const Request& r) { return r.illustrator && r.small; },
     [](const Request& r, Found& f) {
         std::optional<platform::Scanner> packet = AuxilaryScannerFromFileHandle(r.handle, r.type);
         if (PDFCompatibleFromAuxiliaryScanner(packet ? &*packet : nullptr))
             addImage(r, Image::withContentsOfFile(r.path), f);
     }},
    // The FreeHand preview at its fixed place in the file.
    {[](const Request& r) { return YFutiIsFreehand(r.type); },
     [](const Request& r, Found& f) {
         if (!r.handle || !r.handle->seekToFileOffset(kYFFreehandPreviewOffset)) return;
         const platform::Data bytes = r.handle->readDataOfLength(kYFEmbeddedReadLength);
         addImage(r, Image::withData(bytesOf(bytes)), f);
     }},
    // A small EPS file, rendered whole.
    {[](const Request& r) { return r.eps && r.small; },
     [](const Request& r, Found& f) { addImage(r, Image::withContentsOfFile(r.path), f); }},
    // A sheet of an ASE file's swatches.
    {[](const Request& r) { return YFutiIsASE(r.type); },
     [](const Request& r, Found& f) {
         addImage(r, YFImageFromSwatchFileTypeAndSize(r.handle, r.type.value_or(""), r.maxWidth, r.maxHeight), f);
     }},
    // Illustrator's marker lines, looked for from the start of the file: the compatibility line
    // and the palette thumbnail sit in the first part of the PostScript header, which the packet
    // reader may have read past.
    {[](const Request& r) { return r.illustrator && r.handle; },
     [](const Request& r, Found& f) {
         if (!r.handle->seekToFileOffset(0)) return;
         const platform::Data bytes = r.handle->readDataOfLength(kYFEmbeddedReadLength);
         appendFromTextMarkers(r, std::string(bytesOf(bytes)), f);
     }},
    // A picture in the file's resource fork.
    {[](const Request&) { return true; },
     [](const Request& r, Found& f) { addImage(r, AIPreviewExtensions::imageWithResourceForkAtPath(r.path), f); }},
    // Last, an Illustrator file rendered whole, whatever its size.
    {[](const Request& r) { return r.illustrator; },
     [](const Request& r, Found& f) { addImage(r, Image::withContentsOfFile(r.path), f); }},
};

}  // namespace

std::optional<Dictionary> YFImageInfoFromInfo(const platform::URL& url, std::optional<std::string_view> type,
                                              const Dictionary* /*options*/, const Dictionary* info,
                                              std::uint64_t thresholdInBytes, bool fitToSize, double maxWidth,
                                              double maxHeight, std::int64_t pageLimit) {
    const Dictionary settings = YFUserDefaults();
    const std::filesystem::path path = url.path();
    std::optional<platform::FileHandle> file = platform::FileHandle::fileHandleForReadingAtPath(path);
    const auto attributes = platform::attributesOfItemAtPath(path);
    const std::uint64_t fileSize = attributes ? attributes->size : 0;

    const Request request{path,
                          type,
                          info,
                          file ? &*file : nullptr,
                          fileSize <= thresholdInBytes,
                          maxWidth,
                          maxHeight,
                          pageLimit,
                          fitToSize,
                          YFutiIsIllustrator(type),
                          YFutiIsInDesign(type) || YFutiIsInDesignINX(type),
                          YFutiIsEPS(type)};
    Found found;
    found.images.reserve(pageLimit > 0 ? std::size_t(std::min<std::int64_t>(pageLimit, 1024)) : kDefaultImageCapacity);
    for (const Source& source : kSources) {
        if (!found.images.empty()) break;
        if (source.applies(request)) source.add(request, found);
    }
    if (file) file->closeFile();
    std::vector<ImagePtr>& images = found.images;

    if (fitToSize) {
        if (maxWidth > 0 && maxHeight > 0) {
            for (ImagePtr& image : images) resizeToFit(*image, maxWidth, maxHeight);
        }
    } else if (const auto gray = backgroundGray(settings)) {
        for (ImagePtr& image : images) platform::fillBackground(*image, *gray, *gray, *gray);
    }

    if (images.empty()) return std::nullopt;
    Dictionary result;
    platform::Array list;
    list.reserve(images.size());
    for (ImagePtr& image : images) list.emplace_back(std::move(image));
    result.set(YFImageInfoImages, platform::Value(std::move(list)));
    if (found.totalPages) result.set(YFImageInfoTotalNumberOfPages, platform::Value(*found.totalPages));
    return result;
}

ImagePtr YFImageFromInfo(const platform::URL& url, std::optional<std::string_view> type, const Dictionary* options,
                         const Dictionary* info, std::uint64_t thresholdInBytes, bool fitToSize, double maxWidth,
                         double maxHeight) {
    auto result = YFImageInfoFromInfo(url, type, options, info, thresholdInBytes, fitToSize, maxWidth, maxHeight, 1);
    if (!result) return nullptr;
    const Array* images = result->array(YFImageInfoImages);
    if (!images || images->empty()) return nullptr;
    return images->front().image();
}
