// Every corpus file through `qlmanage -p`, the real service and the built bundle: each file of a
// handled type gives a whole page in its own folder, the service neither crashes nor hangs, and
// nothing is written outside that folder.
#include <atomic>
#include <mutex>
#include <thread>

#include "generator/preview/preview_fixture.hpp"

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
        // Of the comment markers only the colour markers may stay, as comments in the style sheet.
        for (std::size_t at = page.find("/*cb_"); at != std::string::npos; at = page.find("/*cb_", at + 1))
            EXPECT_EQ(page.compare(at, 11, "/*cb_color:"), 0) << page.substr(at, 40);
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
