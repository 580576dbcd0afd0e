// The lists behind the preview page's row blocks and what one row writes: fonts grouped by family
// with their files, linked images, colours with their plates, and the style sheet's colour markers.
#include <gtest/gtest.h>

#include "generator/preview/color_rows.hpp"
#include "generator/preview/font_rows.hpp"
#include "generator/preview/image_rows.hpp"
#include "generator/settings.hpp"
#include "inspection/colorant_colors.hpp"
#include "inspection/document_info_keys.hpp"
#include "inspection/process_plates.hpp"
#include "platform/appkit/appearance.hpp"
#include "platform/coretext/font.hpp"
#include "generator/preview/preview_fixture.hpp"
#include "platform/appkit/image_formats.hpp"
#include "support/test_support.hpp"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// This is the system font folder whose file paths the font rows must list.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// A Type 1 font with its outline file "BrackRom" beside it, registered once per process.
const std::filesystem::path& type1Font() {
    // Because of the statics, the font is built, its outline file written and registration tried
    // once per process. Every later call returns the same result.
    static const yftest::TempDir dir;
    static const std::filesystem::path file = yftest::makeType1Font(dir.path(), "Brackwater-Roman");
    // The comma expression writes the outline file before registration is attempted and then
    // yields true.
    static const bool outline = (yftest::writeFile(dir / "BrackRom", "outlines"), true);
    // Registration is tried only if the font file was actually made. On any failure the empty path
    // is returned, and the tests assert against that.
    static const bool registered = outline && !file.empty() && platform::registerFontFile(file);
    static const std::filesystem::path none;
    return registered ? file : none;
}

struct Font {
    const char* name;
    const char* family;
    const char* type;
};
// Fields given as null are left out, so that tests can build records lacking a name, family or
// type.
Dictionary fontRecord(const Font& f) {
    Dictionary d;
    if (f.name) d.set(BKXMPFontFontNameKey, f.name);
    if (f.family) d.set(BKXMPFontFontFamilyKey, f.family);
    if (f.type) d.set(BKXMPFontFontFileTypeKey, f.type);
    return d;
}
Dictionary infoWith(std::string_view key, Array list) {
    Dictionary info;
    info.set(key, std::move(list));
    return info;
}

// "family|type|names|file, file" for each item of a font list.
std::vector<std::string> describe(const Array& fonts) {
    std::vector<std::string> out;
    for (const Value& v : fonts) {
        const Dictionary& d = *v.dictionary();
        // A missing string is shown as "-", so the expected rows can tell absent fields from empty
        // ones.
        const auto text = [&](std::string_view key) { return d.string(key) ? *d.string(key) : std::string("-"); };
        std::string files;
        if (const Array* urls = d.array(YFFontGroupFontURLsKey))
            for (const Value& u : *urls) files += (files.empty() ? "" : ", ") + u.url()->path();
        // If the URL key is absent, the file part is "-". If the key is present but the array is
        // empty, the file part is the empty text.
        out.push_back(text(BKXMPFontFontFamilyKey) + "|" + text(BKXMPFontFontFileTypeKey) + "|" +
                      text(YFFontGroupFontNamesKey) + "|" + (d.contains(YFFontGroupFontURLsKey) ? files : "-"));
    }
    return out;
}

// Null fields are omitted, and the colour mode defaults to CMYK unless a case passes another mode
// or null.
Dictionary colorant(const char* name, const char* type, const char* mode = "CMYK") {
    Dictionary d;
    if (name) d.set(BKXMPSwatchGroupColorantSwatchNameKey, name);
    if (type) d.set(BKXMPSwatchGroupColorantTypeKey, type);
    if (mode) d.set(BKXMPSwatchGroupColorantModeKey, mode);
    return d;
}
Dictionary group(std::int32_t type, Array colorants) {
    Dictionary d;
    d.set(BKXMPSwatchGroupGroupTypeKey, type);
    d.set(BKXMPSwatchGroupColorantsKey, std::move(colorants));
    return d;
}
Array texts(std::initializer_list<const char*> items) {
    Array a;
    for (const char* t : items) a.emplace_back(t);
    return a;
}

// "name:segment" for each entry of a colour list ("-" for a missing segment).
std::vector<std::string> describeColors(const std::optional<Array>& list) {
    std::vector<std::string> out;
    // A missing list is written as the single entry "none", so that absent results can be compared
    // like any other row list.
    if (!list) return {"none"};
    for (const Value& v : *list) {
        const Dictionary& d = *v.dictionary();
        // Rows taken from top-level colorants carry no segment and are shown with "-".
        const std::string* segment = d.string(YFColorantSegmentKey);
        out.push_back(*d.string(BKXMPSwatchGroupColorantSwatchNameKey) + ":" + (segment ? *segment : "-"));
    }
    return out;
}

}  // namespace

TEST(PreviewFontRows, FontsGroupByFamilyAndTypeWithTheFilesOfTheirOwnFonts) {
    const std::string t1 = type1Font().string();
    ASSERT_FALSE(t1.empty()) << "fonts-urw-base35 is needed";
    const std::string outline = (type1Font().parent_path() / "BrackRom").string();
    // Rows group by family (letter case counts) plus type. Names are joined in record order,
    // duplicates included, but each file is listed once. A Type 1 font lists its outline file
    // right after the font file. A font that is not installed adds its name but no file, and a
    // group without any file has no file list. Records lacking a family, type or name are dropped
    // unless all are, in which case every record becomes a row as it stands.
    const struct {
        const char* what;
        std::vector<Font> fonts;
        std::vector<std::string> rows;
    } cases[] = {
        {"two families, the first one twice",
         {{"DejaVuSans", "DejaVu Sans", "TrueType"},
          {"DejaVuSerif", "DejaVu Serif", "TrueType"},
          {"DejaVuSans-Bold", "DejaVu Sans", "TrueType"}},
         {"DejaVu Sans|TrueType|DejaVuSans, DejaVuSans-Bold|" + kDejaVu + "DejaVuSans.ttf, " + kDejaVu +
              "DejaVuSans-Bold.ttf",
          "DejaVu Serif|TrueType|DejaVuSerif|" + kDejaVu + "DejaVuSerif.ttf"}},
        {"one family, two types",
         {{"DejaVuSans", "DejaVu Sans", "TrueType"}, {"DejaVuSans-Bold", "DejaVu Sans", "Open Type"}},
         {"DejaVu Sans|TrueType|DejaVuSans|" + kDejaVu + "DejaVuSans.ttf",
          "DejaVu Sans|Open Type|DejaVuSans-Bold|" + kDejaVu + "DejaVuSans-Bold.ttf"}},
        {"letter case of the family counts",
         {{"DejaVuSans", "DejaVu Sans", "TrueType"}, {"DejaVuSerif", "dejavu sans", "TrueType"}},
         {"DejaVu Sans|TrueType|DejaVuSans|" + kDejaVu + "DejaVuSans.ttf",
          "dejavu sans|TrueType|DejaVuSerif|" + kDejaVu + "DejaVuSerif.ttf"}},
        {"a shared file stands once",
         {{"DejaVuSans", "DejaVu Sans", "TrueType"}, {"DejaVuSans", "DejaVu Sans", "TrueType"}},
         {"DejaVu Sans|TrueType|DejaVuSans, DejaVuSans|" + kDejaVu + "DejaVuSans.ttf"}},
        {"a Type 1 font brings its outline file",
         {{"Brackwater-Roman", "Brackwater", "Type 1"}, {"Brackwater-Roman", "Brackwater", "Type 1"}},
         {"Brackwater|Type 1|Brackwater-Roman, Brackwater-Roman|" + t1 + ", " + outline}},
        {"fonts that are not installed give no files; a later font of the group adds its own",
         {{"Yarrowfen-Missing", "Yarrowfen", "Open Type"},
          {"Yarrowfen-Gone", "Gone", "Open Type"},
          {"DejaVuSans", "Yarrowfen", "Open Type"}},
         {"Yarrowfen|Open Type|Yarrowfen-Missing, DejaVuSans|" + kDejaVu + "DejaVuSans.ttf", "Gone|Open Type|Yarrowfen-Gone|-"}},
        {"records lacking a family, type or name are passed over",
         {{"DejaVuSans", "DejaVu Sans", nullptr}, {"DejaVuSerif", nullptr, "TrueType"}, {nullptr, "X", "TrueType"},
          {"DejaVuSans-Bold", "DejaVu Sans", "TrueType"}},
         {"DejaVu Sans|TrueType|DejaVuSans-Bold|" + kDejaVu + "DejaVuSans-Bold.ttf"}},
        {"when none qualifies every record is a row as it stands",
         {{"DejaVuSans", "DejaVu Sans", nullptr}, {"DejaVuSerif", nullptr, "TrueType"}},
         {"DejaVu Sans|-|-|-", "-|TrueType|-|-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Array fonts;
        for (const Font& f : c.fonts) fonts.emplace_back(fontRecord(f));
        const Dictionary info = infoWith(BKXMPFontsKey, fonts);
        // The second argument gates the list. With false, no list comes back even for the same
        // info.
        const auto list = YFFontList(&info, true);
        ASSERT_TRUE(list);
        EXPECT_EQ(describe(*list), c.rows);
        EXPECT_FALSE(YFFontList(&info, false));
    }
    // Both null info and info without a font list give no list.
    EXPECT_FALSE(YFFontList(nullptr, true));
    const Dictionary noFonts;
    EXPECT_FALSE(YFFontList(&noFonts, true));
}

TEST(PreviewFontRows, RowShowsIconFamilyNamesAndRevealLinkAsText) {
    ASSERT_FALSE(type1Font().empty()) << "fonts-urw-base35 is needed";
    const std::string row =
        "icon=<yf_fontRowIcon/>\nfamily=<yf_fontRowFamily/>\nwysiwyg=<yf_wysiwygFontRowFamily/>\n"
        "reveal=<yf_fontRowReveal/>\nnames=<YF_fontRowFontNames/>\nbegin=<yf_fontWYSIWYGbegin/>\nend=<yf_fontWYSIWYGend/>\n";
    // fill writes the row for one item, with the WYSIWYG setting and dark suffix chosen per call.
    // It then maps each "name=value" line of the result.
    const auto fill = [&](const Dictionary& item, bool wysiwyg, bool dark) {
        YFPreviewState s;
        s.darkSuffix = dark ? "_Dark" : "";
        s.settings.set(showWYSIWYGFontsInPreview, wysiwyg);
        std::string copy = row;
        YFFillFontRow(copy, item, s);
        std::map<std::string, std::string> v;
        // The row text ends with a newline, so every line, the last one included, is found by
        // searching for its newline.
        for (std::size_t start = 0, end; start < copy.size(); start = end + 1) {
            end = copy.find('\n', start);
            const std::string line = copy.substr(start, end - start);
            v[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
        return v;
    };
    Array fonts;
    // Both records share a family that contains a quote and a tag, plus one type. They must
    // therefore form one group whose names are both fonts.
    fonts.emplace_back(fontRecord({"Brackwater-Roman", "Brack\"water <b>", "Type 1"}));
    fonts.emplace_back(fontRecord({"DejaVuSans", "Brack\"water <b>", "Type 1"}));
    const Dictionary info = infoWith(BKXMPFontsKey, fonts);
    const auto list = YFFontList(&info, true);
    ASSERT_TRUE(list && list->size() == 1);
    const Dictionary& item = *list->front().dictionary();

    auto v = fill(item, true, false);
    const std::string folder = type1Font().parent_path().string();
    EXPECT_EQ(v["icon"], "<img src=\"fontTypeIcon16Type1.png\" width=\"16\" height=\"16\" hspace=\"2\" class=\"ui-icon\" "
                         "title=\"Type 1\"/>");
    // The family text is entity-escaped, and the title lists the group's font names.
    EXPECT_EQ(v["family"], "<span title=\"Brackwater-Roman, DejaVuSans\">Brack&quot;water &lt;b&gt;</span>");
    // With WYSIWYG on, the family text is wrapped in a font tag whose face is the group's name
    // list.
    EXPECT_EQ(v["wysiwyg"], "<font face=\"Brackwater-Roman, DejaVuSans\">" + v["family"] + "</font>");
    EXPECT_EQ(v["begin"], "<font face=\"Brackwater-Roman, DejaVuSans\">");
    EXPECT_EQ(v["end"], "</font>");
    EXPECT_EQ(v["names"], "Brackwater-Roman, DejaVuSans");
    // The font file, its outline file, then the other font's file; "&" written as HTML text.
    EXPECT_EQ(v["reveal"], "<a href=\"carrowby://reveal/font/?path=" + folder + "/Brackwater-Roman.t1&amp;path1=" +
                               folder + "/BrackRom&amp;path2=" + kDejaVu +
                               "DejaVuSans.ttf\" title=\"Brackwater-Roman, DejaVuSans\">Show in Finder<img "
                               "class=\"ui-icon\" style=\"padding-left: 4px; opacity: 0.5;\" src=\"infoRowIcon-Show.png\" "
                               "width=\"16\" height=\"16\" border=\"0\"/></a>");

    // With WYSIWYG off, the WYSIWYG field equals the plain family and both wrappers are empty.
    // Dark mode adds the "_Dark" suffix to the icon file names.
    v = fill(item, false, true);
    EXPECT_EQ(v["wysiwyg"], v["family"]);
    EXPECT_EQ(v["begin"], "");
    EXPECT_EQ(v["end"], "");
    EXPECT_NE(v["icon"].find("src=\"fontTypeIcon16Type1_Dark.png\""), std::string::npos);
    EXPECT_NE(v["reveal"].find("src=\"infoRowIcon-Show_Dark.png\""), std::string::npos);

    // A raw record: its own name stands for the group's names and its missing family; no files.
    v = fill(fontRecord({"Odd\"Name", nullptr, "<i>"}), true, false);
    EXPECT_EQ(v["family"], "<span title=\"Odd&quot;Name\">Odd&quot;Name</span>");
    EXPECT_EQ(v["reveal"], "Unavailable");
    // An unrecognised type gets the Unknown icon, with the type text escaped in its title.
    EXPECT_EQ(v["icon"], "<img src=\"fontTypeIcon16Unknown.png\" width=\"16\" height=\"16\" hspace=\"2\" "
                         "class=\"ui-icon\" title=\"&lt;i&gt;\"/>");
}

// Only exact spellings are recognised: "Type 1" and "Type1", "TrueType", and "Open Type" and
// "OpenTypeCFF". "truetype" and "OpenType" fall back to Unknown, as does a missing type.
TEST(PreviewFontRows, IconFollowsTheExactFontType) {
    const struct {
        const char* type;
        const char* icon;
    } cases[] = {{"Type 1", "fontTypeIcon16Type1"},     {"Type1", "fontTypeIcon16Type1"},
                 {"TrueType", "fontTypeIcon16TrueType"}, {"Open Type", "fontTypeIcon16OpenType"},
                 {"OpenTypeCFF", "fontTypeIcon16OpenType"}, {"truetype", "fontTypeIcon16Unknown"},
                 {"OpenType", "fontTypeIcon16Unknown"},   {nullptr, "fontTypeIcon16Unknown"}};
    for (const auto& c : cases) {
        // The comparison stops at ".png", so the dark suffix (empty here) and the attributes after
        // it do not matter.
        const std::string tag = YFFontIconTag(fontRecord({"F", "F", c.type}), "");
        EXPECT_EQ(tag.substr(0, tag.find(".png")), std::string("<img src=\"") + c.icon) << (c.type ? c.type : "none");
    }
}

TEST(PreviewFontRows, RevealLinkEscapesEveryPathAndKeepsItsSlashes) {
    Array urls;
    urls.emplace_back(platform::URL::fileURL("/Fonts/My Font&Co\"%.otf"));
    urls.emplace_back(platform::URL::fileURL("/Fonts/Grüße?.pfb"));
    // Each path is percent-encoded except its slashes: space is %20, & %26, " %22, % %25 and ?
    // %3F, and ü becomes its UTF-8 bytes %C3%BC. Parameters are named path, path1 and so on. They
    // are joined by a raw &, while the row in the earlier test shows &amp;, so HTML escaping
    // happens when the row is written.
    EXPECT_EQ(YFFontRevealLink(urls),
              "carrowby://reveal/font/?path=/Fonts/My%20Font%26Co%22%25.otf&path1=/Fonts/Gr%C3%BC%C3%9Fe%3F.pfb");
    // An empty URL array gives no link at all.
    EXPECT_FALSE(YFFontRevealLink(Array{}));
}

TEST(PreviewImageRows, OneRowPerPathFirstRecordFirst) {
    const auto record = [](const char* path, const char* id) {
        Dictionary d;
        if (path) d.set(BKXMPManifestReferenceFilePathKey, path);
        d.set(BKXMPManifestReferenceInstanceIDKey, id);
        return d;
    };
    Array manifest;
    // Rows are deduplicated by exact path. Record 2 has no path and is dropped, and record 4
    // repeats record 1's path and is dropped. Record 5 differs only in letter case and stays.
    for (const auto& [path, id] : std::vector<std::pair<const char*, const char*>>{
             {"/a/one.tif", "1"}, {nullptr, "2"}, {"/a/two.psd", "3"}, {"/a/one.tif", "4"}, {"/A/one.tif", "5"}})
        manifest.emplace_back(record(path, id));
    const Dictionary info = infoWith(BKXMPManifestKey, manifest);
    const auto list = YFImageList(&info, true);
    ASSERT_TRUE(list);
    std::vector<std::string> ids;
    for (const Value& v : *list) ids.push_back(*v.dictionary()->string(BKXMPManifestReferenceInstanceIDKey));
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "3", "5"}));
    // A false flag, or info without a manifest, gives no list.
    EXPECT_FALSE(YFImageList(&info, false));
    const Dictionary none;
    EXPECT_FALSE(YFImageList(&none, true));
}

TEST(PreviewColorRows, ProcessPlatesComeFirstThenTheColorantsOfTheFirstGroupOfTypeZero) {
    const auto info = [](std::optional<Array> plates, Array groups, std::optional<Array> topLevel = std::nullopt) {
        Dictionary d;
        if (plates) d.set(BKXMPPlateNamesKey, *plates);
        d.set(BKXMPSwatchGroupsKey, std::move(groups));
        if (topLevel) d.set(BKXMPSwatchGroupColorantsKey, *topLevel);
        return d;
    };
    const Array swatches = {colorant("Pantone 185", "SPOT"), colorant("Leaf", "PROCESS"), colorant("Sky", "process")};
    // Plates named exactly Cyan, Magenta, Yellow or Black come first, in that order, whatever
    // order the plate list uses. Then come the colorants of the first group of type 0. A spot
    // colorant (type compared ignoring case) that is also a plate becomes PlateAndColor. Plate
    // names are case-sensitive, and a process colorant named like a plate stays a plain colour.
    // Top-level colorants replace the group's colorants and get no plates or segments. Without a
    // group of type 0 there is no list, even when plates exist.
    const struct {
        const char* what;
        Dictionary info;
        std::vector<std::string> rows;
    } cases[] = {
        {"the four plates and a spot plate",
         info(texts({"Black", "Pantone 185", "Yellow", "Cyan", "Magenta"}), {group(0, swatches)}),
         {"Cyan:Plate", "Magenta:Plate", "Yellow:Plate", "Black:Plate", "Pantone 185:PlateAndColor", "Leaf:Color",
          "Sky:Color"}},
        {"plate names in lower case are no plates", info(texts({"cyan", "pantone 185"}), {group(0, swatches)}),
         {"Pantone 185:Color", "Leaf:Color", "Sky:Color"}},
        {"a spot colour that is no plate", info(texts({"Cyan"}), {group(0, swatches)}),
         {"Cyan:Plate", "Pantone 185:Color", "Leaf:Color", "Sky:Color"}},
        {"a process colour named like a plate", info(texts({"Leaf"}), {group(0, swatches)}),
         {"Pantone 185:Color", "Leaf:Color", "Sky:Color"}},
        {"spot in any letter case", info(texts({"Sky"}), {group(0, {colorant("Sky", "Spot")})}), {"Sky:PlateAndColor"}},
        {"group type 0 after a group of type 1",
         info(std::nullopt, {group(1, {colorant("First", "PROCESS")}), group(0, {colorant("Second", "PROCESS")}),
                             group(0, {colorant("Third", "PROCESS")})}),
         {"Second:Color"}},
        {"top-level colorants as they stand, without plates",
         info(texts({"Cyan"}), {group(0, swatches)}, Array{Value(colorant("Paper", "Process"))}), {"Paper:-"}},
        {"no group of type 0", info(texts({"Cyan"}), {group(1, swatches)}), {"none"}},
        {"no groups", info(texts({"Cyan"}), {}), {"none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describeColors(YFColorList(&c.info, true)), c.rows);
        // With the flag false, every case gives no list.
        EXPECT_EQ(describeColors(YFColorList(&c.info, false)), std::vector<std::string>{"none"});
    }
    EXPECT_EQ(describeColors(YFColorList(nullptr, true)), std::vector<std::string>{"none"});
    // A process plate: 100 in its own channel.
    const auto list = YFColorList(&cases[0].info, true);
    const Dictionary& magenta = *(*list)[1].dictionary();
    EXPECT_EQ(magenta.get(BKXMPSwatchGroupColorantMagentaKey)->floatValue(), 100.0f);
    EXPECT_EQ(magenta.get(BKXMPSwatchGroupColorantCyanKey)->floatValue(), 0.0f);
    EXPECT_EQ(*magenta.string(BKXMPSwatchGroupColorantModeKey), "CMYK");
}

TEST(PreviewColorRows, RowWritesColourTextsIconsAndSegmentAsText) {
    const std::string row =
        "<yf_colorRowName/>|<yf_colorRowPreviewHexColor/>|<yf_colorRowColorTypeIcon/>|<yf_colorRowIndex/>|"
        "<yf_colorRowSegmentType/>|<yf_colorRowSegmentTypeCB/>|<cb_colorRowColorInfo/>|<cb_colorRowColorType/>|"
        "<cb_colorRowColorSpace/>|<cb_colorRowColorPlateDescription/>|<yf_colorRowColorSpaceIcon/>";
    Dictionary rgb = colorant("Rot <&> \"/*x*/\"", "gLOBAL spot", "rgb");
    rgb.set(BKXMPSwatchGroupColorantRedKey, std::int32_t{255});
    Dictionary plate = YFProcessPlateRecord("Cyan");
    // A plate row gets the "yf_segmentPlate" class, "Plate", its percentages and " (Plate)". In
    // the second case the type is title-cased to "Global Spot", while its icon stays unknown with
    // the type as written in the title. The name is entity-escaped, with * written as &#42;. A
    // record with no fields writes empty texts and unknown icons. The index is appended to
    // "yf_colorRowIndex".
    const struct {
        Dictionary entry;
        std::int32_t index;
        const char* dark;
        std::string out;
    } cases[] = {
        {plate, 0, "",
         "Cyan|" + HexStringFromColor(ColorFromSwatchInfo(plate)) + "|<img src=\"colorTypeIcon16PROCESS.png\" title=\"PROCESS\"/>|yf_colorRowIndex0|"
         "yf_segmentPlate|Plate|C=100%, M=0%, Y=0%, K=0%|Process|CMYK| (Plate)|"
         "<img src=\"colorSpaceIcon16CMYK.png\" title=\"CMYK\"/>"},
        {rgb, 7, "_Dark",
         "Rot &lt;&amp;&gt; &quot;/&#42;x&#42;/&quot;|#000000|<img src=\"unknownIcon16_Dark.png\" title=\"gLOBAL spot\"/>|"
         "yf_colorRowIndex7|yf_segment|||Global Spot|RGB||<img src=\"colorSpaceIcon16RGB_Dark.png\" title=\"rgb\"/>"},
        {colorant(nullptr, nullptr, nullptr), 1, "",
         "|#000000|<img src=\"unknownIcon16.png\" title=\"\"/>|yf_colorRowIndex1|yf_segment||||||"
         "<img src=\"unknownIcon16.png\" title=\"\"/>"},
    };
    for (const auto& c : cases) {
        std::string copy = row;
        YFFillColorRow(copy, c.entry, c.index, c.dark);
        EXPECT_EQ(copy, c.out);
    }
}

TEST(PreviewColorRows, ColourMarkersTakeTheSystemColourOfTheAppearanceElseTheirFallback) {
    // Lines a and b share a marker, so both markers on the page are replaced. In c and e the
    // unknown name falls back to the text after the slash. In d there is no fallback, so a fixed
    // grey is used. In f the upper-case marker is not recognised. In g the known name wins over
    // its fallback.
    const std::string page =
        "a{color:/*cb_color:linkColor/#0068da*/}\n"
        "b{color:/*cb_color:linkColor/#0068da*/}\n"
        "c{color:/*cb_color:noSuchColor/#ff0000*/}\n"
        "d{color:/*cb_color:noSuchColor*/}\n"
        "e{color:/*cb_color:noSuchColor/rgba(1, 2, 3, 0.5)*/}\n"
        "f{color:/*CB_COLOR:linkColor*/}\n"
        "g{color:/*cb_color:textColor/#abc;*/}\n";
    const struct {
        platform::Appearance appearance;
        std::string out;
    } cases[] = {
        {platform::Appearance::Aqua,
         "a{color:rgba(0, 104, 218, 1.00)}\nb{color:rgba(0, 104, 218, 1.00)}\nc{color:#ff0000}\n"
         "d{color:rgba(128,128,128,1.0)}\ne{color:rgba(1, 2, 3, 0.5)}\nf{color:/*CB_COLOR:linkColor*/}\n"
         "g{color:rgba(0, 0, 0, 1.00)}\n"},
        {platform::Appearance::DarkAqua,
         "a{color:rgba(65, 156, 255, 1.00)}\nb{color:rgba(65, 156, 255, 1.00)}\nc{color:#ff0000}\n"
         "d{color:rgba(128,128,128,1.0)}\ne{color:rgba(1, 2, 3, 0.5)}\nf{color:/*CB_COLOR:linkColor*/}\n"
         "g{color:rgba(255, 255, 255, 1.00)}\n"},
    };
    for (const auto& c : cases) {
        // The system colour depends on the current appearance, so each case sets it before
        // writing.
        platform::setCurrentAppearance(c.appearance);
        std::string text = page;
        YFWriteColorMarkers(text);
        EXPECT_EQ(text, c.out);
    }
    // The appearance goes back to light for the line below and for later tests.
    platform::setCurrentAppearance(platform::Appearance::Aqua);
    // Two markers with functional fallbacks on one line are one match, named by the first.
    std::string line = "x{a:/*cb_color:linkColor/rgba(1,1,1,1)*/;b:/*cb_color:textColor/rgba(2,2,2,1)*/}";
    YFWriteColorMarkers(line);
    EXPECT_EQ(line, "x{a:rgba(0, 104, 218, 1.00)}");
}

namespace {

using namespace yfpreview;

// Each row block repeats its inner text once per row. The last two lines show that colour markers
// are also written on a full page.
const std::string kRowsTemplate =
    "fonts=<yf_fontRow>[<yf_fontRowFontNames/>]</yf_fontRow>\n"
    "images=<yf_imageRow>[<yf_imageRowName/>|<yf_imageRowIcon/>|<yf_imageRowReveal/>]</yf_imageRow>\n"
    "colors=<yf_colorRow>[<yf_colorRowIndex/>:<yf_colorRowName/>]</yf_colorRow>\n"
    "sectionFonts=/*yf_fontsVisibility*/\n"
    "plates=/*CBHasPlates*/\n"
    "segment=/*yf_colorSegment*/\n"
    "colorInfo=/*yf_colorInfoSegmentVisibility*/\n"
    "link=/*cb_color:linkColor/#123456*/\n"
    "unknown=/*cb_color:noSuchColor/#123456*/\n";

std::string font(const std::string& name, const std::string& family, const std::string& type) {
    return li(el("stFnt:fontName", name) + el("stFnt:fontFamily", family) + el("stFnt:fontType", type));
}
// An empty path gives a link with no reference element, so that manifest entry has no file path.
std::string link(const std::string& path) {
    return li(path.empty() ? el("stMfs:linkForm", "ReferenceStream")
                           : el("stMfs:linkForm", "EmbedByReference") +
                                 "<stMfs:reference rdf:parseType=\"Resource\">" + el("stRef:filePath", path) +
                                 "</stMfs:reference>");
}
// Every swatch uses the same CMYK values; only its name and type differ.
std::string swatch(const std::string& name, const std::string& type) {
    return li(el("xmpG:swatchName", name) + el("xmpG:mode", "CMYK") + el("xmpG:type", type) + el("xmpG:cyan", "10") +
              el("xmpG:magenta", "20") + el("xmpG:yellow", "30") + el("xmpG:black", "0"));
}

// The subclass gives these tests their own suite name while reusing PreviewTest's fixture.
class PreviewRowBlocks : public PreviewTest {};

// The request's instance key, read from the name of the document icon's attachment.
std::string keyOf(const PreviewRun& r) {
    for (const std::string& name : r.attachmentNames)
        if (name.starts_with("Icon_")) return name.substr(5, 16);
    return {};
}

}  // namespace

TEST_F(PreviewRowBlocks, LinkedImagesGetIconsNumberedInRowOrderAndMissingFilesSayso) {
    // A name with a space shows that the reveal link percent-encodes the path while the title
    // keeps the plain text.
    const fs::path present = file("art work.png", "not really a picture");
    const fs::path notes = file("notes.txt", "text");
    // This file is never created, so its row stands for a missing linked file.
    const std::string missing = (dir / "gone" / "lost.tif").string();
    // There are five manifest entries. The one without a path and the second copy of the same path
    // are dropped, which leaves three rows.
    const fs::path doc = file(
        "links.ai",
        illustratorFile(1, seq("xmpMM:Manifest", link(present.string()) + link("") + link(missing) +
                                                     link(present.string()) + link(notes.string()))));
    const std::string escapedPresent = (dir / "art%20work.png").string();

    // The test bundle has no "unknownIcon16.png": the missing file's row shows the black stand-in
    // and takes no number.
    PreviewRun r = preview(doc, kAI, bundle(kRowsTemplate));
    std::string k = keyOf(r);
    auto v = valuesOf(r.page);
    const auto iconTag = [&](int index, const std::string& title) {
        return "<img src=\"cid:yf_imageIcon_" + k + "_" + std::to_string(index) +
               ".tiff\" width=\"16\" height=\"16\" border=\"0\" title=\"" + title + "\"/>";
    };
    const auto reveal = [](const std::string& escaped, const std::string& path) {
        return "<a href=\"carrowby://reveal/image/?path=" + escaped + "\" title=\"Reveal " + path +
               "\">Show in Finder<img src=\"cid:infoRowIcon-Show.png\" style=\"padding-left: 4px; opacity: 0.5;\" "
               "class=\"ui-icon\" width=\"16\" height=\"16\" border=\"0\"/></a>";
    };
    // Only existing files take icon numbers, here 0 and 1. The missing file gets an unnumbered
    // icon and "Unavailable" in place of a reveal link. The notes path has no characters to
    // escape, so its link uses the path as it is.
    EXPECT_EQ(v["images"], "[art work.png|" + iconTag(0, "art work.png") + "|" + reveal(escapedPresent, present.string()) +
                               "][lost.tif|<img src=\"unknownIcon16Black.png\" width=\"16\" height=\"16\" border=\"0\"/>|"
                               "Unavailable][notes.txt|" + iconTag(1, "notes.txt") + "|" +
                               reveal(notes.string(), notes.string()) + "]");
    std::vector<std::string> icons;
    for (const std::string& name : r.attachmentNames)
        if (name.starts_with("yf_imageIcon_")) icons.push_back(name);
    // Exactly one TIFF attachment is made per numbered icon, in row order.
    EXPECT_EQ(icons, (std::vector<std::string>{"yf_imageIcon_" + k + "_0.tiff", "yf_imageIcon_" + k + "_1.tiff"}));
    const auto* data = r.attachment(icons[0])->get(platform::kQLPreviewPropertyAttachmentDataKey)->data();
    const auto decoded = platform::decodeTIFF(std::string(data->begin(), data->end()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 16);
    // Linked file icons are 16 by 16, matching the size the row's img tag states.
    EXPECT_EQ(decoded->height, 16);

    // With the bundle's picture, in dark mode, the missing file is numbered too.
    darkAppearance();
    const fs::path withIcon = bundle(kRowsTemplate);
    // This copies the dark unknown icon from the product bundle into a fresh test bundle. Only
    // that one file differs from the first run.
    fs::copy_file(yftest::bundleDir() / "Contents/Resources/unknownIcon16_Dark.png",
                  withIcon / "Contents/Resources/unknownIcon16_Dark.png");
    r = preview(doc, kAI, withIcon);
    k = keyOf(r);
    v = valuesOf(r.page);
    // With that picture present, the missing file takes number 1 and the title "File Missing". The
    // notes row shifts to number 2.
    EXPECT_NE(v["images"].find("[lost.tif|" + iconTag(1, "File Missing") + "|Unavailable]"), std::string::npos)
        << v["images"];
    EXPECT_NE(v["images"].find("[notes.txt|" + iconTag(2, "notes.txt")), std::string::npos) << v["images"];
    EXPECT_NE(r.attachment("yf_imageIcon_" + k + "_2.tiff"), nullptr);
}

TEST_F(PreviewRowBlocks, FontsAndColoursFollowTheSettings) {
    // The plate list names Black before Cyan, and Gold is also a spot swatch. The type 1 group
    // comes first, so its Elsewhere swatch must not appear.
    const fs::path doc = file(
        "colours.ai",
        illustratorFile(1, seq("xmpTPg:Fonts", font("DejaVuSans", "DejaVu Sans", "TrueType") +
                                                   font("DejaVuSerif", "DejaVu Serif", "TrueType") +
                                                   font("DejaVuSans-Bold", "DejaVu Sans", "TrueType")) +
                               seq("xmpTPg:PlateNames", "<rdf:li>Black</rdf:li><rdf:li>Cyan</rdf:li><rdf:li>Gold</rdf:li>") +
                               seq("xmpTPg:SwatchGroups",
                                   li(el("xmpG:groupName", "Other") + el("xmpG:groupType", "1") +
                                      seq("xmpG:Colorants", swatch("Elsewhere", "PROCESS"))) +
                                       li(el("xmpG:groupName", "Default") + el("xmpG:groupType", "0") +
                                          seq("xmpG:Colorants", swatch("Gold", "SPOT") + swatch("Leaf", "PROCESS"))))));
    // This file holds only top-level colorants and no swatch groups or plates.
    const fs::path top = file("top.indd", xmpPacket(seq("xmpTPg:Colorants", swatch("Paper", "PROCESS"))));
    const struct {
        const char* what;
        fs::path document;
        const char* type;
        std::vector<PlistEntry> settings;
        std::map<std::string, std::string> values;
    } cases[] = {
        {"defaults", doc, kAI, {},
         {{"fonts", "[DejaVuSans, DejaVuSans-Bold][DejaVuSerif]"},
          {"colors", "[yf_colorRowIndex0:Cyan][yf_colorRowIndex1:Black][yf_colorRowIndex2:Gold][yf_colorRowIndex3:Leaf]"},
          {"sectionFonts", "setElementVisible( 'sectionFonts',  true  );"},
          {"plates", "true"},
          {"segment", "setColorSegment('Plate');"},
          {"colorInfo", ""},
          {"link", "rgba(0, 104, 218, 1.00)"},
          {"unknown", "#123456"}}},
        {"swatch mode 2, fonts off", doc, kAI,
         {{"Illustrator Color Swatch Mode In Preview", "<integer>2</integer>"}, {"Show Fonts In Preview", "<false/>"}},
         {{"fonts", ""}, {"sectionFonts", "setElementVisible( 'sectionFonts',  false  );"}, {"plates", "true"},
          {"segment", "setColorSegment('Color');"}}},
        {"swatches off", doc, kAI, {{"Show Color Swatches In Preview", "<false/>"}},
         {{"colors", ""}, {"plates", "false"}, {"segment", ""},
          {"colorInfo", "document.getElementById('colorInfoSegment').style.display = 'none';"}}},
        {"top-level colorants", top, kInDesign, {},
         {{"colors", "[yf_colorRowIndex0:Paper]"}, {"plates", "false"}, {"segment", ""},
          {"colorInfo", "document.getElementById('colorInfoSegment').style.display = 'none';"}}},
    };
    // A dark request leaves its appearance to the thread: start from the light one.
    platform::setCurrentAppearance(platform::Appearance::Aqua);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's settings replace the previous ones, and each run gets a freshly made bundle.
        settings(c.settings);
        auto v = valuesOf(preview(c.document, c.type, bundle(kRowsTemplate)).page);
        for (const auto& [name, value] : c.values) EXPECT_EQ(v[name], value) << name;
    }
}
