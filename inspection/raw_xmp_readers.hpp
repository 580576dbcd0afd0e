// Document facts read straight out of the raw text of an XMP packet, tag by tag, without the XMP
// Toolkit: for old documents whose packets use the xap prefixes (xap, xapTPg, xapG, xapGImg,
// xapMM). Tags are looked for literally, with the scanner's rules (letter case ignored, white space
// skipped), so the same elements under the xmp prefixes are not found.
//
// Each reader takes a scanner over the packet text as AuxilaryScannerFromFileHandle makes it,
// moves it to the start first and leaves it wherever its last search on it ended; the readers may
// be called in any order on one scanner. No scanner gives none; a list is empty, never none, when
// the packet lacks its elements. Texts are taken as the packet spells them (character references
// and entities are not decoded) and handed out as UTF-8; only the font family, the placed-image
// path and the swatch name are read back as UTF-8 from the packet's bytes, and stay as read when
// those bytes are not UTF-8.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/scanner.hpp"
#include "platform/foundation/value.hpp"  // also declares platform::Image

// Keys of a placed-image record: the placed file's path, and its last path component.
extern const std::string_view YFPlacedImagePathKey;  // "imagePath"
extern const std::string_view YFPlacedImageNameKey;  // "imageName"

// Font records (name, family, type and file name keys of the document info dictionary), the first
// font of each family in packet order. A font without a family has none to repeat, so each such
// font is listed.
std::optional<platform::Array> ParseFontsFromAuxilaryScanner(platform::Scanner* scanner);

// Placed-image records in packet order, one per path.
std::optional<platform::Array> ParseImagesFromAuxilaryScanner(platform::Scanner* scanner);

// Colorant records with their segment (see process_plates.hpp): the process plates that an
// Illustrator document's plate names hold, then its swatches in packet order. Only Illustrator
// documents have their plate names read, and their swatches come from the first xapG:Colorants
// element after those; every other type takes the first xapTPg:Colorants element.
std::optional<platform::Array> ParseColorsFromAuxilaryScanner(platform::Scanner* scanner,
                                                              std::optional<std::string_view> uti);

// The image whose Base64 text is the first xapGImg:image element, whatever property holds it;
// null when there is none or it is no image.
std::shared_ptr<platform::Image> PreviewImageFromAuxilaryScanner(platform::Scanner* scanner);

// The text of the first xap:CreatorTool element.
std::optional<std::string> CreatorToolFromAuxilaryScanner(platform::Scanner* scanner);
