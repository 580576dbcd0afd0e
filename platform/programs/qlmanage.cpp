// qlmanage: asks the Quick Look service for thumbnails (-t) or previews (-p) of files and writes
// them into a folder, for trying generators from the command line.
//
//   qlmanage -t|-p [-s size] [-o folder] [-g generator.qlgenerator] [-c content-type] file...
//
// -t writes "<folder>/<file name>.png"; -p writes "<folder>/<file name>.qlpreview/Preview.html"
// with every attachment beside it and the page's "cid:" references pointing at those files. A TIFF
// attachment also gets a PNG copy "<name>.png" that the page points at instead: the platform's
// own web view shows TIFF, but of the browsers a Linux user opens the page with, none does.
//
// A result is written whole or not at all: the thumbnail through a temporary file renamed into
// place, the preview folder built beside its final name and put in its place when complete. A
// failure (a full disk) leaves an older result as it was and nothing of the new one, and so does
// Ctrl-C, a hang-up or a kill (SIGINT, SIGHUP, SIGTERM): what was written so far is taken back
// before qlmanage ends as the signal asks. A preview folder left half built by a qlmanage that
// could not take it back (SIGKILL) is removed by the next preview written to the same name. The
// output names are qlmanage's own: whatever holds one (a link, dangling or not, a pipe) is
// replaced, never followed or written through. Each file's request has one deadline
// (QL_SERVICE_TIMEOUT, 30 s by default) for all of it, the writing here included: past it the file
// gets no result. A file without a result gets one line on standard error that says why.
// Exit status: 0 when every file gave its result, 1 when one did not, 2 for a bad command line.
#include <fcntl.h>
#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/appkit/bitmap_drawing.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/foundation/escapes.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/generator_search_path.hpp"
#include "platform/foundation/thread_budget.hpp"
#include "platform/quicklook/requests.hpp"
#include "platform/quicklook/service_client.hpp"

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr double kDefaultThumbnailSize = 128;
constexpr double kMaximumThumbnailSize = 16384;
constexpr std::string_view kPreviewFileName = "Preview.html";

void usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s -t|-p [-s size] [-o folder] [-g generator] [-c content-type] file...\n"
                 "  -t  write a thumbnail of each file as <folder>/<file name>.png\n"
                 "  -p  write a preview of each file into <folder>/<file name>.qlpreview\n"
                 "  -s  largest thumbnail side in pixels (default %g)\n"
                 "  -o  output folder (default the current folder)\n"
                 "  -g  the generator bundle to use instead of the installed ones\n"
                 "  -c  the content type to use instead of the one of the file name\n",
                 program, kDefaultThumbnailSize);
}

// A file of the preview folder being built. Not synced one by one as a replaced file is: the
// folder is put in place whole or not at all, and a sync of each picture of a many-page preview
// would cost milliseconds a file for a preview that is made again when it is lost.
bool writeNewFile(const fs::path& path, std::string_view bytes) {
    int fd = createFileInFolderBeingBuilt(path);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, bytes);
    return ::close(fd) == 0 && ok;
}

bool inTime(RequestClock::time_point deadline) { return RequestClock::now() < deadline; }

// The folders searched for generators, and where QL_GENERATOR_PATH stands, for a file that none
// handles: a generator missing from the search path is the usual cause.
std::string searchedFolders() {
    std::string text;
    for (const fs::path& folder : generatorSearchPath()) text += (text.empty() ? "" : ", ") + folder.string();
    const char* variable = std::getenv("QL_GENERATOR_PATH");
    return text +
           (variable ? "; QL_GENERATOR_PATH is \"" + std::string(variable) + "\"" : "; QL_GENERATOR_PATH is not set");
}

// What a file that gets no result says: one line with the reason.
bool noResult(const char* what, const fs::path& file, const RequestFailure& failure) {
    using Reason = RequestFailure::Reason;
    std::string why;
    switch (failure.reason) {
    case Reason::MissingFile: why = "no such file"; break;
    case Reason::UnreadableFile: why = "the file cannot be read: " + failure.detail; break;
    case Reason::NoGenerator:
        why = "no generator handles its type" + (failure.detail.empty() ? "" : " \"" + failure.detail + "\"") +
              " (searched " + searchedFolders() + ")";
        break;
    case Reason::TimedOut: {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", std::chrono::duration<double>(serviceTimeout()).count());
        why = std::string("the request took longer than ") + seconds + " s";
        break;
    }
    case Reason::NoResult: why = std::string("the generator gave no ") + what; break;
    case Reason::ServiceFailed: why = failure.detail; break;
    }
    std::fprintf(stderr, "qlmanage: no %s for %s: %s\n", what, file.c_str(), why.c_str());
    return false;
}

// Past the deadline while handling the request's answer here.
bool tooLate(const char* what, const fs::path& file) {
    return noResult(what, file, {RequestFailure::Reason::TimedOut, {}});
}

bool writeThumbnail(const fs::path& file, const fs::path& folder, double size, const RequestTarget& target) {
    const RequestClock::time_point deadline = requestDeadline();
    RequestFailure failure;
    auto result = runThumbnailRequest(file, {size, size}, {}, target, deadline, &failure);
    if (!result) return noResult("thumbnail", file, failure);
    Bitmap bitmap = std::move(result->picture);
    // Scale down to fit the requested size; a smaller picture keeps its size.
    double scale = std::min({1.0, size / bitmap.width, size / bitmap.height});
    if (scale < 1.0) {
        int w = std::max(1, static_cast<int>(std::lround(bitmap.width * scale)));
        int h = std::max(1, static_cast<int>(std::lround(bitmap.height * scale)));
        auto scaled = scaleBitmap(bitmap, w, h);
        if (!scaled) {
            std::fprintf(stderr, "qlmanage: cannot scale the thumbnail of %s\n", file.c_str());
            return false;
        }
        bitmap = std::move(*scaled);
    }
    auto png = encodePNG(bitmap);
    if (!inTime(deadline)) return tooLate("thumbnail", file);
    fs::path out = folder / (file.filename().string() + ".png");
    if (!png) {
        std::fprintf(stderr, "qlmanage: cannot write %s\n", out.c_str());
        return false;
    }
    // Unsynced, as the preview's files are: a thumbnail lost to a crash of the machine is made
    // again, and the rename alone keeps readers from seeing part of one. The name is ours: a link
    // there (one left in a shared folder by another user) is replaced, never followed.
    AtomicFileWriter writer(out, Durability::Unsynced, DestinationName::Derived);
    if (!writer.isOpen() || !writer.commit(*png)) {
        std::fprintf(stderr, "qlmanage: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
        return false;
    }
    std::printf("%s: thumbnail %dx%d written to %s\n", file.c_str(), bitmap.width, bitmap.height, out.c_str());
    return true;
}

// Attachment names come from the generator and become file names: one plain name inside the
// preview folder, nothing that reaches outside it or replaces the page.
bool isSafeAttachmentName(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." && name != kPreviewFileName &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The name as it stands in a relative link: bytes outside the unreserved set are escaped.
std::string linkText(std::string_view name) { return percentEscaped(name); }

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

struct Attachment {
    std::string name;
    const Data* data;
    std::string linkedFile;  // the file the page's references lead to
    std::string_view bytes() const { return {reinterpret_cast<const char*>(data->data()), data->size()}; }
};

// The PNG copies of the TIFF attachments, made side by side in the folder being built: a preview
// of many pages carries as many large pictures. The copies share the process's threads with the
// codecs' bands (thread_budget.hpp): many pages run a page a thread, a single page gets its bands.
// An attachment that is no readable TIFF keeps its page link. No copy is begun past the deadline,
// nor after one could not be written: that one's name is given back, to fail the preview.
std::optional<std::string> writeBrowserCopies(std::vector<Attachment>& attachments, const fs::path& out,
                                              RequestClock::time_point deadline) {
    std::set<std::string> taken;
    for (const auto& a : attachments) taken.insert(a.name);
    std::vector<Attachment*> work;
    for (auto& a : attachments) {
        const std::string copy = a.name + ".png";
        const std::string_view magic = a.bytes().substr(0, 4);
        const bool tiff = magic == std::string_view("II*\0", 4) || magic == std::string_view("MM\0*", 4);
        if (!tiff || !isSafeAttachmentName(copy) || !taken.insert(copy).second) continue;
        work.push_back(&a);
    }
    std::atomic<std::size_t> next{0};
    std::atomic<const Attachment*> unwritten{nullptr};
    auto convert = [&] {
        for (std::size_t i; inTime(deadline) && !unwritten && (i = next++) < work.size();) {
            Attachment& a = *work[i];
            auto bitmap = decodeTIFF(a.bytes());
            auto png = bitmap ? encodePNG(*bitmap) : std::nullopt;
            if (!png) continue;
            if (writeNewFile(out / (a.name + ".png"), *png)) a.linkedFile = a.name + ".png";
            else unwritten = &a;
        }
    };
    runSideBySide(work.size(), convert);
    if (const Attachment* a = unwritten.load()) return a->name + ".png";
    return std::nullopt;
}

bool writePreview(const fs::path& file, const fs::path& folder, const RequestTarget& target) {
    const RequestClock::time_point deadline = requestDeadline();
    RequestFailure failure;
    auto result = runPreviewRequest(file, {}, target, deadline, &failure);
    if (!result) return noResult("preview", file, failure);
    const fs::path out = folder / (file.filename().string() + ".qlpreview");
    AtomicFolderWriter built(out);
    if (!built.isOpen()) {
        std::fprintf(stderr, "qlmanage: cannot make %s: %s\n", out.c_str(), std::strerror(errno));
        return false;
    }
    auto cannotWrite = [&](const std::string& name) {
        std::fprintf(stderr, "qlmanage: cannot write %s\n", (out / name).c_str());
        return false;
    };

    std::vector<Attachment> attachments;
    if (const Dictionary* list = result->properties.dictionary(kQLPreviewPropertyAttachmentsKey)) {
        for (const auto& [name, record] : *list) {
            const Dictionary* d = record.dictionary();
            const Value* data = d ? d->get(kQLPreviewPropertyAttachmentDataKey) : nullptr;
            if (!data || !data->data()) continue;
            if (!isSafeAttachmentName(name)) {
                std::fprintf(stderr, "qlmanage: skipping an attachment with an unusable name\n");
                continue;
            }
            attachments.push_back({name, data->data(), name});
        }
    }
    for (const auto& a : attachments) {
        if (!inTime(deadline)) return tooLate("preview", file);
        if (!writeNewFile(built.path() / a.name, a.bytes())) return cannotWrite(a.name);
    }
    const bool html = result->contentType == kUTTypeHTML;
    if (html) {
        if (auto unwritten = writeBrowserCopies(attachments, built.path(), deadline)) return cannotWrite(*unwritten);
    }

    std::string page = result->data;
    if (html) {
        // Longest names first, so that a name that begins another name cannot take its place.
        std::sort(attachments.begin(), attachments.end(),
                  [](const auto& a, const auto& b) { return a.name.size() > b.name.size(); });
        for (const auto& a : attachments) replaceAll(page, "cid:" + a.name, linkText(a.linkedFile));
    }
    const std::string pageName = html ? std::string(kPreviewFileName) : std::string("Preview.data");
    if (!inTime(deadline)) return tooLate("preview", file);
    if (!writeNewFile(built.path() / pageName, page)) return cannotWrite(pageName);
    if (!inTime(deadline)) return tooLate("preview", file);
    if (!built.commit()) {
        std::fprintf(stderr, "qlmanage: cannot put the preview in place at %s\n", out.c_str());
        return false;
    }
    std::printf("%s: preview written to %s\n", file.c_str(), (out / pageName).c_str());
    return true;
}

// Ctrl-C, a hang-up and a kill end qlmanage as they would, but only once what it has written so
// far is taken back (callOffWrites), as a failure takes it back. Removing a folder is no work for a
// signal handler, so these signals are blocked in every thread (blocked here, before the first
// thread starts, and inherited by each) and taken by a thread of their own. A signal that was
// ignored when qlmanage started (nohup, a background job) stays ignored. The service and the
// programs it starts are spawned with no signal blocked.
void takeEndingSignalsInAThreadOfTheirOwn() {
    sigset_t ending;
    sigemptyset(&ending);
    bool any = false;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        sigaddset(&ending, signal);
        any = true;
    }
    if (!any || ::pthread_sigmask(SIG_BLOCK, &ending, nullptr) != 0) return;
    try {
        std::thread([ending] {
            int signal = 0;
            while (::sigwait(&ending, &signal) != 0) {
            }
            callOffWrites();
            // Ended by the signal itself, so that whoever waits for qlmanage sees how it ended.
            ::signal(signal, SIG_DFL);
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, signal);
            ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
            ::raise(signal);
            ::_exit(128 + signal);
        }).detach();
    } catch (const std::system_error&) {
        ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);  // no thread to take them: as before
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool thumbnails = false, previews = false;
    double size = kDefaultThumbnailSize;
    fs::path folder = ".";
    RequestTarget target;
    int c;
    while ((c = ::getopt(argc, argv, "tps:o:g:c:h")) != -1) {
        switch (c) {
        case 't': thumbnails = true; break;
        case 'p': previews = true; break;
        case 's': {
            char* end = nullptr;
            size = std::strtod(optarg, &end);
            if (end == optarg || *end || !std::isfinite(size) || size < 1 || size > kMaximumThumbnailSize) {
                std::fprintf(stderr, "qlmanage: invalid size: %s\n", optarg);
                return 2;
            }
            break;
        }
        case 'o': folder = optarg; break;
        case 'g': target.generatorBundle = fs::path(optarg); break;
        case 'c': target.contentType = std::string(optarg); break;
        case 'h': usage(argv[0]); return 0;
        default: usage(argv[0]); return 2;
        }
    }
    if ((!thumbnails && !previews) || optind >= argc) {
        usage(argv[0]);
        return 2;
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "qlmanage: no such folder: %s\n", folder.c_str());
        return 2;
    }
    if (target.generatorBundle && !fs::is_directory(*target.generatorBundle, ec)) {
        std::fprintf(stderr, "qlmanage: no such generator: %s\n", target.generatorBundle->c_str());
        return 2;
    }
    takeEndingSignalsInAThreadOfTheirOwn();
    bool allDone = true;
    for (int i = optind; i < argc; ++i) {
        fs::path file = argv[i];
        if (thumbnails) allDone = writeThumbnail(file, folder, size, target) && allDone;
        if (previews) allDone = writePreview(file, folder, target) && allDone;
    }
    return allDone ? 0 : 1;
}
