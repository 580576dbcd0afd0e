// Small generator bundles for the service's tests, one behaviour each (YF_TEST_BEHAVIOUR):
//   image  - a thumbnail of a known 3 x 2 picture, and an HTML preview with attachments
//   noisy  - the same, after writing to its standard output and error and starting a helper
//            process that never ends (its process id goes to $YF_TEST_HELPER_PID_FILE)
//   crash  - dies of a signal inside the callback
//   hang   - never returns
//   picture - a thumbnail of a 200 x 150 picture with detail in it (for scaling and quality)
//   leaky  - the same as image, after losing memory it allocated
// Whatever the behaviour, a callback first waits at the gate when $YF_TEST_GATE names a FIFO: until
// the test has opened it for writing and closed it again, so that the test can act while the
// service is at work. $YF_TEST_THUMBNAIL_DATA set to "png" hands over the thumbnail as PNG instead
// of TIFF; set to "gif", as GIF.
// The frame here is deliberately minimal: one static table, a count, no registry.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/appkit/image_formats.hpp"
#include "platform/quicklook/plugin.hpp"
#include "platform/quicklook/requests.hpp"

using namespace platform;

#define BEHAVIOUR_IS(name) (std::string_view(YF_TEST_BEHAVIOUR) == name)

namespace {

struct Instance {
    QLGeneratorInterfaceStruct* table;
    std::atomic<ULONG> count;
};

// The known picture: opaque red, green, blue over opaque white, black, half-transparent grey.
std::string knownTIFF() {
    auto bitmap = Bitmap::make(3, 2);
    if (!bitmap) return {};
    const std::uint32_t pixels[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0x80404040};
    std::copy(std::begin(pixels), std::end(pixels), bitmap->pixels.begin());
    return encodeTIFF(*bitmap).value_or(std::string{});
}

// Every pixel differs, so lossy quality settings show in the encoded size.
std::string detailedTIFF() {
    auto bitmap = Bitmap::make(200, 150);
    if (!bitmap) return {};
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            bitmap->at(x, y) = premultiply({std::uint8_t(x * 7 + y), std::uint8_t(y * 13 ^ x), std::uint8_t(x * y), 255});
    return encodeTIFF(*bitmap).value_or(std::string{});
}

void waitAtTheGate() {
    const char* gate = std::getenv("YF_TEST_GATE");
    if (!gate || !*gate) return;
    const int fd = ::open(gate, O_RDONLY | O_CLOEXEC);  // returns once the test has it open
    if (fd < 0) return;
    char c;
    while (::read(fd, &c, 1) > 0) {
    }
    ::close(fd);
}

void misbehave() {
    waitAtTheGate();
    if (BEHAVIOUR_IS("noisy")) {
        std::printf("noise on standard output\n");
        std::fflush(stdout);
        ssize_t ignored = ::write(1, "raw noise\n", 10);
        (void)ignored;
        std::fprintf(stderr, "noise on standard error\n");
        pid_t helper = ::fork();
        if (helper == 0) {
            for (;;) ::pause();
        }
        if (const char* pidFile = std::getenv("YF_TEST_HELPER_PID_FILE")) std::ofstream(pidFile) << helper << "\n";
    } else if (BEHAVIOUR_IS("crash")) {
        ::raise(SIGSEGV);
    } else if (BEHAVIOUR_IS("hang")) {
        for (;;) ::pause();
    } else if (BEHAVIOUR_IS("leaky")) {
        // Many blocks, each dropped at once: the leak checker scans the stack conservatively, and
        // a stale copy of one pointer there must not hide the whole leak.
        for (int i = 0; i < 64; ++i) {
            volatile char* lost = static_cast<char*>(std::malloc(100));
            lost[0] = 1;
        }
    }
}

OSStatus thumbnail(void*, QLThumbnailRequestRef request, CFURLRef, CFStringRef, CFDictionaryRef, CGSize) {
    misbehave();
    std::string data = BEHAVIOUR_IS("picture") ? detailedTIFF() : knownTIFF();
    if (const char* format = std::getenv("YF_TEST_THUMBNAIL_DATA"); format && *format) {
        const auto picture = decodeTIFF(data);
        const std::string_view wanted = format;
        data = (wanted == "png" ? encodePNG(*picture) : encodeGIF(*picture)).value_or(std::string{});
    }
    Dictionary properties{{"test", Value(std::string(YF_TEST_BEHAVIOUR))}};
    QLThumbnailRequestSetImageWithData(request, data, &properties);
    return noErr;
}

OSStatus preview(void*, QLPreviewRequestRef request, CFURLRef url, CFStringRef contentType, CFDictionaryRef) {
    misbehave();
    auto attachment = [](std::string_view bytes) {
        return Value(Dictionary{{std::string(kQLPreviewPropertyMIMETypeKey), Value("image/tiff")},
                                {std::string(kQLPreviewPropertyAttachmentDataKey),
                                 Value(Data(bytes.begin(), bytes.end()))}});
    };
    Dictionary attachments{
        {"Page_1.tiff", attachment(knownTIFF())},
        {"Page_10.tiff", attachment("ten")},
        {"odd name.png", attachment("odd")},
        {"../escape.tiff", attachment("escape")},
        {"Preview.html", attachment("replaces the page")},
    };
    std::string page = "<html><body><p>" + (url ? url->path() : std::string()) + "</p><p>" +
                       (contentType ? contentType : "none") +
                       "</p><img src=\"cid:Page_1.tiff\"><img src=\"cid:Page_10.tiff\">"
                       "<img src=\"cid:odd name.png\"><img src=\"cid:../escape.tiff\"></body></html>";
    auto bundle = QLPreviewRequestGetGeneratorBundle(request);
    Dictionary properties{{std::string(kQLPreviewPropertyAttachmentsKey), Value(std::move(attachments))},
                          {std::string(kQLPreviewPropertyWidthKey), Value(912.0f)},
                          {std::string(kQLPreviewPropertyHeightKey), Value(852.0f)},
                          {"bundleFound", Value(bundle != nullptr)}};
    QLPreviewRequestSetDataRepresentation(request, page, kUTTypeHTML, &properties);
    return noErr;
}

void cancelThumbnail(void*, QLThumbnailRequestRef) {}
void cancelPreview(void*, QLPreviewRequestRef) {}
HRESULT queryInterface(void* self, REFIID iid, LPVOID* ppv);
ULONG addRef(void* self) { return ++static_cast<Instance*>(self)->count; }
ULONG release(void* self) {
    auto* instance = static_cast<Instance*>(self);
    ULONG left = --instance->count;
    if (left == 0) delete instance;
    return left;
}

QLGeneratorInterfaceStruct table = {nullptr,   queryInterface,  addRef,  release,
                                    thumbnail, cancelThumbnail, preview, cancelPreview};

HRESULT queryInterface(void* self, REFIID iid, LPVOID* ppv) {
    if (UUID::fromBytes(iid) == kQLGeneratorCallbacksInterfaceIDValue) {
        addRef(self);
        *ppv = self;
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* TestGeneratorFactory(CFAllocatorRef, CFUUIDRef type) {
    if (!CFEqual(type, kQLGeneratorTypeID)) return nullptr;
    return new Instance{&table, 1};
}
