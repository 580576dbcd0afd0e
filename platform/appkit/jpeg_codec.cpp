// JPEG through libjpeg-turbo: the frame header read for a size, decoding, and baseline 4:2:0
// encoding (libjpeg's defaults) into memory; the JPEG codec module (codec_module.hpp). libjpeg reports fatal errors by calling error_exit,
// which must not return; it longjmps back here. Nothing with a destructor is created between
// setjmp and the calls that may jump, so the jump skips no C++ clean-up.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "platform/appkit/codec_module_support.hpp"
#include "platform/foundation/byte_reader.hpp"

namespace platform::codec {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void onMessage(j_common_ptr, int) {}  // warnings stay silent: the result tells

// JPEG's frame header holds 16-bit sizes, and libjpeg refuses more than 65500.
constexpr int kMaxJPEGSide = 65500;

// The pixel laid over opaque white: JPEG has no alpha channel, and transparent areas show as the
// white of a page rather than black.
RGBA8 overWhite(std::uint32_t argb) {
    const std::uint32_t inverse = 255 - (argb >> 24);
    return {static_cast<std::uint8_t>(((argb >> 16) & 0xFF) + inverse),
            static_cast<std::uint8_t>(((argb >> 8) & 0xFF) + inverse),
            static_cast<std::uint8_t>((argb & 0xFF) + inverse), 255};
}

// Progressive files can hold thousands of tiny scans that cost time without adding pixels.
constexpr int kMaxScans = 1000;
void onProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        onError(cinfo);
}

std::uint8_t mul255(unsigned a, unsigned b) { return std::uint8_t((a * b + 127) / 255); }

bool decodeInto(std::string_view bytes, jpeg_decompress_struct& cinfo, DecodeTarget& target,
                std::vector<std::uint8_t>& row) {
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (!target.allows(cinfo.image_width, cinfo.image_height)) return false;
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr J_COLOR_SPACE kNative = JCS_EXT_BGRA;  // bytes B G R A: Cairo's ARGB32 word
#else
    constexpr J_COLOR_SPACE kNative = JCS_EXT_ARGB;
#endif
    cinfo.out_color_space = cmyk ? JCS_CMYK : kNative;
    jpeg_start_decompress(&cinfo);
    const std::optional<Pixels> out = target.make(int(cinfo.output_width), int(cinfo.output_height));
    if (!out) return false;
    row.resize(std::size_t(cinfo.output_width) * 4);
    // Adobe applications write CMYK inverted (0 means full ink) and mark it with their APP14.
    bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        unsigned y = cinfo.output_scanline;
        if (cmyk) {
            JSAMPROW rows[1] = {row.data()};
            if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) return false;
            for (unsigned x = 0; x < cinfo.output_width; ++x) {
                const std::uint8_t* p = &row[x * 4];
                unsigned c = p[0], m = p[1], yy = p[2], k = p[3];
                if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
                out->at(int(x), int(y)) = premultiply({mul255(c, k), mul255(m, k), mul255(yy, k), 255});
            }
        } else {
            JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(&out->at(0, int(y)))};
            if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) return false;
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

bool decode(std::string_view bytes, DecodeTarget& target) {
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
        return false;
    std::vector<std::uint8_t> row;
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    progress.progress_monitor = onProgress;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    const bool ok = decodeInto(bytes, cinfo, target, row);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

bool probe(std::string_view bytes, std::uint64_t, int* width, int* height) {
    try {
        ByteReader r(bytes);
        r.seek(2);
        for (;;) {
            if (r.u8() != 0xFF) return false;
            std::uint8_t marker = r.u8();
            while (marker == 0xFF) marker = r.u8();  // fill bytes
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
            if (marker == 0xD9 || marker == 0xDA) return false;                   // no frame header before data
            std::uint16_t length = r.u16be();
            if (length < 2) return false;
            bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (sof) {
                r.u8();  // precision
                *height = r.u16be();
                *width = r.u16be();
                return true;
            }
            r.skip(length - 2u);
        }
    } catch (const ReadError&) {
        return false;
    }
}

std::optional<std::string> encode(const SourcePixels& bitmap, YFEncodeOptions options) {
    const float quality = options.quality;
    if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.width > kMaxJPEGSide || bitmap.height > kMaxJPEGSide)
        return std::nullopt;
    // libjpeg's scale runs from 1 to 100; 0.0 asks for the smallest file, 1.0 for the best.
    // volatile: read after setjmp, so it must not live only in a register longjmp may restore.
    const volatile int scale = std::clamp(static_cast<int>(quality * 100.0f + 0.5f), 1, 100);

    std::vector<JSAMPLE> row(static_cast<std::size_t>(bitmap.width) * 3);
    jpeg_compress_struct info{};
    ErrorManager errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Nothing with a destructor is made between setjmp and the last libjpeg call.
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onError;
    errors.pub.emit_message = onMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(bitmap.width);
    info.image_height = static_cast<JDIMENSION>(bitmap.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, scale, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const std::uint32_t* src = bitmap.pixels.data() + std::size_t(info.next_scanline) * std::size_t(bitmap.width);
        for (int x = 0; x < bitmap.width; ++x) {
            const RGBA8 p = overWhite(src[x]);
            row[3 * x] = p.r;
            row[3 * x + 1] = p.g;
            row[3 * x + 2] = p.b;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

constexpr YFCodecModule kModule = codecModule<probe, decode, encode>();

}  // namespace

}  // namespace platform::codec

extern "C" __attribute__((visibility("default"))) const YFCodecModule* YFGetCodecModule() {
    return &platform::codec::kModule;
}
