#include "generator/page_image_builder.hpp"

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

// The Illustrator text markers of a block of the file: the PDF-compatibility parameter line (the
// file is then rendered whole, when small), else the palette thumbnail comment block.
void appendFromTextMarkers(const std::string& block, const std::filesystem::path& path, bool small,
                           std::vector<ImagePtr>& images) {
    platform::Scanner scanner = platform::Scanner::bytes(block);
    if (small && scanner.scanUpToString(kPDFCompatibilityLine) && scanner.scanString(kPDFCompatibilityLine)) {
        if (ImagePtr image = Image::withContentsOfFile(path)) images.push_back(std::move(image));
    }
    if (!images.empty()) return;

    const auto thumbnail = yf::findPaletteThumbnailBlock(block);
    if (!thumbnail) return;
    if (ImagePtr image = AIPreviewExtensions::imageWithThumbnailDataString(thumbnail->data, thumbnail->width,
                                                                          thumbnail->height, thumbnail->bitsPerPixel)) {
        images.push_back(std::move(image));
    }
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

}  // namespace

std::optional<Dictionary> YFImageInfoFromInfo(const platform::URL& url, std::optional<std::string_view> type,
                                              const Dictionary* /*options*/, const Dictionary* info,
                                              std::uint64_t thresholdInBytes, bool fitToSize, double maxWidth,
                                              double maxHeight, std::int64_t pageLimit) {
    const Dictionary settings = YFUserDefaults();
    std::vector<ImagePtr> images;
    images.reserve(pageLimit > 0 ? std::size_t(std::min<std::int64_t>(pageLimit, 1024)) : kDefaultImageCapacity);
    std::optional<std::int64_t> totalPages;

    const std::filesystem::path path = url.path();
    std::optional<platform::FileHandle> file = platform::FileHandle::fileHandleForReadingAtPath(path);
    platform::FileHandle* handle = file ? &*file : nullptr;
    const auto attributes = platform::attributesOfItemAtPath(path);
    const std::uint64_t fileSize = attributes ? attributes->size : 0;
    const bool small = fileSize <= thresholdInBytes;

    const bool illustrator = YFutiIsIllustrator(type);
    const bool inDesign = YFutiIsInDesign(type) || YFutiIsInDesignINX(type);
    const bool eps = YFutiIsEPS(type);

    if (info) {
        // The document's own PDF pages.
        const std::string* format = info->string(BKXMPFormatKey);
        if (illustrator && small && format && *format == kPDFFormat) {
            totalPages = appendPDFPages(path, maxWidth, maxHeight, pageLimit, images);
        }
        // The thumbnail of the XMP metadata, when it decodes to a drawable picture.
        if (images.empty() && (illustrator || inDesign || eps)) {
            const Array* thumbnails = info->array(BKXMPThumbnailsKey);
            if (thumbnails && !thumbnails->empty()) {
                ImagePtr image = imageFromBase64(imageTextOf(thumbnails->front(), BKXMPThumbnailImageKey));
                if (image && image->isValid()) images.push_back(std::move(image));
            }
        }
        // InDesign's page previews; entries without a picture still count toward the limit.
        if (images.empty() && inDesign) {
            if (const Array* pages = info->array(BKXMPPageInfoKey)) {
                for (std::int64_t k = 0; k < std::int64_t(pages->size()) && (pageLimit == 0 || k < pageLimit); ++k) {
                    ImagePtr image = imageFromBase64(imageTextOf((*pages)[std::size_t(k)], BKXMPPageInfoImageKey));
                    if (image) images.push_back(std::move(image));
                }
            }
        }
    }

    if (images.empty()) {
        if (illustrator) {
            std::optional<platform::Scanner> packet = AuxilaryScannerFromFileHandle(handle, type);
            if (small && PDFCompatibleFromAuxiliaryScanner(packet ? &*packet : nullptr)) {
                if (ImagePtr image = Image::withContentsOfFile(path)) images.push_back(std::move(image));
            }
        } else if (YFutiIsFreehand(type)) {
            if (handle && handle->seekToFileOffset(kYFFreehandPreviewOffset)) {
                const platform::Data bytes = handle->readDataOfLength(kYFEmbeddedReadLength);
                if (ImagePtr image = Image::withData(bytesOf(bytes))) images.push_back(std::move(image));
            }
        } else if (eps) {
            if (small) {
                if (ImagePtr image = Image::withContentsOfFile(path)) images.push_back(std::move(image));
            }
        } else if (YFutiIsASE(type)) {
            if (ImagePtr image = YFImageFromSwatchFileTypeAndSize(handle, type.value_or(""), maxWidth, maxHeight)) {
                images.push_back(std::move(image));
            }
        }

        // The marker lines are looked for from the start of the file: the compatibility line and
        // the palette thumbnail sit in the first part of the PostScript header, which the packet
        // reader has just read past.
        if (illustrator && images.empty() && handle && handle->seekToFileOffset(0)) {
            const platform::Data bytes = handle->readDataOfLength(kYFEmbeddedReadLength);
            appendFromTextMarkers(std::string(bytesOf(bytes)), path, small, images);
        }
    }

    if (images.empty()) {
        if (ImagePtr image = AIPreviewExtensions::imageWithResourceForkAtPath(path)) images.push_back(std::move(image));
    }
    if (images.empty() && illustrator) {
        if (ImagePtr image = Image::withContentsOfFile(path)) images.push_back(std::move(image));
    }
    if (file) file->closeFile();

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
    if (totalPages) result.set(YFImageInfoTotalNumberOfPages, platform::Value(*totalPages));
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
