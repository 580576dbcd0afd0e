#include "platform/appkit/postscript_image_rep.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/appkit/image_formats.hpp"
#include "platform/foundation/byte_reader.hpp"
#include "platform/foundation/file_handle.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/system/child_process.hpp"

namespace fs = std::filesystem;

namespace platform {

struct PostScriptImageRep::Source {
    fs::path path;      // a file (absolute), which gs reads through a link to it in its folder
    std::string bytes;  // or the PostScript itself, written to gs's folder for it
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

// The interpreter's private folder holds the document and gs's working folder, which holds
// nothing: -dSAFER lets gs read its own resources, the document (a name relative to the working
// folder, so that no path of the machine's, which may hold the ":" that separates gs's permitted
// paths, goes into the permission) and its temporary folder, and lets a document write, rename and
// delete anything in its temporary folder. So gs is given a temporary folder that does not exist
// and that nothing it can do makes (PostScript makes no folders): a document can write no file at
// all (it cannot fill the disk), and the document, outside that folder, can be read and never
// written, whatever name it is reached by (a link to the user's file is read through, and so would
// be written through).
constexpr const char* kDocumentName = "document";
constexpr const char* kDocumentFromWorkingFolder = "../document";
constexpr const char* kWorkingFolderName = "work";
constexpr const char* kTemporaryFolderName = "none";
// The largest file gs may write: it writes its picture to a pipe and needs no file, and a document
// can write none where its temporary folder does not exist; this bounds any file it could write
// all the same.
constexpr std::uint64_t kPostScriptFileSizeLimit = std::uint64_t{16} << 20;

// gs with what every drawing shares, reading its job from standard input and writing the picture
// to standard output. The page is the picture's pixels at one pixel a point, whatever the document
// asks for: a fixed resolution here, and a fixed size that the job sets (see drawingJob). Only the
// first page is drawn. What the document prints goes to standard error, never into the picture.
std::vector<std::string> interpreterArguments() {
    return {"gs",
            "-q",
            "-dSAFER",
            std::string("--permit-file-read=") + kDocumentFromWorkingFolder,
            "-dBATCH",
            "-dNOPAUSE",
            "-sDEVICE=pngalpha",
            "-dGraphicsAlphaBits=4",
            "-dTextAlphaBits=4",
            "-dFIXEDRESOLUTION",
            "-r72",
            "-dLastPage=1",
            "-dMaxBitmap=" + std::to_string(kMaxBitmapBytes),
            "-sBandListStorage=memory",
            "-sstdout=%stderr",
            "-sOutputFile=%stdout",
            "-"};
}

// gs's whole environment: nothing of the caller's, since gs takes options (GS_OPTIONS, which can
// lift -dSAFER), search paths that it then may read (GS_LIB, GS_FONTPATH) and its device from it,
// and fontconfig its configuration. Only its temporary folder.
std::vector<std::string> interpreterEnvironment(const fs::path& folder) {
    return {"TMPDIR=" + (folder / kWorkingFolderName / kTemporaryFolderName).string()};
}

PostScriptInterpreterSetup interpreterSetup(const fs::path& folder) {
    return {interpreterArguments(), interpreterEnvironment(folder), folder / kDocumentName, folder / kWorkingFolderName};
}

// The job of one drawing of `box` to width x height pixels, drawn at `factor` times that and
// reduced by gs. The page size is set here and then held (FIXEDMEDIA, which gs's setpagedevice
// consults): a document's own page size is ignored, as -g and -dFIXEDMEDIA on the command line
// would have it. Neither holds against a document that sets it aside (no page device setting
// does), so the picture's size is checked as it arrives (see PNGStream). The box is scaled to the
// page, its corner at the page's origin, for every document (-dEPSCrop would act only on files
// whose header says EPSF); the scale is the Install procedure's, not a resolution's: gs refuses the
// low resolutions that a poster drawn small would need. The Install procedure stays in force when
// the document sets up its own page or resets its graphics state. The document goes through `run`,
// as a file named on the command line would: that is where gs encapsulates an EPS file, with the
// page it shows at its end when it shows none itself. (Not on standard input, which gs reads a
// byte at a time.)
std::string drawingJob(const PostScriptBox& box, int width, int height, int factor) {
    const int drawnWidth = width * factor, drawnHeight = height * factor;
    return "<< /PageSize [" + std::to_string(drawnWidth) + " " + std::to_string(drawnHeight) +
           "] /DownScaleFactor " + std::to_string(factor) + " /Install { " + number(drawnWidth / box.width()) + " " +
           number(drawnHeight / box.height()) + " scale " + number(-box.llx) + " " + number(-box.lly) +
           " translate } bind >> setpagedevice /FIXEDMEDIA true def (" + kDocumentFromWorkingFolder + ") run\n";
}

// A PNG followed as it arrives, chunk by chunk, without decoding it: its first chunk gives its
// size, so a picture of another size than the one asked for (a document that changed the page,
// the resolution or the reduction) is refused before gs draws more of it; and the end of its last
// chunk is the end of the first page, the whole drawing.
class PNGStream {
public:
    enum class State { More, Complete, Refused };

    PNGStream(int width, int height) : width_(width), height_(height) {}

    State add(std::string_view bytes) {
        bytes_.append(bytes);
        try {
            ByteReader reader(bytes_);
            if (next_ == 0) {  // the header is still to be checked
                if (reader.remaining() < kHeaderBytes) return State::More;
                if (reader.bytes(kSignature.size()) != kSignature || reader.u32be() != kIHDRLength ||
                    reader.bytes(4) != "IHDR" || reader.u32be() != std::uint32_t(width_) ||
                    reader.u32be() != std::uint32_t(height_))
                    return State::Refused;
                next_ = kSignature.size();
            }
            // Each chunk: its length, its type, its data and a checksum.
            for (;;) {
                reader.seek(next_);
                if (reader.remaining() < 8) return State::More;
                const std::uint32_t length = reader.u32be();
                const std::string type = reader.bytes(4);
                if (length > kMaxChunkLength) return State::Refused;
                const std::uint64_t end = next_ + 12 + std::uint64_t{length};
                if (end > bytes_.size()) return State::More;
                next_ = end;
                if (type == "IEND") {
                    bytes_.resize(end);
                    return State::Complete;
                }
            }
        } catch (const ReadError&) {
            return State::Refused;
        }
    }

    std::string take() { return std::move(bytes_); }
    std::size_t size() const { return bytes_.size(); }

private:
    static constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};
    static constexpr std::uint32_t kIHDRLength = 13;
    static constexpr std::size_t kHeaderBytes = 8 + 8 + 8;  // the signature, IHDR's length, type and size
    static constexpr std::uint32_t kMaxChunkLength = 0x7fffffff;

    int width_, height_;
    std::string bytes_;
    std::size_t next_ = 0;  // where the next chunk starts, once the header has been checked
};

// One run of gs, started before its job is known: start-up is most of a small drawing's time, so
// starting early lets it overlap whatever comes before the drawing. Its standard input is a socket
// (a write to a gs that has ended fails instead of raising SIGPIPE), its output a pipe. Its private
// folder holds the document and its working folder, and goes with it.
struct Interpreter {
    TemporaryFolder folder{"yf-postscript-"};
    std::optional<ChildWatch> watch;
    FileDescriptor input, output;

    bool start() {
        if (!folder.isOpen()) return false;
        const PostScriptInterpreterSetup setup = interpreterSetup(folder.path());
        if (::mkdir(setup.workingFolder.c_str(), 0700) != 0) return false;
        int in[2], out[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return false;
        input.reset(in[0]);
        const FileDescriptor childInput(in[1]);
        if (::pipe2(out, O_CLOEXEC) != 0) return false;
        output.reset(out[0]);
        const FileDescriptor childOutput(out[1]);
        const pid_t pid = spawnChild({.program = "gs",
                                      .arguments = setup.arguments,
                                      .environment = setup.environment,
                                      .addressSpaceBytes = kPostScriptMemoryLimit,
                                      .fileSizeBytes = kPostScriptFileSizeLimit,
                                      .standardInput = childInput.get(),
                                      .standardOutput = childOutput.get(),
                                      .workingFolder = setup.workingFolder});
        if (pid < 0) return false;
        watch.emplace(pid);
        return true;
    }

    // Puts the document where gs reads it: a link to a file, or the bytes written out.
    bool place(const PostScriptImageRep::Source& source) const {
        const fs::path document = folder.path() / kDocumentName;
        if (!source.path.empty()) return ::symlink(source.path.c_str(), document.c_str()) == 0;
        return writeFileAtomically(document, source.bytes);
    }

    // Hands gs its job and reads its picture, a PNG of width x height pixels, to the end of its
    // first page: at most limit bytes, and none when gs ends before, the picture is of another
    // size or runs over, or the deadline comes first.
    std::optional<std::string> run(std::string_view job, int width, int height, std::uint64_t limit,
                                   std::chrono::steady_clock::time_point deadline) {
        const bool sent = ::send(input.get(), job.data(), job.size(), MSG_NOSIGNAL) == ssize_t(job.size());
        input.reset();  // the end of the job
        if (!sent) return std::nullopt;
        PNGStream picture(width, height);
        for (;;) {
            pollfd p{output.get(), POLLIN, 0};
            const int left = millisecondsUntil(deadline);
            if (left == 0) return std::nullopt;
            const int n = ::poll(&p, 1, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            char buffer[65536];
            const ssize_t r = ::read(output.get(), buffer, sizeof buffer);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return std::nullopt;
            if (picture.size() + std::size_t(r) > limit) return std::nullopt;
            switch (picture.add({buffer, std::size_t(r)})) {
            case PNGStream::State::More: break;
            case PNGStream::State::Complete: return picture.take();
            case PNGStream::State::Refused: return std::nullopt;
            }
        }
    }
};

// The interpreter started ahead of its drawing (preparePostScriptInterpreter), for the next one.
std::unique_ptr<Interpreter> gWaiting;

std::unique_ptr<Interpreter> interpreter() {
    if (gWaiting) return std::move(gWaiting);
    auto started = std::make_unique<Interpreter>();
    return started->start() ? std::move(started) : nullptr;
}

std::optional<Bitmap> drawWithGhostscript(const PostScriptImageRep::Source& source, const PostScriptBox& box,
                                          int width, int height, std::chrono::steady_clock::time_point deadline) {
    std::unique_ptr<Interpreter> gs = interpreter();
    if (!gs || !gs->place(source)) return std::nullopt;
    const int factor = bitmapSizeAllowed(std::int64_t(width) * kSupersampling, std::int64_t(height) * kSupersampling)
                           ? kSupersampling
                           : 1;
    // A PNG is never much larger than its raw pixels.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const std::optional<std::string> png =
        gs->run(drawingJob(box, width, height, factor), width, height, pixels * 5 + (std::uint64_t{1} << 20), deadline);
    // The drawing ends with its first page: whatever gs would go on to do (show more pages, fail
    // on what follows) is no part of it, and a gs that has not shown it by now shows nothing. A
    // PostScript error before it ends gs, with no picture.
    gs->watch->killGroup();
    if (!png) return std::nullopt;
    std::optional<Bitmap> bitmap = decodePNG(*png);
    if (!bitmap || bitmap->width != width || bitmap->height != height) return std::nullopt;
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

PostScriptInterpreterSetup postScriptInterpreterSetup(const fs::path& folder) { return interpreterSetup(folder); }

std::string postScriptDrawingJob(const PostScriptBox& box, int width, int height, int factor) {
    return drawingJob(box, width, height, factor);
}

void preparePostScriptInterpreter() {
    if (gWaiting) return;
    auto started = std::make_unique<Interpreter>();
    if (started->start()) gWaiting = std::move(started);
}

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
