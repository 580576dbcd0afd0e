// Image destinations: write images as files or into a growable buffer in one of the image types
// the platform can write, named by type identifier.
//
// A destination made for a file never leaves a partial file behind: the target is replaced in one
// step when finalizing succeeds, under the rules of platform/foundation/file_io.hpp (links
// followed, a file the user may not write refused, devices and pipes written in place, permission
// bits kept), without waiting for the disk (Durability::Unsynced). A destination that is dropped
// without finalizing leaves the target untouched.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.hpp"
#include "platform/imageio/cg_image.hpp"

namespace platform {

// Image property: the lossy-compression quality, a number from 0.0 (smallest) to 1.0 (best; for
// JPEG 2000, lossless). Other values are clamped; a value that is not a number counts as 1.0.
extern const std::string_view kCGImageDestinationLossyCompressionQuality;

class CGImageDestination;
using CGImageDestinationRef = std::shared_ptr<CGImageDestination>;

// The type identifiers that destinations accept, in a fixed order.
std::vector<std::string> CGImageDestinationCopyTypeIdentifiers();

// Each writer holds one picture a file, so count must be 1.
//
// A destination that writes the file at url (a file URL). None when the type cannot be written,
// count is not 1, the URL is not a file URL, the target is a file the user may not write, or no
// temporary file can be made beside it (a folder that does not exist or may not be written).
CGImageDestinationRef CGImageDestinationCreateWithURL(const URL& url, std::string_view type, std::size_t count,
                                                      const Dictionary* options = nullptr);

// A destination that appends the encoded image to data when finalized. None when the type cannot
// be written, count is not 1 or data is null.
CGImageDestinationRef CGImageDestinationCreateWithData(std::shared_ptr<Data> data, std::string_view type,
                                                       std::size_t count, const Dictionary* options = nullptr);

// Queues an image with its properties (may be null). Images beyond the destination's count are
// refused and make finalizing fail.
void CGImageDestinationAddImage(CGImageDestination& destination, CGImageRef image, const Dictionary* properties);

// Encodes and writes. True only when every image was added, encoded and written in full; a file
// destination's target is then replaced in one step. A destination finalizes at most once.
bool CGImageDestinationFinalize(CGImageDestination& destination);

}  // namespace platform
