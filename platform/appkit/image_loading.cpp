// Making images from bytes and files: recognise the format by content, then hand the bytes to the
// representation that reads it.
#include <fstream>
#include <iterator>

#include "platform/appkit/image.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/appkit/pdf_image_rep.hpp"
#include "platform/appkit/pict_image_rep.hpp"
#include "platform/appkit/postscript_converter.hpp"

namespace fs = std::filesystem;

namespace platform {

namespace {

template <class Rep>
std::shared_ptr<Image> imageWith(std::shared_ptr<Rep> rep) {
    if (!rep) return nullptr;
    Size size = rep->size();
    return std::make_shared<Image>(size, std::vector<std::shared_ptr<ImageRep>>{std::move(rep)});
}

std::optional<std::string> readFile(const fs::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string s;
    if (limit == std::string::npos) {
        s.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        s.resize(limit);
        in.read(s.data(), std::streamsize(limit));
        s.resize(std::size_t(in.gcount()));
    }
    if (in.bad()) return std::nullopt;
    return s;
}

}  // namespace

std::shared_ptr<Image> Image::withData(std::string_view bytes) {
    auto format = sniffImageFormat(bytes);
    if (!format) return nullptr;
    switch (*format) {
    case ImageFormat::PDF: return imageWith(PDFImageRep::withData(std::string(bytes)));
    case ImageFormat::PostScript:
    case ImageFormat::DOSEPS: {
        auto pdf = convertPostScriptToPDF(bytes);
        if (!pdf) return nullptr;
        return imageWith(PDFImageRep::withData(std::move(*pdf)));
    }
    case ImageFormat::PICT: return imageWith(PICTImageRep::withData(bytes));
    default: break;
    }
    auto bitmap = decodeBitmap(bytes);
    if (!bitmap) return nullptr;
    return withBitmap(std::move(*bitmap));
}

std::shared_ptr<Image> Image::withContentsOfFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return nullptr;
    auto head = readFile(path, kImageSniffWindow);
    if (!head) return nullptr;
    auto format = sniffImageFormat(*head);
    if (!format) return nullptr;
    switch (*format) {
    case ImageFormat::PDF: return imageWith(PDFImageRep::withContentsOfFile(path));
    case ImageFormat::PostScript:
    case ImageFormat::DOSEPS: {
        auto pdf = convertPostScriptFileToPDF(path);
        if (!pdf) return nullptr;
        return imageWith(PDFImageRep::withData(std::move(*pdf)));
    }
    default: break;
    }
    auto whole = readFile(path, std::string::npos);
    if (!whole) return nullptr;
    return withData(*whole);
}

}  // namespace platform
