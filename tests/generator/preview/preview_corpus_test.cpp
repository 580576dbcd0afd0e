// Every corpus file through `qlmanage -p`, the real service and the built bundle: each file of a
// handled type gives a whole page in its own folder, the service neither crashes nor hangs, and
// nothing is written outside that folder. Then the rows of the files with fonts, links and
// swatches against what exiftool reads from them.
#include <atomic>
#include <mutex>
#include <thread>

#include "generator/preview/preview_fixture.hpp"
#include "support/postscript_document.hpp"

using namespace yfpreview;

namespace {

struct Outcome {
    fs::path file;
    yftest::RunResult run;
};

}  // namespace

TEST_F(PreviewTest, EveryCorpusFileGivesAWholePageInItsOwnFolder) {
    YF_REQUIRE_CORPUS();
    const auto files = yftest::corpusFiles();
    ASSERT_FALSE(files.empty());
    const fs::path out = dir / "out";
    fs::create_directory(out);

    // Requests are separate service processes: a few at a time keep the test short.
    std::vector<Outcome> outcomes(files.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < files.size();) {
            outcomes[i].file = files[i];
            outcomes[i].run = yftest::run({(yftest::binDir() / "qlmanage").string(), "-p", "-o", out.string(),
                                           files[i].string()},
                                          {}, {"QL_SERVICE_TRACE=1"});
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) workers.emplace_back(work);
    for (auto& w : workers) w.join();

    std::size_t pages = 0;
    for (const Outcome& o : outcomes) {
        const std::string name = o.file.filename().string();
        SCOPED_TRACE(name);
        // Files of other types (a PDF, JPEG files with XMP) are not the generator's to preview.
        const bool ours = o.file.parent_path().filename() != "xmpimg" && o.file.extension() != ".pdf";
        if (!ours) continue;
        EXPECT_EQ(o.run.status, 0) << o.run.err;
        // A service that crashed or was stopped for taking too long never reports the callback's end.
        EXPECT_NE(o.run.err.find("GeneratePreviewForURL returned 0"), std::string::npos) << o.run.err;
        const fs::path folder = out / (name + ".qlpreview");
        const std::string page = yftest::readFile(folder / "Preview.html");
        ASSERT_FALSE(page.empty());
        ++pages;
        EXPECT_NE(page.find("</html>"), std::string::npos);
        for (const char* leftover : {"<yf_", "</yf_", "<cb_", "/*yf_", "/*CB", "\"cid:"})
            EXPECT_EQ(page.find(leftover), std::string::npos) << leftover;
        // Every comment marker is replaced, the colour markers of the style sheet too.
        EXPECT_EQ(page.find("/*cb_"), std::string::npos) << page.substr(page.find("/*cb_"), 40);
        for (const auto& e : fs::directory_iterator(folder)) EXPECT_TRUE(e.is_regular_file()) << e.path();
    }
    EXPECT_GT(pages, 30u);
    // The output folder holds the page folders and nothing else.
    for (const auto& e : fs::directory_iterator(out)) {
        EXPECT_TRUE(e.is_directory()) << e.path();
        EXPECT_EQ(e.path().extension(), ".qlpreview") << e.path();
    }
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_TRUE(e.path() == out || e.path().filename() == "Library") << e.path();
}

namespace {

// What exiftool reads from the corpus files (exiftool -struct: Fonts, PlateNames, SwatchGroups or
// Colorants, Manifest), as the page's rows should show it.
struct CorpusRows {
    const char* file;
    const char* type;
    std::vector<std::string> fonts;   // one row per family: "family: names"
    std::vector<std::string> images;  // linked file paths
    std::vector<std::string> plates;  // the process plates of the plate names, heading the colour rows
    std::size_t swatches;             // colorants of the first swatch group of type 0, or of the document
    std::string firstSwatch, lastSwatch;
    std::vector<std::string> spots;   // spot colours among them
};

const CorpusRows kCorpusRows[] = {
    {"ai/freifunktelgte_flyer.ai", kAI, {"Roboto: Roboto-Regular"}, {}, {"Cyan", "Magenta", "Yellow", "Black"}, 61,
     "Weiß", "C=60 M=90 Y=0 K=0", {"bleed area", "sides", "infos", "safety distance"}},
    {"ai/ibm_examplebank_icons.ai", kAI, {"IBM Plex Sans: IBMPlexSans"}, {}, {"Cyan", "Magenta", "Yellow", "Black"}, 40,
     "White", "R=66 G=33 B=11", {}},
    {"ai/filetype_fixture-normal.ai", kAI, {"Myriad Pro: MyriadPro-Regular"}, {}, {"Black"}, 40, "White",
     "C=50 M=70 Y=80 K=70", {}},
    {"ai/forbeslindesay_authentication_logo.ai", kAI, {}, {}, {"Cyan", "Magenta"}, 40, "White", "C=50 M=70 Y=80 K=70", {}},
    {"indd/tika_testINDD.indd", kInDesign,
     {"Minion Pro: MinionPro-BoldCn, MinionPro-BoldCnIt, MinionPro-Regular, MinionPro-It, MinionPro-Medium, "
      "MinionPro-MediumIt, MinionPro-Semibold, MinionPro-SemiboldIt, MinionPro-Bold, MinionPro-BoldIt"},
     {}, {}, 3, "Black", "Registration", {}},
    // exiftool shows an empty name for the bold font: a record without a name is no font of a group.
    {"indd/filetype_fixture.indd", kInDesign, {"Minion Pro: MinionPro-Regular, MinionPro-Semibold"}, {}, {}, 3,
     "Black", "Registration", {}},
    {"eps/exiv2_eps-nested_xmp_ai-cs5-lev3.eps", kEPS, {}, {"/Users/mul/projects/EPS/zs_minimal_xmp.eps"}, {}, 40,
     "White", "C=50 M=70 Y=80 K=70", {}},
    // exiftool lists a font and a colorant here, but interchange files are previewed without their
    // metadata.
    {"inx/exiftool_XMP.inx", "com.adobe.indesign-interchange", {}, {}, {}, 0, "", "", {}},
};

const std::string kCorpusRowsTemplate =
    "<yf_fontRow>font=<yf_fontRowFamily/>: <yf_fontRowFontNames/>|<yf_fontRowReveal/>\n</yf_fontRow>"
    "<yf_imageRow>image=<yf_imageRowPath/>|<yf_imageRowReveal/>\n</yf_imageRow>"
    "<yf_colorRow>color=<yf_colorRowName/>|<yf_colorRowSegmentTypeCB/>|<cb_colorRowColorType/>\n</yf_colorRow>"
    "plates=/*CBHasPlates*/\n";

// The texts after "name=" of every line that starts so, in page order.
std::vector<std::string> linesOf(const std::string& page, const std::string& name) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < page.size()) {
        std::size_t end = page.find('\n', start);
        if (end == std::string::npos) end = page.size();
        if (page.compare(start, name.size() + 1, name + "=") == 0)
            out.push_back(page.substr(start + name.size() + 1, end - start - name.size() - 1));
        start = end + 1;
    }
    return out;
}

}  // namespace

TEST_F(PreviewTest, CorpusRowsShowWhatExiftoolReads) {
    YF_REQUIRE_CORPUS();
    const fs::path b = bundle(kCorpusRowsTemplate);
    for (const CorpusRows& c : kCorpusRows) {
        SCOPED_TRACE(c.file);
        const PreviewRun r = preview(yftest::corpusDir() / c.file, c.type, b);
        ASSERT_TRUE(r.hasResult);

        std::vector<std::string> fonts;
        for (const std::string& line : linesOf(r.page, "font")) {
            // "<span title="names">family</span>: names|reveal": the cell's title is the names too.
            const std::size_t title = line.find("title=\"") + 7, close = line.find("\">"), end = line.find("</span>");
            ASSERT_NE(end, std::string::npos) << line;
            const std::string names = line.substr(end + 9, line.find('|') - end - 9);
            EXPECT_EQ(line.substr(title, close - title), names);
            fonts.push_back(line.substr(close + 2, end - close - 2) + ": " + names);
        }
        EXPECT_EQ(fonts, c.fonts);

        std::vector<std::string> images;
        for (const std::string& line : linesOf(r.page, "image")) {
            images.push_back(line.substr(0, line.find('|')));
            EXPECT_TRUE(line.ends_with("|Unavailable")) << line;  // not on this computer
        }
        EXPECT_EQ(images, c.images);

        const std::vector<std::string> colors = linesOf(r.page, "color");
        ASSERT_EQ(colors.size(), c.plates.size() + c.swatches);
        for (std::size_t i = 0; i < c.plates.size(); ++i) EXPECT_EQ(colors[i], c.plates[i] + "|Plate|Process");
        if (c.swatches > 0) {
            EXPECT_EQ(colors[c.plates.size()].substr(0, colors[c.plates.size()].find('|')), c.firstSwatch);
            EXPECT_EQ(colors.back().substr(0, colors.back().find('|')), c.lastSwatch);
        }
        std::vector<std::string> spots;
        for (const std::string& line : colors)
            if (line.ends_with("|Spot")) {
                spots.push_back(line.substr(0, line.find('|')));
                EXPECT_NE(line.find("|Color|"), std::string::npos) << "no spot plate is named: " << line;
            }
        EXPECT_EQ(spots, c.spots);
        EXPECT_EQ(linesOf(r.page, "plates"), std::vector<std::string>{c.plates.empty() ? "false" : "true"});
    }
}

// Facts of real files as their pages state them through `qlmanage -p`: a document's dates written
// to the minute (rye_logo.ai: 18:02 and 18:03 at +02:00) in the user's time zone, whichever side of
// UTC it is and whichever form TZ gives it in; and colour texts with the figures the designer typed, not one less (the
// flyer's swatches hold 89.9994 and 29.9988 for 90 and 30).
TEST_F(PreviewTest, CorpusFactsShowAsTheirAuthorsWroteThem) {
    YF_REQUIRE_CORPUS();
    const auto page = [&](const char* file, const std::string& zone) {
        const fs::path out = dir / ("out-" + std::to_string(std::hash<std::string>{}(zone)));
        fs::create_directories(out);
        const auto run = yftest::run({(yftest::binDir() / "qlmanage").string(), "-p", "-o", out.string(),
                                      (yftest::corpusDir() / file).string()},
                                     {}, {"TZ=" + zone});
        EXPECT_EQ(run.status, 0) << run.err;
        return yftest::readFile(out / (fs::path(file).filename().string() + ".qlpreview/Preview.html"));
    };
    const struct {
        const char* zone;
        const char* created;
        const char* modified;
    } zones[] = {
        {"America/Los_Angeles", "Created: May 18, 2023, 09:02 AM", "Modified: May 18, 2023, 09:03 AM"},
        {"Asia/Tokyo", "Created: May 19, 2023, 01:02 AM", "Modified: May 19, 2023, 01:03 AM"},
        // TZ in the other forms the C library reads, as `date` reads them.
        {":/usr/share/zoneinfo/America/Los_Angeles", "Created: May 18, 2023, 09:02 AM",
         "Modified: May 18, 2023, 09:03 AM"},
        {"PST8PDT,M3.2.0,M11.1.0", "Created: May 18, 2023, 09:02 AM", "Modified: May 18, 2023, 09:03 AM"},
    };
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        const std::string rye = page("ai/rye_logo.ai", z.zone);
        EXPECT_NE(rye.find(z.created), std::string::npos);
        EXPECT_NE(rye.find(z.modified), std::string::npos);
    }
    const std::string flyer = page("ai/freifunktelgte_flyer.ai", "UTC");
    EXPECT_NE(flyer.find("K=90%"), std::string::npos);
    for (const char* lost : {"=89%", "=29%", "=14%"}) EXPECT_EQ(flyer.find(lost), std::string::npos) << lost;
}

// A PostScript Illustrator file states its creation as a local time without a zone
// ("%%CreationDate: (1/13/01) (12:56 PM)"): its page shows that time as written, in every zone,
// 12 PM being noon and 12 AM the first hour.
TEST_F(PreviewTest, PostScriptCreationDateShowsAsWrittenInEveryZone) {
    const struct {
        const char* comment;
        const char* created;
    } cases[] = {
        {"(1/13/01) (12:56 PM)", "Created: Jan 13, 2001, 12:56 PM"},
        {"(1/13/01) (12:56 AM)", "Created: Jan 13, 2001, 12:56 AM"},
    };
    for (const auto& c : cases) {
        const fs::path file = dir / "logo.ai";
        yftest::writeFile(file, yftest::postScriptIllustratorFile(c.comment));
        for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Tokyo"}) {
            SCOPED_TRACE(std::string(c.comment) + " " + zone);
            const fs::path out = dir / "out";
            fs::remove_all(out);
            fs::create_directories(out);
            const auto run =
                yftest::run({(yftest::binDir() / "qlmanage").string(), "-p", "-o", out.string(), file.string()}, {},
                            {std::string("TZ=") + zone});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(yftest::readFile(out / "logo.ai.qlpreview/Preview.html").find(c.created), std::string::npos);
        }
    }
}
