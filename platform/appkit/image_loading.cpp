// Making images from bytes and files: recognise the format by content, then hand the bytes to the
// representation that reads it.
#include "platform/appkit/image.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/appkit/pdf_image_rep.hpp"
#include "platform/appkit/pict_image_rep.hpp"
#include "platform/appkit/postscript_image_rep.hpp"
#include "platform/foundation/file_io.hpp"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Wraps a representation in an image of that representation's own size; a null representation
// gives a null image, so each factory's failure passes straight through.
template <class Rep>
std::shared_ptr<Image> imageWith(std::shared_ptr<Rep> rep) {
    if (!rep) return nullptr;
    Size size = rep->size();
    return std::make_shared<Image>(size, std::vector<std::shared_ptr<ImageRep>>{std::move(rep)});
}

}  // namespace

std::shared_ptr<Image> Image::withData(std::string_view bytes) {
    auto format = sniffImageFormat(bytes);
    if (!format) return nullptr;
    switch (*format) {
    // The PDF representation gets its own copy, as the view's bytes may be gone after this call.
    case ImageFormat::PDF: return imageWith(PDFImageRep::withData(std::string(bytes)));
    case ImageFormat::PostScript:
    case ImageFormat::DOSEPS: return imageWith(PostScriptImageRep::withData(bytes));
    case ImageFormat::PICT: return imageWith(PICTImageRep::withData(bytes));
    default: break;
    }
    // Every other format decodes to pixels; decodeBitmap sniffs again and refuses sizes past the
    // bitmap limits.
    auto bitmap = decodeBitmap(bytes);
    if (!bitmap) return nullptr;
    return withBitmap(std::move(*bitmap));
}

std::shared_ptr<Image> Image::withContentsOfFile(const fs::path& path) {
    // Only the sniff window is read to choose the path.
    auto head = readFileHead(path, kImageSniffWindow);
    if (!head) return nullptr;
    auto format = sniffImageFormat(*head);
    if (!format) return nullptr;
    switch (*format) {
    case ImageFormat::PDF: return imageWith(PDFImageRep::withContentsOfFile(path));
    case ImageFormat::PostScript:
    case ImageFormat::DOSEPS: return imageWith(PostScriptImageRep::withContentsOfFile(path));
    default: break;
    }
    // PICT and the bitmap formats are read whole and pass through withData, so files and bytes are
    // treated alike.
    auto whole = readWholeFile(path);
    if (!whole) return nullptr;
    return withData(*whole);
}

}  // namespace platform
