// The layer table, enforced: every quoted #include of the tree is read, and an edge the table does
// not allow fails the suite, so an upward or sideways include is caught when it is written; so does
// a circle of includes, within one folder too. The same walk checks that every source file is named
// in the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

// The layers, each a folder of the tree. A folder may include its own files and those of the
// folders it stands on; the test, fuzz and benchmark folders may include anything.
struct Layer {
    std::string folder;
    std::vector<std::string> standsOn;
};

const std::vector<std::string> kPlatformBelowAppKit = {"platform/foundation", "platform/system",
                                                        "platform/coretext", "platform/uti"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Layer>& layerTable() {
    static const std::vector<Layer> table = [] {
        const std::vector<std::string> appkitAndBelow = join(kPlatformBelowAppKit, {"platform/appkit"});
        const std::vector<std::string> allPlatform =
            join(appkitAndBelow, {"platform/imageio", "platform/quicklook", "platform/programs"});
        return std::vector<Layer>{
            {"platform/foundation", {}},
            // system, coretext and uti stand side by side: none includes another.
            {"platform/system", {"platform/foundation"}},
            {"platform/coretext", {"platform/foundation"}},
            {"platform/uti", {"platform/foundation"}},
            {"platform/appkit", kPlatformBelowAppKit},
            {"platform/imageio", appkitAndBelow},
            {"platform/quicklook", join(appkitAndBelow, {"platform/imageio"})},
            {"platform/programs", join(appkitAndBelow, {"platform/imageio", "platform/quicklook"})},
            {"inspection", appkitAndBelow},
            {"generator", join(allPlatform, {"inspection"})},
            {"tools/pictlet", allPlatform},
            {"tools/iconcast", allPlatform},
            {"tests", {"*"}},
            {"fuzz", {"*"}},
            {"bench", {"*"}},
        };
    }();
    return table;
}

bool isSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".hpp" || ext == ".h" || ext == ".c";
}

// The layer a tree-relative path belongs to: the longest folder of the table it lies in.
const Layer* layerOf(const std::string& relative) {
    const Layer* best = nullptr;
    for (const Layer& layer : layerTable()) {
        if (relative.rfind(layer.folder + "/", 0) == 0 && (!best || layer.folder.size() > best->folder.size()))
            best = &layer;
    }
    return best;
}

bool allows(const Layer& from, const Layer& to) {
    if (&from == &to) return true;
    for (const std::string& below : from.standsOn)
        if (below == "*" || below == to.folder) return true;
    return false;
}

const std::vector<std::string> kCodeRoots = {"platform", "inspection", "generator", "tools", "tests", "fuzz", "bench"};

std::vector<fs::path> sourceFiles(const fs::path& root) {
    std::vector<fs::path> files;
    for (const std::string& top : kCodeRoots) {
        std::error_code ec;
        if (!fs::is_directory(root / top, ec)) continue;
        for (fs::recursive_directory_iterator it(root / top, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file() && isSource(it->path())) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// One quoted #include of the tree whose file is in the tree: from and to are tree-relative paths.
struct Include {
    std::string from;
    int line;
    std::string to;
};

// Every quoted #include of the tree that names a file of the tree. A quoted name is looked for
// beside the file, then from the top of the tree; one that is in neither place belongs to a library
// outside the tree.
std::vector<Include> treeIncludes(const fs::path& root) {
    static const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Include> includes;
    for (const fs::path& file : sourceFiles(root)) {
        const std::string relative = fs::relative(file, root).generic_string();
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, includeLine)) continue;
            std::error_code ec;
            fs::path target = file.parent_path() / m[1].str();
            if (!fs::is_regular_file(target, ec)) target = root / m[1].str();
            if (!fs::is_regular_file(target, ec)) continue;
            includes.push_back(
                {relative, number, fs::relative(fs::weakly_canonical(target), fs::weakly_canonical(root)).generic_string()});
        }
    }
    return includes;
}

// A file pair (name.hpp with name.cpp) is one unit: the tree-relative path without its extension.
std::string unitOf(const std::string& relative) { return fs::path(relative).replace_extension().generic_string(); }

// The include circles between units, one line each: the shortest way round from the circle's
// first unit in name order. Units rather than files, since a circle closes through a source file
// as well: one unit's source including another's header while that one's source includes the first
// header back ties the two together (neither can be built, tested or replaced alone), though no
// header includes itself.
std::vector<std::string> includeCircles(const std::vector<Include>& includes) {
    std::map<std::string, std::set<std::string>> edges;
    for (const Include& include : includes) {
        const std::string from = unitOf(include.from), to = unitOf(include.to);
        if (from != to) edges[from].insert(to);
    }
    std::set<std::string> circles;
    for (const auto& [start, _] : edges) {
        // Breadth first from start over the units after it in name order, so that each circle is
        // found once, from its first unit; the first way back to start is the shortest.
        std::map<std::string, std::string> cameFrom;
        std::deque<std::string> queue{start};
        std::optional<std::string> last;
        while (!queue.empty() && !last) {
            const std::string unit = queue.front();
            queue.pop_front();
            for (const std::string& next : edges[unit]) {
                if (next == start) {
                    last = unit;
                    break;
                }
                if (next > start && cameFrom.emplace(next, unit).second) queue.push_back(next);
            }
        }
        if (!last) continue;
        std::vector<std::string> way{start};
        for (std::string unit = *last; unit != start; unit = cameFrom.at(unit)) way.insert(way.begin() + 1, unit);
        std::string text = "include circle: ";
        for (const std::string& unit : way) text += unit + " -> ";
        circles.insert(text + start);
    }
    return {circles.begin(), circles.end()};
}

// Every problem of the tree below root, one line each: an include the table does not allow, a
// source file in a folder the table does not name, and a circle of includes.
std::vector<std::string> layerViolations(const fs::path& root) {
    std::vector<std::string> problems;
    for (const fs::path& file : sourceFiles(root)) {
        const std::string relative = fs::relative(file, root).generic_string();
        if (!layerOf(relative)) problems.push_back(relative + ": in a folder the layer table does not name");
    }
    const std::vector<Include> includes = treeIncludes(root);
    for (const Include& include : includes) {
        const Layer* from = layerOf(include.from);
        if (!from) continue;
        const Layer* to = layerOf(include.to);
        if (!to || !allows(*from, *to))
            problems.push_back(include.from + ":" + std::to_string(include.line) + ": includes " + include.to + " (" +
                               from->folder + " -> " + (to ? to->folder : "?") + ")");
    }
    for (std::string& circle : includeCircles(includes)) problems.push_back(std::move(circle));
    return problems;
}

// The words of the build files below a folder: source names stand alone in them, between white
// space and parentheses.
std::set<std::string> buildWords(const fs::path& folder) {
    std::set<std::string> words;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() != "CMakeLists.txt") continue;
        std::ifstream in(it->path());
        std::string word;
        for (char c; in.get(c);) {
            if (std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')') {
                if (!word.empty()) words.insert(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.empty()) words.insert(word);
    }
    return words;
}

// Compiled sources that no build file of their own top folder names: with the sources listed by
// hand, a file or a new folder left out of the build shows here instead of silently.
std::vector<std::string> unlistedSources(const fs::path& root) {
    std::vector<std::string> missing;
    for (const std::string top : {"platform", "inspection", "generator", "tools"}) {
        const std::set<std::string> words = buildWords(root / top);
        for (const fs::path& file : sourceFiles(root)) {
            const std::string relative = fs::relative(file, root / top).generic_string();
            if (relative.rfind("..", 0) == 0 || file.extension() != ".cpp") continue;
            if (!words.count(relative)) missing.push_back(top + "/" + relative);
        }
    }
    return missing;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(Layers, EveryIncludeOfTheTreePointsDown) {
    const auto problems = layerViolations(YF_SOURCE_DIR);
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

// Libraries that only some requests need live in modules the platform library loads on first use
// (platform/foundation/platform_module.hpp): their headers belong to their module's source alone,
// since any other file of the libraries that used them would make every process load them.
struct ModuleLibrary {
    std::string headerPrefix;  // as written between the angle brackets
    std::string moduleSource;
};
const std::vector<ModuleLibrary> kModuleLibraries = {
    {"poppler", "platform/appkit/poppler_page_module.cpp"},
    {"unicode/", "platform/foundation/icu_unicode_module.cpp"},
    {"curl/", "platform/foundation/http_transfer_module.cpp"},
    {"gio/", "platform/appkit/gio_content_type_module.cpp"},
    {"glib", "platform/appkit/gio_content_type_module.cpp"},
    {"tiff", "platform/appkit/tiff_codec.cpp"},
    {"png.h", "platform/appkit/png_codec.cpp"},
    {"jpeglib.h", "platform/appkit/jpeg_codec.cpp"},
    {"gif_lib.h", "platform/appkit/gif_codec.cpp"},
    {"openjpeg", "platform/appkit/jpeg2000_codec.cpp"},
};

std::vector<std::string> moduleLibraryViolations(const fs::path& root) {
    static const std::regex systemInclude(R"re(^\s*#\s*include\s*<([^>]+)>)re");
    std::vector<std::string> problems;
    for (const fs::path& file : sourceFiles(root)) {
        const std::string relative = fs::relative(file, root).generic_string();
        const Layer* from = layerOf(relative);
        if (from && !from->standsOn.empty() && from->standsOn.front() == "*") continue;  // tests and the like
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, systemInclude)) continue;
            for (const ModuleLibrary& library : kModuleLibraries)
                if (m[1].str().rfind(library.headerPrefix, 0) == 0 && relative != library.moduleSource)
                    problems.push_back(relative + ":" + std::to_string(number) + ": includes <" + m[1].str() +
                                       ">, which only " + library.moduleSource + " may use");
        }
    }
    return problems;
}

TEST(Layers, LibrariesLoadedOnFirstUseAreUsedOnlyByTheirModules) {
    EXPECT_TRUE(moduleLibraryViolations(YF_SOURCE_DIR).empty()) << joined(moduleLibraryViolations(YF_SOURCE_DIR));

    yftest::TempDir tree;
    fs::create_directories(tree / "platform/appkit");
    fs::create_directories(tree / "tests");
    yftest::writeFile(tree / "platform/appkit/poppler_page_module.cpp", "#include <poppler.h>\n");
    yftest::writeFile(tree / "platform/appkit/pdf_image_rep.cpp", "#include <cairo.h>\n  #  include <poppler.h>\n");
    yftest::writeFile(tree / "tests/pdf_test.cpp", "#include <poppler.h>\n#include <unicode/uchar.h>\n");
    EXPECT_EQ(moduleLibraryViolations(tree.path()),
              std::vector<std::string>{"platform/appkit/pdf_image_rep.cpp:2: includes <poppler.h>, which only "
                                       "platform/appkit/poppler_page_module.cpp may use"});
}

TEST(Layers, EverySourceFileIsNamedInTheBuild) {
    const auto missing = unlistedSources(YF_SOURCE_DIR);
    EXPECT_TRUE(missing.empty()) << joined(missing);
}

TEST(Layers, TheCheckFindsASourceTheBuildLeavesOut) {
    yftest::TempDir tree;
    fs::create_directories(tree / "platform/foundation");
    fs::create_directories(tree / "inspection/more");
    yftest::writeFile(tree / "platform/CMakeLists.txt", "set(S\n    foundation/value.cpp)\n");
    yftest::writeFile(tree / "platform/foundation/value.cpp", "");
    yftest::writeFile(tree / "platform/foundation/new_value.cpp", "");
    yftest::writeFile(tree / "inspection/CMakeLists.txt", "add_library(inspection reader.cpp)\n");
    yftest::writeFile(tree / "inspection/reader.cpp", "");
    yftest::writeFile(tree / "inspection/more/reader.cpp", "");
    EXPECT_EQ(unlistedSources(tree.path()),
              (std::vector<std::string>{"platform/foundation/new_value.cpp", "inspection/more/reader.cpp"}));
}

// The check itself: a small tree with one allowed edge of each kind and the edges it must refuse.
TEST(Layers, TheCheckRefusesUpwardSidewaysUnknownAndCircularEdges) {
    yftest::TempDir tree;
    auto put = [&](const std::string& name, const std::string& text) {
        fs::create_directories((tree.path() / name).parent_path());
        yftest::writeFile(tree.path() / name, text);
    };
    put("platform/foundation/base.hpp", "#include <vector>\n#include \"XMP.hpp\"\n");
    put("platform/appkit/image.hpp", "#include \"platform/foundation/base.hpp\"\n");
    put("platform/quicklook/service.hpp", "#include \"platform/appkit/image.hpp\"\n");
    put("platform/uti/types.cpp", "#include \"platform/quicklook/service.hpp\"\n");  // up
    put("platform/system/facts.hpp", "  #  include \"platform/coretext/font.hpp\"\n");  // sideways
    put("platform/coretext/font.hpp", "#include \"platform/foundation/base.hpp\"\n");
    put("inspection/reader.cpp", "#include \"platform/quicklook/service.hpp\"\n");  // above appkit
    put("tools/iconcast/main.cpp", "#include \"iconcast.hpp\"\n#include \"inspection/reader.hpp\"\n");
    put("tools/iconcast/iconcast.hpp", "#include \"platform/quicklook/service.hpp\"\n");
    put("inspection/reader.hpp", "\n");
    put("platform/newroom/thing.cpp", "\n");  // a folder the table does not name
    put("tests/anything.cpp", "#include \"generator/x.hpp\"\n#include \"platform/uti/types.cpp\"\n");
    // Within one folder: two pairs that close a circle through their sources, three headers that
    // close one (the first by a name beside it), a pair that includes its own header and one that
    // two others include (no circle).
    put("generator/rows.hpp", "\n");
    put("generator/rows.cpp", "#include \"generator/rows.hpp\"\n#include \"generator/font_rows.hpp\"\n");
    put("generator/font_rows.hpp", "#include \"generator/shared.hpp\"\n");
    put("generator/font_rows.cpp", "#include \"generator/font_rows.hpp\"\n#include \"generator/rows.hpp\"\n");
    put("generator/shared.hpp", "\n");
    put("generator/x.hpp", "#include \"generator/shared.hpp\"\n");
    put("generator/c.hpp", "#include \"b.hpp\"\n");
    put("generator/b.hpp", "#include \"generator/d.hpp\"\n");
    put("generator/d.hpp", "#include \"generator/c.hpp\"\n");

    const std::vector<std::string> expected = {
        "include circle: generator/b -> generator/d -> generator/c -> generator/b",
        "include circle: generator/font_rows -> generator/rows -> generator/font_rows",
        "inspection/reader.cpp:1: includes platform/quicklook/service.hpp (inspection -> platform/quicklook)",
        "platform/newroom/thing.cpp: in a folder the layer table does not name",
        "platform/system/facts.hpp:1: includes platform/coretext/font.hpp (platform/system -> platform/coretext)",
        "platform/uti/types.cpp:1: includes platform/quicklook/service.hpp (platform/uti -> platform/quicklook)",
        "tools/iconcast/main.cpp:2: includes inspection/reader.hpp (tools/iconcast -> inspection)",
    };
    auto problems = layerViolations(tree.path());
    std::sort(problems.begin(), problems.end());
    EXPECT_EQ(problems, expected);
}

}  // namespace
