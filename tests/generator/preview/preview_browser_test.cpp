// The preview page as a browser shows it: pages of corpus files written by qlmanage -p, loaded by
// headless Chromium from their folders. The script runs without an error or a console message,
// every picture loads from a file written beside the page, the sections show as the switches say,
// and the dark appearance gives the dark class. The pages and their screenshots are kept under
// the build folder ("tests/preview-pages") for people to look at.
#include <cstdlib>
#include <regex>
#include <set>

#include "generator/preview/preview_fixture.hpp"

using namespace yfpreview;

namespace {

const fs::path kChromium = "/usr/bin/chromium";
const fs::path kKeptPages = yftest::buildDir() / "tests/preview-pages";

// A flyer's page as a picture: a coloured band, a title bar and lines of text, 300 x 420 pixels.
std::string pagePicture() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 420);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.05, 0.42, 0.66);
    cairo_rectangle(cr, 0, 0, 300, 150);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.93, 0.16, 0.22);
    cairo_rectangle(cr, 24, 176, 180, 18);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.62);
    for (int line = 0; line < 9; ++line) {
        cairo_rectangle(cr, 24, 212 + line * 20, line % 4 == 3 ? 150 : 252, 7);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(surface, appendTo, &png);
    cairo_surface_destroy(surface);
    return png;
}

// An InDesign document made by the test: one page, fonts of three kinds, colours, and links to a
// picture and a PDF beside it, to one of them twice, and to a file that is missing.
fs::path linkedInDesignFile(const fs::path& dir) {
    const std::string jpeg = yftest::readFile(yftest::fixturesDir() / "images/red-blue.jpg");
    const std::string page = pagePicture();
    const auto font = [&](const char* name, const char* family, const char* type) {
        return li(el("stFnt:fontName", name) + el("stFnt:fontFamily", family) + el("stFnt:fontType", type));
    };
    const auto link = [&](const std::string& path) {
        return li(el("stMfs:linkForm", "EmbedByReference") + "<stMfs:reference rdf:parseType=\"Resource\">" +
                  el("stRef:filePath", xmlEscaped(path)) + "</stMfs:reference>");
    };
    const auto colour = [&](const char* name, const char* type, const char* c, const char* m, const char* y, const char* k) {
        return li(el("xmpG:swatchName", name) + el("xmpG:mode", "CMYK") + el("xmpG:type", type) + el("xmpG:cyan", c) +
                  el("xmpG:magenta", m) + el("xmpG:yellow", y) + el("xmpG:black", k));
    };
    yftest::writeFile(dir / "Links/harbour.jpg", jpeg);
    yftest::writeFile(dir / "Links/map & legend.pdf", pdfWithPages(1));
    const std::string body =
        "<xmp:PageInfo><rdf:Seq><rdf:li rdf:parseType=\"Resource\" xmlns:xmpGImg=\"http://ns.adobe.com/xap/1.0/g/img/\">" +
        el("xmpTPg:PageNumber", "1") + el("xmpGImg:format", "PNG") + el("xmpGImg:width", "300") +
        el("xmpGImg:height", "420") + el("xmpGImg:image", yftest::base64(page)) + "</rdf:li></rdf:Seq></xmp:PageInfo>" +
        seq("xmpTPg:Fonts", font("DejaVuSans", "DejaVu Sans", "TrueType") + font("DejaVuSans-Bold", "DejaVu Sans", "TrueType") +
                                font("DejaVuSerif-Italic", "DejaVu Serif", "TrueType") +
                                font("MinionPro-Regular", "Minion Pro", "OpenTypeCFF")) +
        seq("xmpTPg:Colorants", colour("Black", "Process", "0", "0", "0", "100") +
                                    colour("Harbour Blue", "Process", "90", "45", "10", "5") +
                                    colour("PANTONE 1795 C", "Spot", "0", "96", "90", "2") +
                                    colour("Paper", "Process", "0", "0", "0", "0")) +
        seq("xmpMM:Manifest", link((dir / "Links/harbour.jpg").string()) + link((dir / "Links/map & legend.pdf").string()) +
                                  link((dir / "Links/harbour.jpg").string()) +
                                  link("/Volumes/Studio Server/Photos/hero shot.tif"));
    const fs::path doc = dir / "Harbour Flyer.indd";
    yftest::writeFile(doc, xmpPacket(body));
    return doc;
}

struct BrowserCase {
    const char* name;
    const char* corpusFile;  // relative to the corpus; null: a document made by the test
    bool linkedDocument;     // made by the test: the InDesign document with links, else the hostile one
    bool dark;
    std::vector<PlistEntry> settings;
    // Elements that must be hidden (true) or shown (false).
    std::map<std::string, bool> hidden;
    std::vector<std::string> domHas;  // texts the loaded page's DOM holds
};
void PrintTo(const BrowserCase& c, std::ostream* os) {
    *os << (c.corpusFile ? c.corpusFile : c.linkedDocument ? "made: InDesign with links" : "made: hostile Illustrator");
}

const BrowserCase kCases[] = {
    {"illustrator-pages", "ai/ibm_examplebank_icons.ai", false, false, {},
     {{"fileUsage", false}, {"sectionPages", false}, {"sectionFonts", false}, {"sectionImages", true},
      {"sectionColors", false}, {"hud", false}, {"noPages", true}, {"pagesNote", false}},
     {"<span>20</span>", "Page 20", "8 more pages are not previewed", "<dd class=\"pageCount\">28 Pages", "IBMPlexSans",
      "R=66 G=33 B=11"}},
    {"illustrator-spreads-dark", "ai/ibm_examplebank_icons.ai", false, true,
     {{"Illustrator Spread Mode", "<integer>1</integer>"}, {"Maximum Number Of Pages Previewed", "<integer>4</integer>"},
      {"Show Fonts In Preview", "<false/>"}},
     {{"fileUsage", false}, {"sectionPages", false}, {"sectionFonts", true}},
     {"class=\"leaves pair\"", "class=\"tool spreadTools active\" id=\"spreadLeft\""}},
    // Fonts and swatches with the four process plates, in both appearances.
    {"illustrator-rows", "ai/freifunktelgte_flyer.ai", false, false, {},
     {{"fileUsage", false}, {"sectionFonts", false}, {"sectionImages", true}, {"sectionColors", false},
      {"colorInfoSegment", false}},
     {"Roboto-Regular", "class=\"rows segmentPlate\"", "id=\"yf_colorRowIndex0\" class=\"colorRow yf_segmentPlate\"",
      "Cyan (Plate)", "bleed area", "Weiß"}},
    {"illustrator-rows-dark", "ai/freifunktelgte_flyer.ai", false, true,
     {{"Illustrator Color Swatch Mode In Preview", "<integer>2</integer>"}},
     {{"sectionFonts", false}, {"sectionColors", false}},
     {"class=\"rows segmentColor\"", "colorTypeIcon16SPOT_Dark.png"}},
    {"indesign-dark", "indd/tika_testINDD.indd", false, true, {},
     {{"fileUsage", false}, {"sectionPages", true}, {"sectionFonts", false}, {"sectionColors", false},
      {"noPages", true}},
     {"Adobe InDesign Document", "MinionPro-BoldCnIt", "Registration",
      "id=\"colorInfoSegment\" style=\"display: none;\""}},
    // Links to files that are there, one twice, and to one that is not; fonts found and not found.
    {"indesign-links", nullptr, true, false, {},
     {{"fileUsage", false}, {"sectionImages", false}, {"sectionFonts", false}, {"sectionColors", false},
      {"noPages", true}},
     {"harbour.jpg", "map &amp; legend.pdf", "hero shot.tif", "title=\"File Missing\"", "carrowby://reveal/image/?path=",
      "carrowby://reveal/font/?path=", "PANTONE 1795 C"}},
    {"indesign-links-dark", nullptr, true, true, {}, {{"sectionImages", false}}, {"hero shot.tif"}},
    {"eps-without-metadata-dark", "eps/ghostpdl_tiger.eps", false, true, {{"Preview Mode", "<integer>1</integer>"}},
     {{"fileUsage", true}, {"info", false}, {"showInfo", false}},
     {"class=\"infoHidden\"", "Encapsulated PostScript"}},
    {"swatches", "ase/arolek_test.ase", false, false, {},
     {{"fileUsage", true}, {"colorInfoSegment", false}},
     {"--paper: transparent", "Adobe Swatch Exchange File"}},
    {"no-picture", "indd/exiftool_InDesign.indd", false, false, {},
     {{"noPages", false}, {"scroller", true}, {"hud", true}}, {}},
    {"hostile-document", nullptr, false, false,
     {{"Image Background Color Name", "<string>" + xmlEscaped(kHostile) + "</string>"}},
     {{"fileUsage", false}, {"sectionFonts", false}, {"sectionImages", false}, {"sectionColors", false}},
     {"&lt;img src=x onerror=\"document.body.dataset.pwned=3\"&gt; 'quoted' &amp; more.ai"}},
};

// The start tag of the element with this id, or empty.
std::string startTag(const std::string& dom, const std::string& id) {
    const std::size_t at = dom.find("id=\"" + id + "\"");
    if (at == std::string::npos) return {};
    const std::size_t open = dom.rfind('<', at);
    return dom.substr(open, dom.find('>', at) - open + 1);
}

class PreviewInBrowser : public PreviewTest, public ::testing::WithParamInterface<BrowserCase> {};

}  // namespace

TEST_P(PreviewInBrowser, LoadsCleanlyAndShowsWhatTheSwitchesSay) {
    const BrowserCase& c = GetParam();
    if (!fs::exists(kChromium)) {
        if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << "chromium is not installed";
        GTEST_SKIP() << "\n*** SKIPPED: chromium is not installed (scripts/install-deps installs it) ***\n";
    }
    fs::path document;
    if (c.corpusFile) {
        YF_REQUIRE_CORPUS();
        document = yftest::corpusDir() / c.corpusFile;
    } else if (c.linkedDocument) {
        document = linkedInDesignFile(dir.path());
    } else {
        document = file(kHostileFileName, hostileIllustratorFile());
    }
    settings(c.settings);
    if (c.dark) darkAppearance();

    const fs::path out = kKeptPages / c.name;
    fs::remove_all(out);
    fs::create_directories(out);
    const auto made = yftest::run({(yftest::binDir() / "qlmanage").string(), "-p", "-o", out.string(), document.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const fs::path folder = out / (document.filename().string() + ".qlpreview");
    const std::string written = yftest::readFile(folder / "Preview.html");
    ASSERT_FALSE(written.empty());

    // Every picture the page loads comes from a file written beside it. (The emblem waits in
    // data-src and is loaded in the light appearance only.)
    EXPECT_EQ(written.find("\"cid:"), std::string::npos);
    const std::regex reference(c.dark ? "\\ssrc=\"([^\"]*)\"" : "\\s(?:src|data-src)=\"([^\"]*)\"");
    std::set<std::string> referenced;
    for (std::sregex_iterator it(written.begin(), written.end(), reference), end; it != end; ++it) {
        const std::string target = (*it)[1];
        if (target.empty()) continue;
        EXPECT_EQ(target.find('/'), std::string::npos) << target;
        EXPECT_TRUE(fs::is_regular_file(folder / target)) << target;
        referenced.insert(target);
    }
    EXPECT_FALSE(referenced.empty());

    yftest::TempDir profile;
    const fs::path screenshot = out / (std::string(c.name) + ".png");
    const auto shown = yftest::run({kChromium.string(), "--headless", "--no-sandbox", "--disable-gpu",
                                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                    "--no-first-run", "--user-data-dir=" + profile.path().string(), "--hide-scrollbars",
                                    "--enable-logging=stderr", "--v=0", "--window-size=1100,800", "--dump-dom",
                                    "--screenshot=" + screenshot.string(), "file://" + (folder / "Preview.html").string()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const std::string& dom = shown.out;
    // The page logs nothing: any console line is a script error or a warning of ours.
    EXPECT_EQ(shown.err.find(":CONSOLE"), std::string::npos) << shown.err;
    EXPECT_TRUE(fs::exists(screenshot));
    EXPECT_EQ(dom.find("missing\""), std::string::npos) << "a picture did not load";
    EXPECT_EQ(dom.find("data-pwned"), std::string::npos);
    EXPECT_EQ(startTag(dom, "info").empty(), false);
    const std::string html = dom.substr(dom.find("<html"), dom.find('>', dom.find("<html")) - dom.find("<html"));
    EXPECT_EQ(html.find("class=\" dark \"") != std::string::npos, c.dark) << html;
    for (const auto& [id, hidden] : c.hidden) {
        const std::string tag = startTag(dom, id);
        ASSERT_FALSE(tag.empty()) << id;
        EXPECT_EQ(tag.find(" hidden") != std::string::npos, hidden) << tag;
    }
    for (const auto& text : c.domHas) EXPECT_NE(dom.find(text), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(CorpusPages, PreviewInBrowser, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return yftest::testName(info.param.name); });
