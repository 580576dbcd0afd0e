// The page image builder over document bytes, run as a request runs it: the bytes are written as a
// file of the type's extension, the metadata reader reads the document info first for the types
// whose requests read it, and every image the builder gives is drawn small.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "generator/page_image_builder.hpp"
#include "inspection/document_types.hpp"
#include "inspection/xmp_reader.hpp"

namespace fuzzing {

struct DocumentType {
    std::string_view identifier;
    std::string_view extension;
};

inline constexpr DocumentType kIllustrator{"com.adobe.illustrator.ai-image", "ai"};
inline constexpr DocumentType kInDesign{"com.adobe.indesign-document", "indd"};
inline constexpr DocumentType kInDesignInterchange{"com.adobe.indesign-interchange", "inx"};
inline constexpr DocumentType kEPS{"com.adobe.encapsulated-postscript", "eps"};
inline constexpr DocumentType kFreeHand{"com.macromedia.freehand.fh11-image", "fh11"};
inline constexpr DocumentType kSwatches{"com.adobe.ase-file", "ase"};

// Sets up what every run needs: small pictures only (each run stays fast), gs switched off and
// fonts ready.
inline void preparePageImages() {
    platform::setMaxBitmapPixels(1u << 20);
    switchOffGhostscript();
    loadFontConfiguration();
}

inline void drawPageImages(std::string_view bytes, const DocumentType& type) {
    const auto path = writeScratchFile("document." + std::string(type.extension), bytes);
    std::optional<platform::Dictionary> info;
    if (YFutiIsIllustrator(type.identifier) || YFutiIsInDesign(type.identifier) || YFutiIsEPS(type.identifier)) {
        if (auto reader = BKXMPReader::sharedReader()) info = reader->infoAtPath(path.native());
    }
    // The low bits of the size choose whether the file counts as small enough to be rendered whole
    // and whether the images are fitted to the size (as for a preview) or get the background
    // colour behind them (as for a thumbnail).
    const std::uint64_t threshold = bytes.size() & 1 ? std::numeric_limits<std::uint64_t>::max() : 0;
    const bool fitToSize = bytes.size() & 2;
    const auto result = YFImageInfoFromInfo(platform::URL::fileURL(path.native()), type.identifier, nullptr,
                                            info ? &*info : nullptr, threshold, fitToSize, 64, 48, 2);
    if (!result) return;
    for (const platform::Value& image : *result->array(YFImageInfoImages)) (void)image.image()->bitmapOfSize(16, 12);
}

}  // namespace fuzzing
