// SVG pictures (the icon themes draw most icons as SVG), kept as their text and drawn by librsvg
// afresh at whatever size they are asked for.
//
// librsvg and the text stack it pulls in (Pango, HarfBuzz, libxml2) are loaded on the first SVG
// that is made, not with this library: most processes (every thumbnail request among them) never
// draw an SVG and should not pay for loading them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/appkit/image_rep.hpp"

namespace platform {

class SVGImageRep : public ImageRep {
public:
    // None when librsvg cannot be loaded or cannot read the bytes. The text is copied; nothing
    // outside it (no linked file) is ever read.
    static std::shared_ptr<SVGImageRep> withData(std::string_view bytes);
    ~SVGImageRep() override;
    SVGImageRep(const SVGImageRep&) = delete;
    SVGImageRep& operator=(const SVGImageRep&) = delete;

    // The picture's own size in pixels (at 96 dpi); 16 x 16 for a picture that states none.
    Size size() const override { return size_; }
    // The whole picture scaled to fill the rectangle (its aspect ratio kept, centred).
    void draw(GraphicsContext& context, double x, double y, double width, double height) const override;
    std::optional<Bitmap> render(int pixelsWide, int pixelsHigh) const override;

private:
    SVGImageRep(void* handle, Size size) : handle_(handle), size_(size) {}
    void* handle_;  // RsvgHandle, owned
    Size size_;
};

// Whether librsvg could be loaded in this process (it is loaded on the first call).
bool svgRenderingAvailable();

}  // namespace platform
