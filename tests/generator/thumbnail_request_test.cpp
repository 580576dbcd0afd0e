// The thumbnail request: end to end (`qlmanage -t`, the real service, the built bundle) for what
// must never outlive or outgrow a request (a looping EPS, a killed client, files that claim more
// than they hold, a named pipe in place of a file the request reads), and through the generator's
// entry point for sizes past the bitmap limit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "generator/plugin_frame.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/foundation/leak_checking.hpp"
#include "platform/image_file_checks.hpp"
#include "platform/image_test_support.hpp"
#include "support/request_time_limits.hpp"
#include "support/test_support.hpp"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// `qlmanage -t -s 256` on a file with the built bundle, with a short request deadline.
yftest::RunResult thumbnailThroughTheService(const fs::path& file, const fs::path& out,
                                             const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = {"QL_GENERATOR_PATH=" + yftest::bundleDir().parent_path().string(),
                                    "QL_SERVICE_TIMEOUT=2"};
    all.insert(all.end(), env.begin(), env.end());
    return yftest::run({(yftest::binDir() / "qlmanage").string(), "-t", "-s", "256", "-o", out.string(), file.string()},
                       {}, all);
}

const std::string kLoopingEPS = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n{ } loop\n";

TEST(ThumbnailRequest, ALoopingEPSEndsWithTheRequestAndLeavesNothingBehind) {
    yftest::TempDir docs, out, temporary;
    const fs::path eps = docs / "loop.eps";
    yftest::writeFile(eps, kLoopingEPS);
    const auto r = thumbnailThroughTheService(eps, out.path(), {"TMPDIR=" + temporary.path().string()});
    EXPECT_NE(r.err.find("no thumbnail for"), std::string::npos) << r.err;
    // Every process of the request (the service, its gs) has its temporary folder in there.
    EXPECT_EQ(yftest::runningProcessesWithTemporaryFolderIn(temporary.path()), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(temporary.path())) << "the scratch folders are gone";
}

// A client killed in the middle of a request (gs drawing a looping EPS, far from any deadline)
// leaves nothing running: the service and its gs end within a second, and the request's folder is
// gone once they have.
TEST(ThumbnailRequest, AKilledClientTakesTheServiceItsProgramsAndItsFolderWithIt) {
    using namespace std::chrono_literals;
    yftest::TempDir docs, out, temporary;
    const fs::path eps = docs / "loop.eps";
    yftest::writeFile(eps, kLoopingEPS);
    yftest::BackgroundRun client({(yftest::binDir() / "qlmanage").string(), "-t", "-o", out.path().string(),
                                  eps.string()},
                                 {"QL_GENERATOR_PATH=" + yftest::bundleDir().parent_path().string(),
                                  "QL_SERVICE_TIMEOUT=120", "TMPDIR=" + temporary.path().string()});
    const auto drawing = [&] {
        for (const std::string& p : yftest::runningProcessesWithTemporaryFolderIn(temporary.path()))
            if (p.ends_with(": gs")) return true;
        return false;
    };
    for (int i = 0; i < 3000 && !drawing(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(drawing()) << "gs never started";

    ::kill(client.pid(), SIGKILL);
    client.finish();
    const auto killed = std::chrono::steady_clock::now();
    std::vector<std::string> left;
    while (!(left = yftest::runningProcessesWithTemporaryFolderIn(temporary.path())).empty() &&
           std::chrono::steady_clock::now() - killed < 1s)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(left, std::vector<std::string>{}) << "still running a second after the client was killed";
    std::vector<std::string> outlived;
    for (const auto& entry : fs::recursive_directory_iterator(temporary.path()))
        outlived.push_back(fs::relative(entry.path(), temporary.path()));
    EXPECT_EQ(outlived, std::vector<std::string>{}) << "the request's folder outlived its service";
    for (const std::string& p : left) ::kill(std::stoi(p), SIGKILL);  // a failed run leaves nothing behind
}

// A small EPS that makes gs's page much larger, or shows page after page, costs what a plain one
// costs: the first took seconds and half a gigabyte (a page 16,000 points a side drawn whole and
// read back whole, for a picture of another size), the second took the whole time limit and gave no
// thumbnail though its first page had been drawn. The limit here is far beyond what either needs.
TEST(ThumbnailRequest, ADocumentCannotStretchOrRepeatItsPage) {
    const std::string box = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n";
    const std::string draw = "0 0 1 setrgbcolor 10 10 80 80 rectfill\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool thumbnail;  // else none, or one of the size asked
    } cases[] = {
        {"page.eps", box + "/FIXEDMEDIA false def << /PageSize [16000 16000] >> setpagedevice\n" + draw + "showpage\n",
         false},
        {"pages.eps", box + draw + "{ showpage } loop\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        yftest::TempDir docs, out;
        yftest::writeFile(docs / c.name, c.bytes);
        const auto r = thumbnailThroughTheService(docs / c.name, out.path(), {"QL_SERVICE_TIMEOUT=20"});
        EXPECT_GT(r.peakResidentKB, 0);
        EXPECT_LT(r.peakResidentKB, 200 * 1024);
        const fs::path thumbnail = out / (std::string(c.name) + ".png");
        EXPECT_TRUE(fs::exists(thumbnail) || !c.thumbnail) << r.err;
        if (fs::exists(thumbnail)) {
            EXPECT_EQ(imgtest::imageFileInfo(yftest::readFile(thumbnail)),
                      (imgtest::ImageFileInfo{"public.png", 100, 100}));
        }
    }
}

// A request's memory follows what it makes: a 4 GB file (sparse, so it costs no disk) that starts
// like a PNG, and a small Illustrator file whose palette thumbnail claims 8000 x 8000 pixels, give
// no thumbnail, and neither the client nor the service (nor gs) comes near 256 MB.
TEST(ThumbnailRequest, MemoryFollowsWhatIsMadeNotWhatAFileClaims) {
    yftest::TempDir docs, out;
    const fs::path sparse = docs / "huge.ai";
    yftest::writeFile(sparse, "\x89PNG\r\n\x1a\n");
    fs::resize_file(sparse, std::uintmax_t{4} << 30);
    std::string palette;
    for (int i = 0; i < 256; ++i) palette += "%FFFFFF\n";
    const fs::path claims = docs / "claims.ai";
    yftest::writeFile(claims, "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator(R) 8.0\n%%BoundingBox: 0 0 10 10\n"
                              "%AI7_Thumbnail: 8000 8000 8\n%%BeginData: 1600 Hex Bytes\n" + palette +
                              "%FDFF00\n%%EndData\n%%EndComments\n");
    // AddressSanitizer keeps freed blocks in a quarantine of up to 256 MB, to catch uses after free.
    // The toolkit reads the sparse file a megabyte at a time, giving each back before the next, so
    // in a sanitizer build the peak would count up to 256 MB of memory already given back: how much
    // depends only on how far the read gets before the deadline, that is on the machine's speed.
    std::vector<std::string> env;
    if (YF_LEAK_CHECKED) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":quarantine_size_mb=16");
    }
    for (const fs::path& file : {sparse, claims}) {
        SCOPED_TRACE(file.filename());
        const auto r = thumbnailThroughTheService(file, out.path(), env);
        EXPECT_NE(r.err.find("no thumbnail for"), std::string::npos) << r.err;
        EXPECT_GT(r.peakResidentKB, 0);
        EXPECT_LT(r.peakResidentKB, 256 * 1024);
    }
}

TEST(ThumbnailRequest, ANamedPipeInPlaceOfAFileNeverStallsTheRequest) {
    // An Illustrator-named file that holds only a PNG: no metadata, no PDF, no marker lines, so
    // every source is tried in turn (the resource fork's sidecar among them) until the last one
    // draws the whole file. The settings are read first, as for every request.
    const std::string png = *platform::encodePNG(imgtest::patterned(40, 30));
    struct Case {
        const char* what;
        const char* pipe;
        bool thumbnail;
    } cases[] = {
        {"settings file", "home/Library/Preferences/com.carrowby.Carrowby.plist", true},
        {"resource-fork sidecar", "docs/._picture.ai", true},
        {"the document itself", "docs/pipe.ai", false},
    };
    const yftest::ScopedRequestTimeLimits limits;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        yftest::TempDir dir;
        yftest::writeFile(dir / "docs/picture.ai", png);
        fs::create_directories((dir / c.pipe).parent_path());
        ASSERT_EQ(::mkfifo((dir / c.pipe).c_str(), 0600), 0);
        const fs::path document = c.thumbnail ? dir / "docs/picture.ai" : dir / c.pipe;
        fs::create_directory(dir / "out");
        // Only a request that waited on the pipe runs into its time limit (see `limits`), and then
        // the service is stopped before the callback reports its end.
        const auto r = yftest::run(
            {(yftest::binDir() / "qlmanage").string(), "-t", "-s", "256", "-o", (dir / "out").string(),
             document.string()},
            {},
            {"QL_GENERATOR_PATH=" + yftest::bundleDir().parent_path().string(), "HOME=" + (dir / "home").string(),
             "MACOS_LOCAL_LIBRARY=" + (dir / "local").string(), "QL_SERVICE_TRACE=1"});
        EXPECT_NE(r.err.find("GenerateThumbnailForURL returned 0"), std::string::npos) << r.err;
        const fs::path thumbnail = dir / "out" / (document.filename().string() + ".png");
        if (c.thumbnail) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(fs::exists(thumbnail) ? imgtest::imageFileInfo(yftest::readFile(thumbnail)) : std::nullopt,
                      (imgtest::ImageFileInfo{"public.png", 40, 30}));
        } else {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("no thumbnail for"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(thumbnail));
        }
    }
}

// pictlet's "-1 -1" reaches the request as 4,294,967,295 points a side: the fitted picture would be
// far past the bitmap limit. It is drawn as large as the limit allows instead (lowered here to
// 20,000 pixels), its shape kept.
TEST(ThumbnailRequest, AHugeSizeGivesTheLargestPictureTheBitmapLimitAllows) {
    YF_REQUIRE_CORPUS();
    const yftest::ScopedRequestTimeLimits limits;  // the EPS is drawn by gs under its limit
    yftest::TempDir home;
    yftest::ScopedEnv homeVariable("HOME", home.path().c_str());
    struct Case {
        std::string path, type;
        double aspect;  // width / height
    } cases[] = {
        {std::string(YF_SOURCE_DIR) + "/samples/solarized.ase", "com.adobe.ase-file", 1.0},
        {(yftest::corpusDir() / "ai/lghs_logo.ai").string(), "com.adobe.illustrator.ai-image", 239.0 / 256},
        {(yftest::corpusDir() / "eps/ghostpdl_tiger.eps").string(), "com.adobe.encapsulated-postscript", 550.0 / 568},
    };
    setMaxBitmapPixels(20000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Size huge{4294967295.0, 4294967295.0};
        QLThumbnailRequest thumbnail({URL::fileURL(c.path), c.type, {}, {}}, huge);
        const URL url = URL::fileURL(c.path);
        const Dictionary options;
        EXPECT_EQ(GenerateThumbnailForURL(nullptr, &thumbnail, &url, c.type.c_str(), &options, huge), 0);
        ASSERT_TRUE(thumbnail.imageData());
        const auto bitmap = decodeTIFF(*thumbnail.imageData());
        ASSERT_TRUE(bitmap);
        EXPECT_LE(bitmap->width * bitmap->height, 20000);
        EXPECT_GE(bitmap->width * bitmap->height, 19000);
        EXPECT_NEAR(double(bitmap->width) / bitmap->height, c.aspect, 0.02);
    }
    setMaxBitmapPixels(kDefaultMaxBitmapPixels);
}

}  // namespace
