// Times BKXMPReader::infoAtPath on every corpus file side by side with "exiftool -X" on the same
// file, and prints the ratio (goal: at least 20 times faster on every file). Then does the same on
// a generated 100 MB PDF-based Illustrator file, where the toolkit has no PDF handler and its
// packet scanning reads the whole file (no goal there; the number is reported).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "bench/program_run.hpp"
#include "inspection/xmp_reader.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kGoal = 20.0;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The reader prints its failure lines on standard output; keep them out of the table.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

// Best of several calls, repeating small files until a tenth of a second has passed.
double timeReader(BKXMPReader& reader, const fs::path& file, int minRuns) {
    QuietStdout quiet;
    double best = 1e9;
    const auto start = Clock::now();
    for (int i = 0; i < minRuns || secondsSince(start) < 0.1; ++i) {
        const auto t = Clock::now();
        (void)reader.infoAtPath(std::string_view(file.string()));
        best = std::min(best, secondsSince(t));
        if (i > 1000) break;
    }
    return best;
}

double timeExiftool(const fs::path& file, int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const bench::ProgramRun run = bench::runProgram({"/usr/bin/exiftool", "-X", file.string()});
        if (!run.started) return -1;
        best = std::min(best, run.seconds);
    }
    return best;
}

// A PDF with the document's XMP in the catalog's metadata stream near the start, as Illustrator
// writes it, and one large content stream after it.
void writeLargeIllustratorFile(const fs::path& path, std::size_t fillerBytes) {
    const std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:xmpTPg=\"http://ns.adobe.com/xap/1.0/t/pg/\""
        " xmlns:stDim=\"http://ns.adobe.com/xap/1.0/sType/Dimensions#\">"
        "<dc:format>application/pdf</dc:format><xmp:CreatorTool>Adobe Illustrator 27.5 (Macintosh)</xmp:CreatorTool>"
        "<xmpTPg:NPages>1</xmpTPg:NPages><xmpTPg:MaxPageSize rdf:parseType=\"Resource\"><stDim:w>612</stDim:w>"
        "<stDim:h>792</stDim:h><stDim:unit>Points</stDim:unit></xmpTPg:MaxPageSize>"
        "<xmpTPg:PlateNames><rdf:Seq><rdf:li>Cyan</rdf:li><rdf:li>Black</rdf:li></rdf:Seq></xmpTPg:PlateNames>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    std::ofstream f(path, std::ios::binary);
    std::vector<std::size_t> offsets;
    std::size_t pos = 0;
    auto put = [&](const std::string& s) {
        f.write(s.data(), static_cast<std::streamsize>(s.size()));
        pos += s.size();
    };
    put("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
    offsets.push_back(pos);
    put("1 0 obj\n<</Type/Catalog/Metadata 2 0 R/Pages 3 0 R>>\nendobj\n");
    offsets.push_back(pos);
    put("2 0 obj\n<</Type/Metadata/Subtype/XML/Length " + std::to_string(packet.size()) + ">>stream\n" + packet +
        "\nendstream\nendobj\n");
    offsets.push_back(pos);
    put("3 0 obj\n<</Type/Pages/Kids[]/Count 0>>\nendobj\n");
    offsets.push_back(pos);
    put("4 0 obj\n<</Length " + std::to_string(fillerBytes) + ">>stream\n");
    // Compressed-looking bytes: a simple generator, so the file is the same at every run.
    std::vector<char> block(1 << 20);
    std::uint32_t state = 2463534242u;
    for (std::size_t done = 0; done < fillerBytes;) {
        const std::size_t n = std::min(block.size(), fillerBytes - done);
        for (std::size_t i = 0; i < n; ++i) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            block[i] = static_cast<char>(state);
        }
        f.write(block.data(), static_cast<std::streamsize>(n));
        done += n, pos += n;
    }
    put("\nendstream\nendobj\n");
    const std::size_t xref = pos;
    std::string table = "xref\n0 5\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        table += line;
    }
    put(table + "trailer\n<</Size 5/Root 1 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
}

}  // namespace

int main() {
    const auto reader = BKXMPReader::sharedReader();
    if (!reader) {
        std::fprintf(stderr, "the XMP Toolkit did not start\n");
        return 1;
    }
    std::vector<fs::path> files;
    if (fs::exists(YF_CORPUS_DIR)) {
        for (const auto& e : fs::recursive_directory_iterator(YF_CORPUS_DIR))
            if (e.is_regular_file() && e.path().filename() != "MANIFEST.tsv") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) std::fprintf(stderr, "no corpus at %s\n", YF_CORPUS_DIR);

    std::printf("%-58s %10s %12s %9s\n", "file", "reader ms", "exiftool ms", "ratio");
    int belowGoal = 0;
    double worst = 1e9;
    for (const auto& file : files) {
        const double ours = timeReader(*reader, file, 5);
        const double theirs = timeExiftool(file, 3);
        const double ratio = theirs / ours;
        worst = std::min(worst, ratio);
        const bool low = ratio < kGoal;
        belowGoal += low;
        const std::string name = fs::relative(file, YF_CORPUS_DIR).string();
        std::printf("%-58s %10.3f %12.1f %8.0fx%s\n", name.c_str(), ours * 1e3, theirs * 1e3, ratio,
                    low ? "  BELOW GOAL" : "");
    }
    if (!files.empty())
        std::printf("corpus: %zu files, worst ratio %.0fx, %d below the %.0fx goal\n", files.size(), worst, belowGoal,
                    kGoal);

    const fs::path dir = fs::temp_directory_path() / ("bench_xmp_reader_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path large = dir / "large.ai";
    writeLargeIllustratorFile(large, 100u << 20);
    const double ours = timeReader(*reader, large, 3);
    const double theirs = timeExiftool(large, 3);
    std::printf("generated %.0f MB PDF-based Illustrator file: reader %.1f ms, exiftool %.1f ms, ratio %.1fx\n",
                static_cast<double>(fs::file_size(large)) / (1 << 20), ours * 1e3, theirs * 1e3, theirs / ours);
    fs::remove_all(dir);
    return 0;
}
