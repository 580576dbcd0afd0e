/*
 * Tests readers that search an XMP packet's raw text through a Scanner for xap-prefixed tags. They
 * pull out fonts, placed images, colour plates and swatches, the creator tool and a Base64
 * preview. Packets are assembled from small string builders that write exactly the tag and
 * attribute spelling the readers look for. Each list result is flattened by render into sorted
 * key=value text, so one string comparison covers record order, keys, values and number kinds.
 * Further tests cover the xmp prefixes, a null scanner, scanner position, UTF-8 input and a corpus
 * checked against exiftool.
 */
#include "inspection/raw_xmp_readers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "inspection/packet_finder.hpp"
#include "platform/appkit/image.hpp"
#include "platform/foundation/file_handle.hpp"
#include "support/test_support.hpp"

using platform::Array;
using platform::Scanner;

namespace {

// These UTIs are passed to the colour reader and to AuxilaryScannerFromFileHandle. The colour
// cases show that the Illustrator type reads plate names and the colorants after them, while the
// InDesign type reads the document's xapTPg:Colorants.
constexpr std::string_view kAI = "com.adobe.illustrator.ai-image";
constexpr std::string_view kINDD = "com.adobe.indesign-document";
constexpr std::string_view kINX = "com.adobe.indesign-interchange";
constexpr std::string_view kEPS = "com.adobe.encapsulated-postscript";

// A list of records as one line: records joined by " | ", each as its "key=value" pairs in key
// order, floats marked with an "f" so that a number of the wrong kind shows.
std::string render(const std::optional<Array>& list) {
    // "none" means no list at all and the empty string means a list without records, so the cases
    // can tell a null scanner apart from a packet that yields nothing.
    if (!list) return "none";
    std::string out;
    for (const auto& item : *list) {
        if (!out.empty()) out += " | ";
        std::vector<std::string> pairs;
        for (const auto& [key, value] : *item.dictionary()) {
            std::ostringstream text;
            // Strings print as they stand, 32-bit integers bare and floats with a trailing f. So
            // 5.5f and 12 show which values were read as floats and which as integers, and any
            // other kind prints ?.
            if (const auto* s = value.string()) text << *s;
            else if (const auto* i = value.as<std::int32_t>()) text << *i;
            else if (const auto* f = value.as<float>()) text << *f << 'f';
            else text << "?";
            pairs.push_back(key + "=" + text.str());
        }
        // Sorting the pairs frees the text from the dictionary's iteration order, while the record
        // order, joined by " | ", still shows.
        std::sort(pairs.begin(), pairs.end());
        for (std::size_t i = 0; i < pairs.size(); ++i) out += (i ? ", " : "") + pairs[i];
    }
    return out;
}

// Packet pieces. The readers look at nothing but these tags, so a packet needs no wrapping.
std::string el(const std::string& tag, const std::string& text) { return "<" + tag + ">" + text + "</" + tag + ">"; }
// The attribute must be spelt exactly so, with double quotes; ItemsWrittenAnotherWayAreNotFound
// gets no record from single quotes or from fields written as attributes.
std::string li(const std::string& fields) { return "<rdf:li rdf:parseType=\"Resource\">" + fields + "</rdf:li>"; }

std::string fonts(const std::string& items) { return el("xapTPg:Fonts", el("rdf:Bag", items)); }
// The name comes before the family, the order in which the font reader finds both.
std::string font(const std::string& name, const std::string& family) {
    return li(el("stFnt:fontName", name) + el("stFnt:fontFamily", family));
}

// Kept separate so PathWithoutClosingTagIsHandedOut can open a reference and write its own ending.
const std::string kReferenceOpen = "<stMfs:reference rdf:parseType=\"Resource\">";
std::string manifest(const std::string& items) { return el("xapMM:Manifest", el("rdf:Seq", items)); }
std::string reference(const std::string& path) {
    return kReferenceOpen + el("stRef:filePath", path) + "</stMfs:reference>";
}
// The linkForm comes before the reference; ReferenceMustFollowTheLinkForm shows that a reference
// placed ahead of its linkForm is not read.
std::string placed(const std::string& path) { return li(el("stMfs:linkForm", "EmbedByReference") + reference(path)); }

// In the cases, Cyan, Magenta, Yellow and Black spelt this way become Plate records, while cyan,
// BLACK and the Pantone name do not.
std::string plateNames(std::initializer_list<std::string> names) {
    std::string items;
    for (const auto& n : names) items += el("rdf:li", n);
    return el("xapTPg:PlateNames", el("rdf:Seq", items));
}
// For the Illustrator type, only the first Colorants after the plate names is read. One placed
// before them, or a second one after, is ignored, and unclosed plate names end the search with an
// empty list.
std::string colorants(const std::string& items) { return el("xapG:Colorants", el("rdf:Seq", items)); }
// Name, mode and type, then the components.
std::string swatch(const std::string& name, const std::string& type, const std::string& mode,
                   const std::string& components) {
    // Mode and type follow the name and the components follow the type. FieldsAroundTheName and
    // ComponentsInTableOrderAfterTheType show that this is the order in which every field is
    // found.
    return li(el("xapG:swatchName", name) + el("xapG:mode", mode) + el("xapG:type", type) + components);
}
std::string gray(const std::string& value) { return el("xapG:gray", value); }

// Builds the expected rendering of a process plate, with its keys already in render's sorted
// order. Components come out as floats, so the arguments leave off the f that this adds.
std::string plate(const std::string& name, const char* c, const char* m, const char* y, const char* k) {
    return std::string("black=") + k + "f, cyan=" + c + "f, magenta=" + m + "f, mode=CMYK, segment=Plate, swatchName=" +
           name + ", type=PROCESS, yellow=" + y + "f";
}
// The four process plates as rendered; the colour cases put them in front of the swatch records.
const std::string kCyanPlate = plate("Cyan", "100", "0", "0", "0");
const std::string kMagentaPlate = plate("Magenta", "0", "100", "0", "0");
const std::string kYellowPlate = plate("Yellow", "0", "0", "100", "0");
const std::string kBlackPlate = plate("Black", "0", "0", "0", "100");

enum class Reader { Fonts, Images, Colors };

struct ListCase {
    const char* name;
    Reader reader;
    std::string packet;
    std::string expected;
    // Only the Colors reader is given the UTI; cases that don't set it use the Illustrator type.
    std::string_view uti = kAI;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListReaders : public testing::TestWithParam<ListCase> {};

TEST_P(ListReaders, ReadTheListFromThePacketText) {
    const auto& c = GetParam();
    // Each case gets a fresh scanner, so no position left by another case carries over.
    Scanner scanner = Scanner::bytes(c.packet);
    std::optional<Array> list;
    switch (c.reader) {
        case Reader::Fonts: list = ParseFontsFromAuxilaryScanner(&scanner); break;
        case Reader::Images: list = ParseImagesFromAuxilaryScanner(&scanner); break;
        case Reader::Colors: list = ParseColorsFromAuxilaryScanner(&scanner, c.uti); break;
    }
    EXPECT_EQ(render(list), c.expected);
}

// Tags match in any letter case. A family is looked for only after the name, so a family written
// first is lost. The first font of each family is kept, with families compared case by case, and
// fonts without a family are each listed. A family that is not valid UTF-8, such as Bl\xFC, keeps
// the one-character-per-byte reading, like the name. An unclosed item is skipped, and an unclosed
// Fonts element gives an empty list rather than none.
INSTANTIATE_TEST_SUITE_P(Fonts, ListReaders, testing::Values(
    // White space after an opening tag is not part of the text; white space before a closing tag is.
    ListCase{"TagsInAnyLetterCase", Reader::Fonts,
             "<XAPTPG:FONTS><RDF:BAG>\n <RDF:LI RDF:PARSETYPE=\"RESOURCE\"> <STFNT:FONTNAME>\n Myriad Pro "
             "</stfnt:fontname><StFnt:FontFamily>Myriad</StFnt:FontFamily></RDF:LI></RDF:BAG></XAPTPG:FONTS>",
             "fontFamily=Myriad, fontName=Myriad Pro "},
    ListCase{"ItemsWrittenAnotherWayAreNotFound", Reader::Fonts,
             fonts("<rdf:li stFnt:fontName=\"A\" stFnt:fontFamily=\"F\"/>"
                   "<rdf:li rdf:parseType='Resource'>" + el("stFnt:fontName", "B") + "</rdf:li>"),
             ""},
    ListCase{"FirstFontOfEachFamily", Reader::Fonts,
             fonts(font("Arial-BoldMT", "Arial") + font("ArialMT", "Arial") + font("Times-Roman", "Times") +
                   font("arial-x", "arial")),
             "fontFamily=Arial, fontName=Arial-BoldMT | fontFamily=Times, fontName=Times-Roman | "
             "fontFamily=arial, fontName=arial-x"},
    ListCase{"FieldBeforeAnEarlierOneIsNotFound", Reader::Fonts,
             fonts(li(el("stFnt:fontFamily", "F") + el("stFnt:fontName", "N") + el("stFnt:fontType", "TrueType") +
                      el("stFnt:fontFileName", "n.ttf"))),
             "fontFileName=n.ttf, fontName=N, fontType=TrueType"},
    ListCase{"NameWithoutClosingTagTakesTheRestOfTheItem", Reader::Fonts,
             fonts(li("<stFnt:fontName>N " + el("stFnt:fontFamily", "F") + el("stFnt:fontType", "T"))),
             "fontName=N <stFnt:fontFamily>F</stFnt:fontFamily><stFnt:fontType>T</stFnt:fontType>"},
    // Only the family is read back: the name keeps the two characters of each UTF-8 byte pair.
    ListCase{"FamilyReadBackAsUTF8", Reader::Fonts,
             fonts(font("Caf\xC3\xA9", "Caf\xC3\xA9") + font("Bl\xFC-Bold", "Bl\xFC")),
             "fontFamily=Caf\xC3\xA9, fontName=Caf\xC3\x83\xC2\xA9 | fontFamily=Bl\xC3\xBC, fontName=Bl\xC3\xBC-Bold"},
    ListCase{"FontsWithoutFamilyAreEachListed", Reader::Fonts,
             fonts(li(el("stFnt:fontName", "A")) + li(el("stFnt:fontName", "B"))), "fontName=A | fontName=B"},
    ListCase{"ItemWithoutClosingTagIsNotRead", Reader::Fonts,
             fonts(font("A", "F") + "<rdf:li rdf:parseType=\"Resource\">" + el("stFnt:fontName", "B")),
             "fontFamily=F, fontName=A"},
    ListCase{"FontsElementWithoutClosingTag", Reader::Fonts,
             "<xapTPg:Fonts>" + el("rdf:Bag", font("A", "F")), ""}),
    [](const auto& info) { return info.param.name; });

// Each distinct path gives one record, in the order first seen. Its name is the last part after a
// forward slash, ignoring a trailing slash, so backslashes do not split. A filePath left open ends
// where </stMfs:reference> begins, and an item without a filePath is skipped. A Manifest holding a
// Bag instead of a Seq gives an empty list.
INSTANTIATE_TEST_SUITE_P(Images, ListReaders, testing::Values(
    ListCase{"OneRecordPerPath", Reader::Images,
             manifest(placed("/Art/caf\xC3\xA9.tif") + placed("/Art/logo.eps") + placed("/Art/caf\xC3\xA9.tif")),
             "imageName=caf\xC3\xA9.tif, imagePath=/Art/caf\xC3\xA9.tif | imageName=logo.eps, imagePath=/Art/logo.eps"},
    ListCase{"BackslashesAndTrailingSlash", Reader::Images,
             manifest(placed("C:\\Art\\logo.tif") + placed("/Art/Links/")),
             "imageName=C:\\Art\\logo.tif, imagePath=C:\\Art\\logo.tif | imageName=Links, imagePath=/Art/Links/"},
    ListCase{"ReferenceMustFollowTheLinkForm", Reader::Images,
             manifest(li(reference("/Art/first.tif") + el("stMfs:linkForm", "EmbedByReference")) +
                      li(reference("/Art/second.tif"))),
             "imageName=second.tif, imagePath=/Art/second.tif"},
    ListCase{"PathWithoutClosingTagIsHandedOut", Reader::Images,
             manifest(li(kReferenceOpen + "<stRef:filePath>/Art/open.tif</stMfs:reference>") +
                      li(kReferenceOpen + el("stRef:documentID", "uuid:1") + "</stMfs:reference>")),
             "imageName=open.tif, imagePath=/Art/open.tif"},
    ListCase{"ManifestAsBag", Reader::Images, el("xapMM:Manifest", el("rdf:Bag", placed("/Art/a.tif"))), ""}),
    [](const auto& info) { return info.param.name; });

// Plate records come before swatches, and Cyan precedes Black although the names list Black first.
// A SPOT swatch named like a plate is marked PlateAndColor, any other swatch Color. The InDesign
// type lists no plates and reads xapTPg:Colorants. RGB values and LAB's A and B are read as
// integers, so 12.7 gives 12, while CMYK values and L are read as floats. Tint stays as written, a
// lower-case mode gets no components, and a swatch without a name is still listed.
INSTANTIATE_TEST_SUITE_P(Colors, ListReaders, testing::Values(
    ListCase{"ProcessPlatesFirstThenSwatches", Reader::Colors,
             plateNames({"Black", "PANTONE 185 C", "Cyan"}) +
                 colorants(swatch("Sky", "PROCESS", "RGB",
                                  el("xapG:red", "0") + el("xapG:green", "128") + el("xapG:blue", "255")) +
                           swatch("PANTONE 185 C", "SPOT", "CMYK",
                                  el("xapG:cyan", "0") + el("xapG:magenta", "100") + el("xapG:yellow", "80") +
                                      el("xapG:black", "5.5"))),
             kCyanPlate + " | " + kBlackPlate +
                 " | blue=255, green=128, mode=RGB, red=0, segment=Color, swatchName=Sky, type=PROCESS"
                 " | black=5.5f, cyan=0f, magenta=100f, mode=CMYK, segment=PlateAndColor, swatchName=PANTONE 185 C,"
                 " type=SPOT, yellow=80f"},
    // The type must be "SPOT" exactly; the plate name is compared as written, the swatch name
    // after reading back as UTF-8.
    ListCase{"OwnPlateNeedsExactTypeAndName", Reader::Colors,
             plateNames({"Spot", "Caf\xC3\xA9"}) +
                 colorants(swatch("Spot", "Spot", "GRAY", gray("50")) + swatch("Caf\xC3\xA9", "SPOT", "GRAY", gray("10"))),
             "gray=50, mode=GRAY, segment=Color, swatchName=Spot, type=Spot"
             " | gray=10, mode=GRAY, segment=Color, swatchName=Caf\xC3\xA9, type=SPOT"},
    ListCase{"PlateNamesInLowerCase", Reader::Colors,
             plateNames({"cyan", "BLACK"}) + colorants(swatch("cyan", "SPOT", "GRAY", gray("0"))),
             "gray=0, mode=GRAY, segment=PlateAndColor, swatchName=cyan, type=SPOT"},
    ListCase{"IllustratorReadsTheColorantsAfterItsPlateNames", Reader::Colors,
             el("xapTPg:Colorants", el("rdf:Seq", swatch("Doc", "SPOT", "GRAY", gray("2")))) +
                 plateNames({"Cyan", "Ink"}) +
                 el("xapTPg:SwatchGroups", el("rdf:Seq", li(el("xapG:groupName", "Default") +
                                                            colorants(swatch("Ink", "SPOT", "GRAY", gray("1")))))),
             kCyanPlate + " | gray=1, mode=GRAY, segment=PlateAndColor, swatchName=Ink, type=SPOT"},
    ListCase{"OtherTypesReadNoPlatesAndTheDocumentColorants", Reader::Colors,
             el("xapTPg:Colorants", el("rdf:Seq", swatch("Doc", "SPOT", "GRAY", gray("2")))) +
                 plateNames({"Cyan", "Doc"}) + colorants(swatch("Ink", "SPOT", "GRAY", gray("1"))),
             "gray=2, mode=GRAY, segment=Color, swatchName=Doc, type=SPOT", kINDD},
    ListCase{"ColorantsBeforePlateNames", Reader::Colors,
             colorants(swatch("A", "PROCESS", "GRAY", gray("1"))) + plateNames({"Magenta"}), kMagentaPlate},
    ListCase{"FirstColorantsAfterPlateNames", Reader::Colors,
             colorants(swatch("A", "PROCESS", "GRAY", gray("1"))) + plateNames({"Yellow"}) +
                 colorants(swatch("B", "PROCESS", "GRAY", gray("2"))) + colorants(swatch("C", "PROCESS", "GRAY", gray("3"))),
             kYellowPlate + " | gray=2, mode=GRAY, segment=Color, swatchName=B, type=PROCESS"},
    ListCase{"PlateNamesWithoutClosingTagEndTheSearch", Reader::Colors,
             "<xapTPg:PlateNames>" + el("rdf:Seq", el("rdf:li", "Cyan")) + colorants(swatch("A", "PROCESS", "GRAY", gray("1"))),
             ""},
    // Mode, tint and type are looked for after the name, each from there; the components after the type.
    ListCase{"FieldsAroundTheName", Reader::Colors,
             colorants(li(el("xapG:mode", "RGB") + el("xapG:swatchName", "X") + el("xapG:type", "PROCESS")) +
                       li(el("xapG:swatchName", "Y") + el("xapG:type", "PROCESS") + el("xapG:tint", "100.50") +
                          el("xapG:mode", "GRAY") + gray("12"))),
             "segment=Color, swatchName=X, type=PROCESS"
             " | gray=12, mode=GRAY, segment=Color, swatchName=Y, tint=100.50, type=PROCESS"},
    ListCase{"LowerCaseModeHasNoComponents", Reader::Colors,
             colorants(swatch("Z", "PROCESS", "rgb", el("xapG:red", "1") + el("xapG:green", "2") + el("xapG:blue", "3"))),
             "mode=rgb, segment=Color, swatchName=Z, type=PROCESS"},
    ListCase{"ComponentsInTableOrderAfterTheType", Reader::Colors,
             colorants(swatch("R1", "PROCESS", "RGB", el("xapG:blue", "3") + el("xapG:red", "1") + el("xapG:green", "2")) +
                       li(el("xapG:swatchName", "R2") + el("xapG:mode", "RGB") + el("xapG:red", "1") +
                          el("xapG:type", "PROCESS") + el("xapG:green", "2") + el("xapG:blue", "3"))),
             "green=2, mode=RGB, red=1, segment=Color, swatchName=R1, type=PROCESS"
             " | blue=3, green=2, mode=RGB, segment=Color, swatchName=R2, type=PROCESS"},
    // Numbers are read up to the first character that does not fit; one that cannot be read is left out.
    ListCase{"NumbersAsTheScannerReadsThem", Reader::Colors,
             colorants(li(el("xapG:swatchName", "I") + el("xapG:mode", "RGB") + el("xapG:tint", "50.0") +
                          el("xapG:type", "PROCESS") + el("xapG:red", "12.7") + el("xapG:green", " -3") +
                          el("xapG:blue", "x")) +
                       swatch("F", "PROCESS", "CMYK", el("xapG:cyan", "12.5") + el("xapG:magenta", "1e2") +
                                                         el("xapG:yellow", "-.5") + el("xapG:black", "%")) +
                       swatch("L", "PROCESS", "LAB", el("xapG:L", "53.25") + el("xapG:A", "-20.9") + el("xapG:B", "+7"))),
             "green=-3, mode=RGB, red=12, segment=Color, swatchName=I, tint=50.0, type=PROCESS"
             " | cyan=12.5f, magenta=100f, mode=CMYK, segment=Color, swatchName=F, type=PROCESS, yellow=-0.5f"
             " | A=-20, B=7, L=53.25f, mode=LAB, segment=Color, swatchName=L, type=PROCESS"},
    // A name without closing tag takes the rest of the item, so nothing after it is found.
    ListCase{"MissingAndUnclosedSwatchName", Reader::Colors,
             plateNames({"Ink"}) +
                 colorants(li(el("xapG:type", "SPOT") + el("xapG:mode", "GRAY") + gray("1")) +
                           li("<xapG:swatchName>Ink" + el("xapG:mode", "GRAY") + el("xapG:type", "SPOT"))),
             "gray=1, mode=GRAY, segment=Color, type=SPOT"
             " | segment=Color, swatchName=Ink<xapG:mode>GRAY</xapG:mode><xapG:type>SPOT</xapG:type>"}),
    [](const auto& info) { return info.param.name; });

// Every element of the readers, under the prefixes that replaced the xap ones.
const std::string kXmpPrefixedPacket =
    el("xmp:CreatorTool", "Tool") + el("xmpGImg:image", "iVBORw0KGgo=") +
    el("xmpTPg:Fonts", el("rdf:Bag", font("A", "F"))) +
    el("xmpMM:Manifest", el("rdf:Seq", placed("/Art/a.tif"))) + el("xmpTPg:PlateNames", el("rdf:Seq", el("rdf:li", "Cyan"))) +
    el("xmpG:Colorants", el("rdf:Seq", swatch("A", "SPOT", "GRAY", gray("1")))) +
    el("xmpTPg:Colorants", el("rdf:Seq", swatch("B", "SPOT", "GRAY", gray("1"))));

// Every reader, including colours under both types, finds nothing here, so the searches only match
// the xap prefixes. The lists come back empty rather than none.
TEST(RawXMPReaders, XmpPrefixesGiveNothing) {
    Scanner scanner = Scanner::bytes(kXmpPrefixedPacket);
    EXPECT_EQ(render(ParseFontsFromAuxilaryScanner(&scanner)), "");
    EXPECT_EQ(render(ParseImagesFromAuxilaryScanner(&scanner)), "");
    EXPECT_EQ(render(ParseColorsFromAuxilaryScanner(&scanner, kAI)), "");
    EXPECT_EQ(render(ParseColorsFromAuxilaryScanner(&scanner, kINDD)), "");
    EXPECT_FALSE(PreviewImageFromAuxilaryScanner(&scanner));
    EXPECT_EQ(CreatorToolFromAuxilaryScanner(&scanner), std::nullopt);
}

// A null scanner gives none from every reader, unlike the empty list from a packet without
// matches.
TEST(RawXMPReaders, NoScannerGivesNone) {
    EXPECT_EQ(ParseFontsFromAuxilaryScanner(nullptr), std::nullopt);
    EXPECT_EQ(ParseImagesFromAuxilaryScanner(nullptr), std::nullopt);
    EXPECT_EQ(ParseColorsFromAuxilaryScanner(nullptr, kAI), std::nullopt);
    EXPECT_FALSE(PreviewImageFromAuxilaryScanner(nullptr));
    EXPECT_EQ(CreatorToolFromAuxilaryScanner(nullptr), std::nullopt);
}

// A 3 x 2 PNG in three Base64 lines.
const std::string kPNGLines[] = {"iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAAS", "FvFNAAAAEElEQVR42mP4z8DAAMFwFgA72AX7NhGY",
                                 "6gAAAABJRU5ErkJggg=="};
// The three Base64 lines are joined with the given separator, so the cases differ only in how the
// lines are broken.
std::string pngJoinedBy(const std::string& lineEnd) { return kPNGLines[0] + lineEnd + kPNGLines[1] + lineEnd + kPNGLines[2]; }

TEST(RawXMPReaders, PreviewImageFromTheFirstImageElement) {
    const struct {
        const char* name;
        std::string packet;
        bool image;
    } cases[] = {
        {"lines joined by character references", el("xap:Thumbnails", el("xapGImg:image", pngJoinedBy("&#xA;"))), true},
        // The x and a of the lower-case reference are Base64 digits to the decoder.
        {"lower-case reference left in place", el("xapGImg:image", pngJoinedBy("&#xa;")), false},
        {"only the first element counts", el("xapGImg:image", "AAAA") + el("xapGImg:image", pngJoinedBy("\n")), false},
        {"element without closing tag", "<xapGImg:image>" + pngJoinedBy("\n"), false},
    };
    for (const auto& c : cases) {
        Scanner scanner = Scanner::bytes(c.packet);
        const auto image = PreviewImageFromAuxilaryScanner(&scanner);
        // A decoded size of 3 × 2 shows that the whole Base64 text reached the decoder.
        ASSERT_EQ(bool(image), c.image) << c.name;
        if (image) {
            EXPECT_EQ(image->size(), (platform::Size{3, 2})) << c.name;
        }
    }
}

// Only the first CreatorTool counts: one holding only white space gives none rather than falling
// through to the second, and an unclosed one gives none. &amp; is not resolved, and each byte
// becomes one character, so the two bytes \xC2\xAE come back as four.
TEST(RawXMPReaders, CreatorToolAsWritten) {
    const struct {
        std::string packet;
        std::optional<std::string> tool;
    } cases[] = {
        {el("xap:CreatorTool", "Adobe &amp; Co\xC2\xAE") + el("xap:CreatorTool", "Second"), "Adobe &amp; Co\xC3\x82\xC2\xAE"},
        {"<xap:CreatorTool>  </xap:CreatorTool>" + el("xap:CreatorTool", "Second"), std::nullopt},
        {"<xap:CreatorTool>Unclosed", std::nullopt},
    };
    for (const auto& c : cases) {
        Scanner scanner = Scanner::bytes(c.packet);
        EXPECT_EQ(CreatorToolFromAuxilaryScanner(&scanner), c.tool) << c.packet;
    }
}

// Every reader starts at the beginning, whatever an earlier call left, and in any order.
TEST(RawXMPReaders, EachCallStartsAtTheBeginning) {
    // The packet holds one of every element, so each reader has something to find.
    const std::string packet = el("xap:CreatorTool", "Tool") + el("xapGImg:image", pngJoinedBy("&#xA;")) +
                               fonts(font("A", "F")) + manifest(placed("/Art/a.tif")) + plateNames({"Black"}) +
                               colorants(swatch("S", "SPOT", "GRAY", gray("1")));
    Scanner fresh = Scanner::bytes(packet);
    const std::string fontsRead = render(ParseFontsFromAuxilaryScanner(&fresh));
    const std::string imagesRead = render(ParseImagesFromAuxilaryScanner(&fresh));
    const std::string colorsRead = render(ParseColorsFromAuxilaryScanner(&fresh, kAI));
    // These results from a fresh scanner are the baseline the reused scanner must match.
    ASSERT_NE(fontsRead, "");
    ASSERT_NE(imagesRead, "");
    ASSERT_NE(colorsRead, "");

    Scanner used = Scanner::bytes(packet);
    // The scanner is parked at the end here and again before the fonts, yet every later read must
    // still match the baseline.
    used.setScanLocation(packet.size());
    EXPECT_EQ(CreatorToolFromAuxilaryScanner(&used), "Tool");
    EXPECT_EQ(render(ParseColorsFromAuxilaryScanner(&used, kAI)), colorsRead);
    EXPECT_TRUE(PreviewImageFromAuxilaryScanner(&used));
    EXPECT_EQ(render(ParseImagesFromAuxilaryScanner(&used)), imagesRead);
    used.setScanLocation(packet.size());
    EXPECT_EQ(render(ParseFontsFromAuxilaryScanner(&used)), fontsRead);
    EXPECT_EQ(CreatorToolFromAuxilaryScanner(&used), "Tool");
}

// A scanner over text that is already UTF-8 hands its texts out as they stand; reading back turns
// characters into bytes first, so only a name written twice over in UTF-8 changes.
TEST(RawXMPReaders, ScannerOverUTF8Text) {
    // The second family holds the doubly encoded form, which reads back once into the same bytes
    // as the first font's family.
    Scanner scanner = Scanner::utf8(fonts(font("Caf\xC3\xA9", "Caf\xC3\xA9") + font("X", "Caf\xC3\x83\xC2\xA9 2")));
    EXPECT_EQ(render(ParseFontsFromAuxilaryScanner(&scanner)),
              "fontFamily=Caf\xC3\xA9, fontName=Caf\xC3\xA9 | fontFamily=Caf\xC3\xA9 2, fontName=X");
}

// Real documents whose packets use the xap prefixes, with the facts exiftool lists for them.
struct CorpusCase {
    const char* file;
    std::string_view uti;
    std::string fonts, images, colors;
    std::optional<std::string> creatorTool;
    std::optional<platform::Size> preview;  // exiftool's ThumbnailWidth x ThumbnailHeight
};

TEST(RawXMPReadersCorpus, AgreeWithExiftool) {
    YF_REQUIRE_CORPUS();
    // An empty string here means the reader returned a list without records, not none.
    const CorpusCase cases[] = {
        // Its manifest is a bag and names no file path; its thumbnail has no opening image tag.
        {"inx/exiftool_XMP.inx", kINX, "fontFamily=Times, fontFileName=Times.dfont, fontName=Times-Roman, fontType=TrueType",
         "", "black=100f, cyan=0f, magenta=0f, mode=CMYK, segment=Color, swatchName=Black, type=Process, yellow=0f",
         "Adobe InDesign 5.0", std::nullopt},
        // The document's own packet, the last one, behind the standard packet header.
        {"indd/opf_Neddy_Flyer_HeatherRyan.indd", kINDD, "", "", "", "Adobe InDesign 3.0", std::nullopt},
        {"ai/tika_testPDF_AdobeIllustrator_truncated.ai.pdf", kAI, "", "", "", "Adobe Illustrator CS2",
         platform::Size{256, 188}},
        // Its plate name (Black) and swatch group are under the xmp prefixes.
        {"eps/exiv2_eps-flat_oodraw_ai-cs5-lev3_ns-xapGImg.eps", kEPS, "", "", "", "Adobe Illustrator CS5",
         platform::Size{256, 208}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto handle = platform::FileHandle::fileHandleForReadingAtPath(yftest::corpusDir() / c.file);
        ASSERT_TRUE(handle);
        // All five readers run on this one scanner in turn, which works only because each read
        // starts from the beginning.
        auto scanner = AuxilaryScannerFromFileHandle(&*handle, c.uti);
        ASSERT_TRUE(scanner);
        EXPECT_EQ(render(ParseFontsFromAuxilaryScanner(&*scanner)), c.fonts);
        EXPECT_EQ(render(ParseImagesFromAuxilaryScanner(&*scanner)), c.images);
        EXPECT_EQ(render(ParseColorsFromAuxilaryScanner(&*scanner, c.uti)), c.colors);
        EXPECT_EQ(CreatorToolFromAuxilaryScanner(&*scanner), c.creatorTool);
        const auto preview = PreviewImageFromAuxilaryScanner(&*scanner);
        ASSERT_EQ(bool(preview), c.preview.has_value());
        if (preview) {
            EXPECT_EQ(preview->size(), *c.preview);
        }
    }
}

}  // namespace
