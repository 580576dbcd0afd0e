// JPEG 2000 (the JP2 file form) through OpenJPEG. Quality 1.0 is lossless (the reversible
// wavelet); below that the irreversible wavelet with a compression ratio that grows tenfold for
// each half step down: 0.5 asks for 10:1, 0.0 for 100:1.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <openjpeg.h>

#include "platform/appkit/image_formats.hpp"

namespace platform {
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

}  // namespace

std::optional<std::string> encodeJPEG2000(const Bitmap& bitmap, float quality) {
    if (bitmap.width <= 0 || bitmap.height <= 0) return std::nullopt;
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

}  // namespace platform
