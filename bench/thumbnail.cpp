// A thumbnail end to end, `qlmanage -t -s 256` (client, service process, bundle, picture, PNG),
// side by side with what a Linux user would otherwise run for the same picture: pdftoppm on
// PDF-based Illustrator files and gs on EPS files, each writing a PNG of 256 pixels on its longer
// side, and evince-thumbnailer where it is installed. Prints one table: our median time and peak
// memory, and our time as a ratio of each other tool's; then the fixed cost of a request and what
// loading the client programs' library, the platform library and the bundle cost.
//
//   bench_thumbnail [rounds]     (default 7)
//
// The commands of a row run in turn, round after round, in an order that rotates, so that a
// machine whose speed drifts weighs on all of them alike; a ratio is the median of the rounds'
// own ratios. A run counts only when it exited 0 and wrote its picture: a tool that fails on a
// file (gs on an EPS with an empty bounding box) shows "failed", never a time.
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
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSide = 256;
constexpr int kDefaultRounds = 7;

// A program run that should leave a picture in `output`.
struct Command {
    std::vector<std::string> argv;
    fs::path output;
    std::vector<std::string> env;  // added to ours
};

struct Sample {
    bool ok = false;
    double seconds = 0;
    long peakKB = 0;  // the largest single process among the command and those it waited for
};

Sample runOnce(const Command& command) {
    std::error_code ec;
    fs::remove(command.output, ec);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), command.env.begin(), command.env.end());
    std::vector<std::string> args = command.argv;
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Sample s;
    const auto start = Clock::now();
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return s;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return s;
    s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    s.peakKB = usage.ru_maxrss;
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::file_size(command.output, ec) > 0 && !ec;
    return s;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Measured {
    std::vector<std::vector<Sample>> samples;  // [command][round]

    bool allOk(std::size_t c) const {
        return std::all_of(samples[c].begin(), samples[c].end(), [](const Sample& s) { return s.ok; });
    }
    std::optional<double> seconds(std::size_t c) const {
        std::vector<double> t;
        for (const Sample& s : samples[c])
            if (s.ok) t.push_back(s.seconds);
        if (t.empty()) return std::nullopt;
        return median(t);
    }
    long peakKB(std::size_t c) const {
        long peak = 0;
        for (const Sample& s : samples[c]) peak = std::max(peak, s.peakKB);
        return peak;
    }
    // Ours (command 0) over command c, round by round, over the rounds where both gave a picture.
    std::optional<double> ratio(std::size_t c) const {
        std::vector<double> r;
        for (std::size_t i = 0; i < samples[0].size(); ++i)
            if (samples[0][i].ok && samples[c][i].ok && samples[c][i].seconds > 0)
                r.push_back(samples[0][i].seconds / samples[c][i].seconds);
        if (r.empty()) return std::nullopt;
        return median(r);
    }
};

Measured measure(const std::vector<Command>& commands, int rounds) {
    Measured m;
    m.samples.assign(commands.size(), std::vector<Sample>(std::size_t(rounds)));
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < commands.size(); ++k) {
            const std::size_t c = (k + std::size_t(round)) % commands.size();
            m.samples[c][std::size_t(round)] = runOnce(commands[c]);
        }
    return m;
}

std::optional<std::string> onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

std::string head(const fs::path& file, std::size_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), std::streamsize(n));
    s.resize(std::size_t(in.gcount()));
    return s;
}

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::optional<Box> boundingBox(const fs::path& eps) {
    const std::string text = head(eps, 256 * 1024);
    const auto at = text.find("%%BoundingBox:");
    Box b;
    if (at == std::string::npos || std::sscanf(text.c_str() + at + 14, "%lf %lf %lf %lf", &b.x0, &b.y0, &b.x1, &b.y1) != 4)
        return std::nullopt;
    return b;
}

// The resolution at which gs draws an EPS's bounding box 256 pixels on its longer side.
double gsResolution(const fs::path& eps) {
    const auto b = boundingBox(eps);
    const double side = b ? std::max(b->x1 - b->x0, b->y1 - b->y0) : 0;
    return 72.0 * kSide / (side > 0 ? side : 792.0);  // no usable box: a letter page
}

// The EPS scaled by `factor` about the origin, bounding box and all: the same art on a poster.
// The original is embedded the way the EPS conventions embed one file in another.
std::optional<fs::path> scaledEPS(const fs::path& eps, int factor, const fs::path& folder) {
    const auto b = boundingBox(eps);
    std::ifstream in(eps, std::ios::binary);
    if (!b || !in) return std::nullopt;
    const fs::path out = folder / (eps.stem().string() + "-x" + std::to_string(factor) + ".eps");
    std::ofstream o(out, std::ios::binary);
    char header[512];
    std::snprintf(header, sizeof header,
                  "%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: %.0f %.0f %.0f %.0f\n%%%%EndComments\n"
                  "/yf_state save def userdict begin /showpage {} def\n%d %d scale\n%%%%BeginDocument: %s\n",
                  b->x0 * factor, b->y0 * factor, b->x1 * factor, b->y1 * factor, factor, factor,
                  eps.filename().c_str());
    o << header << in.rdbuf() << "\n%%EndDocument\nend yf_state restore\nshowpage\n%%EOF\n";
    if (!o) return std::nullopt;
    return out;
}

std::string milliseconds(std::optional<double> seconds) {
    if (!seconds) return "none";
    char b[32];
    std::snprintf(b, sizeof b, "%.0f ms", *seconds * 1e3);
    return b;
}

std::string ratioText(const Measured& m, std::size_t c, bool present) {
    if (!present) return "not installed";
    if (!m.allOk(c) && !m.seconds(c)) return "failed";
    const auto r = m.ratio(c);
    char b[48];
    if (!r) {
        std::snprintf(b, sizeof b, "- (%s)", milliseconds(m.seconds(c)).c_str());
        return b;
    }
    std::snprintf(b, sizeof b, "%.2fx (%s)%s", *r, milliseconds(m.seconds(c)).c_str(), m.allOk(c) ? "" : " some failed");
    return b;
}

struct Row {
    std::string label;
    std::string toolName;
    std::optional<double> ratio;  // against the tool, for the goals
    bool oursOk = false;
};

// Loading, in a fresh process, and the milliseconds each step took: the client programs' thin
// library with the libraries it needs, as a client loads it; or the platform library with the
// libraries it needs, then the bundle with those it adds, as the service loads them.
std::optional<std::vector<double>> loadMilliseconds(bool client) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double answer[2] = {-1, -1};
        const fs::path lib = fs::path(YF_BUILD_DIR) / "lib/yarrowfen";
        const std::string platform = (lib / (client ? "libyfplatformclient.so.6" : "libyfplatform.so.6")).string();
        const std::string bundle = (fs::path(YF_BUNDLE_DIR) / "Contents" / "MacOS" / "Yarrowfen Pro").string();
        // This program links nothing of ours, so both loads start from nothing.
        if (!dlopen(platform.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            const auto start = Clock::now();
            void* p = dlopen(platform.c_str(), RTLD_LAZY | RTLD_GLOBAL);
            const auto mid = Clock::now();
            void* g = p && !client ? dlopen(bundle.c_str(), RTLD_NOW | RTLD_LOCAL) : p;
            const auto end = Clock::now();
            if (g) {
                answer[0] = std::chrono::duration<double, std::milli>(mid - start).count();
                answer[1] = std::chrono::duration<double, std::milli>(end - mid).count();
            }
        }
        (void)!write(fds[1], answer, sizeof answer);
        _exit(0);
    }
    close(fds[1]);
    double answer[2] = {-1, -1};
    const bool got = read(fds[0], answer, sizeof answer) == sizeof answer;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    if (!got || answer[0] < 0) return std::nullopt;
    if (client) return std::vector<double>{answer[0]};
    return std::vector<double>{answer[0], answer[1]};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    char tmpl[] = "/tmp/bench-thumbnail-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path out = tmpl;
    const fs::path corpus = YF_CORPUS_DIR, bench = YF_BENCH_DIR;
    const std::string qlmanage = (fs::path(YF_BUILD_DIR) / "bin" / "qlmanage").string();
    const std::string searchPath = "QL_GENERATOR_PATH=" + fs::path(YF_BUNDLE_DIR).parent_path().string();
    const std::optional<std::string> pdftoppm = onPath("pdftoppm"), gs = onPath("gs"),
                                     evince = onPath("evince-thumbnailer");

    auto ours = [&](const fs::path& file, std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {qlmanage, "-t", "-s", std::to_string(kSide), "-o", out.string()};
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back(file.string());
        return Command{a, out / (file.filename().string() + ".png"), {searchPath}};
    };
    auto pdftoppmOf = [&](const fs::path& f) {
        return Command{{pdftoppm.value_or("pdftoppm"), "-png", "-singlefile", "-scale-to", std::to_string(kSide), "-f",
                        "1", "-l", "1", f.string(), (out / "pdftoppm").string()},
                       out / "pdftoppm.png", {}};
    };
    auto gsOf = [&](const fs::path& f) {
        char r[32];
        std::snprintf(r, sizeof r, "-r%.3f", gsResolution(f));
        return Command{{gs.value_or("gs"), "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pngalpha", "-dEPSCrop", r,
                        "-o", (out / "gs.png").string(), f.string()},
                       out / "gs.png", {}};
    };
    auto evinceOf = [&](const fs::path& f) {
        return Command{{evince.value_or("evince-thumbnailer"), "-s", std::to_string(kSide), f.string(),
                        (out / "evince.png").string()},
                       out / "evince.png", {}};
    };

    std::printf("qlmanage -t -s %d against the tools a Linux user has: medians of %d alternated rounds\n", kSide,
                rounds);
    std::printf("%-36s %9s %9s   %-26s %-26s\n", "file", "ours", "peak", "pdftoppm or gs alone",
                "evince-thumbnailer");
    std::vector<Row> rows;
    auto row = [&](const std::string& label, const fs::path& file, bool pdf, const std::string& note = {}) {
        std::error_code ec;
        if (!fs::exists(file, ec)) {
            std::printf("%-36s (missing: %s)\n", label.c_str(), file.c_str());
            return;
        }
        std::vector<Command> commands = {ours(file)};
        const bool hasTool = pdf ? bool(pdftoppm) : bool(gs);
        if (hasTool) commands.push_back(pdf ? pdftoppmOf(file) : gsOf(file));
        if (evince) commands.push_back(evinceOf(file));
        const Measured m = measure(commands, rounds);
        const std::size_t toolIndex = 1, evinceIndex = hasTool ? 2 : 1;
        char peak[32];
        std::snprintf(peak, sizeof peak, "%.0f MB", double(m.peakKB(0)) / 1024);
        std::printf("%-36s %9s %9s   %-26s %-26s%s\n", label.c_str(),
                    m.seconds(0) ? milliseconds(m.seconds(0)).c_str() : "no thumb.", peak,
                    ratioText(m, toolIndex, hasTool).c_str(), ratioText(m, evinceIndex, bool(evince)).c_str(),
                    note.c_str());
        std::fflush(stdout);
        rows.push_back({label, pdf ? "pdftoppm" : "gs", hasTool ? m.ratio(toolIndex) : std::nullopt, m.allOk(0)});
    };

    for (const char* name : {"lghs_logo.ai", "gophervector_gopher.ai", "rye_logo.ai"}) row(name, corpus / "ai" / name, true);
    row("heavy-20pages.ai", bench / "heavy-20pages.ai", true);
    row("ghostpdl_tiger.eps (through gs)", corpus / "eps" / "ghostpdl_tiger.eps", false);
    row("heavy.eps", bench / "heavy.eps", false);
    for (int factor : {8, 16}) {
        if (auto poster = scaledEPS(corpus / "eps" / "ghostpdl_tiger.eps", factor, out))
            row("tiger, bounding box x" + std::to_string(factor), *poster, false);
    }

    // The fixed cost: a request for a 50-byte swatch file, with this bundle and with a test bundle
    // that answers a fixed picture.
    const fs::path tiny = corpus / "ase" / "nsfmc_white_swatch_no_folder.ase";
    const fs::path trivial = fs::path(YF_BUILD_DIR) / "tests" / "generators" / "image.qlgenerator";
    std::optional<double> fixed;
    if (fs::exists(tiny)) {
        std::vector<Command> commands = {ours(tiny)};
        if (fs::exists(trivial)) commands.push_back(ours(tiny, {"-g", trivial.string()}));
        const Measured m = measure(commands, rounds * 3);
        fixed = m.seconds(0);
        std::printf("%-36s %9s %6.0f MB   (with a test bundle answering a fixed picture: %s)\n",
                    "swatch file of 50 bytes (fixed cost)", milliseconds(m.seconds(0)).c_str(),
                    double(m.peakKB(0)) / 1024, commands.size() > 1 ? milliseconds(m.seconds(1)).c_str() : "not built");
    }
    std::vector<double> clientLoads, platformLoads, bundleLoads;
    for (int i = 0; i < rounds * 3; ++i) {
        if (auto l = loadMilliseconds(true)) clientLoads.push_back(l->front());
        if (auto l = loadMilliseconds(false)) {
            platformLoads.push_back((*l)[0]);
            bundleLoads.push_back((*l)[1]);
        }
    }
    if (!clientLoads.empty())
        std::printf("loading, in a fresh process: the client programs' library and what it needs %.1f ms\n",
                    median(clientLoads));
    if (!platformLoads.empty())
        std::printf("loading, in a fresh process: the platform library and what it needs %.1f ms, then the bundle "
                    "and what it adds %.1f ms\n",
                    median(platformLoads), median(bundleLoads));

    // The goals, each judged on the median ratio of its rows.
    std::printf("\ngoals:\n");
    auto judge = [&](const std::string& what, const std::vector<std::string>& labels, double goal) {
        double worst = 0;
        bool all = !labels.empty();
        for (const auto& label : labels) {
            auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.label == label; });
            if (it == rows.end() || !it->ratio || !it->oursOk) {
                all = false;
                continue;
            }
            worst = std::max(worst, *it->ratio);
        }
        std::printf("  %-52s <= %.1fx: %s (worst %.2fx)\n", what.c_str(), goal, all && worst <= goal ? "met" : "NOT met",
                    worst);
    };
    judge("small PDF-based Illustrator files against pdftoppm", {"lghs_logo.ai", "gophervector_gopher.ai", "rye_logo.ai"},
          1.0);
    judge("heavy-20pages.ai against pdftoppm", {"heavy-20pages.ai"}, 0.7);
    judge("EPS drawn through gs against gs alone",
          {"ghostpdl_tiger.eps (through gs)", "heavy.eps", "tiger, bounding box x8", "tiger, bounding box x16"}, 1.2);
    if (fixed)
        std::printf("  %-52s <= 12 ms: %s (%.1f ms)\n", "fixed cost of a request", *fixed * 1e3 <= 12 ? "met" : "NOT met",
                    *fixed * 1e3);
    std::error_code ec;
    fs::remove_all(out, ec);
    return 0;
}
