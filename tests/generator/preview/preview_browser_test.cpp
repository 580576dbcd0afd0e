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

struct BrowserCase {
    const char* name;
    const char* corpusFile;  // relative to the corpus; null: the hostile document made by the test
    bool dark;
    std::vector<PlistEntry> settings;
    // Elements that must be hidden (true) or shown (false).
    std::map<std::string, bool> hidden;
    std::vector<std::string> domHas;  // texts the loaded page's DOM holds
};

const BrowserCase kCases[] = {
    {"illustrator-pages", "ai/ibm_examplebank_icons.ai", false, {},
     {{"fileUsage", false}, {"sectionPages", false}, {"sectionFonts", true}, {"hud", false}, {"noPages", true},
      {"pagesNote", false}},
     {"<span>20</span>", "Page 20", "8 more pages are not previewed", "<dd class=\"pageCount\">28 Pages"}},
    {"illustrator-spreads-dark", "ai/ibm_examplebank_icons.ai", true,
     {{"Illustrator Spread Mode", "<integer>1</integer>"}, {"Maximum Number Of Pages Previewed", "<integer>4</integer>"},
      {"Show Fonts In Preview", "<false/>"}},
     {{"fileUsage", false}, {"sectionPages", false}},
     {"class=\"leaves pair\"", "class=\"tool spreadTools active\" id=\"spreadLeft\""}},
    {"indesign-dark", "indd/tika_testINDD.indd", true, {},
     {{"fileUsage", true}, {"sectionPages", true}, {"noPages", true}},
     {"Adobe InDesign Document"}},
    {"eps-without-metadata-dark", "eps/ghostpdl_tiger.eps", true, {{"Preview Mode", "<integer>1</integer>"}},
     {{"fileUsage", true}, {"info", false}, {"showInfo", false}},
     {"class=\"infoHidden\"", "Encapsulated PostScript"}},
    {"swatches", "ase/arolek_test.ase", false, {},
     {{"fileUsage", true}, {"colorInfoSegment", false}},
     {"--paper: transparent", "Adobe Swatch Exchange File"}},
    {"no-picture", "indd/exiftool_InDesign.indd", false, {},
     {{"noPages", false}, {"scroller", true}, {"hud", true}}, {}},
    {"hostile-document", nullptr, false,
     {{"Image Background Color Name", "<string>" + xmlEscaped(kHostile) + "</string>"}},
     {{"fileUsage", true}},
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
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });
