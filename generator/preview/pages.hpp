// The page images of the preview: each one's size for the page script and its attachment.
#pragma once

#include "generator/preview/preview_state.hpp"

// For each page image, in order: its size line (pixels for a bitmap, else points, rounded) and
// its attachment "Preview_<key>_<i>.tiff" when it gives TIFF data. The first page's size in
// points, which sets the page's preferred size, is taken once page 0 has its attachment.
void YFAttachPageImages(YFPreviewState& state);

// The attachment name of page image i.
std::string YFPreviewAttachmentName(const YFPreviewState& state, std::size_t pageIndex);
