/*
 * Unit tests for the metadata reader, driven through small files built on the fly: packets wrapped
 * as bare XMP, as an EPS its PostScript handler takes, as a PDF-like file only scanning reaches,
 * or as a DOS EPS. XMPReaderTest gets the shared reader in SetUp and writes each file into its own
 * temporary folder. readPath captures standard output around infoAtPath, so each test can check
 * the dictionary it returns and every line it prints. The cases cover path handling, handler and
 * scanning errors, how properties become typed values, dates from packets and from PostScript
 * comments, and the shared reader's lifetime.
 */
#include "inspection/xmp_reader.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "inspection/document_info_keys.hpp"
#include "platform/foundation/calendar_date.hpp"
#include "platform/foundation/unicode.hpp"
#include "support/icu_default_locale.hpp"
#include "support/postscript_document.hpp"
#include "support/test_support.hpp"
#include "support/xmp_packet.hpp"

namespace fs = std::filesystem;

// Readable failure messages for records.
namespace platform {
// Declared first so the Dictionary printer can recurse into values and the Value printer into
// dictionaries; gtest finds both through argument-dependent lookup on platform types.
void PrintTo(const Value& v, std::ostream* os);
void PrintTo(const Dictionary& d, std::ostream* os) {
    *os << "{";
    // Each entry prints as key, value and "; ", so an empty dictionary prints as "{}".
    for (const auto& [k, v] : d) {
        *os << k << ": ";
        PrintTo(v, os);
        *os << "; ";
    }
    *os << "}";
}
void PrintTo(const Value& v, std::ostream* os) {
    // Kinds are tried in a fixed order, and integers and floats get distinct tags, because tests
    // such as TopLevelValuesAndTheirKinds fail on i32(3) against f32(3) even though both read as
    // 3.
    if (auto s = v.string()) *os << '"' << *s << '"';
    else if (auto d = v.dictionary()) PrintTo(*d, os);
    else if (auto u = v.url()) *os << "url(" << u->text << ")";
    else if (auto t = v.date()) *os << "date(" << std::fixed << t->unixSeconds() << ")";
    else if (auto a = v.array()) {
        *os << "[";
        // The comma operator prints the element and then its separator, leaving a trailing ", "
        // before the closing bracket.
        for (const auto& e : *a) PrintTo(e, os), *os << ", ";
        *os << "]";
    } else if (auto b = v.as<bool>()) *os << (*b ? "true" : "false");
    else if (auto i = v.as<std::int32_t>()) *os << "i32(" << *i << ")";
    else if (auto f = v.as<float>()) *os << "f32(" << *f << ")";
    else *os << "(other kind)";
}
}  // namespace platform
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

using yftest::xmpPacket;

// An EPS that the toolkit's PostScript handler takes (it announces its XMP in the header).
std::string eps(const std::string& xmp) {
    // The header says the file carries XMP, which is what lets the handler take it; an empty xmp
    // still gives a well-formed EPS with no packet.
    return "%!PS-Adobe-3.1 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%ADO_ContainsXMP: MainFirst\n%%EndComments\n" +
           xmp + "\n%%EOF\n";
}

// A PDF-like file: no handler takes it, so only packet scanning finds the packet.
std::string pdf(const std::string& xmp) {
    // A metadata stream object is enough for scanning to find the packet; nothing else in the file
    // resembles a real PDF.
    return "%PDF-1.5\n1 0 obj\n<</Type/Metadata/Subtype/XML>>stream\n" + xmp + "\nendstream\nendobj\n%%EOF\n";
}

// Items of an rdf:Bag/Seq of structures.
std::string li(const std::string& fields) { return "<rdf:li rdf:parseType=\"Resource\">" + fields + "</rdf:li>"; }
// Like li and el, this pastes text in unescaped, so a test can inject raw or broken markup such as
// an unclosed element.
std::string seq(const std::string& name, const std::string& items) {
    return "<" + name + "><rdf:Seq>" + items + "</rdf:Seq></" + name + ">";
}
std::string el(const std::string& name, const std::string& text) { return "<" + name + ">" + text + "</" + name + ">"; }

// info is empty only when the reader refuses the path; a file it opened but could not read gives
// an empty dictionary instead.
struct Reading {
    std::optional<Dictionary> info;
    std::string out;  // what the reader printed
};

class XMPReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        reader = BKXMPReader::sharedReader();
        ASSERT_TRUE(reader);
    }

    // A missing path is passed on as std::nullopt rather than as an empty string, so both forms
    // can be tested.
    Reading readPath(std::optional<std::string> path) {
        ::testing::internal::CaptureStdout();
        Reading r;
        r.info = path ? reader->infoAtPath(std::string_view(*path)) : reader->infoAtPath(std::nullopt);
        r.out = ::testing::internal::GetCapturedStdout();
        return r;
    }
    // The name sets the extension the reader sees, for example "doc.eps" or "damaged.jpg"; a later
    // call with the same name overwrites the file.
    Reading readBytes(const std::string& bytes, const std::string& name = "doc.xmp") {
        yftest::writeFile(dir / name, bytes);
        return readPath((dir / name).string());
    }
    // The dictionary of a packet with this content; the reading must be silent.
    Dictionary readBody(const std::string& body) {
        // Substituting an empty dictionary for a refused path lets the caller's comparisons still
        // run and report their own failures.
        Reading r = readBytes(xmpPacket(body));
        EXPECT_EQ(r.out, "");
        return r.info.value_or(Dictionary{});
    }

    // Held as a shared pointer, so it is the same object every other test gets from sharedReader
    // until it is invalidated.
    std::shared_ptr<BKXMPReader> reader;
    yftest::TempDir dir;
};

// Returns the single record stored under listKey, for example the one thumbnail. A missing list, a
// list of any other length, or a non-dictionary item records a failure and returns a static empty
// dictionary, so the caller's comparison fails without reading through a null pointer.
const Dictionary& only(const Dictionary& info, std::string_view listKey) {
    static const Dictionary none;
    const Array* list = info.array(listKey);
    if (!list || list->size() != 1 || !(*list)[0].dictionary()) {
        ADD_FAILURE() << "expected one record under " << listKey;
        return none;
    }
    return *(*list)[0].dictionary();
}

// Give the literal an explicit width, so expected values carry the same integer or float kind the
// reader stores.
Value i32(std::int32_t v) { return Value(v); }
Value f32(float v) { return Value(v); }

// ---- paths and the two open attempts ----

TEST_F(XMPReaderTest, UnusablePathsGiveNoneAndPrintNothing) {
    // A folder exists but cannot be read as a file; with the missing path, the empty string and no
    // path at all, that makes four inputs that must each give no dictionary and print nothing.
    fs::create_directory(dir / "folder");
    for (const std::optional<std::string>& path :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional((dir / "missing").string()),
          std::optional((dir / "folder").string())}) {
        const Reading r = readPath(path);
        EXPECT_FALSE(r.info) << path.value_or("(none)");
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(XMPReaderTest, TildeIsTheHomeFolderAlsoInTheFailureLine) {
    // HOME points at the temporary folder, so "~/doc.xmp" expands to a file the test wrote.
    yftest::ScopedEnv home("HOME", dir.path().c_str());
    yftest::writeFile(dir / "doc.xmp", xmpPacket(el("dc:format", "application/pdf")));
    // A link to a device is a path that exists but, by the expected output, is not opened.
    fs::create_symlink("/dev/null", dir / "device");

    Reading r = readPath("~/doc.xmp");
    ASSERT_TRUE(r.info);
    EXPECT_EQ(*r.info, (Dictionary{{"format", "application/pdf"}}));

    // Neither attempt opens a device, nor waits on a named pipe for a writer: the line names the
    // expanded path.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Unlike the refused paths above, these give an empty dictionary and exactly one "Unable to
    // open" line, and the line shows the expanded path, not the "~/" form.
    for (const char* name : {"device", "pipe"}) {
        r = readPath(std::string("~/") + name);
        ASSERT_TRUE(r.info) << name;
        EXPECT_TRUE(r.info->empty()) << name;
        EXPECT_EQ(r.out, "Unable to open " + (dir / name).string() + "\n");
    }
}

TEST_F(XMPReaderTest, HandlerAndScanningBothFindThePacket) {
    const std::string xmp = xmpPacket(el("xmp:CreatorTool", "Tool"));
    // The same packet in three containers: the EPS goes through the handler, the PDF-like file
    // only through scanning, and the bare packet is read directly.
    for (const auto& [name, bytes] : {std::pair{"doc.eps", eps(xmp)}, {"doc.pdf", pdf(xmp)}, {"doc.xmp", xmp}}) {
        const Reading r = readBytes(bytes, name);
        ASSERT_TRUE(r.info) << name;
        EXPECT_EQ(*r.info, (Dictionary{{"CreatorTool", "Tool"}})) << name;
        EXPECT_EQ(r.out, "") << name;
    }
}

TEST_F(XMPReaderTest, FilesWithoutPacketGiveEmptyDictionarySilently) {
    // Empty bytes, plain text and a packet-less EPS, all named ".eps", each give an empty
    // dictionary rather than none, and no line.
    for (const std::string& bytes : {std::string(), std::string("plain text, no metadata\n"), eps("")}) {
        const Reading r = readBytes(bytes, "doc.eps");
        ASSERT_TRUE(r.info);
        EXPECT_TRUE(r.info->empty());
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(XMPReaderTest, HandlerErrorEndsTheReadingWithoutScanning) {
    // A JPEG whose first segment claims more bytes than the file has; the packet after it would be
    // found by scanning, so an empty result shows that no scanning was tried.
    std::string jpeg("\xFF\xD8\xFF\xE1\x7F\xFF" "Exif\0\0", 12);
    jpeg += xmpPacket(el("dc:format", "image/jpeg"));
    // The result must be empty even though a packet sits in the bytes, and exactly one newline in
    // the output shows that no second attempt printed a line of its own.
    const Reading r = readBytes(jpeg, "damaged.jpg");
    ASSERT_TRUE(r.info);
    EXPECT_TRUE(r.info->empty());
    EXPECT_EQ(r.out.rfind("ERROR: ", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

TEST_F(XMPReaderTest, MalformedPacketXMLIsAnError) {
    // The unclosed title goes inside the packet, so the handler finds the packet and the XML parse
    // fails; that gives an empty dictionary plus an "ERROR: " line.
    const Reading r = readBytes(eps(xmpPacket(el("dc:format", "x") + "<dc:title>unclosed")), "bad.eps");
    ASSERT_TRUE(r.info);
    EXPECT_TRUE(r.info->empty());
    EXPECT_EQ(r.out.rfind("ERROR: ", 0), 0u) << r.out;
}

// ---- errors in the middle of the reading ----

TEST_F(XMPReaderTest, AnErrorKeepsWhatWasStoredBeforeIt) {
    // Stored after the fonts in the font case, so its absence shows that reading stopped at the
    // bad font.
    const std::string plates = seq("xmpTPg:PlateNames", "<rdf:li>Cyan</rdf:li>");
    const std::string fontItem = li(el("stFnt:fontName", "F"));
    // A plain text where a structure is expected makes the field read throw.
    const std::string fontsWithBadThird =
        seq("xmpTPg:Fonts", fontItem + fontItem + "<rdf:li>plain</rdf:li>" + fontItem);
    const std::string docColorant = seq("xmpTPg:Colorants", li(el("xmpG:swatchName", "Doc")));
    const std::string badGroup =
        seq("xmpTPg:SwatchGroups", li(el("xmpG:groupName", "G") + seq("xmpG:Colorants", "<rdf:li>plain</rdf:li>")));

    // Each case lists the keys expected to survive, in the order keys() reports them.
    const struct {
        const char* what;
        std::string body;
        std::vector<std::string> keys;
    } cases[] = {
        {"bad date", el("dc:format", "f") + el("xmp:CreatorTool", "t") + el("xmp:CreateDate", "not a date") +
                         el("xmp:ModifyDate", "2016-07-01T10:20:30Z"),
         {"format", "CreatorTool"}},
        {"third of four fonts", el("dc:format", "f") + fontsWithBadThird + plates + docColorant, {"format"}},
        {"later swatch group", el("dc:format", "f") + docColorant + badGroup, {"format", "Colorants"}},
    };
    // In the bad date case, format and CreatorTool survive while ModifyDate, after the bad date,
    // is missing. In the font case the two good fonts before the bad one are not stored either, so
    // a list is stored whole or not at all.
    for (const auto& c : cases) {
        const Reading r = readBytes(xmpPacket(c.body));
        ASSERT_TRUE(r.info) << c.what;
        EXPECT_EQ(r.info->keys(), c.keys) << c.what;
        EXPECT_EQ(r.out.rfind("ERROR: ", 0), 0u) << c.what << ": " << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.what;
    }
}

// ---- property reading ----

TEST_F(XMPReaderTest, PresenceRules) {
    // An empty body gives an empty dictionary, not a dictionary holding empty lists.
    EXPECT_TRUE(readBody("").empty());
    // The toolkit hands a file's metadata over by merging it into our object, and that merge
    // leaves out empty values: an empty property never reaches the reader from a file.
    EXPECT_TRUE(readBody(el("dc:format", "") + seq("xmpTPg:PlateNames", "<rdf:li></rdf:li>")).empty());
    // A thumbnail without fields adds nothing, so there is no list at all.
    EXPECT_TRUE(readBody(seq("xmp:Thumbnails", li(el("xmpGImg:other", "x")))).empty());
    // Page size with only its unit; the thumbnail's format is not the document's.
    const Dictionary info = readBody(seq("xmp:Thumbnails", li(el("xmpGImg:format", "JPEG"))) +
                                     "<xmpTPg:MaxPageSize rdf:parseType=\"Resource\">" + el("stDim:unit", "Points") +
                                     "</xmpTPg:MaxPageSize>");
    // The thumbnail's own format field stays inside its record and does not fill in the
    // document-level format.
    EXPECT_FALSE(info.contains(BKXMPFormatKey));
    EXPECT_EQ(only(info, BKXMPThumbnailsKey), (Dictionary{{"format", "JPEG"}}));
    ASSERT_TRUE(info.dictionary(BKXMPMaxPageSizeKey));
    EXPECT_EQ(*info.dictionary(BKXMPMaxPageSizeKey), (Dictionary{{"unit", "Points"}}));
}

// Numeric fields come back as i32 (page numbers, sizes in pixels, page count) or f32 (page
// dimensions), dates as Date values, lists as Arrays and structures as Dictionaries.
TEST_F(XMPReaderTest, TopLevelValuesAndTheirKinds) {
    const Dictionary info = readBody(
        el("dc:format", "application/postscript") + el("xmp:CreatorTool", "Adobe Illustrator CS5") +
        el("xmp:CreateDate", "2016-07-01T10:20:30+02:00") + el("xmp:ModifyDate", "2016-07-01T10:20:31+02:00") +
        el("xmp:MetadataDate", "2016-07-01T08:20:32Z") + el("xmpTPg:NPages", "3") +
        seq("xmp:PageInfo", li(el("xmpTPg:PageNumber", "2") + el("xmpGImg:width", "100") +
                               el("xmpGImg:height", "50") + el("xmpGImg:format", "JPEG") +
                               el("xmpGImg:image", "/9j/4A"))) +
        "<xmpTPg:MaxPageSize rdf:parseType=\"Resource\">" + el("stDim:w", "612.5") + el("stDim:h", "792") +
        el("stDim:unit", "Points") + "</xmpTPg:MaxPageSize>" +
        seq("xmpTPg:PlateNames", "<rdf:li>Cyan</rdf:li><rdf:li>Black</rdf:li>"));
    // Each date is the same instant as written: 10:20:30+02:00 on 2016-07-01 is 08:20:30 UTC,
    // 1467331200 + 30030 = 1467361230, and the two later dates follow by one and two seconds.
    const Dictionary expected{
        {"format", "application/postscript"},
        {"CreatorTool", "Adobe Illustrator CS5"},
        {"CreateDate", platform::Date::fromUnix(1467361230)},
        {"ModifyDate", platform::Date::fromUnix(1467361231)},
        {"MetadataDate", platform::Date::fromUnix(1467361232)},
        {"PageInfo", Array{Dictionary{{"PageNumber", i32(2)}, {"width", i32(100)}, {"height", i32(50)},
                                      {"format", "JPEG"}, {"image", "/9j/4A"}}}},
        {"NPages", i32(3)},
        {"MaxPageSize", Dictionary{{"w", f32(612.5f)}, {"h", f32(792)}, {"unit", "Points"}}},
        {"PlateNames", Array{"Cyan", "Black"}},
    };
    EXPECT_EQ(info, expected);
}

// Dates are kept to the minute and with fractions (which are dropped, never rounded up), as design
// tools write them; a date without a time or a zone has no moment and is left out.
TEST_F(XMPReaderTest, DatesNeedATimeAndAZone) {
    // Worked case: 10:20:30-05:30 is 15:50:30 UTC, 1467331200 + 57030 = 1467388230; ".999999999"
    // still gives :30, showing fractions are dropped.
    const struct {
        const char* text;
        std::optional<double> unix;
    } cases[] = {
        {"2016-07-01T10:20:30+02:00", 1467361230},
        {"2016-07-01T10:20:30Z", 1467368430},
        {"2016-07-01T10:20:30-05:30", 1467388230},
        {"2016-07-01T10:20:00+02:00", 1467361200},  // the toolkit writes it "10:20+02:00"
        {"2016-07-01T10:20+02:00", 1467361200},
        {"2016-07-01T10:20:30.5Z", 1467368430},
        {"2016-07-01T10:20:30.999999999Z", 1467368430},
        {"2016-07-01T10:20:00.25-05:30", 1467388200},
        {"2023-05-18T18:03:00+02:00", 1684425780},  // rye_logo.ai
        {"2016-07-01T10:20:30", std::nullopt},
        {"2016-07-01T10:20", std::nullopt},
        {"2016-07-01", std::nullopt},
    };
    // The same table runs in the default locale and again under each other locale, so parsing must
    // not depend on the locale's calendar or digits.
    const auto check = [&] {
        for (const auto& c : cases) {
            const Dictionary info = readBody(el("xmp:CreateDate", c.text));
            if (c.unix) {
                ASSERT_TRUE(info.contains(BKXMPCreateDateKey)) << c.text;
                EXPECT_EQ(*info.get(BKXMPCreateDateKey)->date(), platform::Date::fromUnix(*c.unix)) << c.text;
            } else {
                EXPECT_TRUE(info.empty()) << c.text;
            }
        }
    };
    check();
    // The same dates whatever calendar and digits the user's locale brings.
    for (const char* locale : yftest::kOtherCalendarLocales) {
        SCOPED_TRACE(locale);
        yftest::ScopedIcuDefaultLocale scoped(locale);
        check();
    }
}

// As the cases show, integers take the leading digits and stop at the first other character
// ("12.7" gives 12, "1e2" gives 1), floats read exponents ("1e2" gives 100), and text with no
// number gives 0; a leading space is skipped by both.
TEST_F(XMPReaderTest, NumberConversions) {
    const struct {
        const char* text;
        std::int32_t integer;
        float real;
    } cases[] = {
        {"256", 256, 256.0f}, {"256px", 256, 256.0f}, {"12.7", 12, 12.7f}, {" 7", 7, 7.0f},
        {"abc", 0, 0.0f},     {"-3", -3, -3.0f},       {"1e2", 1, 100.0f}, {"0.1", 0, 0.1f},
    };
    for (const auto& c : cases) {
        const Dictionary info = readBody(seq("xmp:Thumbnails", li(el("xmpGImg:width", c.text))) +
                                         "<xmpTPg:MaxPageSize rdf:parseType=\"Resource\">" + el("stDim:w", c.text) +
                                         "</xmpTPg:MaxPageSize>");
        // The thumbnail width is stored as an integer and the page width as a float, so one text
        // checks both conversions.
        EXPECT_EQ(only(info, BKXMPThumbnailsKey), (Dictionary{{"width", i32(c.integer)}})) << c.text;
        ASSERT_TRUE(info.dictionary(BKXMPMaxPageSizeKey)) << c.text;
        EXPECT_EQ(*info.dictionary(BKXMPMaxPageSizeKey), (Dictionary{{"w", f32(c.real)}})) << c.text;
    }
}

TEST_F(XMPReaderTest, FontRecords) {
    const struct {
        const char* composite;
        bool expected;
    } composites[] = {{"True", true}, {"TRUE", true}, {"true", true}, {"false", false},
                      {"1", false},   {"yes", false}, {" true", false}};
    // Only a case-insensitive "true" with nothing around it counts as true; "1", "yes" and a
    // leading space give false, yet the field is still stored.
    for (const auto& c : composites) {
        const Dictionary info = readBody(seq("xmpTPg:Fonts", li(el("stFnt:composite", c.composite))));
        EXPECT_EQ(only(info, BKXMPFontsKey), (Dictionary{{"composite", c.expected}})) << c.composite;
    }
    // Family and name lose their subset tag; the face and the other texts are kept as written.
    const Dictionary info = readBody(seq(
        "xmpTPg:Fonts",
        li(el("stFnt:fontName", "ABCDEF+Myriad-Roman") + el("stFnt:fontFamily", "QWERTY+Myriad") +
           el("stFnt:fontFace", "XYZABC+Roman") + el("stFnt:fontType", "Open Type") +
           el("stFnt:versionString", "1.0") + el("stFnt:fontFileName", "MyriadPro.otf")) +
            li(el("stFnt:fontName", "Helvetica"))));
    // The subset prefix goes from fontName and fontFamily but stays on fontFace, and a record
    // holds only the fields its item had.
    const Array* fonts = info.array(BKXMPFontsKey);
    ASSERT_TRUE(fonts);
    ASSERT_EQ(fonts->size(), 2u);
    EXPECT_EQ(*(*fonts)[0].dictionary(),
              (Dictionary{{"fontFace", "XYZABC+Roman"}, {"fontFamily", "Myriad"}, {"fontName", "Myriad-Roman"},
                          {"fontFileName", "MyriadPro.otf"}, {"fontType", "Open Type"}, {"versionString", "1.0"}}));
    EXPECT_EQ(*(*fonts)[1].dictionary(), (Dictionary{{"fontName", "Helvetica"}}));
}

TEST_F(XMPReaderTest, CleanedEmbeddedFontNames) {
    const struct {
        const char* name;
        const char* cleaned;
    } cases[] = {
        {"ABCDEF+Helvetica", "Helvetica"},  {"Helvetica", "Helvetica"},     {"abcdef+Helvetica", "abcdef+Helvetica"},
        {"XYZ ABCDEF+Myriad", "Myriad"},    {"ABCDEFG+Minion", "Minion"},   {"ABCDEF+", ""},
        {"ABCDE+Short", "ABCDE+Short"},     {"ABCDEF+One\nTwo", "One"},     {"ABCDEF+Caf\xC3\xA9", "Caf\xC3\xA9"},
    };
    // Shows the rule: the prefix is six capital letters and a plus found anywhere in the name
    // ("XYZ ABCDEF+Myriad" gives "Myriad", "ABCDEFG+Minion" gives "Minion"); the rest is cut at a
    // newline; and lower case or five letters leave the name whole.
    for (const auto& c : cases) EXPECT_EQ(reader->_cleanedEmbeddedFontName(c.name), c.cleaned) << c.name;
    // Plain ASCII names are read without the regular expression; they must come out as it reads them.
    for (std::string_view name : {"AB+CDEFGH+Times", "ABCDEF+ABCDEF+Times", "A ABCDEF+B", "ABCDE1+X", "ABCDEFGHIJKL+",
                                  "ZZZZZZ+~ wide name (bold) 12", "Z", "", "@BCDEF+X", "[BCDEF+X", "ABCDEF+x	y"}) {
        // Group 2 of the first match is the expected result, and the name unchanged when nothing
        // matches; the fast path must agree with the expression on names built to probe its edges.
        const std::string expected = platform::firstMatchGroup("([A-Z]{6}\\+)(.*)", name, 2).value_or(std::string(name));
        EXPECT_EQ(reader->_cleanedEmbeddedFontName(name), expected) << name;
    }
}

// Every component is present each time, so the result shows which ones the mode selects.
TEST_F(XMPReaderTest, ColorantModesAndComponents) {
    const std::string all = el("xmpG:gray", "50") + el("xmpG:red", "12.7") + el("xmpG:green", "200") +
                            el("xmpG:blue", "3") + el("xmpG:cyan", "100") + el("xmpG:magenta", "0.5") +
                            el("xmpG:yellow", "20") + el("xmpG:black", "7") + el("xmpG:L", "50.5") +
                            el("xmpG:A", "-20") + el("xmpG:B", "30.9");
    // The mode is matched without regard to case ("RGB", "rgb", "cmyk") but stored as written.
    // RGB, gray, A and B are cut to integers (12.7 gives 12, 30.9 gives 30), while CMYK, L and
    // tint stay floats; an unknown or missing mode stores no components.
    const Dictionary base{{"swatchName", "S"}};
    const struct {
        std::optional<std::string> mode;
        Dictionary components;
    } cases[] = {
        {"RGB", {{"red", i32(12)}, {"green", i32(200)}, {"blue", i32(3)}}},
        {"rgb", {{"red", i32(12)}, {"green", i32(200)}, {"blue", i32(3)}}},
        {"cmyk", {{"cyan", f32(100)}, {"magenta", f32(0.5f)}, {"yellow", f32(20)}, {"black", f32(7)}}},
        {"Gray", {{"gray", i32(50)}}},
        {"LAB", {{"L", f32(50.5f)}, {"A", i32(-20)}, {"B", i32(30)}}},
        {"HSB", {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const std::string modeField = c.mode ? el("xmpG:mode", *c.mode) : "";
        const Dictionary info = readBody(seq(
            "xmpTPg:Colorants", li(el("xmpG:swatchName", "S") + modeField + el("xmpG:type", "PROCESS") +
                                   el("xmpG:tint", "62.5") + all)));
        Dictionary expected{{"swatchName", "S"}};
        if (c.mode) expected.set("mode", *c.mode);
        expected.set("type", "PROCESS");
        expected.set("tint", f32(62.5f));
        for (const auto& [k, v] : c.components) expected.set(k, v);
        EXPECT_EQ(only(info, BKXMPSwatchGroupColorantsKey), expected) << c.mode.value_or("(no mode)");
    }
}

// Document colorants and swatch groups are read separately: a group keeps only its readable
// fields, groupType becomes an integer, and a group with nothing readable is left out, so its list
// can vanish entirely.
TEST_F(XMPReaderTest, SwatchGroupPasses) {
    const auto colorant = [](const char* name) { return li(el("xmpG:swatchName", name)); };
    const auto group = [](const std::string& fields) { return li(fields); };
    const struct {
        const char* what;
        std::string body;
        Dictionary expected;
    } cases[] = {
        {"document colorants only", seq("xmpTPg:Colorants", colorant("A") + colorant("B")),
         {{"Colorants", Array{Dictionary{{"swatchName", "A"}}, Dictionary{{"swatchName", "B"}}}}}},
        {"groups only",
         seq("xmpTPg:SwatchGroups", group(el("xmpG:groupName", "G1") + el("xmpG:groupType", "1") +
                                          seq("xmpG:Colorants", colorant("C"))) +
                                        group(seq("xmpG:Colorants", colorant("D")))),
         {{"SwatchGroups", Array{Dictionary{{"groupName", "G1"}, {"groupType", i32(1)},
                                            {"Colorants", Array{Dictionary{{"swatchName", "C"}}}}},
                                 Dictionary{{"Colorants", Array{Dictionary{{"swatchName", "D"}}}}}}}}},
        {"named group without colorants; empty group left out",
         seq("xmpTPg:SwatchGroups", group(el("xmpG:groupName", "Named")) + group(el("xmpG:other", "x"))),
         {{"SwatchGroups", Array{Dictionary{{"groupName", "Named"}}}}}},
        {"nothing readable", seq("xmpTPg:SwatchGroups", group(el("xmpG:other", "x"))), {}},
        {"both", seq("xmpTPg:Colorants", colorant("A")) + seq("xmpTPg:SwatchGroups", group(el("xmpG:groupType", "0"))),
         {{"Colorants", Array{Dictionary{{"swatchName", "A"}}}},
          {"SwatchGroups", Array{Dictionary{{"groupType", i32(0)}}}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(readBody(c.body), c.expected) << c.what;
}

// The link form, compared exactly, decides the fields kept: "EmbedByReference" keeps the
// reference's identifiers and the placement resolutions, "ReferenceStream" keeps lastURL as a URL,
// and other forms keep only the resolution unit.
TEST_F(XMPReaderTest, ManifestLinkForms) {
    const auto item = [](const std::string& linkForm, const std::string& reference, const std::string& more = "") {
        return li((linkForm.empty() ? "" : el("stMfs:linkForm", linkForm)) +
                  "<stMfs:reference rdf:parseType=\"Resource\">" + reference + "</stMfs:reference>" + more);
    };
    const std::string ids = el("stRef:filePath", "/Art/a.psd") + el("stRef:instanceID", "xmp.iid:1") +
                            el("stRef:documentID", "xmp.did:2") + el("stRef:lastURL", "file:///Art/a.psd");
    const std::string resolution = el("xmpMM:placedXResolution", "300") + el("xmpMM:placedYResolution", "72.5") +
                                   el("xmpMM:placedResolutionUnit", "Inches");
    // Seven items go in and six records come out: the last item, with no link form and no
    // resolution unit, has nothing left to store.
    const Dictionary info = readBody(seq(
        "xmpMM:Manifest",
        item("EmbedByReference", ids, resolution) +
            item("ReferenceStream", el("stRef:lastURL", "file:///Volumes/Art/Logo%20Blue.tif") + el("stRef:filePath", "/x")) +
            item("ReferenceStream", el("stRef:lastURL", "file:///Volumes/Art/Logo Blue.tif")) +
            item("ReferenceStream", el("stRef:lastURL", "http://example.com/a%2Fb/c.png?x=1")) +
            item("embedbyreference", ids) + item("", ids, el("xmpMM:placedResolutionUnit", "cm")) +
            item("", ids)));
    // For ReferenceStream, filePath is rebuilt from the URL's path, percent-decoded and without
    // its query ("a%2Fb/c.png?x=1" gives "/a/b/c.png"), replacing the written "/x"; text with a
    // raw space is not a URL, so neither field appears.
    const Array expected{
        Dictionary{{"linkForm", "EmbedByReference"}, {"filePath", "/Art/a.psd"}, {"instanceID", "xmp.iid:1"},
                   {"documentID", "xmp.did:2"}, {"placedXResolution", f32(300)}, {"placedYResolution", f32(72.5f)},
                   {"placedResolutionUnit", "Inches"}},
        Dictionary{{"linkForm", "ReferenceStream"},
                   {"lastURL", platform::URL{"file:///Volumes/Art/Logo%20Blue.tif"}},
                   {"filePath", "/Volumes/Art/Logo Blue.tif"}},
        Dictionary{{"linkForm", "ReferenceStream"}},  // a plain blank: not a URL
        Dictionary{{"linkForm", "ReferenceStream"},
                   {"lastURL", platform::URL{"http://example.com/a%2Fb/c.png?x=1"}},
                   {"filePath", "/a/b/c.png"}},
        Dictionary{{"linkForm", "embedbyreference"}},  // link forms are compared exactly
        Dictionary{{"placedResolutionUnit", "cm"}},
    };
    ASSERT_TRUE(info.array(BKXMPManifestKey));
    EXPECT_EQ(*info.array(BKXMPManifestKey), expected);
}

// The creation date of a PostScript document as the page shows it: month, day, year and time.
std::optional<std::string> shownCreationDate(const Reading& r) {
    // No dictionary, no date key, or a value of another kind all give nullopt, so cases that
    // expect no date compare cleanly.
    const platform::Value* date = r.info ? r.info->get(BKXMPCreateDateKey) : nullptr;
    if (!date || !date->date()) return std::nullopt;
    // The twelve-hour format makes the 12 AM and 12 PM cases visible in the shown text.
    return platform::CalendarDate(*date->date()).descriptionWithCalendarFormat("%b %d, %Y, %I:%M %p");
}

// Illustrator 8 and earlier state a document's creation only in its %%CreationDate comment, a
// local time without a zone. The toolkit reads 12 AM as noon and 12 PM as 23:xx and marks the time
// UTC, so the page moved it by the user's offset. It reads as written, in every zone; a date
// without a time gives no date, as an XMP date without a time does.
TEST_F(XMPReaderTest, PostScriptCreationDateReadsAsWrittenInEveryZone) {
    const struct {
        const char* comment;
        std::optional<std::string> shown;  // in every zone
    } cases[] = {
        {"(1/13/01) (12:56 PM)", "Jan 13, 2001, 12:56 PM"},
        {"(1/13/01) (12:56 AM)", "Jan 13, 2001, 12:56 AM"},
        {"(1/13/01) (11:56 AM)", "Jan 13, 2001, 11:56 AM"},
        {"(1/13/01) (1:56 PM)", "Jan 13, 2001, 01:56 PM"},
        {"(1/13/01) (11:56 PM)", "Jan 13, 2001, 11:56 PM"},
        {"(1/13/2001) (12:56 PM)", "Jan 13, 2001, 12:56 PM"},
        {"(8/2/90) (8:19 AM)", "Aug 02, 1990, 08:19 AM"},
        {"4/12/90 3:20 AM", "Apr 12, 1990, 03:20 AM"},
        {"1/13/01 12:56:30 pm", "Jan 13, 2001, 12:56 PM"},
        {"(Thu May 01 19:29:55 2008 )", "May 01, 2008, 07:29 PM"},
        {"Wed Jun 15 2011 17:26:55", "Jun 15, 2011, 05:26 PM"},
        {"2011-03-25 16:13", "Mar 25, 2011, 04:13 PM"},
        {"(1/13/01)", std::nullopt},
        {"(8/2/90) ()", std::nullopt},
        {"2020-04-30", std::nullopt},
    };
    // The last zone is a POSIX rule string rather than a named zone; the shown text must match in
    // all four zones, because a zone-less comment is read as local time.
    for (const char* tz : {"UTC", "America/Los_Angeles", "Asia/Tokyo", "PST8PDT,M3.2.0,M11.1.0"}) {
        yftest::ScopedEnv zone("TZ", tz);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(tz) + " " + c.comment);
            // postScriptIllustratorFile builds an Illustrator file whose %%CreationDate line holds
            // this comment, so each case tests only how the comment is parsed.
            const Reading r = readBytes(yftest::postScriptIllustratorFile(c.comment), "logo.ai");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(shownCreationDate(r), c.shown);
        }
    }
}

// A DOS EPS with a TIFF preview: the 30-byte header, then the PostScript part.
std::string dosEPS(const std::string& postScript) {
    // Integers are written little-endian, low byte first: 32 becomes 20 00 00 00 at offset 4, so
    // the PostScript part begins right after this 32-byte header.
    std::string header(32, '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    put32(0, 0xC6D3D0C5);  // C5 D0 D3 C6
    put32(4, 32);          // where the PostScript starts
    put32(8, std::uint32_t(postScript.size()));
    // This field is filled with 0xFF bytes while the other preview fields stay zero.
    header[28] = header[29] = char(0xFF);  // no checksum
    return header + postScript;
}

// Where the comment is found, and what stays as the toolkit gives it: a comment that names its
// zone gives that moment, and a packet's own date is the packet's.
TEST_F(XMPReaderTest, PostScriptCreationDateFoundAndKept) {
    // With Tokyo fixed at UTC+9, local 12:56 on 2001-01-13 is 03:56 UTC: 979344000 + 46560 - 32400
    // = 979358160.
    yftest::ScopedEnv zone("TZ", "Asia/Tokyo");
    const std::string withPacket =
        "%!PS-Adobe-3.0\n%%CreationDate: (1/13/01) (12:56 PM)\n%ADO_ContainsXMP: MainFirst\n%%EndComments\n" +
        xmpPacket(el("xmp:CreateDate", "2001-01-13T12:56:23-08:00")) + "\n%%EOF\n";
    // The creation comment sits after %%EndComments here, where it is not read, so no date
    // results.
    const std::string afterTheHeader = "%!PS-Adobe-3.0\n%%EndComments\n%%CreationDate: (1/13/01) (12:56 PM)\n%%EOF\n";
    const struct {
        const char* what;
        std::string bytes;
        std::optional<double> unix;
    } cases[] = {
        {"lines ending CR LF", yftest::postScriptIllustratorFile("(1/13/01) (12:56 PM)", "\r\n"), 979358160},
        {"lines ending CR", yftest::postScriptIllustratorFile("(1/13/01) (12:56 PM)", "\r"), 979358160},
        {"in a DOS EPS", dosEPS(yftest::postScriptIllustratorFile("(1/13/01) (12:56 PM)")), 979358160},
        {"an offset in figures", yftest::postScriptIllustratorFile("(1/13/01) (12:56 PM) -0800"), 979419360},
        {"GMT", yftest::postScriptIllustratorFile("(1/13/01) (12:56 PM) GMT"), 979390560},
        {"PDF's form with a zone", yftest::postScriptIllustratorFile("D:20230518090212-07'00'"), 1684425732},
        {"PDF's form in UTC", yftest::postScriptIllustratorFile("(D:20230518160212Z)"), 1684425732},
        {"the packet's date", withPacket, 979419383},
        {"no header comment", afterTheHeader, std::nullopt},
    };
    // A zone in the comment overrides local time: "-0800" gives 20:56 UTC, 979419360, and "GMT"
    // gives 979390560. The packet's 12:56:23-08:00 gives 979419383 and wins over the file's
    // comment.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reading r = readBytes(c.bytes, "logo.ai");
        EXPECT_EQ(r.out, "");
        const platform::Value* date = r.info ? r.info->get(BKXMPCreateDateKey) : nullptr;
        EXPECT_EQ(date && date->date() ? std::optional(date->date()->unixSeconds()) : std::nullopt, c.unix);
    }
}

TEST_F(XMPReaderTest, DateConversionOfRecordsDirectly) {
    // Builds the toolkit's date record by hand to test the conversion without parsing a packet.
    XMP_DateTime date{};
    date.year = 2016, date.month = 7, date.day = 1, date.hour = 10, date.minute = 20, date.second = 30;
    date.hasDate = date.hasTime = true;
    // A date and time without hasTimeZone have no moment, so the conversion gives nothing.
    EXPECT_FALSE(reader->dateFromXMPDate(date));  // no time zone
    date.hasTimeZone = true, date.tzSign = kXMP_TimeEastOfUTC, date.tzHour = 2;
    EXPECT_EQ(reader->dateFromXMPDate(date), platform::Date::fromUnix(1467361230));
    // Nanoseconds are dropped, not rounded: the result stays at second 30.
    date.nanoSecond = 999999999;
    EXPECT_EQ(reader->dateFromXMPDate(date), platform::Date::fromUnix(1467361230));
    date.second = 0;
    EXPECT_EQ(reader->dateFromXMPDate(date), platform::Date::fromUnix(1467361200));
    // A bare date, as the toolkit reads "2016-07-01": no time fields, no zone.
    XMP_DateTime day{};
    // A bare date has hasTime false as well as no zone, and also gives nothing.
    day.year = 2016, day.month = 7, day.day = 1, day.hasDate = true;
    EXPECT_FALSE(reader->dateFromXMPDate(day));
}

// ---- the shared reader ----

TEST(XMPReaderLifecycle, SharedReaderIsKeptUntilInvalidated) {
    // Repeated calls return the same pointer until invalidateSharedReader; the next call then
    // makes a new reader.
    const auto first = BKXMPReader::sharedReader();
    ASSERT_TRUE(first);
    EXPECT_EQ(BKXMPReader::sharedReader(), first);
    BKXMPReader::invalidateSharedReader();
    const auto second = BKXMPReader::sharedReader();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    BKXMPReader::invalidateSharedReader();
    // Invalidating with no shared reader left must be harmless.
    BKXMPReader::invalidateSharedReader();  // none left: nothing happens
    // The toolkit counts starts: both old readers may be used while they live.
    yftest::TempDir dir;
    yftest::writeFile(dir / "a.xmp", xmpPacket(el("dc:format", "f")));
    // Both readers, old and new, must still read a file silently while callers hold them.
    for (const auto& r : {first, second}) {
        ::testing::internal::CaptureStdout();
        const auto info = r->infoAtPath(std::string_view((dir / "a.xmp").string()));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        ASSERT_TRUE(info);
        EXPECT_EQ(info->keys(), std::vector<std::string>{"format"});
    }
}

}  // namespace
