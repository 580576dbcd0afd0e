#include "platform/appkit/postscript_image_rep.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

#include <sys/wait.h>

#include "platform/appkit/bitmap_drawing.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/foundation/file_handle.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/system/child_process.hpp"

namespace fs = std::filesystem;

namespace platform {

struct PostScriptImageRep::Source {
    fs::path path;      // a file gs reads by its absolute path
    std::string bytes;  // or the PostScript itself, written to the scratch folder for gs
};

namespace {

constexpr std::string_view kDOSSignature = "\xc5\xd0\xd3\xc6";
constexpr std::size_t kDOSHeaderSize = 30;
// How much of the start of a document its header comments may take, and how much of its end holds
// the trailer of an "(atend)" bounding box.
constexpr std::size_t kHeaderWindow = 64 * 1024;
constexpr std::size_t kTrailerWindow = 64 * 1024;
// Bounding box coordinates beyond this (about 350 m) are no drawing's.
constexpr double kMaxCoordinate = 1e6;
// Pages larger than this are drawn a band at a time, in memory, so gs's own memory stays bounded
// whatever the size asked for.
constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t{32} << 20;
constexpr int kSupersampling = 2;

std::uint32_t u32le(std::string_view b, std::size_t o) {
    return std::uint32_t(std::uint8_t(b[o])) | std::uint32_t(std::uint8_t(b[o + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[o + 2])) << 16 | std::uint32_t(std::uint8_t(b[o + 3])) << 24;
}

// The lines of a text, whichever of CR, LF or CR LF ends them.
class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}
    std::optional<std::string_view> next() {
        if (rest_.empty()) return std::nullopt;
        const std::size_t end = rest_.find_first_of("\r\n");
        std::string_view line = rest_.substr(0, end);
        if (end == std::string_view::npos) {
            rest_ = {};
        } else {
            const std::size_t skip = rest_.compare(end, 2, "\r\n") == 0 ? 2 : 1;
            rest_.remove_prefix(end + skip);
        }
        return line;
    }

private:
    std::string_view rest_;
};

constexpr std::string_view kBoundingBox = "%%BoundingBox:";
constexpr std::string_view kHiResBoundingBox = "%%HiResBoundingBox:";

std::optional<PostScriptBox> parseBox(std::string_view text) {
    double v[4];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (double& number : v) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        const auto [next, ec] = std::from_chars(p, end, number);
        if (ec != std::errc() || !std::isfinite(number) || std::fabs(number) > kMaxCoordinate) return std::nullopt;
        p = next;
    }
    const PostScriptBox box{v[0], v[1], v[2], v[3]};
    if (!(box.width() > 0 && box.height() > 0)) return std::nullopt;
    return box;
}

// The value of the last line of the trailer that starts with the key.
std::optional<std::string_view> lastInTrailer(std::string_view trailer, std::string_view key) {
    std::optional<std::string_view> found;
    LineReader lines(trailer);
    while (auto line = lines.next())
        if (line->starts_with(key)) found = line->substr(key.size());
    return found;
}

bool isAtEnd(std::string_view value) {
    const std::size_t at = value.find_first_not_of(" \t");
    return at != std::string_view::npos && value.substr(at).starts_with("(atend)");
}

// A number as PostScript and gs's options read it, whatever the locale.
std::string number(double v) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// The argument vector of one drawing of `box` to width x height pixels of the output file, drawn
// at `factor` times that and reduced by gs.
std::vector<std::string> ghostscriptArguments(const PostScriptBox& box, int width, int height, int factor,
                                              const fs::path& input, const fs::path& output) {
    // gs reads "%" in an output name as a page-number format; our scratch path may hold one only
    // through TMPDIR, and doubling it makes it literal.
    std::string out;
    for (char c : output.string()) out += c == '%' ? std::string("%%") : std::string(1, c);
    const int drawnWidth = width * factor, drawnHeight = height * factor;
    std::vector<std::string> args{
        "gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pngalpha", "-dGraphicsAlphaBits=4",
        "-dTextAlphaBits=4",
        // The page is the picture's pixels at one pixel a point, whatever the document asks for: a
        // fixed size and resolution, never the machine's paper size.
        "-dFIXEDMEDIA", "-dFIXEDRESOLUTION", "-g" + std::to_string(drawnWidth) + "x" + std::to_string(drawnHeight),
        "-r72",
        // Only the first page is drawn; a document that shows pages without end writes no more.
        "-dLastPage=1", "-dMaxBitmap=" + std::to_string(kMaxBitmapBytes), "-sBandListStorage=memory",
        "-sOutputFile=" + out};
    if (factor > 1) args.push_back("-dDownScaleFactor=" + std::to_string(factor));
    // The box scaled to the page, its corner at the page's origin, for every document (-dEPSCrop
    // would act only on files whose header says EPSF). The scale is the Install procedure's, not a
    // resolution's: gs refuses the low resolutions that a poster drawn small would need. The Install
    // procedure stays in force when the document sets up its own page or resets its graphics state.
    const std::string install = "<< /Install { " + number(drawnWidth / box.width()) + " " +
                                number(drawnHeight / box.height()) + " scale " + number(-box.llx) + " " +
                                number(-box.lly) + " translate } bind >> setpagedevice";
    // The input path is absolute, so it can never be read as an option ("-...") or an argument file
    // ("@...").
    args.insert(args.end(), {"-c", install, "-f", fs::absolute(input).string()});
    return args;
}

std::optional<Bitmap> drawWithGhostscript(const PostScriptImageRep::Source& source, const PostScriptBox& box,
                                          int width, int height, std::chrono::steady_clock::time_point deadline) {
    // A private folder for the drawing, in TMPDIR, which the Quick Look client points at a folder
    // of the request's own. gs's own temporary files go there too.
    const TemporaryFolder scratch("yf-postscript-");
    if (!scratch.isOpen()) return std::nullopt;
    fs::path input = source.path;
    if (input.empty()) {
        input = scratch.path() / "in.ps";
        if (!writeFileAtomically(input, source.bytes)) return std::nullopt;
    }
    const fs::path output = scratch.path() / "out.png";
    const int factor = bitmapSizeAllowed(std::int64_t(width) * kSupersampling, std::int64_t(height) * kSupersampling)
                           ? kSupersampling
                           : 1;
    TiedChild child{"gs", ghostscriptArguments(box, width, height, factor, input, output),
                    environmentWithTemporaryFolder(scratch.path()), kPostScriptMemoryLimit};
    const pid_t pid = spawnTiedChild(child);
    if (pid < 0) return std::nullopt;
    {
        ChildWatch watch(pid);
        const std::optional<int> status = watch.wait(deadline);
        // A PostScript error ends gs with a non-zero status.
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    }
    // A PNG is never much larger than its raw pixels.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const auto png = readWholeFile(output, pixels * 5 + (std::uint64_t{1} << 20));
    if (!png) return std::nullopt;
    std::optional<Bitmap> bitmap = decodePNG(*png);
    if (!bitmap) return std::nullopt;
    if (bitmap->width != width || bitmap->height != height) {
        bitmap = scaleBitmap(*bitmap, width, height);
        if (!bitmap) return std::nullopt;
    }
    // A page on which nothing was drawn (a document that stops before its drawing, or draws
    // nothing) is no picture of it.
    if (std::all_of(bitmap->pixels.begin(), bitmap->pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0; }))
        return std::nullopt;
    return bitmap;
}

std::shared_ptr<PostScriptImageRep::Source> sourceWithBytes(std::string_view bytes) {
    auto source = std::make_shared<PostScriptImageRep::Source>();
    source->bytes = std::string(bytes);
    return source;
}

PostScriptBox boxOrDefaultPage(std::string_view header, std::string_view trailer) {
    return postScriptBoundingBox(header, trailer)
        .value_or(PostScriptBox{0, 0, kPostScriptDefaultPage.width, kPostScriptDefaultPage.height});
}

}  // namespace

std::chrono::milliseconds postScriptTimeLimit() {
    return timeLimitFromEnvironment(kPostScriptTimeLimitVariable, kPostScriptTimeLimit);
}

std::optional<PostScriptBox> postScriptBoundingBox(std::string_view header, std::string_view trailer) {
    std::optional<std::string_view> box, hiRes;
    LineReader lines(header.substr(0, kHeaderWindow));
    while (auto line = lines.next()) {
        if (line->starts_with("%%EndComments")) break;
        if (line->empty()) continue;
        if (line->front() != '%') break;
        if (!box && line->starts_with(kBoundingBox)) box = line->substr(kBoundingBox.size());
        if (!hiRes && line->starts_with(kHiResBoundingBox)) hiRes = line->substr(kHiResBoundingBox.size());
    }
    if (hiRes && isAtEnd(*hiRes)) hiRes = lastInTrailer(trailer, kHiResBoundingBox);
    if (box && isAtEnd(*box)) box = lastInTrailer(trailer, kBoundingBox);
    if (hiRes)
        if (auto parsed = parseBox(*hiRes)) return parsed;
    if (box) return parseBox(*box);
    return std::nullopt;
}

std::optional<std::string_view> dosEPSPostScript(std::string_view bytes) {
    if (bytes.size() < kDOSHeaderSize || !bytes.starts_with(kDOSSignature)) return std::nullopt;
    const std::uint32_t start = u32le(bytes, 4), length = u32le(bytes, 8);
    if (start < kDOSHeaderSize || start > bytes.size() || length == 0 || length > bytes.size() - start)
        return std::nullopt;
    return bytes.substr(start, length);
}

std::shared_ptr<PostScriptImageRep> PostScriptImageRep::withData(std::string_view bytes) {
    if (bytes.starts_with(kDOSSignature)) {
        const auto section = dosEPSPostScript(bytes);
        if (!section) return nullptr;
        bytes = *section;
    }
    if (bytes.empty()) return nullptr;
    const std::string_view trailer = bytes.substr(bytes.size() - std::min(bytes.size(), kTrailerWindow));
    const PostScriptBox box = boxOrDefaultPage(bytes, trailer);
    return std::shared_ptr<PostScriptImageRep>(new PostScriptImageRep(sourceWithBytes(bytes), box));
}

std::shared_ptr<PostScriptImageRep> PostScriptImageRep::withContentsOfFile(const fs::path& path) {
    const auto head = readFileHead(path, kHeaderWindow);
    if (!head || head->empty()) return nullptr;
    if (head->starts_with(kDOSSignature)) {
        // Only the PostScript section may reach gs: the whole file would make it read the
        // preview's binary too.
        const auto whole = readWholeFile(path);
        return whole ? withData(*whole) : nullptr;
    }
    std::string trailer;
    if (head->find("(atend)") != std::string::npos) {
        if (auto file = FileHandle::fileHandleForReadingAtPath(path)) {
            const std::uint64_t end = file->seekToEndOfFile();
            if (file->seekToFileOffset(end - std::min<std::uint64_t>(end, kTrailerWindow))) {
                const Data tail = file->readDataOfLength(kTrailerWindow);
                trailer.assign(reinterpret_cast<const char*>(tail.data()), tail.size());
            }
        }
    }
    auto source = std::make_shared<Source>();
    std::error_code ec;
    source->path = fs::absolute(path, ec);
    if (ec) return nullptr;
    const PostScriptBox box = boxOrDefaultPage(*head, trailer);
    return std::shared_ptr<PostScriptImageRep>(new PostScriptImageRep(std::move(source), box));
}

std::optional<Bitmap> PostScriptImageRep::render(int pixelsWide, int pixelsHigh) const {
    if (!bitmapSizeAllowed(pixelsWide, pixelsHigh)) return std::nullopt;
    if (last_ && last_->pixelsWide == pixelsWide && last_->pixelsHigh == pixelsHigh) return last_->bitmap;
    const auto now = std::chrono::steady_clock::now();
    if (!budgetEnd_) budgetEnd_ = now + postScriptTimeLimit();
    auto deadline = *budgetEnd_;
    if (const auto processDeadline = childrenDeadline()) deadline = std::min(deadline, *processDeadline);
    std::optional<Bitmap> bitmap;
    if (deadline > now) bitmap = drawWithGhostscript(*source_, box_, pixelsWide, pixelsHigh, deadline);
    last_ = Drawn{pixelsWide, pixelsHigh, bitmap};
    return bitmap;
}

}  // namespace platform
