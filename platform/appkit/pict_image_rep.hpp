// QuickDraw pictures (PICT), version 1 and 2, with or without the 512-byte header that PICT files
// carry and resources do not. The picture is drawn once, at its frame size, from its bitmap
// opcodes and the JPEG, PNG or TIFF payloads of QuickTime-compressed opcodes; every other opcode
// (lines, shapes, text, comments) is skipped by its length. Unpainted areas stay transparent.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/appkit/image_rep.hpp"

namespace platform {

// Once decoded a picture is a bitmap; the type stays apart so callers can tell a PICT by its kind.
class PICTImageRep : public BitmapImageRep {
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

private:
    explicit PICTImageRep(Bitmap bitmap) : BitmapImageRep(std::move(bitmap)) {}
};

}  // namespace platform
