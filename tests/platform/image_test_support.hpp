// Small builders for the image tests: patterned bitmaps and hand-written files in the formats we
// read, made without the libraries under test.
#pragma once

#include <cstdint>
#include <cstdio>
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

// The shape of a minimal uncompressed big-endian TIFF, which tinyTIFF writes: one strip (or,
// planar, one strip per sample).
struct TIFFShape {
    std::uint32_t width = 1, height = 1;
    unsigned bitsPerSample = 8, samplesPerPixel = 3, photometric = 2, planar = 1;
    std::vector<unsigned> extraSamples;     // 1 associated, 2 unassociated alpha
    std::vector<std::uint16_t> colorMap;    // palette: 3 * 2^bits entries, 16-bit
    std::string data;                       // the pixel bytes, every strip one after the other
};

inline std::string tinyTIFF(const TIFFShape& t) {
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

// Little-endian writer for BMP.
struct LEW {
    std::string s;
    LEW& u8(unsigned v) { s.push_back(char(v & 0xFF)); return *this; }
    LEW& u16(unsigned v) { return u8(v).u8(v >> 8); }
    LEW& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
};

// The shape of a BMP file, which tinyBMP writes: the DIB header of the given size (12 core, 40
// info, 108 V4), masks written into headers that hold them (or after a 40-byte one for bit fields),
// then palette and pixel rows (each row already padded to 4 bytes, in file order).
struct BMPShape {
    int width = 1, height = 1;  // height < 0: rows top-down
    unsigned bpp = 24, compression = 0, dibSize = 40;
    std::vector<std::uint32_t> masks;  // r, g, b[, a]
    std::vector<platform::RGBA8> palette;
    std::string rows;
};

inline std::string tinyBMP(const BMPShape& b) {
    LEW dib;
    dib.u32(b.dibSize);
    if (b.dibSize == 12) {
        dib.u16(unsigned(b.width)).u16(unsigned(b.height)).u16(1).u16(b.bpp);
    } else {
        dib.u32(std::uint32_t(b.width)).u32(std::uint32_t(b.height)).u16(1).u16(b.bpp).u32(b.compression)
            .u32(std::uint32_t(b.rows.size())).u32(2835).u32(2835).u32(std::uint32_t(b.palette.size())).u32(0);
        for (auto m : b.masks) dib.u32(m);
        while (dib.s.size() < b.dibSize) dib.u8(0);
    }
    std::string pal;
    for (auto c : b.palette) {
        pal += char(c.b), pal += char(c.g), pal += char(c.r);
        if (b.dibSize != 12) pal += '\0';
    }
    std::uint32_t offset = std::uint32_t(14 + dib.s.size() + pal.size());
    LEW file;
    file.u8('B').u8('M').u32(offset + std::uint32_t(b.rows.size())).u32(0).u32(offset);
    return file.s + dib.s + pal + b.rows;
}

// The shape of a GIF with one frame, which tinyGIF writes LZW-coded without compression: every
// pixel is a literal 9-bit code and a clear code comes often enough that the code width never
// grows.
struct GIFShape {
    int screenWidth = 1, screenHeight = 1, left = 0, top = 0, width = 1, height = 1;
    std::vector<platform::RGBA8> palette;  // padded to 256 entries
    std::vector<std::uint8_t> indices;     // width * height, rows top to bottom
    int transparent = -1;
    bool interlace = false;
};

inline std::string tinyGIF(const GIFShape& g) {
    LEW out;
    out.s = "GIF89a";
    out.u16(unsigned(g.screenWidth)).u16(unsigned(g.screenHeight)).u8(0xF7).u8(0).u8(0);
    for (int i = 0; i < 256; ++i) {
        platform::RGBA8 c = i < int(g.palette.size()) ? g.palette[std::size_t(i)] : platform::RGBA8{};
        out.u8(c.r).u8(c.g).u8(c.b);
    }
    if (g.transparent >= 0) out.u8(0x21).u8(0xF9).u8(4).u8(1).u16(0).u8(unsigned(g.transparent)).u8(0);
    out.u8(0x2C).u16(unsigned(g.left)).u16(unsigned(g.top)).u16(unsigned(g.width)).u16(unsigned(g.height))
        .u8(g.interlace ? 0x40 : 0).u8(8);
    std::vector<int> order;
    if (g.interlace) {
        for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < g.height; y += step) order.push_back(y);
    } else {
        for (int y = 0; y < g.height; ++y) order.push_back(y);
    }
    std::vector<unsigned> codes{256};
    int sinceClear = 0;
    for (int y : order)
        for (int x = 0; x < g.width; ++x) {
            if (++sinceClear > 250) codes.push_back(256), sinceClear = 1;
            codes.push_back(g.indices[std::size_t(y * g.width + x)]);
        }
    codes.push_back(257);
    std::string packed;
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned c : codes) {
        acc |= c << bits;
        bits += 9;
        while (bits >= 8) packed += char(acc & 0xFF), acc >>= 8, bits -= 8;
    }
    if (bits) packed += char(acc & 0xFF);
    for (std::size_t i = 0; i < packed.size(); i += 255) {
        std::string block = packed.substr(i, 255);
        out.u8(unsigned(block.size()));
        out.s += block;
    }
    out.u8(0).u8(0x3B);
    return out.s;
}

// PackBits, as QuickDraw writes it: runs of three or more equal units, literals otherwise.
inline std::string packBits(const std::string& in, std::size_t unit = 1) {
    std::string out;
    std::size_t n = in.size() / unit, i = 0;
    auto at = [&](std::size_t k) { return in.substr(k * unit, unit); };
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && at(i + run) == at(i)) ++run;
        if (run >= 3) {
            out += char(1 - int(run));
            out += at(i);
            i += run;
            continue;
        }
        std::size_t start = i, len = 0;
        while (i < n && len < 128) {
            if (i + 2 < n && at(i) == at(i + 1) && at(i) == at(i + 2)) break;
            ++i, ++len;
        }
        out += char(len - 1);
        out += in.substr(start * unit, len * unit);
    }
    return out;
}

// Writes QuickDraw pictures op by op. Version 2 opcodes are words at even offsets; version 1
// opcodes are bytes.
struct PictWriter {
    int version = 2;
    BE body;

    PictWriter(int top, int left, int bottom, int right, int v = 2) : version(v) {
        body.u16(0).i16(top).i16(left).i16(bottom).i16(right);
        if (v == 2) body.u16(0x0011).u16(0x02FF); else body.u8(0x11).u8(0x01);
    }
    PictWriter& op(unsigned code) {
        if (version == 2) {
            if (body.s.size() & 1) body.u8(0);
            body.u16(code);
        } else {
            body.u8(code);
        }
        return *this;
    }
    PictWriter& rect(int top, int left, int bottom, int right) {
        body.i16(top).i16(left).i16(bottom).i16(right);
        return *this;
    }
    // The header opcode of version 2 pictures (extended form, 72 dpi).
    PictWriter& headerOp(int top, int left, int bottom, int right) {
        op(0x0C00);
        body.i16(-2).u16(0).u32(72u << 16).u32(72u << 16);
        rect(top, left, bottom, right);
        body.u32(0);
        return *this;
    }
    // A pixel map record (without base address), for PackBits and DirectBits opcodes.
    PictWriter& pixMap(unsigned rowBytes, int w, int h, unsigned packType, unsigned pixelSize, unsigned cmpCount,
                       unsigned cmpSize) {
        body.u16(rowBytes | 0x8000);
        rect(0, 0, h, w);
        body.u16(0).u16(packType).u32(0).u32(72u << 16).u32(72u << 16).u16(pixelSize > 8 ? 16 : 0)
            .u16(pixelSize).u16(cmpCount).u16(cmpSize).u32(0).u32(0).u32(0);
        return *this;
    }
    PictWriter& colorTable(const std::vector<platform::RGBA8>& colors) {
        body.u32(0).u16(0).u16(unsigned(colors.size() - 1));
        for (std::size_t i = 0; i < colors.size(); ++i)
            body.u16(unsigned(i)).u16(colors[i].r * 257u).u16(colors[i].g * 257u).u16(colors[i].b * 257u);
        return *this;
    }
    // Rows as QuickDraw stores them: unpacked under 8 row bytes, else each packed with a count.
    PictWriter& rows(const std::vector<std::string>& rows, unsigned rowBytes, std::size_t unit = 1, bool pack = true) {
        for (const auto& r : rows) {
            if (!pack || rowBytes < 8) {
                body.bytes(r);
                continue;
            }
            std::string p = packBits(r, unit);
            if (rowBytes > 250) body.u16(unsigned(p.size())); else body.u8(unsigned(p.size()));
            body.bytes(p);
        }
        return *this;
    }
    std::string finish(bool fileHeader = false) {
        op(0x00FF);
        std::string pict = body.s;
        return fileHeader ? std::string(512, 'h') + pict : pict;
    }
};

// A PDF whose pages have the given sizes and content streams, with a correct cross-reference table.
inline std::string tinyPDF(const std::vector<std::pair<platform::Size, std::string>>& pages) {
    std::vector<std::string> objects;
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& [size, content] = pages[i];
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(size.width) + " " +
                          std::to_string(size.height) + "] /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto o : offsets) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace imgtest
