// PostScript and EPS as an image representation. The PostScript is kept as it is (a file by its
// path, or bytes) and drawn by the `gs` program straight to pixels at the size it is asked for, as
// a PDF page is drawn by poppler: no PDF in between, and the work and memory follow the pixels
// asked for, never the size the document claims.
//
// The interpreter runs as a child process, never in ours: the input is untrusted and the
// interpreter is large. It runs with -dSAFER, without a shell, with an environment of ours alone,
// reading its job (the drawing's set-up, then the document) from a socket of ours and writing the
// picture to a pipe of ours, under a time limit, a memory limit and a file-size limit, and tied to
// us (see spawnChild): in our process group and killed if we end. It works in a private folder that
// goes when the drawing ends, where it may read the document and write nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/appkit/image_rep.hpp"

namespace platform {

// How long gs may take for one representation, all its drawings together. The Quick Look service
// allows a whole request 30 s, so this is well under that, and no drawing ever runs past the
// process's children deadline (childrenDeadline()) either. The environment variable overrides it
// (read as platform::timeLimitFromEnvironment reads it), which tests use to reach the limit quickly.
inline constexpr std::chrono::milliseconds kPostScriptTimeLimit{20000};
inline constexpr const char* kPostScriptTimeLimitVariable = "YF_POSTSCRIPT_TIMEOUT";
std::chrono::milliseconds postScriptTimeLimit();

// The address space gs may use. Its own needs are well under 100 MB; a drawing at the largest
// bitmap the platform allows is banded (drawn a strip at a time), so this stops only a document
// that allocates without end.
inline constexpr std::uint64_t kPostScriptMemoryLimit = std::uint64_t{768} << 20;

// Starts gs now for the next PostScript drawing this process makes, whatever it turns out to be:
// start-up is most of a small drawing's time, and a process that will likely draw PostScript (a
// service asked about a PostScript document) lets it overlap the work that comes before the
// drawing. The drawing then hands gs its job; a process that draws none leaves it waiting, to end
// with the process (it is a tied child). Does nothing when one is already waiting or gs cannot be
// started. Not thread-safe: for a process's main thread, before its work starts.
void preparePostScriptInterpreter();

// How gs runs for a drawing, given the private folder it is to run in: the whole argument vector
// (the job on standard input, the picture on standard output) and environment, where the document
// goes (a link to the file, or its bytes) and the working folder, to be made empty. For whoever
// runs gs as the drawing does, outside it (the benchmark's "gs alone").
struct PostScriptInterpreterSetup {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::filesystem::path document;
    std::filesystem::path workingFolder;
};
PostScriptInterpreterSetup postScriptInterpreterSetup(const std::filesystem::path& folder);

// The page of a document that gives no usable bounding box: US Letter, whatever paper size the
// machine is set to, so that a file is drawn alike everywhere.
inline constexpr Size kPostScriptDefaultPage{612, 792};

// The area a document draws in, in its own coordinates (points).
struct PostScriptBox {
    double llx = 0, lly = 0, urx = 0, ury = 0;
    double width() const { return urx - llx; }
    double height() const { return ury - lly; }
    friend bool operator==(const PostScriptBox&, const PostScriptBox&) = default;
};

// The job that draws the box to width x height pixels, at `factor` times that, reduced by gs.
std::string postScriptDrawingJob(const PostScriptBox& box, int width, int height, int factor);

// The bounding box a document's header comments give: "%%HiResBoundingBox" when it is usable, else
// "%%BoundingBox". Only the header is read (up to "%%EndComments" or the first line that is no
// comment; lines may end in CR, LF or CR LF); a box given as "(atend)" is the last one of the
// trailer. None when no usable box is given: four numbers with width and height above 0.
std::optional<PostScriptBox> postScriptBoundingBox(std::string_view header, std::string_view trailer = {});

// The PostScript section of a DOS EPS file (the binary header that Windows applications put before
// the PostScript and a TIFF or WMF preview). None when the header is not one or its section is
// empty or lies outside the bytes.
std::optional<std::string_view> dosEPSPostScript(std::string_view bytes);

class PostScriptImageRep : public ImageRep {
public:
    // None when the bytes or the file hold no PostScript: empty, or a DOS EPS whose PostScript
    // section is unusable (the rest of such a file is no PostScript and must not reach gs). A file
    // is handed to gs by its path, never copied, unless it is a DOS EPS; the bytes of a DOS EPS
    // file are read whole (under the platform's cap on whole-file reads).
    static std::shared_ptr<PostScriptImageRep> withData(std::string_view bytes);
    static std::shared_ptr<PostScriptImageRep> withContentsOfFile(const std::filesystem::path& path);

    // The bounding box, else the default page.
    const PostScriptBox& box() const { return box_; }
    Size size() const override { return {box_.width(), box_.height()}; }

    // gs draws the box to exactly pixelsWide x pixelsHigh, transparent where nothing is drawn. It
    // draws at twice that size and reduces, as long as the larger bitmap stays within the bitmap
    // limits, so thin strokes are not darkened by its anti-aliasing. The drawing is the document's
    // first page and ends when that has been shown. None when gs is missing, fails or reports a
    // PostScript error before the page is shown, runs out of time, gives a picture of another size
    // or draws nothing at all. The last drawing (or failure) is kept, so asking again for the same
    // size costs no second run.
    std::optional<Bitmap> render(int pixelsWide, int pixelsHigh) const override;

    struct Source;

private:
    PostScriptImageRep(std::shared_ptr<const Source> source, PostScriptBox box)
        : source_(std::move(source)), box_(box) {}

    std::shared_ptr<const Source> source_;
    PostScriptBox box_;
    // What the last drawing gave, and the end of the time all drawings of this representation
    // share (set at the first).
    struct Drawn {
        int pixelsWide = 0, pixelsHigh = 0;
        std::optional<Bitmap> bitmap;
    };
    mutable std::optional<Drawn> last_;
    mutable std::optional<std::chrono::steady_clock::time_point> budgetEnd_;
};

}  // namespace platform
