/*
 * Draws an ASE swatch file as one square sheet. The handle entry reads the swatch info and passes
 * it on. The info entry sizes the square and lists every swatch regardless of group. It then fills
 * one cell per swatch with that swatch's preview colour on a single filled-rects representation,
 * which is the only representation of the returned image.
 */
#include "generator/swatch_sheet.hpp"

#include <cmath>

#include "inspection/ase_swatches.hpp"
#include "platform/appkit/color.hpp"
#include "platform/appkit/drawing.hpp"

using platform::Array;
using platform::Dictionary;

std::shared_ptr<platform::Image> YFImageFromSwatchFileTypeAndSize(platform::FileHandle* handle,
                                                                  std::string_view /*type*/, double width,
                                                                  double height) {
    auto info = BKASESwatchInfoFromFileHandle(handle);
    if (!info) return nullptr;
    return YFImageFromSwatchInfoAndSize(*info, width, height);
}

std::shared_ptr<platform::Image> YFImageFromSwatchInfoAndSize(const Dictionary& info, double width, double height) {
    // fmin returns the other operand when one is NaN, so a NaN width yields the height; NaN in
    // both, zero or a negative side fails the check below.
    const float side = std::fmin(static_cast<float>(width), static_cast<float>(height));
    if (!std::isfinite(side) || !(side > 0)) return nullptr;
    const platform::Size size{side, side};
    auto sheet = std::make_shared<platform::FilledRectsImageRep>(size);
    auto image = std::make_shared<platform::Image>(size, std::vector<std::shared_ptr<platform::ImageRep>>{sheet});

    const Array swatches = BKASEAllSwatchesIgnoringGroupsFromInfo(&info);
    const std::size_t n = swatches.size();
    // No swatches still gives an image: the empty, transparent square, not none.
    if (n == 0) return image;

    // A near-square grid: as many columns as the square root rounded up, then the rows needed.
    const float columns = std::ceil(std::sqrt(static_cast<float>(n)));
    // Five swatches: columns = ceil(sqrt 5) = 3, rows = ceil(5 / 3) = 2, so each cell is side/3
    // wide and side/2 high.
    const float rows = std::ceil(static_cast<float>(n) / columns);
    const std::size_t cols = static_cast<std::size_t>(columns);
    const std::size_t rowCount = static_cast<std::size_t>(rows);
    const double cellWidth = side / double(columns);
    const double cellHeight = side / double(rows);

    for (std::size_t r = 0; r < rowCount; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            const std::size_t k = r * cols + c;
            // Only the last row can be partial; cells are numbered row by row, so once k reaches n
            // the rest stay transparent.
            if (k >= n) break;
            const Dictionary* swatch = swatches[k].dictionary();
            const platform::Value* preview = swatch ? swatch->get(BKASESwatchPreviewColorProperty) : nullptr;
            auto color = preview ? preview->color() : nullptr;
            // No dictionary, no preview entry or no colour value all leave the cell unfilled.
            if (!color) continue;
            // Grown by half a point on every side, so neighbours overlap by one point.
            sheet->fillRect(double(c) * cellWidth - 0.5, double(r) * cellHeight - 0.5, cellWidth + 1.0,
                            cellHeight + 1.0, *color);
        }
    }
    return image;
}
