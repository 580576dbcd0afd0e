// Our requests end to end, side by side with what a Linux user would otherwise run for the same
// picture, and the speed goals judged on the ratios. Everything runs as separate processes, the way
// users meet it: `qlmanage` (client, service process, bundle, picture, written file) against
// pdftoppm, gs and evince-thumbnailer writing the same picture.
//
//   thumbnails, `qlmanage -t -s 256`:
//     small PDF-based Illustrator files   against evince-thumbnailer -s 256   and pdftoppm -scale-to 256
//     EPS files                            against evince-thumbnailer -s 256   and gs alone drawing the
//                                          same picture the way the service has it draw (see
//                                          "The service's gs drawing" below)
//     a 50-byte swatch file (the fixed cost of a request)   against pdftoppm -v (loading poppler)
//   previews, `qlmanage -p` at the default settings (pages fitted to the 1440 x 900 screen):
//     a one-page Illustrator file   against pdftoppm -tiff of its page at the same pixel size
//     the heavy 20-page file        against pdftoppm -png of the same 20 pages at the same size
//
// Prints a table a row per file (our median time and peak memory, and our time as a ratio of each
// other tool's), a few informational rows (larger EPS, the heavy file's thumbnail, a test bundle
// answering a fixed picture, what loading our libraries costs), then each goal with its worst
// ratio. Not a test: the figures depend on the machine and on what else runs on it.
//
//   bench_goals [rounds]     (default 7; the 20-page preview runs a third as often, at least 2)
//
// The commands of a row run in turn, round after round, in an order that rotates, so that a
// machine whose speed drifts weighs on all of them alike; a ratio is the median of the rounds' own
// ratios. A run counts only when it exited 0 and wrote its result: a tool that fails on a file
// shows "failed", never a time.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench/program_run.hpp"
#include "platform/appkit/postscript_image_rep.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 256;
constexpr int kDefaultRounds = 7;
// The default preview area, which the pages of a preview are fitted to.
constexpr double kScreenWidth = 1440, kScreenHeight = 900;

// A program run that should leave a result at `output` (a file, or a folder's file); an empty
// output asks only for a zero exit status.
struct Command {
    std::vector<std::string> argv;
    fs::path output;
    bench::ProgramSetup setup = {};
};

struct Sample {
    bool ok = false;
    double seconds = 0;
    long peakKB = 0;  // the largest single process among the command and those it waited for
};

Sample runOnce(const Command& command) {
    std::error_code ec;
    if (!command.output.empty()) fs::remove_all(command.output, ec);
    const bench::ProgramRun run = bench::runProgram(command.argv, command.setup);
    Sample s;
    s.seconds = run.seconds;
    s.peakKB = run.peakKB;
    // A file of standard output is there even when nothing was written to it.
    s.ok = run.exitedZero && (command.output.empty() || fs::file_size(command.output, ec) > 0) && !ec;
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
    // Ours (command 0) over command c, round by round, over the rounds where both gave a result.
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

// The box the service draws of a PostScript file: the one its header (or trailer) gives, else the
// default page; read as the service reads it.
std::optional<platform::PostScriptBox> boundingBox(const fs::path& eps) {
    const auto rep = platform::PostScriptImageRep::withContentsOfFile(eps);
    if (!rep) return std::nullopt;
    return rep->box();
}

// ---- The service's gs drawing, for the "gs alone" baseline -------------------------------------
// gs set up as the service sets it up (the platform's own arguments, environment, job and folder
// layout), so that gs alone does the same work. It differs only in what a lone program needs: the
// job comes from a file on standard input (the service sends it through a socket) and the picture
// goes to a file on standard output (the service reads it from a pipe); gs runs without the
// service's memory and file-size limits, which cost no time; and it ends by itself after the first
// page (-dLastPage=1), where the service ends it as soon as that page's picture is complete.
namespace serviceGhostscript {

constexpr int kSupersampling = 2;  // every thumbnail here is small enough to be drawn at twice its size

// gs set up in `folder` to draw `eps` to width x height pixels into `picture`: its arguments and
// how it runs.
std::optional<std::pair<std::vector<std::string>, bench::ProgramSetup>> setup(
    const fs::path& eps, const platform::PostScriptBox& box, int width, int height, const fs::path& folder,
    const fs::path& picture) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    const platform::PostScriptInterpreterSetup gs = platform::postScriptInterpreterSetup(folder);
    if (!fs::create_directories(gs.workingFolder, ec)) return std::nullopt;
    fs::create_symlink(fs::absolute(eps, ec), gs.document, ec);
    if (ec) return std::nullopt;
    const std::string job = platform::postScriptDrawingJob(box, width, height, kSupersampling);
    if (!(std::ofstream(folder / "job.ps", std::ios::binary) << job)) return std::nullopt;
    return std::pair{gs.arguments, bench::ProgramSetup{.environment = gs.environment,
                                                       .environmentAlone = true,
                                                       .workingFolder = gs.workingFolder,
                                                       .standardInput = folder / "job.ps",
                                                       .standardOutput = picture}};
}

}  // namespace serviceGhostscript
// -------------------------------------------------------------------------------------------------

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
                  b->llx * factor, b->lly * factor, b->urx * factor, b->ury * factor, factor, factor,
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

// Loading, in a fresh process that has nothing of ours loaded (bench_library_loading: this program
// has the platform library loaded), and the milliseconds each step took: the client programs' thin
// library with the libraries it needs, as a client loads it; or the platform library with the
// libraries it needs, then the bundle with those it adds, as the service loads them.
std::optional<std::vector<double>> loadMilliseconds(bool client) {
    const fs::path program = fs::path(YF_BUILD_DIR) / "bench" / "bench_library_loading";
    const std::optional<std::string> text = bench::outputOf({program.string(), client ? "client" : "service"});
    if (!text) return std::nullopt;
    std::istringstream numbers(*text);
    std::vector<double> steps;
    for (double ms; numbers >> ms;) steps.push_back(ms);
    if (steps.size() != (client ? 1u : 2u)) return std::nullopt;
    return steps;
}

// The pixel size of a PDF's first page fitted into the preview area, as a preview draws it; its
// page size as pdfinfo reads it.
std::optional<std::pair<int, int>> previewPageSize(const std::string& pdfinfo, const fs::path& file) {
    const std::optional<std::string> info = bench::outputOf({pdfinfo, "-f", "1", "-l", "1", file.string()});
    const std::size_t at = info ? info->find("size:") : std::string::npos;
    double width = 0, height = 0;
    if (at == std::string::npos || std::sscanf(info->c_str() + at, "size: %lf x %lf", &width, &height) != 2 ||
        !(width > 0 && height > 0))
        return std::nullopt;
    const double scale = std::min(kScreenWidth / width, kScreenHeight / height);
    return std::pair{int(std::lround(width * scale)), int(std::lround(height * scale))};
}

// One row: our command and the others', measured side by side.
struct Other {
    std::string tool;  // the name the goals refer to it by
    Command command;
};

struct RowResult {
    bool oursOk = false;
    std::map<std::string, std::optional<double>> ratios;  // by tool
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    char tmpl[] = "/tmp/bench-goals-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path out = tmpl;
    // A home of its own: no settings file, so every request runs at the default settings.
    const fs::path home = out / "home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    const fs::path corpus = YF_CORPUS_DIR, bench = YF_BENCH_DIR;
    const std::string qlmanage = (fs::path(YF_BUILD_DIR) / "bin" / "qlmanage").string();
    const std::string searchPath = "QL_GENERATOR_PATH=" + fs::path(YF_BUNDLE_DIR).parent_path().string();
    const std::optional<std::string> pdftoppm = onPath("pdftoppm"), pdfinfo = onPath("pdfinfo"), gs = onPath("gs"),
                                     evince = onPath("evince-thumbnailer");

    auto thumbnail = [&](const fs::path& file, std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {qlmanage, "-t", "-s", std::to_string(kSide), "-o", out.string()};
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back(file.string());
        return Command{a, out / (file.filename().string() + ".png"), {.environment = {searchPath}}};
    };
    auto preview = [&](const fs::path& file) {
        return Command{{qlmanage, "-p", "-o", out.string(), file.string()},
                       out / (file.filename().string() + ".qlpreview") / "Preview.html",
                       {.environment = {searchPath}}};
    };
    auto pdftoppmThumbnail = [&](const fs::path& f) {
        return Other{"pdftoppm",
                     {{*pdftoppm, "-png", "-singlefile", "-scale-to", std::to_string(kSide), "-f", "1", "-l", "1",
                       f.string(), (out / "pdftoppm").string()},
                      out / "pdftoppm.png"}};
    };
    auto evinceThumbnail = [&](const fs::path& f) {
        return Other{"evince-thumbnailer",
                     {{*evince, "-s", std::to_string(kSide), f.string(), (out / "evince.png").string()},
                      out / "evince.png"}};
    };
    // gs drawing the picture the service has it draw, the way it has it draw: the box fitted to
    // 256 pixels (never enlarged).
    auto gsThumbnail = [&](const fs::path& f) -> std::optional<Other> {
        const auto b = boundingBox(f);
        if (!b) return std::nullopt;
        const double s = std::min({1.0, kSide / b->width(), kSide / b->height()});
        const int width = std::max(1, int(std::lround(b->width() * s)));
        const int height = std::max(1, int(std::lround(b->height() * s)));
        const fs::path picture = out / "gs.png";
        auto gs = serviceGhostscript::setup(f, *b, width, height, out / ("gs-" + f.stem().string()), picture);
        if (!gs) return std::nullopt;
        return Other{"gs alone", {std::move(gs->first), picture, std::move(gs->second)}};
    };
    auto pdftoppmPages = [&](const fs::path& f, const char* format, int pages) -> std::optional<Other> {
        const auto size = pdfinfo ? previewPageSize(*pdfinfo, f) : std::nullopt;
        if (!size) return std::nullopt;
        std::vector<std::string> a = {*pdftoppm, std::string("-") + format, "-f", "1", "-l", std::to_string(pages),
                                      "-scale-to-x", std::to_string(size->first), "-scale-to-y",
                                      std::to_string(size->second)};
        if (pages == 1) a.push_back("-singlefile");
        a.insert(a.end(), {f.string(), (out / "pages").string()});
        const std::string first = pages == 1 ? "pages" : "pages-01";
        const std::string suffix = std::string(format) == "tiff" ? ".tif" : ".png";
        return Other{std::string("pdftoppm -") + format, {a, out / (first + suffix), {}}};
    };

    std::printf("Our requests against the tools a Linux user has: medians of alternated rounds (%d)\n", rounds);
    std::map<std::string, RowResult> results;
    auto row = [&](const std::string& label, const Command& ours, std::vector<std::optional<Other>> others, int n) {
        std::vector<Command> commands = {ours};
        std::vector<std::string> tools;
        for (const auto& o : others)
            if (o) {
                commands.push_back(o->command);
                tools.push_back(o->tool);
            }
        const Measured m = measure(commands, n);
        RowResult& r = results[label];
        r.oursOk = m.allOk(0);
        std::printf("%-40s %9s %7.0f MB", label.c_str(), m.seconds(0) ? milliseconds(m.seconds(0)).c_str() : "failed",
                    double(m.peakKB(0)) / 1024);
        for (std::size_t k = 0; k < tools.size(); ++k) {
            const std::size_t c = k + 1;
            r.ratios[tools[k]] = m.ratio(c);
            char cell[96];
            if (const auto ratio = m.ratio(c))
                std::snprintf(cell, sizeof cell, "%s %.2fx (%s)", tools[k].c_str(), *ratio,
                              milliseconds(m.seconds(c)).c_str());
            else
                std::snprintf(cell, sizeof cell, "%s failed", tools[k].c_str());
            std::printf("   %-34s", cell);
        }
        std::printf("\n");
        std::fflush(stdout);
    };
    auto exists = [](const fs::path& f) {
        std::error_code ec;
        if (fs::exists(f, ec)) return true;
        std::printf("(missing: %s)\n", f.c_str());
        return false;
    };
    auto maybe = [](bool present, auto make) -> std::optional<Other> {
        if (!present) return std::nullopt;
        return make();
    };

    std::printf("\nthumbnails, qlmanage -t -s %d:\n", kSide);
    const std::vector<std::string> smallAI = {"lghs_logo.ai", "gophervector_gopher.ai", "rye_logo.ai"};
    for (const std::string& name : smallAI) {
        const fs::path f = corpus / "ai" / name;
        if (!exists(f)) continue;
        row(name, thumbnail(f),
            {maybe(bool(evince), [&] { return evinceThumbnail(f); }),
             maybe(bool(pdftoppm), [&] { return pdftoppmThumbnail(f); })},
            rounds);
    }
    const std::vector<std::pair<std::string, fs::path>> eps = {{"ghostpdl_tiger.eps", corpus / "eps/ghostpdl_tiger.eps"},
                                                               {"heavy.eps", bench / "heavy.eps"}};
    for (const auto& [label, f] : eps) {
        if (!exists(f)) continue;
        row(label, thumbnail(f), {maybe(bool(evince), [&] { return evinceThumbnail(f); }), gs ? gsThumbnail(f) : std::nullopt},
            rounds);
    }
    const fs::path tiny = corpus / "ase" / "nsfmc_white_swatch_no_folder.ase";
    if (exists(tiny) && pdftoppm)
        row("swatch file of 50 bytes (fixed cost)", thumbnail(tiny),
            {Other{"pdftoppm -v", {{*pdftoppm, "-v"}, {}, {}}}}, rounds * 3);

    std::printf("\npreviews, qlmanage -p:\n");
    const fs::path onePage = corpus / "ai" / "lghs_logo.ai", heavy = bench / "heavy-20pages.ai";
    if (exists(onePage))
        row("lghs_logo.ai (one page)", preview(onePage), {pdftoppm ? pdftoppmPages(onePage, "tiff", 1) : std::nullopt},
            rounds);
    if (exists(heavy))
        row("heavy-20pages.ai (20 pages)", preview(heavy), {pdftoppm ? pdftoppmPages(heavy, "png", 20) : std::nullopt},
            std::max(2, rounds / 3));

    std::printf("\nfor information:\n");
    if (exists(heavy))
        row("heavy-20pages.ai thumbnail", thumbnail(heavy), {maybe(bool(pdftoppm), [&] { return pdftoppmThumbnail(heavy); })},
            rounds);
    for (int factor : {8, 16}) {
        if (auto poster = scaledEPS(corpus / "eps" / "ghostpdl_tiger.eps", factor, out))
            row("tiger, bounding box x" + std::to_string(factor), thumbnail(*poster),
                {gs ? gsThumbnail(*poster) : std::nullopt}, rounds);
    }
    const fs::path trivial = fs::path(YF_BUILD_DIR) / "tests" / "generators" / "image.qlgenerator";
    if (exists(tiny) && fs::exists(trivial))
        row("swatch file with a test bundle answering a fixed picture", thumbnail(tiny, {"-g", trivial.string()}), {},
            rounds * 3);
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

    // The goals, each judged on the worst ratio among its rows.
    std::printf("\ngoals:\n");
    auto judge = [&](const std::string& what, const std::vector<std::string>& labels, const std::string& tool,
                     double goal) {
        double worst = 0;
        bool all = !labels.empty();
        for (const auto& label : labels) {
            const auto it = results.find(label);
            const auto ratio = it == results.end() ? std::nullopt : it->second.ratios[tool];
            if (!ratio || !it->second.oursOk) {
                all = false;
                continue;
            }
            worst = std::max(worst, *ratio);
        }
        char limit[32];
        std::snprintf(limit, sizeof limit, "<= %.1fx", goal);
        std::printf("  %-58s %-9s %s (worst %.2fx)\n", (what + " against " + tool).c_str(), limit,
                    all && worst <= goal ? "met" : "NOT met", worst);
    };
    judge("small PDF-based Illustrator thumbnails", smallAI, "evince-thumbnailer", 0.7);
    judge("small PDF-based Illustrator thumbnails", smallAI, "pdftoppm", 1.3);
    judge("EPS thumbnails", {"ghostpdl_tiger.eps", "heavy.eps"}, "evince-thumbnailer", 1.0);
    judge("EPS thumbnails", {"ghostpdl_tiger.eps", "heavy.eps"}, "gs alone", 1.3);
    judge("one-page preview", {"lghs_logo.ai (one page)"}, "pdftoppm -tiff", 1.5);
    judge("20-page preview", {"heavy-20pages.ai (20 pages)"}, "pdftoppm -png", 0.6);
    judge("a tiny swatch file's thumbnail", {"swatch file of 50 bytes (fixed cost)"}, "pdftoppm -v", 2.0);
    std::error_code ec;
    fs::remove_all(out, ec);
    return 0;
}
