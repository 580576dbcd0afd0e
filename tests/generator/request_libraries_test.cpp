// Which shared libraries the processes of a request load. Libraries that only some requests need
// (PDF pages, ICU, HTTP, GIO's content types, GLib) come in modules loaded on first use: a client
// program never loads them, and a request that needs none of them does not either. The client
// programs link a thin library without Cairo and LittleCMS, and load Cairo only to draw (icon
// mode's frame). A thumbnail reaches a client as pixels, and each codec library is a module of its
// own: a client loads the codec of the file it writes and no other. The loader's own record of
// every object it maps (LD_DEBUG=files) is the witness.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "support/request_time_limits.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kHeavy = {"libpoppler", "libicuuc", "libnss3",  "libcurl",    "libgio",
                                         "libglib",    "libcairo", "liblcms2", "libtiff",    "libjpeg",
                                         "libpng",     "libgif",   "libopenjp2"};

// The heavy libraries each program loaded, by program name, from the loader's files of one run.
std::map<std::string, std::set<std::string>> heavyLibrariesByProgram(const fs::path& folder) {
    std::map<std::string, std::set<std::string>> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        std::string program;
        std::set<std::string> heavy;
        for (std::string line; std::getline(in, line);) {
            // "file=libyfplatformclient.so.6 [0];  needed by /.../bin/qlmanage [0]" comes first.
            const auto by = line.find("needed by ");
            if (program.empty() && by != std::string::npos)
                program = fs::path(line.substr(by + 10, line.find(' ', by + 10) - by - 10)).filename().string();
            const auto file = line.find("file=");
            if (file == std::string::npos) continue;
            for (const auto& name : kHeavy)
                if (line.compare(file + 5, name.size(), name) == 0) heavy.insert(name);
        }
        if (!program.empty()) out[program].insert(heavy.begin(), heavy.end());
    }
    return out;
}

struct Case {
    const char* file;    // in the corpus
    const char* client;  // qlmanage, pictlet or iconcast
    const char* writes;  // qlmanage: -t or -p; the others: a type identifier
    std::set<std::string> clientLoads;
    std::set<std::string> serviceLoads;
};

TEST(RequestLibraries, OnlyTheServiceOfARequestThatNeedsThemLoadsHeavyLibraries) {
    YF_REQUIRE_CORPUS();
    const yftest::ScopedRequestTimeLimits limits;
    const std::string searchPath = "QL_GENERATOR_PATH=" + yftest::bundleDir().parent_path().string();
    // The service draws with Cairo (which brings libpng), the platform library links LittleCMS,
    // and the generator hands over TIFF (libtiff brings libjpeg).
    const std::set<std::string> service = {"libcairo", "libjpeg", "liblcms2", "libpng", "libtiff"};
    // PDF pages (poppler, which brings GIO, GLib and the codec libraries but giflib); the dates
    // and font names of its metadata are in the forms read without ICU.
    const std::set<std::string> pdfService = {"libcairo", "libgio",     "libglib",  "liblcms2", "libnss3",
                                              "libpoppler", "libjpeg", "libopenjp2", "libpng", "libtiff"};
    // The preview page's text goes through ICU.
    std::set<std::string> pdfPreviewService = pdfService;
    pdfPreviewService.insert("libicuuc");
    const Case cases[] = {
        {"ase/nsfmc_white_swatch_no_folder.ase", "qlmanage", "-t", {"libpng"}, service},
        {"ai/lghs_logo.ai", "qlmanage", "-t", {"libpng"}, pdfService},
        // Its dates are written to the minute ("18:03:00+02:00" comes out of the toolkit as "18:03+02:00").
        {"ai/rye_logo.ai", "qlmanage", "-t", {"libpng"}, pdfService},
        // The PNG copies of the page's TIFF attachments are made here (libtiff brings libjpeg).
        {"ai/lghs_logo.ai", "qlmanage", "-p", {"libjpeg", "libpng", "libtiff"}, pdfPreviewService},
        {"ai/lghs_logo.ai", "pictlet", "public.png", {"libpng"}, pdfService},
        {"ai/lghs_logo.ai", "pictlet", "public.jpeg", {"libjpeg"}, pdfService},
        {"ase/nsfmc_white_swatch_no_folder.ase", "iconcast", "public.png", {"libcairo", "libpng"}, service},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " through " + c.client + " " + c.writes);
        yftest::TempDir out, trace;
        const fs::path file = yftest::corpusDir() / c.file;
        const std::string client = c.client;
        const std::string program = (yftest::binDir() / client).string();
        const std::vector<std::string> argv =
            client == "pictlet"    ? std::vector<std::string>{program, file.string(), (out / "t").string(), c.writes,
                                                           "256", "256"}
            : client == "iconcast" ? std::vector<std::string>{program, "-i", file.string(), "-o", (out / "t").string(),
                                                              "-t", c.writes, "-w", "256", "-h", "256"}
                                   : std::vector<std::string>{program, c.writes, "-s", "256", "-o",
                                                              out.path().string(), file.string()};
        const auto r = yftest::run(argv, {}, {searchPath, "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (trace / "ld").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto loaded = heavyLibrariesByProgram(trace.path());
        ASSERT_TRUE(loaded.count(client) && loaded.count("ql-service"));
        EXPECT_EQ(loaded.at(client), c.clientLoads);
        EXPECT_EQ(loaded.at("ql-service"), c.serviceLoads);
    }
}

}  // namespace
