// The thumbnail request end to end (`qlmanage -t`, the real service, the built bundle) where the
// file system holds a named pipe in place of a file the request reads: the request goes on
// without it and answers at once, instead of waiting for a writer until the service gives up.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/appkit/image_formats.hpp"
#include "platform/image_file_checks.hpp"
#include "platform/image_test_support.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        yftest::TempDir dir;
        yftest::writeFile(dir / "docs/picture.ai", png);
        fs::create_directories((dir / c.pipe).parent_path());
        ASSERT_EQ(::mkfifo((dir / c.pipe).c_str(), 0600), 0);
        const fs::path document = c.thumbnail ? dir / "docs/picture.ai" : dir / c.pipe;
        fs::create_directory(dir / "out");
        // A generous limit: only a request that waited on the pipe runs into it, and then the
        // service is stopped before the callback reports its end.
        const auto r = yftest::run(
            {(yftest::binDir() / "qlmanage").string(), "-t", "-s", "256", "-o", (dir / "out").string(),
             document.string()},
            {},
            {"QL_GENERATOR_PATH=" + yftest::bundleDir().parent_path().string(), "HOME=" + (dir / "home").string(),
             "MACOS_LOCAL_LIBRARY=" + (dir / "local").string(), "QL_SERVICE_TRACE=1", "QL_SERVICE_TIMEOUT=20"});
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

}  // namespace
