// ql-service: runs one Quick Look request and exits. The client (service_client.cpp) starts it
// with a stream socket on fd 3, writes the request there and reads the result back from it. The
// generator bundle is loaded here, so whatever it does (crash, hang, print) stays in this process:
// its standard output and error were pointed away from the client's standard output before we ran.
//
// A thumbnail goes back as pixels: the image data the generator gave is read here, where the
// codecs are loaded anyway, so that the client decodes nothing.
//
// The request ends with its client. The client ends this process's group at its deadline and
// removes the request's folder (fd 4, our TMPDIR); when the client itself is killed, this process
// sees the channel close, ends everything the request started, removes the folder and ends too.
//
// Exit status: 0 a result was written, 1 the generator set no result, 2 a bad request, 3 the
// bundle could not be loaded or gave no generator, 4 (leak-checked builds only) memory leaked.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/appkit/image_formats.hpp"
#include "platform/appkit/postscript_image_rep.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/leak_checking.hpp"
#include "platform/quicklook/discovery.hpp"
#include "platform/quicklook/plugin.hpp"
#include "platform/quicklook/requests.hpp"
#include "platform/quicklook/service_protocol.hpp"
#include "platform/system/child_process.hpp"

#if YF_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>

// fontconfig loses a few hundred bytes of its configuration once per process, the first time
// anything (poppler, for a PDF's fonts) looks up a font; that is the library's, not a request's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

using namespace platform;

namespace {

bool tracing() {
    const char* t = std::getenv("QL_SERVICE_TRACE");
    return t && *t;
}

void trace(const std::string& line) {
    if (tracing()) std::fprintf(stderr, "ql-service: %s\n", line.c_str());
}

constexpr int kLeakedStatus = 4;
// How long the children killed when the client has gone get to end before their folder goes.
constexpr std::chrono::milliseconds kChildrenEndPatience{500};

// What ties this process to its client: the channel, and the request's folder with the
// descriptor that holds it. Set once at the start, before the watching thread starts.
struct Client {
    int channel = -1;
    int folder = -1;
    std::filesystem::path folderPath;
} gClient;

// The client closes its end of the channel only after this process has ended: a channel closed at
// the far end means that the client has gone (killed, most likely) and nobody waits for the answer.
bool clientHasGone(int timeoutMs) {
    // A closed far end shows as POLLHUP whatever is asked for; the client's shutting down of its
    // sending side alone does not.
    pollfd p{gClient.channel, 0, 0};
    int n;
    while ((n = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    return n > 0 && (p.revents & (POLLHUP | POLLERR));
}

// The request is called off: everything it started ends, its folder goes, and so does this
// process, with whatever else is left in its group (which the client made for this request alone).
[[noreturn]] void endOrphanedRequest() {
    static std::mutex once;
    once.lock();  // never unlocked: a second caller waits for the first to end the process
    endChildrenForGood(kChildrenEndPatience);
    if (gClient.folder >= 0 && !gClient.folderPath.empty()) removeFolderOpenOn(gClient.folder, gClient.folderPath);
    if (::getpgrp() == ::getpid()) ::kill(0, SIGKILL);
    ::_exit(1);
}

[[noreturn]] void finish(int status) {
    // A client that went away while the request ran finds nothing left behind.
    if (gClient.channel >= 0 && clientHasGone(0)) endOrphanedRequest();
    // Skip the loaded bundle's static destructors: the request is over, and a generator that
    // crashes while shutting down must not turn a delivered result into a failure. Leak-checked
    // builds check here what exit would have checked: a request that leaks then fails, so that a
    // leaking generator fails the tests that run it.
#if YF_LEAK_CHECKED
    if (__lsan_do_recoverable_leak_check() != 0) status = kLeakedStatus;
#endif
    std::fflush(nullptr);
    ::_exit(status);
}

[[noreturn]] void fail(int status, const std::string& message) {
    std::fprintf(stderr, "ql-service: %s\n", message.c_str());
    finish(status);
}

// A descriptor the client handed over, moved out of the low numbers that the programs the generator
// starts are given, and kept from them: -1 when there is none.
int takeDescriptor(int fd) {
    if (::fcntl(fd, F_GETFD) < 0) return -1;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

bool isPostScriptDocument(const std::filesystem::path& file) {
    const std::optional<std::string> head = readFileHead(file, kImageSniffWindow);
    const std::optional<ImageFormat> format = head ? sniffImageFormat(*head) : std::nullopt;
    return format == ImageFormat::PostScript || format == ImageFormat::DOSEPS;
}

std::optional<std::string> readAll(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t r = ::read(fd, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return std::nullopt;
        if (r == 0) return bytes;
        if (bytes.size() + static_cast<std::size_t>(r) > service::kMaxMessageBytes) return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(r));
    }
}

// The picture of the image data a generator gave: TIFF, as ours gives, or PNG.
std::optional<Bitmap> thumbnailPicture(std::string_view data) {
    const std::optional<ImageFormat> format = sniffImageFormat(data);
    if (format == ImageFormat::TIFF) return decodeTIFF(data);
    if (format == ImageFormat::PNG) return decodePNG(data);
    return std::nullopt;
}

}  // namespace

int main() {
    // A client that has gone shows as a failed write, not as a signal that would end us before we
    // have cleaned up after the request. Programs we start get the default back.
    ::signal(SIGPIPE, SIG_IGN);
    gClient.channel = takeDescriptor(service::kChannelFd);
    if (gClient.channel < 0) fail(2, "no request channel on fd 3");
    gClient.folder = takeDescriptor(service::kRequestFolderFd);
    if (const char* folder = std::getenv("TMPDIR"); folder && gClient.folder >= 0) gClient.folderPath = folder;
    std::thread([] {
        if (clientHasGone(-1)) endOrphanedRequest();
    }).detach();

    auto bytes = readAll(gClient.channel);
    auto request = bytes ? service::decodeRequest(*bytes) : std::nullopt;
    if (!request) fail(2, "malformed request");
    // The programs the generator starts (gs) must be done well before the request's deadline, so
    // the request still answers, with another picture or with none, and the client still has time
    // for its part: they get four fifths of the time left.
    const auto timeLeft = std::max(request->timeLeft, std::chrono::milliseconds(0));
    setChildrenDeadline(std::chrono::steady_clock::now() + timeLeft * 4 / 5);

    // A PostScript document is most likely drawn by gs. Starting it now lets its start-up, most of
    // a small drawing's time, overlap loading the bundle and reading the document; a request that
    // draws no PostScript in the end leaves it to end with the request.
    if (isPostScriptDocument(request->file)) preparePostScriptInterpreter();

    auto generator = generatorInfoForBundle(request->bundle);
    if (!generator) fail(3, "not a generator bundle: " + request->bundle.string());
    void* handle = ::dlopen(generator->executablePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) fail(3, std::string("cannot load the generator: ") + ::dlerror());
    auto factory = reinterpret_cast<QLGeneratorFactoryFunction>(::dlsym(handle, generator->factoryFunction.c_str()));
    if (!factory) fail(3, "the generator has no function " + generator->factoryFunction);

    void* instance = factory(kCFAllocatorDefault, kQLGeneratorTypeID);
    if (!instance) fail(3, "the factory made no generator");
    auto unknown = static_cast<QLGeneratorInterfaceStruct**>(instance);
    LPVOID callbacks = nullptr;
    HRESULT hr = (*unknown)->QueryInterface(instance, CFUUIDGetUUIDBytes(kQLGeneratorCallbacksInterfaceID), &callbacks);
    if (hr != S_OK || !callbacks) {
        (*unknown)->Release(instance);
        fail(3, "the generator does not offer the generator callbacks");
    }
    auto generatorInterface = static_cast<QLGeneratorInterfaceStruct**>(callbacks);

    RequestDescription description{URL::fileURL(request->file.string()), request->contentType, request->options,
                                   request->bundle};
    const char* contentType = request->contentType ? request->contentType->c_str() : nullptr;
    const URL& url = description.url;
    std::optional<service::Result> result;
    if (request->kind == service::RequestKind::Thumbnail) {
        QLThumbnailRequest thumbnail(description, request->maximumSize);
        trace("calling GenerateThumbnailForURL");
        OSStatus status = (*generatorInterface)->GenerateThumbnailForURL(
            callbacks, &thumbnail, &url, contentType, &description.options, request->maximumSize);
        trace("GenerateThumbnailForURL returned " + std::to_string(status) +
              (thumbnail.imageData() ? " with an image" : " without an image"));
        if (thumbnail.imageData()) {
            if (std::optional<Bitmap> picture = thumbnailPicture(*thumbnail.imageData()))
                result = service::Result{{}, {}, thumbnail.properties(), std::move(picture)};
            else
                std::fprintf(stderr, "ql-service: the thumbnail image is neither a readable TIFF nor a readable PNG\n");
        }
    } else {
        QLPreviewRequest preview(description);
        trace("calling GeneratePreviewForURL");
        OSStatus status = (*generatorInterface)->GeneratePreviewForURL(callbacks, &preview, &url, contentType,
                                                                       &description.options);
        trace("GeneratePreviewForURL returned " + std::to_string(status) +
              (preview.data() ? " with a preview" : " without a preview"));
        if (preview.data())
            result = service::Result{*preview.data(), preview.contentType(), preview.properties(), std::nullopt};
    }
    // One release for the interface, one for the factory's reference.
    (*generatorInterface)->Release(callbacks);
    (*unknown)->Release(instance);

    if (!result) finish(1);
    auto encoded = service::encodeResult(*result);
    if (!encoded) fail(1, "the result cannot be sent");
    if (!writeAll(gClient.channel, *encoded)) fail(1, "the client went away");
    finish(0);
}
