// The image rows of the preview page: the files the document links to, each with its icon (a
// 16 x 16 picture attached to the page), its path, and a link that shows it in the Finder through
// the sibling viewer, or a note that it is missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "generator/preview/preview_state.hpp"
#include "platform/foundation/value.hpp"

// The image list: the manifest records that name a file path, the first record of each path
// (compared exactly), in document order. None when the section is off or the document has no
// manifest.
std::optional<platform::Array> YFImageList(const platform::Dictionary* info, bool showImageLinks);

// Writes one image list item into its copy of the image row. Its icon becomes the attachment
// "yf_imageIcon_<key>_<iconIndex>.tiff", after which iconIndex counts on by one; an icon that
// gives no TIFF data gets no attachment and leaves iconIndex as it was.
void YFFillImageRow(std::string& row, const platform::Dictionary& item, YFPreviewState& state,
                    std::int32_t& iconIndex);
