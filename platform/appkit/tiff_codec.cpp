// TIFF through libtiff, from and to memory: the TIFF codec module (codec_module.hpp).
//
// Decoding goes through libtiff's RGBA interface, which reads every photometric and sample layout
// it knows (strips or tiles, palette, grey, CMYK, YCbCr, 16-bit) and hands back associated
// (premultiplied) alpha: unassociated alpha is multiplied in by libtiff itself. Encoding writes
// straight RGBA marked as unassociated alpha, which that decoder multiplies back.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/appkit/codec_module_support.hpp"

namespace platform::codec {

namespace {

// A TIFF stream over memory. Reading borrows the bytes; writing grows `out`.
struct MemoryStream {
    std::string_view in;
    std::string* out = nullptr;
    std::uint64_t pos = 0;

    std::uint64_t size() const { return out ? out->size() : in.size(); }
};

tmsize_t streamRead(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<MemoryStream*>(h);
    if (n < 0 || s->out) return -1;
    std::uint64_t avail = s->pos < s->in.size() ? s->in.size() - s->pos : 0;
    auto count = std::min<std::uint64_t>(avail, std::uint64_t(n));
    std::memcpy(buf, s->in.data() + s->pos, count);
    s->pos += count;
    return tmsize_t(count);
}

tmsize_t streamWrite(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<MemoryStream*>(h);
    if (n < 0 || !s->out) return -1;
    if (s->pos > s->out->size()) s->out->resize(s->pos, '\0');
    std::uint64_t overlap = std::min<std::uint64_t>(s->out->size() - s->pos, std::uint64_t(n));
    std::memcpy(s->out->data() + s->pos, buf, overlap);
    s->out->append(static_cast<const char*>(buf) + overlap, std::size_t(n) - overlap);
    s->pos += std::uint64_t(n);
    return n;
}

toff_t streamSeek(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<MemoryStream*>(h);
    std::uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->pos : s->size();
    // Offsets arrive unsigned: a backward SEEK_CUR wraps around and lands below base, and one
    // before the start wraps to a huge value that the bound below refuses.
    std::uint64_t target = base + off;
    if (target > (std::uint64_t(1) << 40)) return toff_t(-1);
    s->pos = target;
    return target;
}

int streamClose(thandle_t) { return 0; }
toff_t streamSize(thandle_t h) { return static_cast<MemoryStream*>(h)->size(); }
int streamMap(thandle_t, void**, toff_t*) { return 0; }
void streamUnmap(thandle_t, void*, toff_t) {}

int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle open(MemoryStream& stream, const char* mode, std::uint64_t maxPixels) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, quiet, nullptr);
    // One allocation may hold a bitmap at the limit plus a little; hostile strip sizes fail early.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(maxPixels * 4 + 65536));
    TIFF* t = TIFFClientOpenExt("memory", mode, &stream, streamRead, streamWrite, streamSeek, streamClose,
                                streamSize, streamMap, streamUnmap, opts);
    TIFFOpenOptionsFree(opts);
    return TiffHandle(t);
}

bool decode(std::string_view bytes, DecodeTarget& target) {
    if (bytes.size() < 8) return false;
    MemoryStream stream{bytes};
    // "m": never memory-map (there is no file).
    auto tif = open(stream, "rm", target.maxPixels());
    if (!tif) return false;
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h))
        return false;
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), message)) return false;
    if (!target.allows(w, h)) return false;
    auto bitmap = target.make(int(w), int(h));
    if (!bitmap) return false;
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, bitmap->pixels.data(), ORIENTATION_TOPLEFT, 0)) return false;
    // libtiff packs R in the low byte (ABGR as a word); Cairo wants ARGB. Both premultiplied.
    for (auto& p : bitmap->pixels) p = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
    return true;
}

std::optional<std::string> encode(const SourcePixels& bitmap, YFEncodeOptions options) {
    std::string out;
    MemoryStream stream{{}, &out};
    // Writing allocates what the picture needs, whatever the cap on pictures read.
    auto tif = open(stream, "wm", kDefaultMaxBitmapPixels);
    if (!tif) return std::nullopt;
    TIFF* t = tif.get();
    std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(bitmap.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(bitmap.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (options.uncompressed) {
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    } else {
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    std::vector<std::uint8_t> row(std::size_t(bitmap.width) * 4);
    for (int y = 0; y < bitmap.height; ++y) {
        // A fresh row each time: the predictor rewrites the buffer it is given.
        for (int x = 0; x < bitmap.width; ++x) {
            RGBA8 c = unpremultiply(bitmap.at(x, y));
            std::uint8_t* p = &row[std::size_t(x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
        if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0) return std::nullopt;
    }
    if (!TIFFWriteDirectory(t)) return std::nullopt;
    tif.reset();  // flushes
    return out;
}

bool probe(std::string_view bytes, std::uint64_t maxPixels, int* width, int* height) {
    MemoryStream stream{bytes};
    auto tif = open(stream, "rm", maxPixels);
    std::uint32_t w = 0, h = 0;
    if (!tif || !TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h))
        return false;
    // Sides beyond what a bitmap may have are reported just past the limit, which callers refuse.
    auto side = [](std::uint32_t v) { return int(std::min<std::uint32_t>(v, kMaxBitmapSide + 1u)); };
    *width = side(w);
    *height = side(h);
    return true;
}

constexpr YFCodecModule kModule = codecModule<probe, decode, encode>();

}  // namespace

}  // namespace platform::codec

extern "C" __attribute__((visibility("default"))) const YFCodecModule* YFGetCodecModule() {
    return &platform::codec::kModule;
}
