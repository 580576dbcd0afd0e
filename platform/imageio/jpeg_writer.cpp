// JPEG through libjpeg-turbo, baseline, 4:2:0 as libjpeg's defaults give, into memory.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "platform/imageio/writers.hpp"

namespace platform::imageio {
namespace {

// JPEG's frame header holds 16-bit sizes, and libjpeg refuses more than 65500.
constexpr int kMaxJPEGSide = 65500;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr, int) {}  // warnings stay silent: the result tells

}  // namespace

std::optional<std::string> encodeJPEG(const Bitmap& bitmap, float quality) {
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
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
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
        const std::uint32_t* src = bitmap.pixels.data() + std::size_t(info.next_scanline) * bitmap.width;
        for (int x = 0; x < bitmap.width; ++x) {
            const RGBA p = overWhite(src[x]);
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

}  // namespace platform::imageio
