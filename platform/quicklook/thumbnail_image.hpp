// The client's thumbnail call: asks the Quick Look service for a file's thumbnail and gives it as
// an image that fits the requested size.
#pragma once

#include "platform/foundation/geometry.hpp"
#include "platform/foundation/value.hpp"
#include "platform/imageio/cg_image.hpp"
#include "platform/quicklook/requests.hpp"  // kQLThumbnailOptionIconModeKey

namespace platform {

// The thumbnail of the file at url (a file URL), made by the generator for the file's type in
// the service process. The picture is scaled down to fit maxThumbnailSize, keeping its aspect; a
// smaller picture is never enlarged. With kQLThumbnailOptionIconModeKey true the result is the
// icon-style picture: the thumbnail framed, with a shadow, on a transparent square whose side is
// at most the smaller of the two maximum sides. None when the URL is not a file URL, a maximum side is below
// one pixel, no generator answers, its answer cannot be decoded, or the picture is not ready by the
// request's deadline (serviceTimeout() from the call). The caller owns the image.
CGImageRef QLThumbnailImageCreate(const URL& url, Size maxThumbnailSize, const Dictionary* options);

}  // namespace platform
