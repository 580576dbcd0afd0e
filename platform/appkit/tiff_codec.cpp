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
#include <vector>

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

// A picture this large, in the layout we write (strips of 8-bit RGBA, unassociated alpha, top row
// first), is read in bands side by side: decompressing a page is most of what making its PNG copy
// costs. The bands' strips are decoded apart (each strip is coded on its own) into their own rows.

bool isOurLayout(TIFF* t) {
    std::uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, orientation = ORIENTATION_TOPLEFT;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
    return !TIFFIsTiled(t) && TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits) && bits == 8 &&
           TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples) && samples == 4 &&
           TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar) && planar == PLANARCONFIG_CONTIG &&
           TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_RGB &&
           TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount == 1 && extra &&
           extra[0] == EXTRASAMPLE_UNASSALPHA && orientation == ORIENTATION_TOPLEFT;
}

// Strips first to first + count - 1 into their rows of the picture, premultiplied as libtiff's RGBA
// reader premultiplies (rounded to nearest); false when one cannot be read whole.
bool decodeStrips(std::string_view bytes, std::uint64_t maxPixels, tstrip_t first, tstrip_t count,
                  std::uint32_t rowsPerStrip, const Pixels& bitmap) {
    MemoryStream stream{bytes};
    auto tif = open(stream, "rm", maxPixels);
    if (!tif) return false;
    const std::size_t stride = std::size_t(bitmap.width) * 4;
    std::vector<std::uint8_t> strip(stride * rowsPerStrip);
    for (tstrip_t s = first; s < first + count; ++s) {
        const std::uint32_t top = s * rowsPerStrip;
        const std::uint32_t rows = std::min(rowsPerStrip, std::uint32_t(bitmap.height) - top);
        if (TIFFReadEncodedStrip(tif.get(), s, strip.data(), tmsize_t(stride * rows)) != tmsize_t(stride * rows))
            return false;
        for (std::uint32_t y = 0; y < rows; ++y) {
            const std::uint8_t* p = &strip[stride * y];
            std::uint32_t* out = &bitmap.pixels[std::size_t(top + y) * std::size_t(bitmap.width)];
            for (int x = 0; x < bitmap.width; ++x, p += 4) out[x] = premultiply({p[0], p[1], p[2], p[3]});
        }
    }
    return true;
}

bool decodeInBands(std::string_view bytes, TIFF* t, std::uint64_t maxPixels, unsigned threads, const Pixels& bitmap) {
    std::uint32_t rowsPerStrip = 0;
    if (!TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip == 0) return false;
    rowsPerStrip = std::min(rowsPerStrip, std::uint32_t(bitmap.height));
    const tstrip_t strips = TIFFNumberOfStrips(t);
    if (strips != (std::uint32_t(bitmap.height) + rowsPerStrip - 1) / rowsPerStrip) return false;
    const unsigned bands = bandCount(std::uint64_t(bitmap.width) * std::uint64_t(bitmap.height) * 4, strips, threads);
    if (bands < 2) return false;
    return runInBands(strips, bands, threads, [&](unsigned, tstrip_t first, tstrip_t count) {
        return decodeStrips(bytes, maxPixels, first, count, rowsPerStrip, bitmap);
    });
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
    // Where the bands cannot read every strip whole, the RGBA reader reads what it can, as always.
    if (std::uint64_t(w) * h * 4 >= kBandedBytes && isOurLayout(tif.get()) &&
        decodeInBands(bytes, tif.get(), target.maxPixels(), target.threads(), *bitmap))
        return true;
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, bitmap->pixels.data(), ORIENTATION_TOPLEFT, 0)) return false;
    // libtiff packs R in the low byte (ABGR as a word); Cairo wants ARGB. Both premultiplied.
    for (auto& p : bitmap->pixels) p = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
    return true;
}

// Strips of about this many bytes of pixels. LZW starts afresh at each strip: libtiff's default
// strips of 8 KB (two rows of a page) made a page's attachment twice the size, and cost more to read.
constexpr std::size_t kStripBytes = 64 * 1024;

// The fields of every TIFF we write, for `rows` rows of the picture; the strips hold rowsPerStrip
// rows each, or about kStripBytes when 0. The rows per strip in force.
std::uint32_t describe(TIFF* t, const SourcePixels& bitmap, std::uint32_t rows, bool uncompressed,
                       std::uint32_t rowsPerStrip) {
    std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(bitmap.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (uncompressed) {
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    } else {
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    if (rowsPerStrip == 0) rowsPerStrip = std::uint32_t(std::max<std::size_t>(1, kStripBytes / (std::size_t(bitmap.width) * 4)));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    return rowsPerStrip;
}

// Rows first to first + count - 1 of the picture, as scanlines 0 to count - 1.
bool writeRows(TIFF* t, const SourcePixels& bitmap, int first, int count) {
    std::vector<std::uint8_t> row(std::size_t(bitmap.width) * 4);
    for (int y = 0; y < count; ++y) {
        // A fresh row each time: the predictor rewrites the buffer it is given.
        for (int x = 0; x < bitmap.width; ++x) {
            RGBA8 c = unpremultiply(bitmap.at(x, first + y));
            std::uint8_t* p = &row[std::size_t(x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
        if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0) return false;
    }
    return true;
}

// A picture this large (kBandedBytes) is compressed in bands side by side too: LZW over a page
// (about 3 MB of pixels for a 900-pixel-high page) is most of what a one-page preview costs.

// The compressed strips of rows first to first + count - 1 (whole strips of rowsPerStrip rows, or
// the picture's last rows), coded as a TIFF of their own would code them.
std::optional<std::vector<std::string>> bandStrips(const SourcePixels& bitmap, int first, int count,
                                                   std::uint32_t rowsPerStrip) {
    std::string coded;
    {
        MemoryStream stream{{}, &coded};
        auto tif = open(stream, "wm", kDefaultMaxBitmapPixels);
        if (!tif) return std::nullopt;
        describe(tif.get(), bitmap, std::uint32_t(count), false, rowsPerStrip);
        if (!writeRows(tif.get(), bitmap, first, count) || !TIFFWriteDirectory(tif.get())) return std::nullopt;
    }
    MemoryStream stream{coded};
    auto tif = open(stream, "rm", kDefaultMaxBitmapPixels);
    if (!tif) return std::nullopt;
    std::vector<std::string> strips(TIFFNumberOfStrips(tif.get()));
    toff_t* sizes = nullptr;
    if (!TIFFGetField(tif.get(), TIFFTAG_STRIPBYTECOUNTS, &sizes) || !sizes) return std::nullopt;
    for (tstrip_t s = 0; s < strips.size(); ++s) {
        strips[s].resize(std::size_t(sizes[s]));
        if (TIFFReadRawStrip(tif.get(), s, strips[s].data(), tmsize_t(sizes[s])) != tmsize_t(sizes[s]))
            return std::nullopt;
    }
    return strips;
}

std::optional<std::string> encode(const SourcePixels& bitmap, YFEncodeOptions options) {
    std::string out;
    MemoryStream stream{{}, &out};
    // Writing allocates what the picture needs, whatever the cap on pictures read.
    auto tif = open(stream, "wm", kDefaultMaxBitmapPixels);
    if (!tif) return std::nullopt;
    TIFF* t = tif.get();
    const std::uint32_t rowsPerStrip = describe(t, bitmap, std::uint32_t(bitmap.height), options.uncompressed, 0);
    const std::uint64_t bytes = std::uint64_t(bitmap.width) * std::uint64_t(bitmap.height) * 4;
    const std::uint32_t strips = (std::uint32_t(bitmap.height) + rowsPerStrip - 1) / rowsPerStrip;
    const unsigned bands = bandCount(bytes, strips, options.threads);
    if (options.uncompressed || bands < 2) {
        if (!writeRows(t, bitmap, 0, bitmap.height)) return std::nullopt;
    } else {
        // LZW starts afresh at each strip and the predictor works within a row, so a band of whole
        // strips coded on its own gives the very strips one pass over the picture would: put
        // together unchanged, they make the same file.
        std::vector<std::optional<std::vector<std::string>>> coded(bands);
        const bool banded = runInBands(strips, bands, options.threads, [&](unsigned b, std::uint32_t firstStrip, std::uint32_t stripCount) {
            const int first = int(firstStrip * rowsPerStrip);
            const int count = std::min(int((firstStrip + stripCount) * rowsPerStrip), bitmap.height) - first;
            coded[b] = bandStrips(bitmap, first, count, rowsPerStrip);
            return coded[b].has_value();
        });
        if (!banded) return std::nullopt;
        tstrip_t strip = 0;
        for (const auto& band : coded) {
            for (const std::string& bytesOfStrip : *band)
                if (TIFFWriteRawStrip(t, strip++, const_cast<char*>(bytesOfStrip.data()), tmsize_t(bytesOfStrip.size())) < 0)
                    return std::nullopt;
        }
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
