// GIF through giflib, record by record rather than with DGifSlurp: only the first frame is wanted,
// and reading its descriptor first lets a hostile size be refused before any raster is allocated.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/appkit/image_formats.hpp"

namespace platform {

namespace {

struct Input {
    std::string_view bytes;
    std::size_t pos = 0;
};

int readInput(GifFileType* gif, GifByteType* buf, int n) {
    auto* in = static_cast<Input*>(gif->UserData);
    if (n <= 0) return 0;
    std::size_t count = std::min(in->bytes.size() - in->pos, std::size_t(n));
    std::memcpy(buf, in->bytes.data() + in->pos, count);
    in->pos += count;
    return int(count);
}

struct GifCloser {
    void operator()(GifFileType* g) const {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};

}  // namespace

std::optional<Bitmap> decodeGIF(std::string_view bytes) {
    if (bytes.size() < 13 || (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a")) return std::nullopt;
    Input in{bytes};
    int err = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&in, readInput, &err));
    if (!gif) return std::nullopt;
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return std::nullopt;
        if (type == TERMINATE_RECORD_TYPE) return std::nullopt;  // no frame at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return std::nullopt;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return std::nullopt;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::nullopt;
        const GifImageDesc& d = gif->Image;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || d.Width <= 0 || d.Height <= 0) return std::nullopt;
        // The frame sits on the logical screen; a screen of 0 (some writers) means the frame's size.
        int sw = gif->SWidth > 0 ? gif->SWidth : d.Left + d.Width;
        int sh = gif->SHeight > 0 ? gif->SHeight : d.Top + d.Height;
        if (!bitmapSizeAllowed(sw, sh) || !bitmapSizeAllowed(d.Width, d.Height)) return std::nullopt;
        auto out = Bitmap::make(sw, sh);
        if (!out) return std::nullopt;
        std::vector<GifPixelType> line(std::size_t(d.Width));
        auto putRow = [&](int row) {
            int y = d.Top + row;
            if (y < 0 || y >= sh) return;
            for (int x = 0; x < d.Width; ++x) {
                int px = d.Left + x;
                int index = line[std::size_t(x)];
                if (px < 0 || px >= sw || index == transparent || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                out->at(px, y) = premultiply({c.Red, c.Green, c.Blue, 255});
            }
        };
        if (d.Interlace) {
            static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = kStart[pass]; row < d.Height; row += kStep[pass]) {
                    if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) return std::nullopt;
                    putRow(row);
                }
        } else {
            for (int row = 0; row < d.Height; ++row) {
                if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) return std::nullopt;
                putRow(row);
            }
        }
        return out;
    }
}

}  // namespace platform
