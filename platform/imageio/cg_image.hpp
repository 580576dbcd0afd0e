// The image type that image destinations write and the thumbnail call returns: one bitmap that
// nobody changes once it is made, shared by whoever holds it (the last holder frees it).
#pragma once

#include <memory>

#include "platform/appkit/bitmap.hpp"

namespace platform {

using CGImageRef = std::shared_ptr<const Bitmap>;

inline CGImageRef CGImageCreateWithBitmap(Bitmap bitmap) {
    return std::make_shared<const Bitmap>(std::move(bitmap));
}

}  // namespace platform
