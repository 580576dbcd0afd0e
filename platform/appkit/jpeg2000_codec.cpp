// JPEG 2000 through OpenJPEG: read as a JP2 file or a bare codestream, written as JP2. Quality
// 1.0 is lossless (the reversible wavelet); below that the irreversible wavelet with a
// compression ratio that grows tenfold for each half step down: 0.5 asks for 10:1, 0.0 for 100:1.
// The JPEG 2000 codec module (codec_module.hpp).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include <openjpeg.h>

#include "platform/appkit/codec_module_support.hpp"
#include "platform/foundation/byte_reader.hpp"

namespace platform::codec {
namespace {

// The codec writes box lengths by seeking back, so the memory sink supports seeks.
struct Sink {
    std::string bytes;
    std::size_t position = 0;
};

OPJ_SIZE_T sinkWrite(void* buffer, OPJ_SIZE_T size, void* user) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->position + size > sink->bytes.size()) sink->bytes.resize(sink->position + size);
    std::memcpy(sink->bytes.data() + sink->position, buffer, size);
    sink->position += size;
    return size;
}

OPJ_OFF_T sinkSkip(OPJ_OFF_T count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    if (count < 0 && std::size_t(-count) > sink->position) return -1;
    sink->position = std::size_t(OPJ_OFF_T(sink->position) + count);
    if (sink->position > sink->bytes.size()) sink->bytes.resize(sink->position);
    return count;
}

OPJ_BOOL sinkSeek(OPJ_OFF_T offset, void* user) {
    auto* sink = static_cast<Sink*>(user);
    if (offset < 0) return OPJ_FALSE;
    sink->position = std::size_t(offset);
    if (sink->position > sink->bytes.size()) sink->bytes.resize(sink->position);
    return OPJ_TRUE;
}

// Reading: the bytes as a stream with seeks, bounded by their length.
struct Source {
    std::string_view bytes;
    std::size_t position = 0;
};

OPJ_SIZE_T sourceRead(void* buffer, OPJ_SIZE_T size, void* user) {
    auto* source = static_cast<Source*>(user);
    const std::size_t left = source->bytes.size() - source->position;
    if (left == 0) return OPJ_SIZE_T(-1);  // the end, as the library expects it said
    const std::size_t n = std::min<std::size_t>(size, left);
    std::memcpy(buffer, source->bytes.data() + source->position, n);
    source->position += n;
    return n;
}

OPJ_OFF_T sourceSkip(OPJ_OFF_T count, void* user) {
    auto* source = static_cast<Source*>(user);
    if (count < 0) {
        if (std::uint64_t(-count) > source->position) return -1;
        source->position -= std::size_t(-count);
        return count;
    }
    const std::size_t n =
        std::size_t(std::min<std::uint64_t>(std::uint64_t(count), source->bytes.size() - source->position));
    source->position += n;
    return OPJ_OFF_T(n);
}

OPJ_BOOL sourceSeek(OPJ_OFF_T offset, void* user) {
    auto* source = static_cast<Source*>(user);
    if (offset < 0 || std::uint64_t(offset) > source->bytes.size()) return OPJ_FALSE;
    source->position = std::size_t(offset);
    return OPJ_TRUE;
}

void quiet(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};

// The codec with its header read: the bytes stay borrowed by the source for as long as the
// reader lives.
struct Reader {
    Source source;
    std::unique_ptr<opj_codec_t, CodecDeleter> codec;
    std::unique_ptr<opj_stream_t, StreamDeleter> stream;
    std::unique_ptr<opj_image_t, ImageDeleter> image;
    int width = 0, height = 0;
};

constexpr std::string_view kJP2Signature{"\0\0\0\x0cjP  \r\n\x87\n", 12};
// Beyond a colour picture with alpha a file holds nothing we draw; components are decoded whole,
// so a file claiming thousands of them must not get that far.
constexpr OPJ_UINT32 kMaxComponents = 4;
constexpr OPJ_UINT32 kMaxPrecision = 16;

// OpenJPEG sets up every tile's coding parameters (about 10 KB each, more with every component)
// while it reads the main header, before it tells the size: a 130-byte codestream claiming
// 8000 x 8000 pixels in 32 x 32 tiles cost a gigabyte and half a minute. So the size segment is
// read here first. Every tile has at least one tile-part (a 12-byte SOT segment and a
// 2-byte SOD marker), so a file holds at most one tile per 14 bytes; and tiles of 128 x 128
// pixels, the smallest in common use, fill the pixel cap with 4096.
constexpr std::uint64_t kMinTilePartBytes = 14;
constexpr std::uint64_t kMaxTiles = 4096;

// The bare codestream: the bytes themselves, or a JP2 file's contiguous-codestream box.
std::optional<std::string_view> codestreamOf(std::string_view bytes, bool jp2) {
    if (!jp2) return bytes;
    try {
        ByteReader r(bytes);
        while (!r.atEnd()) {
            const std::uint64_t start = r.position();
            std::uint64_t length = r.u32be();
            const std::uint32_t type = r.u32be();
            if (length == 1) {
                length = std::uint64_t{r.u32be()} << 32;
                length |= r.u32be();
            }
            const std::uint64_t header = r.position() - start;
            const std::uint64_t left = bytes.size() - start;
            // The codestream box may be the last one, running to the end (length 0), or cut short
            // in a truncated file, which the decoder still reads as far as it goes.
            if (type == 0x6A703263) return bytes.substr(std::size_t(start + header));  // "jp2c"
            if (length < header || length > left) return std::nullopt;
            r.seek(start + length);
        }
    } catch (const ReadError&) {
    }
    return std::nullopt;
}

// The size segment that follows the start of the codestream, checked for what the decoder could
// set up at a bounded cost.
bool sizeSegmentAllowed(std::string_view codestream) {
    try {
        ByteReader r(codestream);
        if (r.u16be() != 0xFF4F || r.u16be() != 0xFF51) return false;
        r.skip(4);  // segment length, capabilities
        const std::uint64_t width = r.u32be(), height = r.u32be(), x0 = r.u32be(), y0 = r.u32be();
        const std::uint64_t tileWidth = r.u32be(), tileHeight = r.u32be(), tileX0 = r.u32be(), tileY0 = r.u32be();
        const std::uint16_t components = r.u16be();
        if (components == 0 || components > kMaxComponents) return false;
        if (tileWidth == 0 || tileHeight == 0 || width <= x0 || height <= y0 || tileX0 > x0 || tileY0 > y0)
            return false;
        const std::uint64_t across = (width - tileX0 + tileWidth - 1) / tileWidth;
        const std::uint64_t down = (height - tileY0 + tileHeight - 1) / tileHeight;
        if (across > kMaxTiles || down > kMaxTiles) return false;
        const std::uint64_t tiles = across * down;
        return tiles <= kMaxTiles && tiles <= codestream.size() / kMinTilePartBytes;
    } catch (const ReadError&) {
        return false;
    }
}

std::unique_ptr<Reader> readHeader(std::string_view bytes) {
    const bool jp2 = bytes.substr(0, kJP2Signature.size()) == kJP2Signature;
    const std::optional<std::string_view> codestream = codestreamOf(bytes, jp2);
    if (!codestream || !sizeSegmentAllowed(*codestream)) return nullptr;
    auto reader = std::make_unique<Reader>();
    reader->source.bytes = bytes;
    reader->codec.reset(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!reader->codec) return nullptr;
    opj_set_error_handler(reader->codec.get(), quiet, nullptr);
    opj_set_warning_handler(reader->codec.get(), quiet, nullptr);
    opj_set_info_handler(reader->codec.get(), quiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(reader->codec.get(), &params)) return nullptr;

    reader->stream.reset(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!reader->stream) return nullptr;
    opj_stream_set_user_data(reader->stream.get(), &reader->source, nullptr);
    opj_stream_set_user_data_length(reader->stream.get(), bytes.size());
    opj_stream_set_read_function(reader->stream.get(), sourceRead);
    opj_stream_set_skip_function(reader->stream.get(), sourceSkip);
    opj_stream_set_seek_function(reader->stream.get(), sourceSeek);

    opj_image_t* image = nullptr;
    if (!opj_read_header(reader->stream.get(), reader->codec.get(), &image)) {
        opj_image_destroy(image);
        return nullptr;
    }
    reader->image.reset(image);
    if (!image || image->x1 <= image->x0 || image->y1 <= image->y0) return nullptr;
    const std::uint64_t width = image->x1 - image->x0, height = image->y1 - image->y0;
    if (width > std::uint64_t(INT32_MAX) || height > std::uint64_t(INT32_MAX)) return nullptr;
    reader->width = int(width);
    reader->height = int(height);
    return reader;
}

// One sample of a component as 8 bits, whatever its precision and sign.
std::uint8_t sample8(const opj_image_comp_t& comp, std::size_t index) {
    std::int64_t v = comp.data[index];
    if (comp.sgnd) v += std::int64_t{1} << (comp.prec - 1);
    const std::int64_t top = (std::int64_t{1} << comp.prec) - 1;
    v = std::clamp<std::int64_t>(v, 0, top);
    return std::uint8_t(comp.prec >= 8 ? v >> (comp.prec - 8) : v * 255 / top);
}

// Components this reader can draw: at most four, of a precision it converts, each with a sampling
// step; once decoded, each with samples.
bool componentsDrawable(const opj_image_t& image, bool decoded) {
    if (image.numcomps == 0 || image.numcomps > kMaxComponents || !image.comps) return false;
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        if (comp.prec == 0 || comp.prec > kMaxPrecision || comp.dx == 0 || comp.dy == 0) return false;
        if (decoded && (!comp.data || comp.w == 0 || comp.h == 0)) return false;
    }
    return true;
}

std::uint8_t clamp8(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

bool probe(std::string_view bytes, std::uint64_t, int* width, int* height) {
    auto reader = readHeader(bytes);
    if (!reader) return false;
    *width = reader->width;
    *height = reader->height;
    return true;
}

bool decode(std::string_view bytes, DecodeTarget& target) {
    auto reader = readHeader(bytes);
    // The size is known from the header: a picture past the limits is refused before any sample
    // is decoded.
    if (!reader || !target.allows(reader->width, reader->height)) return false;
    opj_image_t& image = *reader->image;
    if (!componentsDrawable(image, false)) return false;
    // A JP2 palette is applied while decoding and replaces the components with its columns (up to
    // 255 of them, up to 128 bits wide): what comes out is checked again.
    if (!opj_decode(reader->codec.get(), reader->stream.get(), &image) ||
        !opj_end_decompress(reader->codec.get(), reader->stream.get()) || !componentsDrawable(image, true))
        return false;

    const std::optional<Pixels> out = target.make(reader->width, reader->height);
    if (!out) return false;
    const OPJ_UINT32 n = image.numcomps;
    const bool cmyk = image.color_space == OPJ_CLRSPC_CMYK && n == 4;
    const bool ycc = image.color_space == OPJ_CLRSPC_SYCC && n >= 3;
    const bool colour = n >= 3;
    // The alpha channel: the one the file marks, else the component after the colours.
    int alpha = -1;
    for (OPJ_UINT32 c = 0; c < n; ++c)
        if (image.comps[c].alpha) alpha = int(c);
    if (alpha < 0 && !cmyk && (n == 2 || n == 4)) alpha = int(n) - 1;

    // Components may be subsampled (chroma at half size): each pixel takes the sample that covers it.
    std::uint8_t v[kMaxComponents];
    for (int y = 0; y < reader->height; ++y) {
        for (int x = 0; x < reader->width; ++x) {
            for (OPJ_UINT32 c = 0; c < n; ++c) {
                const opj_image_comp_t& comp = image.comps[c];
                const std::uint64_t gx = (std::uint64_t(image.x0) + std::uint64_t(x)) / comp.dx;
                const std::uint64_t gy = (std::uint64_t(image.y0) + std::uint64_t(y)) / comp.dy;
                const std::uint64_t cx = std::min<std::uint64_t>(gx > comp.x0 ? gx - comp.x0 : 0, comp.w - 1);
                const std::uint64_t cy = std::min<std::uint64_t>(gy > comp.y0 ? gy - comp.y0 : 0, comp.h - 1);
                v[c] = sample8(comp, std::size_t(cy * comp.w + cx));
            }
            RGBA8 p{v[0], v[0], v[0], alpha >= 0 ? v[alpha] : std::uint8_t(255)};
            if (cmyk) {
                const unsigned k = 255u - v[3];
                p = {std::uint8_t((255u - v[0]) * k / 255), std::uint8_t((255u - v[1]) * k / 255),
                     std::uint8_t((255u - v[2]) * k / 255), 255};
            } else if (ycc) {
                const double luma = v[0], cb = v[1] - 128.0, cr = v[2] - 128.0;
                p.r = clamp8(luma + 1.402 * cr);
                p.g = clamp8(luma - 0.344136 * cb - 0.714136 * cr);
                p.b = clamp8(luma + 1.772 * cb);
            } else if (colour) {
                p.g = v[1];
                p.b = v[2];
            }
            out->at(x, y) = premultiply(p);
        }
    }
    return true;
}

std::optional<std::string> encode(const SourcePixels& bitmap, YFEncodeOptions options) {
    const float quality = options.quality;
    bool hasAlpha = false;
    for (std::uint32_t p : bitmap.pixels) hasAlpha = hasAlpha || (p >> 24) != 0xFF;
    const int components = hasAlpha ? 4 : 3;

    opj_image_cmptparm_t parts[4];
    std::memset(parts, 0, sizeof parts);
    for (int c = 0; c < components; ++c) {
        parts[c].dx = parts[c].dy = 1;
        parts[c].w = OPJ_UINT32(bitmap.width);
        parts[c].h = OPJ_UINT32(bitmap.height);
        parts[c].prec = 8;
        parts[c].sgnd = 0;
    }
    std::unique_ptr<opj_image_t, ImageDeleter> image(
        opj_image_create(OPJ_UINT32(components), parts, OPJ_CLRSPC_SRGB));
    if (!image) return std::nullopt;
    image->x0 = image->y0 = 0;
    image->x1 = OPJ_UINT32(bitmap.width);
    image->y1 = OPJ_UINT32(bitmap.height);
    if (hasAlpha) image->comps[3].alpha = 1;
    for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) {
        const RGBA8 p = unpremultiply(bitmap.pixels[i]);
        image->comps[0].data[i] = p.r;
        image->comps[1].data[i] = p.g;
        image->comps[2].data[i] = p.b;
        if (hasAlpha) image->comps[3].data[i] = p.a;
    }

    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.cp_disto_alloc = 1;
    if (quality >= 1.0f) {
        params.irreversible = 0;
        params.tcp_rates[0] = 0;  // no rate limit: lossless
    } else {
        params.irreversible = 1;
        params.tcp_rates[0] = std::pow(10.0f, 2.0f * (1.0f - quality));
    }
    // Each resolution level halves the picture; the smallest level must keep a pixel.
    int levels = 1;
    for (int side = std::min(bitmap.width, bitmap.height); side > 1 && levels < 6; side /= 2) ++levels;
    params.numresolution = levels;

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec) return std::nullopt;
    opj_set_error_handler(codec.get(), quiet, nullptr);
    opj_set_warning_handler(codec.get(), quiet, nullptr);
    opj_set_info_handler(codec.get(), quiet, nullptr);
    if (!opj_setup_encoder(codec.get(), &params, image.get())) return std::nullopt;

    Sink sink;
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream) return std::nullopt;
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), sinkWrite);
    opj_stream_set_skip_function(stream.get(), sinkSkip);
    opj_stream_set_seek_function(stream.get(), sinkSeek);
    if (!opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get()))
        return std::nullopt;
    stream.reset();
    return std::move(sink.bytes);
}

constexpr YFCodecModule kModule = codecModule<probe, decode, encode>();

}  // namespace

}  // namespace platform::codec

extern "C" __attribute__((visibility("default"))) const YFCodecModule* YFGetCodecModule() {
    return &platform::codec::kModule;
}
