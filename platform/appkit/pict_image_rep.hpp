// QuickDraw pictures (PICT), version 1 and 2, with or without the 512-byte header that PICT files
// carry and resources do not. The picture is drawn once, at its frame size, from its bitmap
// opcodes and the JPEG, PNG or TIFF payloads of QuickTime-compressed opcodes; every other opcode
// (lines, shapes, text, comments) is skipped by its length. Unpainted areas stay transparent.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/appkit/image.hpp"

namespace platform {

class PICTImageRep : public ImageRep {
public:
    struct Info {
        int version = 0;          // 1 or 2
        std::size_t offset = 0;   // where the picture starts: 0, or 512 after a file header
        int width = 0;            // the picture frame, in pixels at 72 dpi
        int height = 0;
    };
    // Reads only the picture header. None when the bytes are no PICT or the frame is empty.
    static std::optional<Info> probe(std::string_view bytes);

    // Decodes the picture. None when it is no PICT, its frame is empty or too large to allocate;
    // a picture cut short keeps what was drawn before the cut.
    static std::shared_ptr<PICTImageRep> withData(std::string_view bytes);

    Size size() const override { return {double(bitmap_.width), double(bitmap_.height)}; }
    int pixelsWide() const override { return bitmap_.width; }
    int pixelsHigh() const override { return bitmap_.height; }
    std::optional<Bitmap> render(int pixelsWide, int pixelsHigh) const override;
    const Bitmap& bitmap() const { return bitmap_; }

private:
    explicit PICTImageRep(Bitmap bitmap) : bitmap_(std::move(bitmap)) {}
    Bitmap bitmap_;
};

}  // namespace platform
