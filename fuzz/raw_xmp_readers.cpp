// The raw-text XMP readers over arbitrary packet text: all five on a scanner over the bytes as the
// packet finder makes it (where every text handed out must be UTF-8), and the text readers again
// on a scanner over UTF-8 text. Colours are read for an Illustrator document (plate names, xapG
// colorants) and for another type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "inspection/raw_xmp_readers.hpp"
#include "platform/appkit/image.hpp"
#include "platform/foundation/utf.hpp"

namespace {

constexpr const char* kTypes[] = {"com.adobe.illustrator.ai-image", "com.adobe.indesign-document"};

void requireUTF8(const std::optional<platform::Array>& list) {
    if (!list) abort();
    for (const auto& item : *list)
        for (const auto& [key, value] : *item.dictionary())
            if (const auto* text = value.string(); text && !platform::isValidUTF8(*text)) abort();
}

void readTexts(platform::Scanner& scanner, bool fromBytes) {
    auto fonts = ParseFontsFromAuxilaryScanner(&scanner);
    auto images = ParseImagesFromAuxilaryScanner(&scanner);
    if (fromBytes) requireUTF8(fonts), requireUTF8(images);
    for (const char* type : kTypes) {
        auto colours = ParseColorsFromAuxilaryScanner(&scanner, type);
        if (fromBytes) requireUTF8(colours);
    }
    auto tool = CreatorToolFromAuxilaryScanner(&scanner);
    if (fromBytes && tool && !platform::isValidUTF8(*tool)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool limited = (platform::setMaxBitmapPixels(1u << 20), true);
    (void)limited;
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::Scanner bytes = platform::Scanner::bytes(text);
    readTexts(bytes, true);
    (void)PreviewImageFromAuxilaryScanner(&bytes);
    platform::Scanner utf8 = platform::Scanner::utf8(text);
    readTexts(utf8, false);
    return 0;
}
