// Which shared libraries the processes of a request load. Libraries that only some requests need
// (PDF pages, ICU, HTTP, GIO's content types) come in modules loaded on first use: a client program never loads them,
// and a request that needs none of them does not either. The loader's own record of every object
// it maps (LD_DEBUG=files) is the witness.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kHeavy = {"libpoppler", "libicuuc", "libnss3", "libcurl", "libgio"};

// The heavy libraries each program loaded, by program name, from the loader's files of one run.
std::map<std::string, std::set<std::string>> heavyLibrariesByProgram(const fs::path& folder) {
    std::map<std::string, std::set<std::string>> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        std::string program;
        std::set<std::string> heavy;
        for (std::string line; std::getline(in, line);) {
            // "file=libyfplatform.so.6 [0];  needed by /.../bin/qlmanage [0]" comes first.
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
    const char* file;  // in the corpus
    bool pictlet;      // asked through pictlet rather than qlmanage
    std::set<std::string> serviceLoads;
};

TEST(RequestLibraries, OnlyTheServiceOfARequestThatNeedsThemLoadsHeavyLibraries) {
    YF_REQUIRE_CORPUS();
    const std::string searchPath = "QL_GENERATOR_PATH=" + yftest::bundleDir().parent_path().string();
    const Case cases[] = {
        {"ase/nsfmc_white_swatch_no_folder.ase", false, {}},
        // PDF pages (poppler, which brings GIO); the dates and font names of its metadata are in
        // the forms read without ICU.
        {"ai/lghs_logo.ai", false, {"libgio", "libnss3", "libpoppler"}},
        {"ai/lghs_logo.ai", true, {"libgio", "libnss3", "libpoppler"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.pictlet ? " through pictlet" : " through qlmanage"));
        yftest::TempDir out, trace;
        const fs::path file = yftest::corpusDir() / c.file;
        const std::string client = c.pictlet ? "pictlet" : "qlmanage";
        const std::vector<std::string> argv =
            c.pictlet ? std::vector<std::string>{(yftest::binDir() / client).string(), file.string(),
                                                 (out / "t.png").string(), "public.png", "256", "256"}
                      : std::vector<std::string>{(yftest::binDir() / client).string(), "-t", "-s", "256", "-o",
                                                 out.path().string(), file.string()};
        const auto r = yftest::run(argv, {}, {searchPath, "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (trace / "ld").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto loaded = heavyLibrariesByProgram(trace.path());
        ASSERT_TRUE(loaded.count(client) && loaded.count("ql-service"));
        EXPECT_EQ(loaded.at(client), std::set<std::string>{});
        EXPECT_EQ(loaded.at("ql-service"), c.serviceLoads);
    }
}

}  // namespace
