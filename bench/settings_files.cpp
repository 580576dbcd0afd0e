// Settings files as a hostile or careless writer may leave them: both preferences files (the
// sibling viewer's and the global one) small on disk and huge when read, 99 records of the most
// keys a record may hold, all sharing one set of 100-byte keys. A request reads each once; this
// times `qlmanage -t` and `-p` of a small Illustrator file with them against the same requests
// with no settings at all, and Python's plistlib reading one of them, the reader a Linux user
// would otherwise reach for.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/program_run.hpp"
#include "tests/support/large_preferences.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 99;
constexpr int kRounds = 3;

double best(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    double seconds = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        const bench::ProgramRun run = bench::runProgram(args, {.environment = env});
        if (!run.started || !run.exitedZero) return -1;
        seconds = std::min(seconds, run.seconds);
    }
    return seconds;
}

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main() {
    const fs::path document = fs::path(YF_CORPUS_DIR) / "ai" / "rye_logo.ai";
    if (!fs::exists(document)) {
        std::fprintf(stderr, "no %s\n", document.c_str());
        return 1;
    }
    char tmpl[] = "/tmp/bench-settings-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path work = tmpl, large = work / "large", plain = work / "plain", out = work / "out";
    const std::string settings = yftest::preferencesOfLargeRecords(kRecords, {{"Image Background Color Name", "Black"}});
    write(large / "Library/Preferences/com.carrowby.Carrowby.plist", settings);
    write(large / "Library/Preferences/.GlobalPreferences.plist",
          yftest::preferencesOfLargeRecords(kRecords, {{"AppleInterfaceStyle", "Dark"}}));
    fs::create_directories(plain);
    fs::create_directories(out);

    const std::string qlmanage = (fs::path(YF_BUILD_DIR) / "bin" / "qlmanage").string();
    const std::string generators = "QL_GENERATOR_PATH=" + fs::path(YF_BUNDLE_DIR).parent_path().string();
    std::printf("%s with two preferences files of %d records (%.1f MB each on disk), best of %d\n",
                document.filename().c_str(), kRecords, double(settings.size()) / 1e6, kRounds);
    for (const char* mode : {"-t", "-p"}) {
        const std::vector<std::string> args = {qlmanage, mode, "-o", out.string(), document.string()};
        const double withFiles = best(args, {generators, "HOME=" + large.string()});
        const double without = best(args, {generators, "HOME=" + plain.string()});
        std::printf("  qlmanage %s   %6.3f s, without settings %6.3f s\n", mode, withFiles, without);
    }
    const double python = best({"python3", "-c", "import plistlib,sys; plistlib.load(open(sys.argv[1],'rb'))",
                                (large / "Library/Preferences/com.carrowby.Carrowby.plist").string()},
                               {});
    std::printf("  python3 plistlib reading one of them %6.3f s\n", python);
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
