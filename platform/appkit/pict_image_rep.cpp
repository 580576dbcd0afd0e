#include "platform/appkit/pict_image_rep.hpp"

#include <algorithm>
#include <array>

#include "platform/appkit/cairo_support.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/appkit/pict_header.hpp"
#include "platform/foundation/byte_reader.hpp"

namespace platform {

namespace {

using pict::Header;
using pict::readHeader;
using pict::readRect;
using pict::Rect;

double fixed(std::uint32_t v) { return std::int32_t(v) / 65536.0; }

// PackBits, on bytes or (16-bit pixels) on 2-byte units. Output stops at the expected length.
std::string unpackBits(std::string_view in, std::size_t expected, std::size_t unit) {
    std::string out;
    out.reserve(expected);
    std::size_t i = 0;
    while (i < in.size() && out.size() < expected) {
        int n = static_cast<std::int8_t>(in[i++]);
        if (n >= 0) {
            std::size_t len = std::size_t(n + 1) * unit;
            len = std::min(len, in.size() - i);
            out.append(in.substr(i, len));
            i += len;
        } else if (n != -128) {
            if (unit > in.size() - i) break;
            std::string_view value = in.substr(i, unit);
            i += unit;
            for (int k = 0; k < 1 - n; ++k) out.append(value);
        }
    }
    out.resize(expected, '\0');
    return out;
}

std::uint32_t opaque(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

class Decoder {
public:
    Decoder(ByteReader& r, const Header& h, Bitmap& canvas) : r_(r), h_(h), canvas_(canvas) {}

    void run() {
        for (;;) {
            unsigned op = nextOpcode();
            if (op == 0x00FF) return;  // end of picture
            handle(op);
        }
    }

private:
    // Version 2 opcodes are words aligned to even offsets from the picture's start.
    unsigned nextOpcode() {
        if (h_.version == 1) return r_.u8();
        if ((r_.position() - h_.offset) & 1) r_.skip(1);
        return r_.u16be();
    }

    void skipSized16() { r_.skip(r_.u16be()); }
    void skipSized32() { r_.skip(r_.u32be()); }
    // Regions and polygons begin with their own size, which counts that word.
    void skipShape() {
        std::uint16_t size = r_.u16be();
        if (size < 2) throw ReadError("shape size");
        r_.skip(size - 2u);
    }

    void handle(unsigned op) {
        switch (op) {
        case 0x90: case 0x91: case 0x98: case 0x99: case 0x9A: case 0x9B: bitsOp(op); return;
        case 0x8200: quickTimeOp(); return;
        case 0x01: skipShape(); return;  // clip region
        case 0x12: case 0x13: case 0x14: skipPixPat(); return;
        case 0x28: r_.skip(4); r_.skip(r_.u8()); return;  // long text
        case 0x29: case 0x2A: r_.skip(1); r_.skip(r_.u8()); return;
        case 0x2B: r_.skip(2); r_.skip(r_.u8()); return;
        case 0xA1: r_.skip(2); skipSized16(); return;  // long comment: kind, then sized data
        case 0x11: r_.skip(h_.version == 2 ? 2 : 1); return;  // version
        default: break;
        }
        if (op > 0xFF && op < 0x8000) return r_.skip(2u * (op >> 8));
        if (op >= 0x8000 && op <= 0x80FF) return;
        if (op >= 0x8100) return skipSized32();
        r_.skip(fixedLength(op));
    }

    // Lengths of the one-byte opcodes with fixed-size data; sized ones are read as they come.
    std::size_t fixedLength(unsigned op) {
        static constexpr std::array<std::uint8_t, 0x24> kShort = {
            0, 0, 8, 2, 1, 2, 4, 4, 2, 8, 8, 4, 4, 2, 4, 4,   // 0x00-0x0F
            8, 1, 0, 0, 0, 2, 2, 0, 0, 0, 6, 6, 0, 6, 0, 6,   // 0x10-0x1F
            8, 4, 6, 2};                                      // 0x20-0x23
        if (op < kShort.size()) return kShort[op];
        if ((op >= 0x24 && op <= 0x27) || (op >= 0x2C && op <= 0x2F) || (op >= 0x92 && op <= 0x97) ||
            (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF)) {
            return r_.u16be();
        }
        if (op >= 0x30 && op <= 0x5F) return (op & 0x0F) < 8 ? 8 : 0;  // rect, round rect, oval
        if (op >= 0x60 && op <= 0x6F) return op < 0x68 ? 12 : 4;       // arcs
        if ((op >= 0x70 && op <= 0x77) || (op >= 0x80 && op <= 0x87)) {
            skipShape();
            return 0;
        }
        if (op >= 0x78 && op <= 0x8F) return 0;
        if (op == 0xA0) return 2;
        if (op >= 0xB0 && op <= 0xCF) return 0;
        if (op >= 0xD0 && op <= 0xFE) return r_.u32be();
        throw ReadError("unknown opcode");
    }

    struct PixMap {
        int rowBytes = 0;
        bool isPixMap = false;
        Rect bounds;
        int packType = 0, pixelSize = 1, cmpCount = 1;
        std::array<std::uint32_t, 256> palette{};
    };

    PixMap readPixMap(bool direct) {
        PixMap pm;
        std::uint16_t raw = r_.u16be();
        pm.isPixMap = direct || (raw & 0x8000);
        pm.rowBytes = raw & (pm.isPixMap ? 0x3FFF : 0x7FFF);
        pm.bounds = readRect(r_);
        if (pm.isPixMap) {
            r_.skip(2);  // version
            pm.packType = r_.u16be();
            r_.skip(4 + 8 + 2);  // pack size, resolution, pixel type
            pm.pixelSize = r_.u16be();
            pm.cmpCount = r_.u16be();
            r_.skip(2 + 12);  // component size, plane bytes, table, reserved
            if (!direct) readColorTable(pm);
        } else {
            pm.palette[0] = opaque(255, 255, 255);
            pm.palette[1] = opaque(0, 0, 0);
        }
        return pm;
    }

    void readColorTable(PixMap& pm) {
        r_.skip(4);  // seed
        bool device = r_.u16be() & 0x8000;  // device tables list entries in order, values unused
        unsigned count = unsigned(r_.u16be()) + 1;
        if (count > 256 || count * 8u > r_.remaining()) throw ReadError("colour table");
        pm.palette.fill(opaque(0, 0, 0));
        for (unsigned i = 0; i < count; ++i) {
            unsigned value = r_.u16be();
            unsigned red = r_.u16be() >> 8, green = r_.u16be() >> 8, blue = r_.u16be() >> 8;
            unsigned index = device ? i : value;
            if (index < 256) pm.palette[index] = opaque(red, green, blue);
        }
    }

    // Reads the pixel rows that follow a pixel map and turns them into a bitmap of its bounds.
    Bitmap readPixels(const PixMap& pm, bool packedOp) {
        const int width = pm.bounds.width(), height = pm.bounds.height();
        const int size = pm.pixelSize;
        if (size != 1 && size != 2 && size != 4 && size != 8 && size != 16 && size != 32)
            throw ReadError("pixel size");
        if (!bitmapSizeAllowed(width, height)) throw ReadError("pixel map size");
        const std::size_t minRowBytes = (std::size_t(width) * std::size_t(size) + 7) / 8;
        const int packType = size == 32 && pm.packType == 0 ? 4 : pm.packType;
        const bool planar = size == 32 && packType == 4 && pm.rowBytes >= 8;
        const bool threeBytes = size == 32 && packType == 2;
        if (!threeBytes && std::size_t(pm.rowBytes) < minRowBytes) throw ReadError("row bytes");
        const std::size_t planes = pm.cmpCount == 4 ? 4 : 3;
        const std::size_t rowSize = planar ? planes * std::size_t(width)
                                    : threeBytes ? 3 * std::size_t(width) : std::size_t(pm.rowBytes);
        // PackBits turns two bytes into at most 128, so rows that the remaining bytes could never
        // fill are refused before the bitmap for them is allocated.
        if (double(height) * double(rowSize) > 64.0 * double(r_.remaining()) + 128) throw ReadError("rows");
        auto bitmap = Bitmap::make(width, height);
        if (!bitmap) throw ReadError("pixel map size");
        for (int y = 0; y < height; ++y) {
            std::string row;
            if (threeBytes) {
                row = r_.bytes(std::size_t(width) * 3);
            } else if (!packedOp || pm.rowBytes < 8 || packType == 1) {
                row = r_.bytes(std::size_t(pm.rowBytes));
            } else {
                std::size_t count = pm.rowBytes > 250 ? r_.u16be() : r_.u8();
                std::string packed = r_.bytes(count);
                row = unpackBits(packed, rowSize, size == 16 ? 2 : 1);
            }
            auto byte = [&](std::size_t i) { return i < row.size() ? unsigned(std::uint8_t(row[i])) : 0u; };
            for (int x = 0; x < width; ++x) {
                std::uint32_t& dst = bitmap->at(x, y);
                std::size_t ux = std::size_t(x);
                if (size <= 8) {
                    std::size_t bit = ux * std::size_t(size);
                    unsigned index = (byte(bit / 8) >> (8 - size - int(bit % 8))) & ((1u << size) - 1);
                    dst = pm.palette[index];
                } else if (size == 16) {
                    unsigned v = byte(ux * 2) << 8 | byte(ux * 2 + 1);
                    auto five = [](unsigned c) { return (c << 3) | (c >> 2); };
                    dst = opaque(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
                } else if (planar) {
                    // Component planes: alpha (when there are four), red, green, blue. QuickDraw
                    // never used the alpha byte, and old writers leave it 0, so it is ignored.
                    std::size_t w = std::size_t(width), base = (planes - 3) * w;
                    dst = opaque(byte(base + ux), byte(base + w + ux), byte(base + 2 * w + ux));
                } else if (threeBytes) {
                    dst = opaque(byte(ux * 3), byte(ux * 3 + 1), byte(ux * 3 + 2));
                } else {
                    dst = opaque(byte(ux * 4 + 1), byte(ux * 4 + 2), byte(ux * 4 + 3));
                }
            }
        }
        return std::move(*bitmap);
    }

    void bitsOp(unsigned op) {
        const bool direct = op == 0x9A || op == 0x9B;
        if (direct) r_.skip(4);  // base address placeholder
        PixMap pm = readPixMap(direct);
        Rect src = readRect(r_), dst = readRect(r_);
        r_.skip(2);  // transfer mode: every mode is drawn as a copy
        if (op & 1) skipShape();  // mask region
        Bitmap pixels = readPixels(pm, op >= 0x98);
        draw(pixels, Rect{src.top - pm.bounds.top, src.left - pm.bounds.left, src.bottom - pm.bounds.top,
                          src.right - pm.bounds.left},
             dst);
    }

    void skipPixPat() {
        std::uint16_t type = r_.u16be();
        r_.skip(8);  // the one-bit pattern
        if (type == 1) {
            PixMap pm = readPixMap(false);
            readPixels(pm, true);
        } else if (type == 2) {
            r_.skip(6);  // dither colour
        }
    }

    // A QuickTime-compressed image: its ImageDescription follows a fixed preamble, the matte and
    // the mask; the image data follows the description. JPEG, PNG and TIFF payloads are decoded.
    void quickTimeOp() {
        std::uint32_t length = r_.u32be();
        std::string data = r_.bytes(length);
        ByteReader q(data);
        try {
            q.skip(2);  // version
            std::array<double, 9> m{};
            for (auto& v : m) v = fixed(q.u32be());
            std::uint32_t matteSize = q.u32be();
            q.skip(8 + 2);  // matte rectangle, mode
            q.skip(8 + 4);  // source rectangle (the whole image in practice), accuracy
            std::uint32_t maskSize = q.u32be();
            q.skip(matteSize);
            q.skip(maskSize);
            std::uint64_t descStart = q.position();
            std::uint32_t descSize = q.u32be();
            q.skip(4 + 4 + 2 + 2 + 2 + 2 + 4 + 4 + 4);  // codec type .. spatial quality
            q.skip(2 + 2 + 4 + 4);                       // width, height, resolution
            std::uint32_t dataSize = q.u32be();
            if (descSize < q.position() - descStart) return;
            q.seek(descStart + descSize);
            std::string_view payload = std::string_view(data).substr(std::size_t(q.position()));
            if (dataSize > 0 && dataSize < payload.size()) payload = payload.substr(0, dataSize);
            auto image = decodeBitmap(payload);
            if (!image) return;
            // The matrix places the image: scale on the diagonal, translation in the last row.
            double sx = m[0] != 0 ? m[0] : 1, sy = m[4] != 0 ? m[4] : 1;
            Rect whole{0, 0, image->height, image->width};
            int left = int(m[6]), top = int(m[7]);
            Rect dst{top, left, top + int(image->height * sy), left + int(image->width * sx)};
            draw(*image, whole, dst);
        } catch (const ReadError&) {
            // A malformed payload leaves this opcode undrawn; the picture goes on after it.
        }
    }

    // Draws the src part of pixels (in their own coordinates) into dst (in picture coordinates).
    void draw(const Bitmap& pixels, Rect src, Rect dst) {
        if (src.empty() || dst.empty()) return;
        const Rect& c = h_.coordinates;
        double sx = double(canvas_.width) / c.width(), sy = double(canvas_.height) / c.height();
        double x0 = (dst.left - c.left) * sx, y0 = (dst.top - c.top) * sy;
        double w = dst.width() * sx, h = dst.height() * sy;
        auto target = cairo::surfaceOver(canvas_);
        auto source = cairo::surfaceOver(pixels);
        cairo::Context cr(cairo_create(target.get()));
        cairo_rectangle(cr.get(), x0, y0, w, h);
        cairo_clip(cr.get());
        cairo_translate(cr.get(), x0, y0);
        cairo_scale(cr.get(), w / src.width(), h / src.height());
        cairo_set_source_surface(cr.get(), source.get(), -src.left, -src.top);
        // QuickDraw stretches by repeating and dropping pixels; so do we.
        cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
        cairo_paint(cr.get());
        cr.reset();
        cairo_surface_flush(target.get());
    }

    ByteReader& r_;
    const Header& h_;
    Bitmap& canvas_;
};

}  // namespace

std::optional<PICTImageRep::Info> PICTImageRep::probe(std::string_view bytes) {
    auto h = readHeader(bytes);
    if (!h) return std::nullopt;
    return Info{h->version, h->offset, h->frame.width(), h->frame.height()};
}

std::shared_ptr<PICTImageRep> PICTImageRep::withData(std::string_view bytes) {
    auto h = readHeader(bytes);
    if (!h) return nullptr;
    auto canvas = Bitmap::make(h->frame.width(), h->frame.height());
    if (!canvas) return nullptr;
    ByteReader r(bytes);
    try {
        r.seek(h->offset + 10 + (h->version == 2 ? 4 : 2));
        Decoder(r, *h, *canvas).run();
    } catch (const ReadError&) {
        // Cut short or malformed: keep what was drawn.
    }
    return std::shared_ptr<PICTImageRep>(new PICTImageRep(std::move(*canvas)));
}

}  // namespace platform
