// The preview page end to end, `qlmanage -p` on the heavy 20-page Illustrator file at the default
// settings (every page fitted to the 1440 x 900 screen, TIFF attachments, PNG copies for browsers),
// against pdftoppm drawing the same 20 pages at the same pixel size (LZW TIFF, the attachments'
// format, and PNG); bench/goals judges the goal. Then where the time goes, measured in
// this process stage by stage (metadata and page list, drawing, TIFF encoding, the page's marker
// replacements, the rest being the service and qlmanage's writing), and the peak memory of a
// request for 5 and for 20 pages, which may differ only by the encoded pages themselves.
//
// YF_BENCH_RUNS sets how many times each program runs (best time kept; default 1, the heavy file
// takes many seconds).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/program_run.hpp"
#include "generator/page_image_builder.hpp"
#include "generator/preview/environment.hpp"
#include "generator/preview/facts.hpp"
#include "generator/preview/rows.hpp"
#include "generator/preview/switches.hpp"
#include "generator/settings.hpp"
#include "inspection/xmp_reader.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/scanner.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kType = "com.adobe.illustrator.ai-image";

int runs() {
    const char* v = std::getenv("YF_BENCH_RUNS");
    const int n = v ? std::atoi(v) : 1;
    return n > 0 ? n : 1;
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Run {
    double seconds = 1e9;
    long maxRSSKB = 0;
};

// Best time, and the largest peak resident size of the program and the children it waited for.
Run timeProgram(std::vector<std::string> args, const std::vector<std::string>& extraEnv = {}) {
    Run best;
    for (int i = 0; i < runs(); ++i) {
        const bench::ProgramRun run = bench::runProgram(args, {.environment = extraEnv});
        if (!run.started) return {};
        best.seconds = std::min(best.seconds, run.seconds);
        best.maxRSSKB = std::max(best.maxRSSKB, run.peakKB);
    }
    return best;
}

std::uint64_t folderBytes(const fs::path& folder, const std::string& suffix) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().ends_with(suffix)) total += e.file_size();
    return total;
}

void writeSettings(const fs::path& home, int pageLimit) {
    fs::create_directories(home / "Library/Preferences");
    FILE* f = std::fopen((home / "Library/Preferences/com.carrowby.Carrowby.plist").c_str(), "w");
    if (!f) return;
    std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                    "<key>Maximum Number Of Pages Previewed</key><integer>%d</integer></dict></plist>\n", pageLimit);
    std::fclose(f);
}

}  // namespace

int main() {
    const fs::path heavy = fs::path(YF_BENCH_DIR) / "heavy-20pages.ai";
    if (!fs::exists(heavy)) {
        std::fprintf(stderr, "no %s\n", heavy.c_str());
        return 1;
    }
    char tmpl[] = "/tmp/bench-preview-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path work = tmpl;
    const fs::path home = work / "home";
    writeSettings(home, 20);
    setenv("HOME", home.c_str(), 1);
    const std::vector<std::string> env = {"QL_GENERATOR_PATH=" + fs::path(YF_BUNDLE_DIR).parent_path().string()};
    const std::string qlmanage = (fs::path(YF_BUILD_DIR) / "bin" / "qlmanage").string();

    // In this process, stage by stage, as the request runs them.
    const auto startInfo = Clock::now();
    const auto reader = BKXMPReader::sharedReader();
    std::optional<platform::Dictionary> info = reader ? reader->infoAtPath(heavy.string()) : std::nullopt;
    const platform::Dictionary settings = YFUserDefaults();
    const platform::Size area = YFPreviewArea();
    const auto imageInfo = YFImageInfoFromInfo(platform::URL::fileURL(heavy.string()), kType, nullptr,
                                               info ? &*info : nullptr,
                                               YFFileSizeThresholdInBytes(settings, preferEmbeddedPreviewForPreviewFileSizeThreshold),
                                               true, area.width, area.height, 20);
    const double infoSeconds = since(startInfo);
    std::vector<std::shared_ptr<platform::Image>> pages;
    if (imageInfo && imageInfo->array(YFImageInfoImages))
        for (const auto& v : *imageInfo->array(YFImageInfoImages)) pages.push_back(v.image());
    if (pages.empty()) {
        std::fprintf(stderr, "no pages\n");
        return 1;
    }
    const platform::Size size = pages.front()->size();
    const int width = int(std::lround(size.width)), height = int(std::lround(size.height));
    double drawSeconds = 0, tiffSeconds = 0;
    std::uint64_t tiffBytes = 0;
    for (const auto& page : pages) {
        auto start = Clock::now();
        const auto bitmap = page->bitmap();
        drawSeconds += since(start);
        start = Clock::now();
        const auto tiff = bitmap ? platform::encodeTIFF(*bitmap) : std::nullopt;
        tiffSeconds += since(start);
        tiffBytes += tiff ? tiff->size() : 0;
    }
    double replaceSeconds = 0;
    {
        YFPreviewState s;
        s.uniqueKey = "0123456789abcdef";
        s.settings = settings;
        s.info = info;
        s.url = platform::URL::fileURL(heavy.string());
        s.path = heavy.string();
        s.type = kType;
        s.imageInfo = imageInfo;
        s.pageImages = pages;
        s.bundle = platform::Bundle::bundleWithPath(YF_BUNDLE_DIR);
        s.fullVersionText = "Version 10.14.6 (Build 18G103)";
        const auto start = Clock::now();
        s.page = s.bundle ? YFPreviewTemplate(*s.bundle).value_or("") : "";
        YFWriteFileAndPageFacts(s);
        platform::Scanner scanner = platform::Scanner::utf8(s.page);
        YFWritePageScriptValues(s);
        YFWriteRowBlocks(s, scanner);
        YFWriteSwitches(s);
        YFAttachInterfaceImages(s);
        YFWriteSpreadMode(s);
        replaceSeconds = since(start);
    }

    // End to end, and pdftoppm on the same pages at the same size.
    const fs::path out = work / "out";
    fs::create_directories(out);
    const Run ours = timeProgram({qlmanage, "-p", "-o", out.string(), heavy.string()}, env);
    const fs::path folder = out / "heavy-20pages.ai.qlpreview";
    const std::uint64_t attachmentBytes = folderBytes(folder, ".tiff");
    const std::string w = std::to_string(width), h = std::to_string(height);
    const Run tiff = timeProgram({"pdftoppm", "-tiff", "-tiffcompression", "lzw", "-scale-to-x", w, "-scale-to-y", h,
                                  "-f", "1", "-l", "20", heavy.string(), (work / "pdftoppm").string()});
    const Run png = timeProgram({"pdftoppm", "-png", "-scale-to-x", w, "-scale-to-y", h, "-f", "1", "-l", "20",
                                 heavy.string(), (work / "pdftoppm").string()});

    std::printf("qlmanage -p on %s: %zu pages of %d x %d pixels, best of %d\n", heavy.filename().c_str(), pages.size(),
                width, height, runs());
    std::printf("  qlmanage -p                         %8.2f s  peak %ld KB\n", ours.seconds, ours.maxRSSKB);
    std::printf("  pdftoppm -tiff -tiffcompression lzw %8.2f s  ratio %.2f\n", tiff.seconds, ours.seconds / tiff.seconds);
    std::printf("  pdftoppm -png                       %8.2f s  ratio %.2f\n", png.seconds, ours.seconds / png.seconds);

    const double inProcess = infoSeconds + drawSeconds + tiffSeconds + replaceSeconds;
    std::printf("where the time goes (in this process, one page at a time):\n");
    std::printf("  metadata and page list   %8.3f s\n", infoSeconds);
    std::printf("  drawing the pages        %8.3f s  (%.3f s a page)\n", drawSeconds, drawSeconds / double(pages.size()));
    std::printf("  TIFF encoding            %8.3f s  (%.1f MB)\n", tiffSeconds, double(tiffBytes) / 1e6);
    std::printf("  marker replacements      %8.3f s\n", replaceSeconds);
    std::printf("  service, transfer and qlmanage's files (the rest of end to end) %.3f s\n",
                std::max(0.0, ours.seconds - inProcess));

    // Peak memory for fewer pages: the difference should be about the extra encoded pages.
    writeSettings(home, 5);
    const fs::path out5 = work / "out5";
    fs::create_directories(out5);
    const Run five = timeProgram({qlmanage, "-p", "-o", out5.string(), heavy.string()}, env);
    const std::uint64_t attachmentBytes5 = folderBytes(out5 / "heavy-20pages.ai.qlpreview", ".tiff");
    std::printf("peak memory: 5 pages %ld KB, 20 pages %ld KB; difference %ld KB against %.0f KB more attachments\n",
                five.maxRSSKB, ours.maxRSSKB, ours.maxRSSKB - five.maxRSSKB,
                double(attachmentBytes - attachmentBytes5) / 1024);
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
