// The service's isolation, through the client call and through qlmanage, with the test
// generator bundles (tests/generators) and the product bundle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <thread>

#include "platform/appkit/image.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/leak_checking.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/quicklook/requests.hpp"
#include "platform/quicklook/service_client.hpp"
#include "platform/quicklook/service_protocol.hpp"
#include "platform/system/child_process.hpp"
#include "support/request_time_limits.hpp"
#include "support/test_support.hpp"

using namespace platform;
namespace fs = std::filesystem;

namespace {

const fs::path kTestGenerators = YF_TEST_GENERATORS_DIR;

fs::path generator(const std::string& name) { return kTestGenerators / (name + ".qlgenerator"); }

// Runs f with our standard output sent to a file, and gives back what reached it.
template <class F>
std::string capturingStandardOutput(F f) {
    yftest::TempDir dir;
    std::fflush(stdout);
    int saved = ::dup(1);
    FILE* sink = std::fopen((dir / "out").c_str(), "w");
    ::dup2(::fileno(sink), 1);
    f();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::fclose(sink);
    return yftest::readFile(dir / "out");
}

// The picture the "image" test generator returns.
void expectKnownPicture(const Bitmap& bitmap) {
    ASSERT_EQ(bitmap.width, 3);
    ASSERT_EQ(bitmap.height, 2);
    EXPECT_EQ(bitmap.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(bitmap.pixels[2], 0xFF0000FFu);
}

class Service : public ::testing::Test {
protected:
    yftest::ScopedRequestTimeLimits limits;
    yftest::TempDir dir;
    fs::path document = dir / "document.yftimage";
    void SetUp() override { yftest::writeFile(document, "content"); }
};

}  // namespace

TEST_F(Service, ThumbnailComesBackAndStandardOutputStaysClean) {
    for (const char* name : {"image", "noisy"}) {
        std::optional<ThumbnailResult> result;
        std::string out = capturingStandardOutput([&] {
            result = runThumbnailRequest(document, {64, 64}, {}, {std::nullopt, generator(name)});
        });
        EXPECT_EQ(out, "") << name;
        ASSERT_TRUE(result) << name;
        expectKnownPicture(result->picture);
        ASSERT_TRUE(result->properties.string("test"));
        EXPECT_EQ(*result->properties.string("test"), name);
    }
}

TEST_F(Service, HelperProcessesOfTheGeneratorEndWithTheRequest) {
    fs::path pidFile = dir / "helper.pid";
    yftest::ScopedEnv pid("YF_TEST_HELPER_PID_FILE", pidFile.c_str());
    ASSERT_TRUE(runThumbnailRequest(document, {64, 64}, {}, {std::nullopt, generator("noisy")}));
    pid_t helper = 0;
    ASSERT_TRUE(std::ifstream(pidFile) >> helper);
    // Killed when the service ended: gone, or a zombie waiting for its new parent to reap it.
    // The signal may take a moment to land, so look a few times.
    std::string state;
    for (int attempt = 0; attempt < 500; ++attempt) {
        std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
        std::string pidText, comm;
        if (!(stat >> pidText >> comm >> state)) state = "gone";
        if (state == "gone" || state == "Z") break;
        ::usleep(20000);
    }
    EXPECT_TRUE(state == "gone" || state == "Z") << state;
}

TEST_F(Service, MisbehavingGeneratorsGiveNoResult) {
    yftest::ScopedEnv timeout("QL_SERVICE_TIMEOUT", "1");
    for (const char* name : {"crash", "hang"}) {
        std::string out = capturingStandardOutput([&] {
            EXPECT_FALSE(runThumbnailRequest(document, {64, 64}, {}, {std::nullopt, generator(name)})) << name;
            EXPECT_FALSE(runPreviewRequest(document, {}, {std::nullopt, generator(name)})) << name;
        });
        EXPECT_EQ(out, "") << name;
    }
}

// Leak-checked builds check the service before it ends, so a generator that leaks fails whatever
// runs it (and the leak report shows on standard error); other builds deliver its result.
TEST_F(Service, ALeakingGeneratorFailsItsRequestsInLeakCheckedBuilds) {
    const auto thumbnail = runThumbnailRequest(document, {64, 64}, {}, {std::nullopt, generator("leaky")});
    const auto preview = runPreviewRequest(document, {}, {std::nullopt, generator("leaky")});
    EXPECT_EQ(thumbnail.has_value(), !YF_LEAK_CHECKED);
    EXPECT_EQ(preview.has_value(), !YF_LEAK_CHECKED);
    if (thumbnail) expectKnownPicture(thumbnail->picture);
}

// A request folder whose client and service were both killed is removed by the next request; the
// folder of a request still running is not, nor one of an older client, which held no lock.
TEST_F(Service, ARequestRemovesTheFoldersOfKilledRequests) {
    yftest::TempDir temporary;
    yftest::ScopedEnv tmpdir("TMPDIR", temporary.path().c_str());
    const fs::path left = temporary / (std::string(service::kRequestFolderPrefix) + "left00");
    yftest::writeFile(left / "yf-postscript-abcdef" / "out.png", "partly drawn");
    const fs::path older = temporary / "ql-request-abcdef";
    fs::create_directory(older);
    const TemporaryFolder running(service::kRequestFolderPrefix);
    ASSERT_TRUE(runThumbnailRequest(document, {64, 64}, {}, {std::nullopt, generator("image")}));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(running.path()));
    EXPECT_TRUE(fs::exists(older));
}

// The service starts with the channel, the request's folder and its standard descriptors, and
// nothing else of its client's: a descriptor the client left open across exec (here one on a file
// that nothing else opens) is not among the service's while it works.
TEST_F(Service, GetsNoDescriptorOfItsClientsButWhatItIsHanded) {
    yftest::writeFile(dir / "marker", "");
    // Well above the numbers the service is given, which would cover it.
    const int left = 50;
    const int opened = ::open((dir / "marker").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    ASSERT_EQ(::dup2(opened, left), left);
    ::close(opened);
    const fs::path gate = dir / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    yftest::ScopedEnv gateVariable("YF_TEST_GATE", gate.c_str());
    std::optional<ThumbnailResult> result;
    std::thread request([&] {
        result = runThumbnailRequest(document, {64, 64}, {}, {std::nullopt, generator("image")});
    });
    // The generator waits at the gate until it has been opened for writing: the service is at work.
    int gateOpen = -1;
    for (int i = 0; i < 3000 && gateOpen < 0; ++i) {
        gateOpen = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (gateOpen < 0) ::usleep(10000);
    }
    std::vector<std::string> services, reaching;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, command, state;
        pid_t parent = 0;
        if (!(stat >> pid >> command >> state >> parent) || parent != ::getpid() || command != "(ql-service)") continue;
        services.push_back(pid);
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator(entry.path() / "fd", ec))
            if (fs::read_symlink(fd.path(), ec) == dir / "marker") reaching.push_back(fd.path());
    }
    if (gateOpen >= 0) ::close(gateOpen);
    request.join();
    ::close(left);
    ASSERT_GE(gateOpen, 0) << "the service never reached the generator";
    EXPECT_EQ(services.size(), 1u);
    EXPECT_EQ(reaching, std::vector<std::string>{});
    EXPECT_TRUE(result);
}

TEST_F(Service, DiscoversTheGeneratorForTheFilesType) {
    yftest::ScopedEnv path("QL_GENERATOR_PATH", kTestGenerators.c_str());
    yftest::ScopedEnv home("HOME", dir.path().c_str());
    yftest::ScopedEnv local("MACOS_LOCAL_LIBRARY", dir.path().c_str());
    expectKnownPicture(runThumbnailRequest(document, {64, 64})->picture);

    fs::path unhandled = dir / "document.pdf";
    yftest::writeFile(unhandled, "%PDF");
    EXPECT_FALSE(runThumbnailRequest(unhandled, {64, 64}));
    EXPECT_TRUE(runThumbnailRequest(unhandled, {64, 64}, {}, {"org.yarrowfen.test.image", std::nullopt}));
    EXPECT_FALSE(runThumbnailRequest(dir / "missing.yftimage", {64, 64}));
}

// The service reads the image data a generator gives as TIFF or PNG and sends its pixels; data it
// cannot read so is no thumbnail.
TEST_F(Service, ThumbnailDataIsReadAsTIFFOrPNG) {
    const struct {
        const char* data;
        bool picture;
    } cases[] = {{"", true}, {"png", true}, {"gif", false}};
    for (const auto& c : cases) {
        yftest::ScopedEnv data("YF_TEST_THUMBNAIL_DATA", c.data);
        const auto result = runThumbnailRequest(document, {64, 64}, {}, {std::nullopt, generator("image")});
        ASSERT_EQ(result.has_value(), c.picture) << c.data;
        if (result) expectKnownPicture(result->picture);
    }
}

TEST_F(Service, PreviewCarriesPageTypeAndProperties) {
    auto result = runPreviewRequest(document, {}, {"com.example.forced", generator("image")});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->contentType, kUTTypeHTML);
    EXPECT_NE(result->data.find(fs::absolute(document).string()), std::string::npos);
    EXPECT_NE(result->data.find("com.example.forced"), std::string::npos);
    EXPECT_EQ(result->properties.get(kQLPreviewPropertyWidthKey)->doubleValue(), 912.0);
    EXPECT_TRUE(result->properties.get("bundleFound")->boolValue());
    const Dictionary* attachments = result->properties.dictionary(kQLPreviewPropertyAttachmentsKey);
    ASSERT_TRUE(attachments);
    EXPECT_EQ(attachments->size(), 5u);
}


TEST(ServiceProgram, ProgramsOutsideTheBinFolderNameItInTheEnvironment) {
    // The test program does not sit beside ql-service, and no build folder is written into the
    // library: only QL_SERVICE leads to it, and only to an executable file.
    const fs::path built = yftest::binDir() / "ql-service";
    {
        yftest::ScopedEnv env("QL_SERVICE", built.c_str());
        EXPECT_EQ(serviceProgramPath(), built);
    }
    for (const char* value : {static_cast<const char*>(nullptr), "", "/nonexistent/ql-service", YF_SOURCE_DIR}) {
        yftest::ScopedEnv env("QL_SERVICE", value);
        EXPECT_EQ(serviceProgramPath(), std::nullopt) << (value ? value : "(unset)");
    }
}

TEST(ServiceTimeout, ReadsSecondsFromTheEnvironment) {
    struct Case {
        const char* text;
        long long ms;
    } cases[] = {{nullptr, 30000}, {"", 30000}, {"2", 2000}, {"0.25", 250}, {"0", 30000},
                 {"-1", 30000},    {"abc", 30000}, {"5s", 30000}, {"inf", 30000}};
    for (const auto& c : cases) {
        yftest::ScopedEnv env("QL_SERVICE_TIMEOUT", c.text);
        EXPECT_EQ(serviceTimeout().count(), c.ms) << (c.text ? c.text : "(unset)");
    }
}

TEST(ServiceProtocol, RequestsRoundTripAndMalformedMessagesAreRefused) {
    service::Request request{service::RequestKind::Preview, "/b.qlgenerator", "/f.ai", "com.adobe.illustrator.ai-image",
                             Dictionary{{"IconMode", Value(true)}}, Size{10, 20}, std::chrono::milliseconds(1234)};
    auto bytes = service::encodeRequest(request);
    ASSERT_TRUE(bytes);
    auto back = service::decodeRequest(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, service::RequestKind::Preview);
    EXPECT_EQ(back->file, "/f.ai");
    EXPECT_EQ(back->contentType, request.contentType);
    EXPECT_EQ(back->options, request.options);
    EXPECT_EQ(back->maximumSize, request.maximumSize);
    EXPECT_EQ(back->timeLeft, request.timeLeft);

    auto plist = [](Dictionary d) { return *dataFromPropertyList(Value(std::move(d)), PropertyListFormat::Binary); };
    std::string malformed[] = {
        "",
        "garbage that is no property list",
        bytes->substr(0, bytes->size() / 2),
        plist({{"kind", Value("thumbnail")}}),
        plist({{"kind", Value("other")}, {"bundle", Value("/b")}, {"file", Value("/f")},
               {"options", Value(Dictionary{})}, {"width", Value(1.0)}, {"height", Value(1.0)}}),
    };
    for (const auto& m : malformed) {
        EXPECT_FALSE(service::decodeRequest(m));
        EXPECT_FALSE(service::decodeResult(m));
    }
    EXPECT_FALSE(service::decodeResult(plist({{"data", Value("text, not data")}, {"contentType", Value("")},
                                              {"properties", Value(Dictionary{})}})));
    auto result = service::decodeResult(*service::encodeResult({"bytes", "public.html", Dictionary{}, std::nullopt}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->data, "bytes");
    EXPECT_FALSE(result->picture);
}

// The time left that a request carries is held between nothing and the longest limit we allow: the
// service computes deadlines from it, and a huge value from the channel would overflow them.
TEST(ServiceProtocol, TheTimeLeftIsHeldToTheLongestLimit) {
    using std::chrono::milliseconds;
    struct Case {
        long long sent, decoded;
    } cases[] = {
        {1234, 1234},
        {0, 0},
        {-5, 0},
        {kLongestTimeLimit.count(), kLongestTimeLimit.count()},
        {kLongestTimeLimit.count() + 1, kLongestTimeLimit.count()},
        {std::numeric_limits<long long>::max(), kLongestTimeLimit.count()},
        {std::numeric_limits<long long>::min(), 0},
    };
    for (const auto& c : cases) {
        service::Request request{
            service::RequestKind::Thumbnail, "/b", "/f", std::nullopt, {}, Size{1, 1}, milliseconds(c.sent)};
        const auto back = service::decodeRequest(*service::encodeRequest(request));
        ASSERT_TRUE(back) << c.sent;
        EXPECT_EQ(back->timeLeft.count(), c.decoded) << c.sent;
    }
}

// A thumbnail travels as its pixel words; a record whose pixels do not make the picture it claims,
// or a picture beyond the bitmap limits, is refused.
TEST(ServiceProtocol, PicturesRoundTripAndMalformedOnesAreRefused) {
    Bitmap picture = *Bitmap::make(3, 2);
    picture.pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0x00000000, 0x80404040};
    const service::Result sent{"", "", Dictionary{}, picture};
    const auto back = service::decodeResult(*service::encodeResult(sent));
    ASSERT_TRUE(back && back->picture);
    EXPECT_EQ(back->picture->width, 3);
    EXPECT_EQ(back->picture->height, 2);
    EXPECT_EQ(back->picture->pixels, picture.pixels);

    auto result = [](Value picture) {
        const Dictionary d{{"data", Value(Data{})},
                           {"contentType", Value("")},
                           {"properties", Value(Dictionary{})},
                           {"picture", std::move(picture)}};
        return *dataFromPropertyList(Value(d), PropertyListFormat::Binary);
    };
    auto pixels = [&](Value width, Value height, Value words) {
        return result(Value(Dictionary{{"width", width}, {"height", height}, {"pixels", words}}));
    };
    const struct {
        const char* what;
        std::string bytes;
    } malformed[] = {
        {"a byte short", pixels(Value(3), Value(2), Value(Data(23)))},
        {"a pixel too many", pixels(Value(3), Value(2), Value(Data(28)))},
        {"pixels as text", pixels(Value(3), Value(2), Value(std::string(24, 'x')))},
        {"no height", result(Value(Dictionary{{"width", Value(3)}, {"pixels", Value(Data(24))}}))},
        {"sides of 0", pixels(Value(0), Value(0), Value(Data{}))},
        {"negative sides", pixels(Value(-3), Value(-2), Value(Data(24)))},
        {"a fractional side", pixels(Value(1.5), Value(4), Value(Data(24)))},
        {"a side beyond the limit", pixels(Value(kMaxBitmapSide + 1), Value(1), Value(Data(4 * (kMaxBitmapSide + 1))))},
        {"a picture that is no record", result(Value(Data(24)))},
    };
    for (const auto& m : malformed) EXPECT_FALSE(service::decodeResult(m.bytes)) << m.what;
    EXPECT_TRUE(service::decodeResult(pixels(Value(3), Value(2), Value(Data(24)))));

    setMaxBitmapPixels(5);
    EXPECT_FALSE(service::decodeResult(pixels(Value(3), Value(2), Value(Data(24))))) << "more pixels than the cap";
    setMaxBitmapPixels(kDefaultMaxBitmapPixels);
}

// Regression: CMake padded build-tree RPATHs with empty entries, which the loader reads as the
// working folder, so a library planted there would be loaded into qlmanage and the service.
TEST(ServicePrograms, LoadPathsHaveNoEmptyEntries) {
    for (const fs::path& file : {yftest::binDir() / "ql-service", yftest::binDir() / "qlmanage",
                                 yftest::buildDir() / "lib/yarrowfen/libyfplatform.so",
                                 yftest::bundleDir() / "Contents" / "MacOS" / "Yarrowfen Pro"}) {
        auto r = yftest::run({"/usr/bin/readelf", "-d", file.string()});
        ASSERT_EQ(r.status, 0) << file;
        auto at = r.out.find("runpath: [");
        ASSERT_NE(at, std::string::npos) << file;
        std::string path = r.out.substr(at + 10, r.out.find(']', at) - at - 10);
        EXPECT_FALSE(path.empty() || path.front() == ':' || path.back() == ':' ||
                     path.find("::") != std::string::npos)
            << file << ": " << path;
    }
}
