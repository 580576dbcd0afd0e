// PNG through libpng: the PNG codec module (codec_module.hpp). Reading goes through the simplified
// interface, which handles every bit depth, palette, grey, tRNS and gamma case and reports failure
// in the image structure instead of longjmp-ing through our frames.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/appkit/codec_module_support.hpp"

namespace platform::codec {

namespace {

bool probe(std::string_view b, std::uint64_t, int* width, int* height) {
    if (b.size() < 24 || b.substr(12, 4) != "IHDR") return false;
    auto u32be = [&](std::size_t o) {
        return int(std::uint32_t(std::uint8_t(b[o])) << 24 | std::uint32_t(std::uint8_t(b[o + 1])) << 16 |
                   std::uint32_t(std::uint8_t(b[o + 2])) << 8 | std::uint8_t(b[o + 3]));
    };
    *width = u32be(16);
    *height = u32be(20);
    return true;
}

bool decode(std::string_view bytes, DecodeTarget& target) {
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    // The header is read: refuse a huge claimed size before anything is allocated for pixels.
    if (!target.allows(image.width, image.height)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    auto bitmap = target.make(int(image.width), int(image.height));
    if (!bitmap) return false;
    for (std::size_t i = 0; i < bitmap->pixels.size(); ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        bitmap->pixels[i] = premultiply({p[0], p[1], p[2], p[3]});
    }
    return true;
}

// Writing. Measured on the corpus (thumbnails, and the pages and swatch sheets of previews, 48 to
// 1440 pixels wide), libpng's defaults (a filter chosen row by row, zlib level 6) spend 3.5 times as
// long as giving every row the Paeth filter and letting zlib match runs only, for files of about the
// same size: pages and flat swatch sheets within a few percent, thumbnails a fifth larger; the
// filter search alone costs more than the compression. Up or Sub were faster still but made flat
// pictures three to seven times larger.
//
// Even so a page (a third of a one-page preview's time went into its PNG copy) is compressed in
// bands side by side, which libpng cannot do: each band's rows are filtered (with the row before
// the band, as one pass would) and deflated on their own, every band but the last ending on a byte
// boundary (a sync flush), so that the bands put together are one valid stream; its checksum is
// combined from theirs. The chunks around it (signature, header, sRGB, data, end) are the format's
// fixed layout; zlib does the compressing.
constexpr std::size_t kPaeth = 4;

std::uint32_t be32(std::string& out, std::uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
    return v;
}

void chunk(std::string& out, const char type[4], std::string_view data) {
    be32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(data);
    be32(out, std::uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.data() + start),
                                  uInt(out.size() - start))));
}

// Row y as straight (unassociated) RGBA bytes.
void rgbaRow(const SourcePixels& bitmap, int y, std::uint8_t* out) {
    for (int x = 0; x < bitmap.width; ++x) {
        const RGBA8 c = unpremultiply(bitmap.at(x, y));
        out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
        out += 4;
    }
}

// The Paeth filter of a row of 4-byte pixels against the row above it: each byte less the one of
// its left, upper and upper-left neighbours that a + b - c comes nearest (ties to the left, then the
// upper). Written without branches so that the compiler vectorises it: a page has millions of bytes.
void paethFilter(const std::uint8_t* here, const std::uint8_t* above, std::size_t stride, std::uint8_t* out) {
    for (std::size_t i = 0; i < stride && i < 4; ++i) out[i] = std::uint8_t(here[i] - above[i]);
    for (std::size_t i = 4; i < stride; ++i) {
        const int a = here[i - 4], b = above[i], c = above[i - 4];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int nearer = pb <= pc ? b : c;
        const int predicted = pa <= pb && pa <= pc ? a : nearer;
        out[i] = std::uint8_t(here[i] - predicted);
    }
}

// A deflate stream, ended however the band is left: a band's growing output can throw (no memory),
// and zlib's state (a few hundred kilobytes) would stay allocated.
class Deflater {
public:
    Deflater() { started_ = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_RLE) == Z_OK; }
    ~Deflater() {
        if (started_) deflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool started() const { return started_; }
    z_stream& stream() { return z_; }

private:
    z_stream z_{};
    bool started_ = false;
};

// Rows first to first + count - 1, each Paeth-filtered against the row above it, deflated as one
// piece of the picture's stream (raw deflate, no header); last ends the stream. Also their
// checksum (Adler-32 of the filtered bytes).
struct Band {
    std::string deflated;
    uLong adler = 0;
    uLong length = 0;
    bool ok = false;
};
Band deflateBand(const SourcePixels& bitmap, int first, int count, bool last) {
    Band band;
    const std::size_t stride = std::size_t(bitmap.width) * 4;
    // Row by row through one small buffer: the band's filtered rows whole would be as large as its
    // pixels, and memory first touched costs more than the filtering.
    std::vector<std::uint8_t> above(stride, 0), here(stride), filtered(stride + 1);
    if (first > 0) rgbaRow(bitmap, first - 1, above.data());
    Deflater deflater;
    if (!deflater.started()) return band;
    z_stream& z = deflater.stream();
    band.adler = adler32(0, nullptr, 0);
    band.deflated.resize(std::max<std::size_t>(stride, 1 << 16));
    z.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
    z.avail_out = uInt(band.deflated.size());
    int rc = Z_OK;
    filtered[0] = kPaeth;
    for (int y = 0; y < count && rc == Z_OK; ++y) {
        rgbaRow(bitmap, first + y, here.data());
        paethFilter(here.data(), above.data(), stride, filtered.data() + 1);
        std::swap(above, here);
        band.adler = adler32(band.adler, filtered.data(), uInt(filtered.size()));
        band.length += uLong(filtered.size());
        z.next_in = filtered.data();
        z.avail_in = uInt(filtered.size());
        const int flush = y + 1 < count ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        do {
            if (z.avail_out == 0) {  // the output grows by half each time it fills
                const std::size_t used = band.deflated.size();
                band.deflated.resize(used + used / 2);
                z.next_out = reinterpret_cast<Bytef*>(band.deflated.data() + used);
                z.avail_out = uInt(band.deflated.size() - used);
            }
            rc = deflate(&z, flush);
        } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0 || flush == Z_FINISH));
        // No progress possible with every byte taken and nothing more to write: not an error.
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && flush != Z_FINISH) rc = Z_OK;
    }
    band.ok = (last ? rc == Z_STREAM_END : rc == Z_OK) && z.avail_in == 0;
    band.deflated.resize(band.deflated.size() - z.avail_out);
    return band;
}

std::optional<std::string> encode(const SourcePixels& bitmap, YFEncodeOptions options) {
    const std::uint64_t bytes = std::uint64_t(bitmap.width) * std::uint64_t(bitmap.height) * 4;
    // Each band's filtered rows are counted in 32 bits by zlib.
    const std::uint64_t perBandLimit = std::uint64_t{1} << 30;
    unsigned bands = bandCount(bytes, std::uint32_t(bitmap.height), options.threads);
    while (bytes / bands > perBandLimit && bands < unsigned(bitmap.height)) ++bands;
    std::vector<Band> coded(bands);
    const bool banded = runInBands(std::uint32_t(bitmap.height), bands, options.threads, [&](unsigned b, std::uint32_t first, std::uint32_t count) {
        coded[b] = deflateBand(bitmap, int(first), int(count), b + 1 == bands);
        return coded[b].ok;
    });
    if (!banded) return std::nullopt;
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    be32(header, std::uint32_t(bitmap.width));
    be32(header, std::uint32_t(bitmap.height));
    header.append("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, adaptive filters, not interlaced
    chunk(out, "IHDR", header);
    chunk(out, "sRGB", std::string_view("\x00", 1));  // perceptual rendering intent
    uLong adler = adler32(0, nullptr, 0);
    for (unsigned b = 0; b < bands; ++b) {
        adler = adler32_combine(adler, coded[b].adler, z_off_t(coded[b].length));
        std::string data = b == 0 ? std::string("\x78\x01", 2) : std::string();  // deflate, 32 KB window
        data += coded[b].deflated;
        if (b + 1 == bands) be32(data, std::uint32_t(adler));
        chunk(out, "IDAT", data);
        coded[b].deflated = {};
    }
    chunk(out, "IEND", {});
    return out;
}

constexpr YFCodecModule kModule = codecModule<probe, decode, encode>();

}  // namespace

}  // namespace platform::codec

extern "C" __attribute__((visibility("default"))) const YFCodecModule* YFGetCodecModule() {
    return &platform::codec::kModule;
}
