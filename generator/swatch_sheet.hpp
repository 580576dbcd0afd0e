// The picture of an ASE swatch file: a square sheet with one cell per swatch, in the order the
// swatch reader lists them (ungrouped first, then group by group), laid out in a near-square grid
// that fills rows from the top left. Cells overlap their neighbours by one point so that no seam
// shows between them; cells past the last swatch stay transparent.
#pragma once

#include <memory>
#include <string_view>

#include "platform/appkit/image.hpp"
#include "platform/foundation/value.hpp"

namespace platform {
class FileHandle;
}

// The sheet of the ASE file open in handle (read from its start whatever the handle's position);
// none when the file gives no swatch info. The type identifier is not read.
std::shared_ptr<platform::Image> YFImageFromSwatchFileTypeAndSize(platform::FileHandle* handle, std::string_view type,
                                                                  double width, double height);

// The sheet for a swatch info, side = the smaller of width and height (in single precision; a
// width that is not a number gives way to the height). The image is drawn from vectors at
// whatever size it is asked for. None when the side is not a positive finite number.
// A swatch without a preview colour (a colour model the reader does not know) leaves its cell
// transparent.
std::shared_ptr<platform::Image> YFImageFromSwatchInfoAndSize(const platform::Dictionary& info, double width,
                                                              double height);
