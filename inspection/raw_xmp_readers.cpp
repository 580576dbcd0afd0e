#include "inspection/raw_xmp_readers.hpp"

#include <cstdint>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "inspection/ai_preview_extensions.hpp"
#include "inspection/document_info_keys.hpp"
#include "inspection/document_types.hpp"
#include "inspection/pdf_extensions.hpp"
#include "inspection/process_plates.hpp"
#include "platform/foundation/path_components.hpp"
#include "platform/foundation/utf.hpp"

using platform::Array;
using platform::Dictionary;
using platform::Scanner;

extern constexpr std::string_view YFPlacedImagePathKey = "imagePath";
extern constexpr std::string_view YFPlacedImageNameKey = "imageName";

namespace {

struct Tag {
    std::string_view open, close;
};

// A list item whose fields are elements of their own; items that carry their fields as
// attributes are written another way and are not found.
constexpr Tag kResourceItem = {"<rdf:li rdf:parseType=\"Resource\">", "</rdf:li>"};
constexpr Tag kPlainItem = {"<rdf:li>", "</rdf:li>"};
constexpr Tag kBag = {"<rdf:Bag>", "</rdf:Bag>"};
constexpr Tag kSeq = {"<rdf:Seq>", "</rdf:Seq>"};

constexpr Tag kFonts = {"<xapTPg:Fonts>", "</xapTPg:Fonts>"};
constexpr Tag kManifest = {"<xapMM:Manifest>", "</xapMM:Manifest>"};
constexpr Tag kLinkForm = {"<stMfs:linkForm>", "</stMfs:linkForm>"};
constexpr Tag kReference = {"<stMfs:reference rdf:parseType=\"Resource\">", "</stMfs:reference>"};
constexpr Tag kFilePath = {"<stRef:filePath>", "</stRef:filePath>"};
constexpr Tag kPlateNames = {"<xapTPg:PlateNames>", "</xapTPg:PlateNames>"};
constexpr Tag kIllustratorColorants = {"<xapG:Colorants>", "</xapG:Colorants>"};
constexpr Tag kColorants = {"<xapTPg:Colorants>", "</xapTPg:Colorants>"};
constexpr Tag kSwatchName = {"<xapG:swatchName>", "</xapG:swatchName>"};
constexpr Tag kMode = {"<xapG:mode>", "</xapG:mode>"};
constexpr Tag kTint = {"<xapG:tint>", "</xapG:tint>"};
constexpr Tag kType = {"<xapG:type>", "</xapG:type>"};
constexpr Tag kImage = {"<xapGImg:image>", "</xapGImg:image>"};
constexpr Tag kCreatorTool = {"<xap:CreatorTool>", "</xap:CreatorTool>"};

// What one search for an element gives. It succeeds only when both tags are found with something
// other than white space between them. When the closing tag never comes, the rest of the text
// after the opening tag is handed out all the same (and the scanner is left at the end); some
// fields are taken that way, others only on success.
struct Element {
    bool found = false;
    std::optional<std::string> text;  // what was handed out

    std::optional<std::string> onSuccess() const { return found ? text : std::nullopt; }
};

// Without nesting and without going back, so a failed search leaves the scanner where it stopped:
// where it was (no opening tag), right after the opening tag (nothing but white space before the
// closing tag) or at the end (no closing tag).
Element search(Scanner& scanner, const Tag& tag) {
    Element element;
    std::string body;
    element.found = PDFExtensions::scanAfterString(scanner, tag.open, tag.close, &body, false, false);
    // The scan up to the closing tag hands out at least one character or nothing at all, so an
    // empty body means nothing was handed out.
    if (!body.empty()) element.text = std::move(body);
    return element;
}

// An element's text is read on a scanner of its own, with the rules of the one it came from.
Scanner scannerOver(const Scanner& outer, std::string text) { return Scanner(std::move(text), outer.encoding()); }

// Every item of a list element, each on its own scanner, until the item search fails.
template <class Visit>
void forEachItem(Scanner& list, const Tag& item, Visit visit) {
    for (Element found = search(list, item); found.found; found = search(list, item)) {
        Scanner itemScanner = scannerOver(list, std::move(*found.text));
        visit(itemScanner);
    }
}

// The list element inside an outer element (fonts, manifest, plate names, colorants) on a
// scanner of its own; none unless both searches succeed.
std::optional<Scanner> innerList(Scanner& scanner, const Tag& outer, const Tag& list) {
    const auto outerText = search(scanner, outer).onSuccess();
    if (!outerText) return std::nullopt;
    Scanner outerScanner = scannerOver(scanner, *outerText);
    const auto listText = search(outerScanner, list).onSuccess();
    if (!listText) return std::nullopt;
    return scannerOver(scanner, *listText);
}

// A text of the packet as it stands, as UTF-8. A scanner over document bytes has one character
// per byte (Latin-1), so each byte above 127 becomes the character of that code.
std::string asText(const Scanner& scanner, std::string_view characters) {
    if (scanner.encoding() == Scanner::Encoding::UTF8) return std::string(characters);
    std::string out;
    out.reserve(characters.size());
    for (const char c : characters) platform::appendUTF8(out, static_cast<unsigned char>(c));
    return out;
}

// The characters turned back into the bytes they were read from and those decoded as UTF-8, so
// that a name written in UTF-8 reads as the letters it spells. Characters that are no single byte,
// or bytes that are no UTF-8, leave the text as it stands.
std::string readBackAsUTF8(const Scanner& scanner, std::string_view characters) {
    std::string bytes;
    if (scanner.encoding() == Scanner::Encoding::Latin1) {
        bytes = characters;
    } else {
        std::vector<std::uint16_t> units;
        if (!platform::appendUTF16FromUTF8(characters, units)) return std::string(characters);
        for (const std::uint16_t u : units) {
            if (u > 0xFF) return std::string(characters);
            bytes.push_back(static_cast<char>(u));
        }
    }
    return platform::isValidUTF8(bytes) ? bytes : asText(scanner, characters);
}

// Texts met so far, compared exactly. A packet may list thousands of items, so no list is
// searched item by item.
using Seen = std::unordered_set<std::string>;

// Plate names in packet order, and the same for looking names up.
struct PlateNames {
    Array list;
    Seen names;
};

struct FontField {
    Tag tag;
    const std::string_view* key;
    bool readBack;
};

// Searched in this order, each from where the one before left the item's scanner, so a field
// written before an earlier one is not found.
constexpr FontField kFontFields[] = {
    {{"<stFnt:fontName>", "</stFnt:fontName>"}, &BKXMPFontFontNameKey, false},
    {{"<stFnt:fontFamily>", "</stFnt:fontFamily>"}, &BKXMPFontFontFamilyKey, true},
    {{"<stFnt:fontType>", "</stFnt:fontType>"}, &BKXMPFontFontFileTypeKey, false},
    {{"<stFnt:fontFileName>", "</stFnt:fontFileName>"}, &BKXMPFontFontFileNameKey, false},
};

enum class Number { Integer, Float };

struct Component {
    std::string_view tag;
    const std::string_view* key;
    Number number;
};

constexpr Component kRGB[] = {
    {"<xapG:red>", &BKXMPSwatchGroupColorantRedKey, Number::Integer},
    {"<xapG:green>", &BKXMPSwatchGroupColorantGreenKey, Number::Integer},
    {"<xapG:blue>", &BKXMPSwatchGroupColorantBlueKey, Number::Integer},
};
constexpr Component kCMYK[] = {
    {"<xapG:cyan>", &BKXMPSwatchGroupColorantCyanKey, Number::Float},
    {"<xapG:magenta>", &BKXMPSwatchGroupColorantMagentaKey, Number::Float},
    {"<xapG:yellow>", &BKXMPSwatchGroupColorantYellowKey, Number::Float},
    {"<xapG:black>", &BKXMPSwatchGroupColorantBlackKey, Number::Float},
};
constexpr Component kGray[] = {
    {"<xapG:gray>", &BKXMPSwatchGroupColorantGrayKey, Number::Integer},
};
constexpr Component kLab[] = {
    {"<xapG:L>", &BKXMPSwatchGroupColorantLKey, Number::Float},
    {"<xapG:A>", &BKXMPSwatchGroupColorantAKey, Number::Integer},
    {"<xapG:B>", &BKXMPSwatchGroupColorantBKey, Number::Integer},
};

// Chosen by the mode as written, letter case included: "rgb" has no components.
std::span<const Component> componentsOfMode(const std::string* mode) {
    if (!mode) return {};
    if (*mode == "RGB") return kRGB;
    if (*mode == "CMYK") return kCMYK;
    if (*mode == "GRAY") return kGray;
    if (*mode == "LAB") return kLab;
    return {};
}

// One after the other from where the scanner stands. A missing tag leaves the scanner in place;
// after a tag the number is read up to the first character that does not fit, so an integer
// written with a fraction gives its whole part.
void readComponents(Scanner& item, std::span<const Component> components, Dictionary& colorant) {
    for (const auto& c : components) {
        if (!PDFExtensions::scanPastString(item, c.tag, nullptr)) continue;
        if (c.number == Number::Integer) {
            std::int32_t value;
            if (item.scanInt(&value)) colorant.set(*c.key, value);
        } else {
            float value;
            if (item.scanFloat(&value)) colorant.set(*c.key, value);
        }
    }
}

Dictionary readColorant(Scanner& item, const std::optional<PlateNames>& plates) {
    Dictionary colorant;
    if (const auto name = search(item, kSwatchName).text)
        colorant.set(BKXMPSwatchGroupColorantSwatchNameKey, readBackAsUTF8(item, *name));
    // Mode, tint and type may stand in any order after the name: each is looked for from there.
    const std::size_t afterName = item.scanLocation();
    const std::pair<const Tag*, const std::string_view*> fields[] = {
        {&kMode, &BKXMPSwatchGroupColorantModeKey},
        {&kTint, &BKXMPSwatchGroupColorantTintKey},
        {&kType, &BKXMPSwatchGroupColorantTypeKey},
    };
    for (const auto& [tag, key] : fields) {
        item.setScanLocation(afterName);
        if (const auto text = search(item, *tag).onSuccess()) colorant.set(*key, asText(item, *text));
    }
    const std::string* name = colorant.string(BKXMPSwatchGroupColorantSwatchNameKey);
    const std::string* type = colorant.string(BKXMPSwatchGroupColorantTypeKey);
    const bool ownPlate = plates && name && plates->names.contains(*name) && type && *type == "SPOT";
    colorant.set(YFColorantSegmentKey, ownPlate ? YFColorantSegmentPlateAndColor : YFColorantSegmentColor);
    // The components are looked for from where the type search left the scanner.
    readComponents(item, componentsOfMode(colorant.string(BKXMPSwatchGroupColorantModeKey)), colorant);
    return colorant;
}

}  // namespace

std::optional<Array> ParseFontsFromAuxilaryScanner(Scanner* scanner) {
    if (!scanner) return std::nullopt;
    scanner->setScanLocation(0);
    Array fonts;
    auto bag = innerList(*scanner, kFonts, kBag);
    if (!bag) return fonts;
    Seen families;
    forEachItem(*bag, kResourceItem, [&](Scanner& item) {
        Dictionary font;
        for (const auto& field : kFontFields) {
            if (const auto text = search(item, field.tag).text)
                font.set(*field.key, field.readBack ? readBackAsUTF8(item, *text) : asText(item, *text));
        }
        if (const std::string* family = font.string(BKXMPFontFontFamilyKey)) {
            if (!families.insert(*family).second) return;
        }
        fonts.emplace_back(std::move(font));
    });
    return fonts;
}

std::optional<Array> ParseImagesFromAuxilaryScanner(Scanner* scanner) {
    if (!scanner) return std::nullopt;
    scanner->setScanLocation(0);
    Array images;
    auto seq = innerList(*scanner, kManifest, kSeq);
    if (!seq) return images;
    Seen paths;
    forEachItem(*seq, kResourceItem, [&](Scanner& item) {
        // The link form is passed over (its value is not used); the reference must follow it.
        search(item, kLinkForm);
        const auto reference = search(item, kReference).onSuccess();
        if (!reference) return;
        Scanner referenceScanner = scannerOver(item, *reference);
        const auto filePath = search(referenceScanner, kFilePath).text;
        if (!filePath) return;
        const std::string path = readBackAsUTF8(item, *filePath);
        if (!paths.insert(path).second) return;
        Dictionary image;
        image.set(YFPlacedImagePathKey, path);
        image.set(YFPlacedImageNameKey, platform::lastPathComponent(path));
        images.emplace_back(std::move(image));
    });
    return images;
}

std::optional<Array> ParseColorsFromAuxilaryScanner(Scanner* scanner, std::optional<std::string_view> uti) {
    if (!scanner) return std::nullopt;
    const bool illustrator = YFutiIsIllustrator(uti);
    scanner->setScanLocation(0);

    // Only Illustrator documents name their plates; an empty list counts as none.
    std::optional<PlateNames> plates;
    if (illustrator) {
        if (auto seq = innerList(*scanner, kPlateNames, kSeq)) {
            PlateNames found;
            forEachItem(*seq, kPlainItem, [&](Scanner& item) {
                std::string name = asText(item, item.string());
                found.names.insert(name);
                found.list.emplace_back(std::move(name));
            });
            if (!found.list.empty()) plates = std::move(found);
        }
    }

    // An Illustrator document's swatches follow its plate names: the search goes on from where
    // the plate names left the packet scanner.
    Array colours;
    if (auto seq = innerList(*scanner, illustrator ? kIllustratorColorants : kColorants, kSeq))
        forEachItem(*seq, kResourceItem, [&](Scanner& item) { colours.emplace_back(readColorant(item, plates)); });

    if (plates) YFInsertProcessPlates(colours, plates->list);
    return colours;
}

std::shared_ptr<platform::Image> PreviewImageFromAuxilaryScanner(Scanner* scanner) {
    if (!scanner) return nullptr;
    scanner->setScanLocation(0);
    auto text = search(*scanner, kImage).onSuccess();
    if (!text) return nullptr;
    // Packets write the Base64 line ends as character references. The decoder passes over a
    // carriage return, while the x and A of a reference left in place would count as Base64
    // digits; the lower-case form is not replaced.
    constexpr std::string_view kLineEnd = "&#xA;";
    for (std::size_t at = text->find(kLineEnd); at != std::string::npos; at = text->find(kLineEnd, at + 1))
        text->replace(at, kLineEnd.size(), "\r");
    return AIPreviewExtensions::imageWithBase64String(*text);
}

std::optional<std::string> CreatorToolFromAuxilaryScanner(Scanner* scanner) {
    if (!scanner) return std::nullopt;
    scanner->setScanLocation(0);
    const auto text = search(*scanner, kCreatorTool).onSuccess();
    if (!text) return std::nullopt;
    return asText(*scanner, *text);
}
