// Small builders for the image tests: patterned bitmaps and hand-written files in the formats we
// read, made without the libraries under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/appkit/image.hpp"

namespace imgtest {

// A bitmap whose every pixel differs and whose alpha runs through transparent, translucent and
// opaque values, so codec round trips catch swapped channels, flipped rows and alpha mistakes.
inline platform::Bitmap patterned(int w, int h) {
    auto b = *platform::Bitmap::make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t a = std::uint8_t((x * 37 + y * 91) % 256);
            if ((x + y) % 5 == 0) a = 255;
            b.at(x, y) = platform::premultiply({std::uint8_t(x * 29 + 7), std::uint8_t(y * 53 + 11),
                                                std::uint8_t((x ^ y) * 17), a});
        }
    return b;
}

inline platform::Bitmap filled(int w, int h, platform::RGBA8 c) {
    auto b = *platform::Bitmap::make(w, h);
    for (auto& p : b.pixels) p = platform::premultiply(c);
    return b;
}

inline platform::RGBA8 rgba(const platform::Bitmap& b, int x, int y) { return platform::unpremultiply(b.at(x, y)); }

// Big-endian byte writer for the hand-made files.
struct BE {
    std::string s;
    BE& u8(unsigned v) { s.push_back(char(v & 0xFF)); return *this; }
    BE& u16(unsigned v) { return u8(v >> 8).u8(v); }
    BE& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    BE& i16(int v) { return u16(unsigned(v) & 0xFFFF); }
    BE& bytes(const std::string& b) { s += b; return *this; }
    BE& zeros(std::size_t n) { s.append(n, '\0'); return *this; }
};

// A minimal uncompressed big-endian TIFF: one strip (or, planar, one strip per sample).
struct TiffSpec {
    std::uint32_t width = 1, height = 1;
    unsigned bitsPerSample = 8, samplesPerPixel = 3, photometric = 2, planar = 1;
    std::vector<unsigned> extraSamples;     // 1 associated, 2 unassociated alpha
    std::vector<std::uint16_t> colorMap;    // palette: 3 * 2^bits entries, 16-bit
    std::string data;                       // the pixel bytes, every strip one after the other
};

inline std::string tinyTIFF(const TiffSpec& t) {
    struct Entry { unsigned tag, type; std::uint32_t count; std::string value; };
    auto shorts = [](std::vector<unsigned> v) { BE b; for (unsigned x : v) b.u16(x); return b.s; };
    auto longs = [](std::vector<std::uint32_t> v) { BE b; for (auto x : v) b.u32(x); return b.s; };
    unsigned strips = t.planar == 2 ? t.samplesPerPixel : 1;
    std::uint32_t stripBytes = std::uint32_t(t.data.size() / strips);
    std::vector<Entry> e;
    e.push_back({256, 4, 1, longs({t.width})});
    e.push_back({257, 4, 1, longs({t.height})});
    e.push_back({258, 3, t.samplesPerPixel, shorts(std::vector<unsigned>(t.samplesPerPixel, t.bitsPerSample))});
    e.push_back({259, 3, 1, shorts({1})});
    e.push_back({262, 3, 1, shorts({t.photometric})});
    e.push_back({273, 4, strips, {}});  // offsets filled below
    e.push_back({277, 3, 1, shorts({t.samplesPerPixel})});
    e.push_back({278, 4, 1, longs({t.height})});
    e.push_back({279, 4, strips, longs(std::vector<std::uint32_t>(strips, stripBytes))});
    e.push_back({284, 3, 1, shorts({t.planar})});
    if (!t.colorMap.empty()) e.push_back({320, 3, std::uint32_t(t.colorMap.size()),
                                          shorts({t.colorMap.begin(), t.colorMap.end()})});
    if (!t.extraSamples.empty()) e.push_back({338, 3, std::uint32_t(t.extraSamples.size()), shorts(t.extraSamples)});
    // Layout: header (8), IFD, then out-of-line values, then pixel data.
    std::uint32_t ifdSize = 2 + 12 * std::uint32_t(e.size()) + 4;
    std::uint32_t extraOffset = 8 + ifdSize;
    std::uint32_t extraSize = 0;
    for (auto& x : e) {
        std::uint32_t n = x.tag == 273 ? 4 * strips : std::uint32_t(x.value.size());
        if (n > 4) extraSize += n + (n & 1);
    }
    std::uint32_t dataOffset = extraOffset + extraSize;
    std::vector<std::uint32_t> offsets;
    for (unsigned i = 0; i < strips; ++i) offsets.push_back(dataOffset + i * stripBytes);
    for (auto& x : e) if (x.tag == 273) x.value = longs(offsets);
    BE out;
    out.bytes("MM").u16(42).u32(8).u16(unsigned(e.size()));
    std::string extra;
    for (auto& x : e) {
        out.u16(x.tag).u16(x.type).u32(x.count);
        if (x.value.size() <= 4) {
            std::string v = x.value;
            v.resize(4, '\0');
            out.bytes(v);
        } else {
            out.u32(extraOffset + std::uint32_t(extra.size()));
            extra += x.value;
            if (extra.size() & 1) extra.push_back('\0');
        }
    }
    out.u32(0).bytes(extra).bytes(t.data);
    return out.s;
}

}  // namespace imgtest
