// Row blocks: the template sections between an opening and a closing marker that stand once per
// item of a list, the item's values written into each copy. The page images are one such list;
// the fonts, linked images and colours are the others.
#pragma once

#include "generator/preview/preview_state.hpp"
#include "platform/foundation/scanner.hpp"

// Makes the font, image and colour lists of the state, then writes the blocks in their order:
// preview rows, font rows, image rows, colour rows. scanner reads the page as it stood after the
// facts (row blocks hold no later marker, so their text has not changed since). A block whose list
// is none or empty is removed from the page, markers included; a block the page lacks, or an
// empty one, leaves the page as it is.
void YFWriteRowBlocks(YFPreviewState& state, platform::Scanner& scanner);
