// GIF through giflib. Reading goes record by record rather than with DGifSlurp: only the first
// frame is wanted, and reading its descriptor first lets a hostile size be refused before any
// raster is allocated. Writing gives the picture a palette (GIF holds at most 256 colours): its own
// colours when it has few enough, else giflib's median-cut quantizer; pixels less than half opaque
// become the transparent index. The GIF codec module (codec_module.hpp).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/appkit/codec_module_support.hpp"

namespace platform::codec {

namespace {

// A read cursor over the encoded bytes, handed to giflib as its user data. pos never passes
// bytes.size().
struct Input {
    std::string_view bytes;
    std::size_t pos = 0;
};

// Gives giflib at most n of the remaining bytes and returns how many it copied. Near the end it
// copies fewer, and at the end it copies 0, which giflib sees as a short read and reports as an
// error.
int readInput(GifFileType* gif, GifByteType* buf, int n) {
    auto* in = static_cast<Input*>(gif->UserData);
    if (n <= 0) return 0;
    std::size_t count = std::min(in->bytes.size() - in->pos, std::size_t(n));
    std::memcpy(buf, in->bytes.data() + in->pos, count);
    in->pos += count;
    return int(count);
}

// Lets the unique_ptr close the decoder on every return path. The close error is dropped because
// the result has already been decided.
struct GifCloser {
    void operator()(GifFileType* g) const {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};

bool decode(std::string_view bytes, DecodeTarget& target) {
    // 13 bytes is the 6-byte signature plus the 7-byte logical screen descriptor. Anything
    // shorter, or with another signature, is refused before giflib is opened.
    if (bytes.size() < 13 || (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a")) return false;
    Input in{bytes};
    int err = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&in, readInput, &err));
    if (!gif) return false;
    int transparent = NO_TRANSPARENT_COLOR;
    // Records are read one at a time until the first image descriptor. Extensions before it are
    // scanned only for a transparent colour.
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return false;
        // A file that terminates before any image descriptor holds no picture to return.
        if (type == TERMINATE_RECORD_TYPE) return false;  // no frame at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return false;
            // ext[0] is the block's length, and a graphics control block needs 4 bytes. When
            // several appear before the frame, the last one sets the transparent index.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            // The extension's remaining sub-blocks must be consumed, or the next record type would
            // be read from inside them.
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return false;
            }
            continue;
        }
        // Any other record type is skipped.
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return false;
        const GifImageDesc& d = gif->Image;
        // A frame's local colour table takes precedence over the global one. With neither, the
        // indices have no colours, so the file is refused.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || d.Width <= 0 || d.Height <= 0) return false;
        // The frame sits on the logical screen; a screen of 0 (some writers) means the frame's size.
        int sw = gif->SWidth > 0 ? gif->SWidth : d.Left + d.Width;
        int sh = gif->SHeight > 0 ? gif->SHeight : d.Top + d.Height;
        // Both sizes are checked before any allocation. The screen sets the output size and the
        // frame sets the line buffer's size.
        if (!target.allows(sw, sh) || !target.allows(d.Width, d.Height)) return false;
        const std::optional<Pixels> out = target.make(sw, sh);
        if (!out) return false;
        // One raster line of palette indices, reused for every row.
        std::vector<GifPixelType> line(std::size_t(d.Width));
        auto putRow = [&](int row) {
            int y = d.Top + row;
            // Rows that fall outside the screen are read but not stored.
            if (y < 0 || y >= sh) return;
            for (int x = 0; x < d.Width; ++x) {
                int px = d.Left + x;
                int index = line[std::size_t(x)];
                // Transparent pixels, out-of-range columns and indices past the table's colour
                // count leave the output pixel as target.make produced it.
                if (px < 0 || px >= sw || index == transparent || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                out->at(px, y) = premultiply({c.Red, c.Green, c.Blue, 255});
            }
        };
        if (d.Interlace) {
            // Interlaced rows arrive in four passes. For example, a frame 5 rows high is read as
            // rows 0, 4, 2, 1, 3.
            static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = kStart[pass]; row < d.Height; row += kStep[pass]) {
                    if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) return false;
                    putRow(row);
                }
        } else {
            for (int row = 0; row < d.Height; ++row) {
                if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) return false;
                putRow(row);
            }
        }
        // Only the first frame is decoded. Later frames and records are never read.
        return true;
    }
}

// Reads the logical screen's width and height as little-endian 16-bit values at offsets 6 and 8.
// For example, bytes 0x40 0x01 give 320. The signature is not checked here, and the size argument
// is not used.
bool probe(std::string_view bytes, std::uint64_t, int* width, int* height) {
    if (bytes.size() < 10) return false;
    auto u16le = [&](std::size_t o) { return int(std::uint8_t(bytes[o])) | int(std::uint8_t(bytes[o + 1])) << 8; };
    *width = u16le(6);
    *height = u16le(8);
    return true;
}

// Sides are limited because the screen and image descriptors store them in 16 bits.
constexpr int kMaxGIFSide = 65535;  // 16-bit fields of the screen descriptor
constexpr int kPaletteSize = 256;

// Alpha 0 to 127 counts as transparent and 128 to 255 as opaque. GIF has only a single transparent
// index, so there is no partial transparency.
bool isTransparent(const RGBA8& p) { return p.a < 128; }

// giflib's output callback. It appends each chunk to the std::string given to EGifOpen and reports
// the whole chunk as written.
int appendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), std::size_t(length));
    return length;
}

struct Palette {
    std::vector<GifColorType> colours;
    std::vector<GifByteType> indices;  // one per pixel
};

// The picture's own colours, when no more than `limit` of them are opaque.
std::optional<Palette> exactPalette(const std::vector<RGBA8>& pixels, int limit) {
    // Transparent pixels keep index 0 here. encode overwrites them with the transparent index
    // afterwards.
    Palette out;
    out.indices.resize(pixels.size());
    // Colours are keyed by 24-bit RGB alone. Two opaque pixels that differ only in alpha share one
    // palette entry.
    std::unordered_map<std::uint32_t, GifByteType> seen;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const RGBA8& p = pixels[i];
        if (isTransparent(p)) continue;
        const std::uint32_t key = (std::uint32_t(p.r) << 16) | (std::uint32_t(p.g) << 8) | p.b;
        // A new colour gets the next index, equal to the number of colours seen before it. For
        // example, the third distinct colour gets index 2.
        auto [it, added] = seen.emplace(key, GifByteType(seen.size()));
        if (added) {
            // Gives up as soon as one colour more than the limit appears, so encode falls back to
            // quantizing.
            if (int(seen.size()) > limit) return std::nullopt;
            out.colours.push_back({p.r, p.g, p.b});
        }
        out.indices[i] = it->second;
    }
    return out;
}

// giflib's quantizer takes separate channel planes, so the pixels are split into them. Transparent
// pixels' colours also take part in the quantizing.
std::optional<Palette> quantizedPalette(const std::vector<RGBA8>& pixels, int width, int height, int limit) {
    std::vector<GifByteType> r(pixels.size()), g(pixels.size()), b(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        r[i] = pixels[i].r;
        g[i] = pixels[i].g;
        b[i] = pixels[i].b;
    }
    Palette out;
    out.indices.resize(pixels.size());
    std::vector<GifColorType> map(kPaletteSize);
    // size goes in as the largest allowed palette and comes out as the number of colours the
    // quantizer actually used. Only that many are kept.
    int size = limit;
    if (GifQuantizeBuffer(unsigned(width), unsigned(height), &size, r.data(), g.data(), b.data(),
                          out.indices.data(), map.data()) != GIF_OK)
        return std::nullopt;
    out.colours.assign(map.begin(), map.begin() + size);
    return out;
}

// The encode options are not used, and the output is always a single uncompressed-frame GIF.
std::optional<std::string> encode(const SourcePixels& bitmap, YFEncodeOptions) {
    if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.width > kMaxGIFSide || bitmap.height > kMaxGIFSide)
        return std::nullopt;
    // Pixels are unpremultiplied, because GIF colours are straight and the source is
    // premultiplied.
    std::vector<RGBA8> pixels(bitmap.pixels.size());
    bool anyTransparent = false;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = unpremultiply(bitmap.pixels[i]);
        anyTransparent = anyTransparent || isTransparent(pixels[i]);
    }
    // The last index is kept for transparency when the picture needs it.
    const int limit = anyTransparent ? kPaletteSize - 1 : kPaletteSize;
    std::optional<Palette> palette = exactPalette(pixels, limit);
    // The exact palette keeps the picture's colours unchanged. Quantizing is used only when there
    // are too many of them.
    if (!palette) palette = quantizedPalette(pixels, bitmap.width, bitmap.height, limit);
    if (!palette) return std::nullopt;
    // Index 255 is used as the transparent index, which the limit above keeps free.
    const GifByteType transparentIndex = kPaletteSize - 1;
    if (anyTransparent) {
        for (std::size_t i = 0; i < pixels.size(); ++i)
            if (isTransparent(pixels[i])) palette->indices[i] = transparentIndex;
    }
    // The colour map is always built with 256 entries, so a short palette is padded with black.
    palette->colours.resize(kPaletteSize, GifColorType{0, 0, 0});

    std::string out;
    int error = 0;
    // All output bytes go through appendBytes into out. Nothing is written to a file.
    GifFileType* gif = EGifOpen(&out, appendBytes, &error);
    if (!gif) return std::nullopt;
    ColorMapObject* map = GifMakeMapObject(kPaletteSize, palette->colours.data());
    bool ok = map != nullptr;
    // GIF89a is required because the graphics control extension below does not exist in GIF87a.
    EGifSetGifVersion(gif, true);
    // Colour resolution 8 and background index 0, with the 256-entry global map shared by the
    // single frame.
    ok = ok && EGifPutScreenDesc(gif, bitmap.width, bitmap.height, 8, 0, map) == GIF_OK;
    if (ok && anyTransparent) {
        // Graphics control: no disposal, no delay, transparent colour flag set.
        const GifByteType control[4] = {0x01, 0, 0, transparentIndex};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    // The frame covers the whole screen, is not interlaced and has no local colour map.
    ok = ok && EGifPutImageDesc(gif, 0, 0, bitmap.width, bitmap.height, false, nullptr) == GIF_OK;
    // Each row of indices is width bytes long in the palette's row-major buffer. The loop stops at
    // the first failed line.
    for (int y = 0; ok && y < bitmap.height; ++y)
        ok = EGifPutLine(gif, palette->indices.data() + std::size_t(y) * std::size_t(bitmap.width), bitmap.width) ==
             GIF_OK;
    // The file is closed even after a failure, so the encoder is always freed. The result counts
    // only if every step and the close succeeded.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    // The map is freed after the close, because the encoder may still refer to it until then.
    GifFreeMapObject(map);
    if (!ok) return std::nullopt;
    return out;
}

// The table the codec loader reads, built from this file's probe, decode and encode.
constexpr YFCodecModule kModule = codecModule<probe, decode, encode>();

}  // namespace

}  // namespace platform::codec

// The exported entry point the loader looks up by name. It returns a table with static storage.
extern "C" __attribute__((visibility("default"))) const YFCodecModule* YFGetCodecModule() {
    return &platform::codec::kModule;
}
