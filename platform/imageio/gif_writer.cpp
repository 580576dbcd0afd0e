// GIF through giflib. GIF holds at most 256 colours, so the picture gets a palette: its own
// colours when it has few enough, else giflib's median-cut quantizer. Pixels less than half
// opaque become the transparent index.
#include <unordered_map>
#include <vector>

#include <gif_lib.h>

#include "platform/imageio/writers.hpp"

namespace platform::imageio {
namespace {

constexpr int kMaxGIFSide = 65535;  // 16-bit fields of the screen descriptor
constexpr int kPaletteSize = 256;

bool isTransparent(const RGBA& p) { return p.a < 128; }

int appendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), std::size_t(length));
    return length;
}

struct Palette {
    std::vector<GifColorType> colours;
    std::vector<GifByteType> indices;  // one per pixel
};

// The picture's own colours, when no more than `limit` of them are opaque.
std::optional<Palette> exactPalette(const std::vector<RGBA>& pixels, int limit) {
    Palette out;
    out.indices.resize(pixels.size());
    std::unordered_map<std::uint32_t, GifByteType> seen;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const RGBA& p = pixels[i];
        if (isTransparent(p)) continue;
        const std::uint32_t key = (std::uint32_t(p.r) << 16) | (std::uint32_t(p.g) << 8) | p.b;
        auto [it, added] = seen.emplace(key, GifByteType(seen.size()));
        if (added) {
            if (int(seen.size()) > limit) return std::nullopt;
            out.colours.push_back({p.r, p.g, p.b});
        }
        out.indices[i] = it->second;
    }
    return out;
}

std::optional<Palette> quantizedPalette(const std::vector<RGBA>& pixels, int width, int height, int limit) {
    std::vector<GifByteType> r(pixels.size()), g(pixels.size()), b(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        r[i] = pixels[i].r;
        g[i] = pixels[i].g;
        b[i] = pixels[i].b;
    }
    Palette out;
    out.indices.resize(pixels.size());
    std::vector<GifColorType> map(kPaletteSize);
    int size = limit;
    if (GifQuantizeBuffer(unsigned(width), unsigned(height), &size, r.data(), g.data(), b.data(),
                          out.indices.data(), map.data()) != GIF_OK)
        return std::nullopt;
    out.colours.assign(map.begin(), map.begin() + size);
    return out;
}

}  // namespace

std::optional<std::string> encodeGIF(const Bitmap& bitmap) {
    if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.width > kMaxGIFSide || bitmap.height > kMaxGIFSide)
        return std::nullopt;
    std::vector<RGBA> pixels(bitmap.pixels.size());
    bool anyTransparent = false;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = unpremultiply(bitmap.pixels[i]);
        anyTransparent = anyTransparent || isTransparent(pixels[i]);
    }
    // The last index is kept for transparency when the picture needs it.
    const int limit = anyTransparent ? kPaletteSize - 1 : kPaletteSize;
    std::optional<Palette> palette = exactPalette(pixels, limit);
    if (!palette) palette = quantizedPalette(pixels, bitmap.width, bitmap.height, limit);
    if (!palette) return std::nullopt;
    const GifByteType transparentIndex = kPaletteSize - 1;
    if (anyTransparent) {
        for (std::size_t i = 0; i < pixels.size(); ++i)
            if (isTransparent(pixels[i])) palette->indices[i] = transparentIndex;
    }
    palette->colours.resize(kPaletteSize, GifColorType{0, 0, 0});

    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendBytes, &error);
    if (!gif) return std::nullopt;
    ColorMapObject* map = GifMakeMapObject(kPaletteSize, palette->colours.data());
    bool ok = map != nullptr;
    EGifSetGifVersion(gif, true);
    ok = ok && EGifPutScreenDesc(gif, bitmap.width, bitmap.height, 8, 0, map) == GIF_OK;
    if (ok && anyTransparent) {
        // Graphics control: no disposal, no delay, transparent colour flag set.
        const GifByteType control[4] = {0x01, 0, 0, transparentIndex};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, bitmap.width, bitmap.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < bitmap.height; ++y)
        ok = EGifPutLine(gif, palette->indices.data() + std::size_t(y) * bitmap.width, bitmap.width) == GIF_OK;
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace platform::imageio
