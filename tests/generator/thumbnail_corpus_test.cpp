// Every corpus file through `qlmanage -t`, the real service and the built bundle: the files that
// carry a picture give a thumbnail of the expected size, the others none, and nothing crashes or
// hangs the service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "platform/appkit/image_formats.hpp"
#include "support/request_time_limits.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

struct Expected {
    const char* source;  // where the picture comes from; null: no thumbnail
    int width = 0, height = 0;
    bool plain = false;  // one colour all over, as the document is; any other picture is not
};

// At a maximum size of 256. PDF pages are drawn to fit it; embedded pictures keep their own size;
// a swatch sheet is as large as the box; PostScript is drawn at its own size, or smaller to fit.
const std::map<std::string, Expected> kExpected = {
    {"filetype_fixture-normal.ai", {"PDF page", 181, 256}},
    {"filetype_fixture-without-pdf-compatibility.ai", {"XMP thumbnail (format not PDF)", 256, 88}},
    {"forbeslindesay_authentication_logo.ai", {"PDF page", 256, 192}},
    {"freifunktelgte_flyer.ai", {"PDF page", 256, 86}},
    {"gophervector_gopher.ai", {"PDF page", 184, 256}},
    {"ibm_examplebank_icons.ai", {"PDF page", 256, 256}},
    {"lghs_logo.ai", {"PDF page", 239, 256}},
    {"minijinja_logo.ai", {"PDF page", 256, 183}},
    {"overlayscrollbars_v1_logo.ai", {"PDF page", 256, 171}},
    {"rye_logo.ai", {"PDF page", 256, 256}},
    {"tika_testAI_PS.ai", {nullptr}},  // PostScript cut short in its header: nothing drawn, no blank page
    {"tika_testPDF_AdobeIllustrator_truncated.ai.pdf", {nullptr}},  // a PDF name: not ours
    {"arolek_test.ase", {"swatch sheet", 256, 256}},
    {"nsfmc_white_swatch_no_folder.ase", {"swatch sheet", 256, 256, true}},
    {"cpc_unsupported_version.ase", {"swatch sheet", 256, 256}},
    {"exiv2_eps-flat_oodraw_ai-cs5-lev3.eps", {"XMP thumbnail", 256, 208}},
    {"exiv2_eps-flat_oodraw_ai-cs5-lev3-nodocthumb.eps", {"XMP thumbnail", 256, 208}},
    {"exiv2_eps-flat_oodraw_ai-cs5-lev3-pre.eps", {"XMP thumbnail", 256, 208}},
    {"exiv2_eps-nested_xmp_ai-cs5-lev3.eps", {"XMP thumbnail", 256, 256}},
    {"filetype_fixture.eps", {"XMP thumbnail", 256, 256, true}},  // the thumbnail it carries is white
    {"exiv2_eps-flat_oodraw_ai-3-lev2.eps", {"whole file through gs", 213, 170}},
    {"exiv2_eps-flat_oodraw_ai-8-lev3.eps", {"whole file through gs", 213, 170}},
    {"exiv2_eps-flat_inkscape-epsi.eps", {"whole file through gs", 100, 100}},
    {"exiftool_PostScript.eps", {"whole file through gs", 8, 8}},
    {"exiv2_eps-flat_invalid-doseps.eps", {nullptr}},  // its PostScript section lies past its end
    {"exiv2_eps-flat_empty-noeol.eps", {nullptr}},     // draws nothing
    {"ghostpdl_tiger.eps", {"whole file through gs", 248, 256}},
    {"tika_testINDD.indd", {"XMP thumbnail", 198, 256}},
    {"indd_calendar_template.indt", {"XMP thumbnail", 180, 256}},
    {"filetype_fixture.indd", {nullptr}},         // no thumbnail in its packet
    {"exiftool_InDesign.indd", {nullptr}},
    {"opf_Neddy_Flyer_HeatherRyan.indd", {nullptr}},
    {"exiftool_XMP.inx", {nullptr}},               // interchange files are read without metadata
    {"magicknet_Snakeware.jpg", {nullptr}},        // not a type of this generator
};

struct Picture {
    int width = 0, height = 0;
    bool plain = false;  // every pixel alike: a blank page, unless the document is one colour
};

std::optional<Picture> picture(const fs::path& path) {
    const auto bitmap = platform::decodePNG(yftest::readFile(path));
    if (!bitmap) return std::nullopt;
    const auto& px = bitmap->pixels;
    return Picture{bitmap->width, bitmap->height,
                   std::all_of(px.begin(), px.end(), [&](std::uint32_t p) { return p == px.front(); })};
}

TEST(ThumbnailCorpus, EveryFileGivesItsPictureOrNoneWithoutCrashing) {
    YF_REQUIRE_CORPUS();
    const yftest::ScopedRequestTimeLimits limits;
    const auto files = yftest::corpusFiles();
    ASSERT_FALSE(files.empty());
    // The bundle's folder is the generator search path, so the document types it declares apply.
    const std::string searchPath = "QL_GENERATOR_PATH=" + yftest::bundleDir().parent_path().string();
    std::size_t checked = 0;
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        yftest::TempDir out;
        auto r = yftest::run({(yftest::binDir() / "qlmanage").string(), "-t", "-s", "256", "-o", out.path().string(),
                              file.string()},
                             {}, {searchPath, "QL_SERVICE_TRACE=1"});
        EXPECT_TRUE(r.status == 0 || r.err.find("no thumbnail for") != std::string::npos) << r.err;
        // A service that crashed or was killed for taking too long never reports the callback's end.
        const bool ours = file.parent_path().filename() != "xmpimg" && file.extension() != ".pdf";
        if (ours) {
            EXPECT_NE(r.err.find("GenerateThumbnailForURL returned 0"), std::string::npos) << r.err;
        }

        const auto it = kExpected.find(name);
        if (it == kExpected.end()) continue;
        ++checked;
        const auto got = picture(out / (name + ".png"));
        if (!it->second.source) {
            EXPECT_FALSE(got) << "unexpected thumbnail";
            continue;
        }
        SCOPED_TRACE(it->second.source);
        ASSERT_TRUE(got) << r.err;
        EXPECT_EQ((std::pair{got->width, got->height}), (std::pair{it->second.width, it->second.height}));
        EXPECT_EQ(got->plain, it->second.plain);
    }
    EXPECT_EQ(checked, kExpected.size()) << "a file of the table is missing from the corpus";
}

}  // namespace
