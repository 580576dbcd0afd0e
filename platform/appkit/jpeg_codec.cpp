// JPEG through libjpeg-turbo. libjpeg reports fatal errors by calling error_exit, which must not
// return; it longjmps back here. Nothing with a destructor is created between setjmp and the
// calls that may jump, so the jump skips no C++ clean-up.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "platform/appkit/image_formats.hpp"

namespace platform {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void onMessage(j_common_ptr, int) {}

// Progressive files can hold thousands of tiny scans that cost time without adding pixels.
constexpr int kMaxScans = 1000;
void onProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        onError(cinfo);
}

std::uint8_t mul255(unsigned a, unsigned b) { return std::uint8_t((a * b + 127) / 255); }

bool decodeInto(std::string_view bytes, jpeg_decompress_struct& cinfo, std::optional<Bitmap>& out,
                std::vector<std::uint8_t>& row) {
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (!bitmapSizeAllowed(cinfo.image_width, cinfo.image_height)) return false;
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr J_COLOR_SPACE kNative = JCS_EXT_BGRA;  // bytes B G R A: Cairo's ARGB32 word
#else
    constexpr J_COLOR_SPACE kNative = JCS_EXT_ARGB;
#endif
    cinfo.out_color_space = cmyk ? JCS_CMYK : kNative;
    jpeg_start_decompress(&cinfo);
    out = Bitmap::make(int(cinfo.output_width), int(cinfo.output_height));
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

}  // namespace

std::optional<Bitmap> decodeJPEG(std::string_view bytes) {
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
        return std::nullopt;
    std::optional<Bitmap> out;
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
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    bool ok = decodeInto(bytes, cinfo, out, row);
    jpeg_destroy_decompress(&cinfo);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace platform
