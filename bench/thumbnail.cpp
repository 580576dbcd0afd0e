// A thumbnail end to end, `qlmanage -t -s 256` (client, service process, bundle, picture, PNG),
// against what a Linux user would otherwise run for the same picture: pdftoppm on PDF-based
// Illustrator files, gs on EPS files, each writing a PNG of 256 pixels on its longer side. Prints
// the ratio per file (goal on heavy files, where rendering dominates: at most 0.8), the fixed cost of
// a request and of loading the bundle, and the peak memory of each request.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 3;
constexpr double kGoal = 0.8;
constexpr int kSide = 256;

struct Run {
    double seconds = 1e9;
    long maxRSSKB = 0;
};

// Best time of kRuns, and the largest peak resident size of the process and the children it waited
// for (qlmanage waits for its service).
Run timeProgram(std::vector<std::string> args, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& e : extraEnv) env.push_back(e);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    Run best;
    for (int i = 0; i < kRuns; ++i) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const auto start = Clock::now();
        pid_t pid;
        if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) return {};
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        best.seconds = std::min(best.seconds, std::chrono::duration<double>(Clock::now() - start).count());
        best.maxRSSKB = std::max(best.maxRSSKB, usage.ru_maxrss);
        posix_spawn_file_actions_destroy(&fa);
    }
    return best;
}

std::string head(const fs::path& file, std::size_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), std::streamsize(n));
    s.resize(std::size_t(in.gcount()));
    return s;
}

// The resolution at which gs draws the EPS bounding box 256 pixels on its longer side.
double gsResolution(const fs::path& eps) {
    const std::string text = head(eps, 256 * 1024);
    const auto at = text.find("%%BoundingBox:");
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (at != std::string::npos && std::sscanf(text.c_str() + at + 14, "%lf %lf %lf %lf", &x0, &y0, &x1, &y1) == 4) {
        const double side = std::max(x1 - x0, y1 - y0);
        if (side > 0) return 72.0 * kSide / side;
    }
    return 72.0 * kSide / 792.0;  // no usable box: a letter page
}

struct Totals {
    double ours = 0, theirs = 0;
};

void compare(const char* label, const fs::path& file, const std::vector<std::string>& theirs, const fs::path& out,
             const std::vector<std::string>& env, Totals& totals) {
    const std::string qlmanage = (fs::path(YF_BUILD_DIR) / "bin" / "qlmanage").string();
    const Run ours = timeProgram({qlmanage, "-t", "-s", std::to_string(kSide), "-o", out.string(), file.string()}, env);
    const Run other = timeProgram(theirs);
    const double ratio = ours.seconds / other.seconds;
    totals.ours += ours.seconds;
    totals.theirs += other.seconds;
    std::printf("  %-52s %9.1f KB %8.1f ms %8.1f ms %6.2f %8ld KB%s\n", file.filename().c_str(),
                double(fs::file_size(file)) / 1024, ours.seconds * 1e3, other.seconds * 1e3, ratio, ours.maxRSSKB,
                label);
}

bool isPDF(const fs::path& file) { return head(file, 1024).find("%PDF-") != std::string::npos; }

// Loading the bundle in a fresh process: its own code, its static initialisers and every library it
// brings that the process does not have yet.
double bundleLoadMilliseconds() {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string path = fs::path(YF_BUNDLE_DIR) / "Contents" / "MacOS" / "Yarrowfen Pro";
        const auto start = Clock::now();
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double answer = handle ? ms : -1;
        (void)!write(fds[1], &answer, sizeof answer);
        _exit(0);
    }
    close(fds[1]);
    double ms = -1;
    (void)!read(fds[0], &ms, sizeof ms);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return ms;
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/bench-thumbnail-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path out = tmpl;
    const fs::path generators = fs::path(YF_BUNDLE_DIR).parent_path();
    const std::vector<std::string> env = {"QL_GENERATOR_PATH=" + generators.string()};
    const fs::path corpus = YF_CORPUS_DIR, bench = YF_BENCH_DIR;

    std::printf("qlmanage -t -s %d against the usual tool, best of %d; memory: peak of client and service\n", kSide,
                kRuns);
    std::printf("  %-52s %12s %11s %11s %6s %11s\n", "file", "size", "qlmanage", "other", "ratio", "peak");

    std::vector<fs::path> ai, eps;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(corpus / "ai", ec))
        if (e.path().extension() == ".ai" && isPDF(e.path())) ai.push_back(e.path());
    for (const auto& e : fs::directory_iterator(corpus / "eps", ec)) eps.push_back(e.path());
    std::sort(ai.begin(), ai.end());
    std::sort(eps.begin(), eps.end());

    std::printf("PDF-based Illustrator files, against pdftoppm -png -singlefile -scale-to %d -f 1 -l 1\n", kSide);
    Totals aiTotals;
    auto pdftoppm = [&](const fs::path& f) {
        return std::vector<std::string>{"pdftoppm", "-png", "-singlefile", "-scale-to", std::to_string(kSide),
                                        "-f", "1", "-l", "1", f.string(), (out / "pdftoppm").string()};
    };
    for (const auto& f : ai) compare("", f, pdftoppm(f), out, env, aiTotals);
    Totals heavy;
    if (fs::exists(bench / "heavy-20pages.ai")) compare("  (heavy)", bench / "heavy-20pages.ai", pdftoppm(bench / "heavy-20pages.ai"), out, env, heavy);

    std::printf("EPS files, against gs -sDEVICE=pngalpha -dEPSCrop at %d pixels\n", kSide);
    Totals epsTotals;
    auto gs = [&](const fs::path& f) {
        char r[32];
        std::snprintf(r, sizeof r, "-r%.3f", gsResolution(f));
        return std::vector<std::string>{"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pngalpha",
                                        "-dEPSCrop", r, "-o", (out / "gs.png").string(), f.string()};
    };
    for (const auto& f : eps) compare("", f, gs(f), out, env, epsTotals);
    if (fs::exists(bench / "heavy.eps")) compare("  (heavy)", bench / "heavy.eps", gs(bench / "heavy.eps"), out, env, heavy);

    std::printf("\ncorpus Illustrator total ratio %.2f, corpus EPS total ratio %.2f\n", aiTotals.ours / aiTotals.theirs,
                epsTotals.ours / epsTotals.theirs);
    if (heavy.theirs > 0) {
        const double ratio = heavy.ours / heavy.theirs;
        std::printf("heavy files total ratio %.2f (goal <= %.1f): %s\n", ratio, kGoal, ratio <= kGoal ? "met" : "NOT met");
    }

    // The fixed cost: a request for the smallest swatch file, with this bundle and with a test bundle
    // that answers a fixed picture, and loading the bundle alone.
    const fs::path tiny = corpus / "ase" / "nsfmc_white_swatch_no_folder.ase";
    const std::string qlmanage = (fs::path(YF_BUILD_DIR) / "bin" / "qlmanage").string();
    if (fs::exists(tiny)) {
        const Run ours = timeProgram({qlmanage, "-t", "-s", "256", "-o", out.string(), tiny.string()}, env);
        const fs::path trivial = fs::path(YF_BUILD_DIR) / "tests" / "generators" / "image.qlgenerator";
        const Run fixed = timeProgram({qlmanage, "-t", "-s", "256", "-o", out.string(), "-g", trivial.string(),
                                       tiny.string()});
        std::printf("\nsmall-file request (%s): %.1f ms; with a test bundle that draws a fixed picture: %.1f ms\n",
                    tiny.filename().c_str(), ours.seconds * 1e3, fixed.seconds * 1e3);
    }
    std::printf("loading the bundle and the libraries it adds, in a process that has the platform: %.1f ms\n",
                bundleLoadMilliseconds());
    fs::remove_all(out, ec);
    return 0;
}
