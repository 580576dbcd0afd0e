// A picture made of filled rectangles, recorded in points in a flipped space (origin at the top
// left, y growing downward) and drawn by Cairo afresh at whatever pixel size is asked for, so a
// sheet made once serves a 64-pixel thumbnail and a full preview alike.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/appkit/color.hpp"
#include "platform/appkit/image_rep.hpp"

namespace platform {

class FilledRectsImageRep : public ImageRep {
public:
    explicit FilledRectsImageRep(Size size) : size_(size) {}

    // Fills the rectangle with the colour, as the colour reads in device RGB now (a named colour
    // takes the current appearance's value). A colour without a device-RGB form fills nothing.
    void fillRect(double x, double y, double width, double height, const Color& color);
    std::size_t fillCount() const { return fills_.size(); }

    Size size() const override { return size_; }
    // A transparent bitmap with every fill drawn over it in order, scaled from points to pixels.
    std::optional<Bitmap> render(int pixelsWide, int pixelsHigh) const override;

private:
    struct Fill {
        double x, y, width, height;
        double r, g, b, a;
    };
    Size size_;
    std::vector<Fill> fills_;
};

}  // namespace platform
