/*
 * Expands each row block of the template into one filled copy of its row per list item. writeBlock
 * reads the row pattern through the shared scanner, repeats and fills it, strips the markers and
 * puts the result where the pattern stood. YFWriteRowBlocks makes the three lists first, since
 * both the counts and the fillers read them.
 */
#include "generator/preview/rows.hpp"

#include <functional>

#include "generator/preview/color_rows.hpp"
#include "generator/preview/font_rows.hpp"
#include "generator/preview/image_rows.hpp"
#include "generator/preview/pages.hpp"
#include "generator/preview/row_values.hpp"
#include "generator/text_functions.hpp"

namespace {

struct RowBlock {
    std::string_view opening;
    std::string_view closing;
    std::size_t items;
    // Writes item i's values into its copy of the row.
    std::function<void(std::string& row, std::size_t i)> fill;
};

void writeBlock(YFPreviewState& s, platform::Scanner& scanner, const RowBlock& block) {
    // No pattern means the template lacks this block, and the page is left as it is.
    const std::optional<std::string> pattern = GWRowStringFromRowScanner(block.opening, block.closing, scanner);
    if (!pattern) return;
    std::string rows;
    for (std::size_t i = 0; i < block.items; ++i) {
        std::string row = *pattern;
        block.fill(row, i);
        rows += row;
    }
    // Every copy still carries the block's markers, so they are stripped from the joined rows. For
    // example, three fonts turn one "<yf_fontRow>X</yf_fontRow>" into three filled copies of X,
    // one after another.
    GWReplaceStringWithString(block.opening, std::nullopt, &rows);
    GWReplaceStringWithString(block.closing, std::nullopt, &rows);
    GWReplaceStringWithString(*pattern, rows, &s.page);
}

std::size_t itemsOf(bool on, const std::optional<platform::Array>& list) { return on && list ? list->size() : 0; }

const platform::Dictionary& itemOf(const std::optional<platform::Array>& list, std::size_t i) {
    static const platform::Dictionary kNone;
    // Callers pass only an i below itemsOf's count, so the list is present here. An entry that is
    // not a dictionary fills its row from an empty one.
    const platform::Dictionary* d = (*list)[i].dictionary();
    return d ? *d : kNone;
}

}  // namespace

void YFWriteRowBlocks(YFPreviewState& s, platform::Scanner& scanner) {
    const platform::Dictionary* info = s.info ? &*s.info : nullptr;
    s.fontList = YFFontList(info, s.showFonts);
    s.imageList = YFImageList(info, s.showImageLinks);
    s.colorList = YFColorList(info, s.showColorSwatches);

    // One counter for all the image rows of this call, starting at 0 and handed to the image-row
    // filler by reference.
    std::int32_t iconIndex = 0;
    const RowBlock blocks[] = {
        {"<yf_previewRow>", "</yf_previewRow>", s.pageImages.size(),
         [&](std::string& row, std::size_t i) {
             YFReplaceInRow(row, "<cb_previewImageURL/>", "cid:" + YFPreviewAttachmentName(s, i));
         }},
        {"<yf_fontRow>", "</yf_fontRow>", itemsOf(s.showFonts, s.fontList),
         [&](std::string& row, std::size_t i) { YFFillFontRow(row, itemOf(s.fontList, i), s); }},
        {"<yf_imageRow>", "</yf_imageRow>", itemsOf(s.showImageLinks, s.imageList),
         [&](std::string& row, std::size_t i) { YFFillImageRow(row, itemOf(s.imageList, i), s, iconIndex); }},
        {"<yf_colorRow>", "</yf_colorRow>", itemsOf(s.showColorSwatches, s.colorList),
         [&](std::string& row, std::size_t i) {
             YFFillColorRow(row, itemOf(s.colorList, i), static_cast<std::int32_t>(i), s.darkSuffix);
         }},
    };
    for (const RowBlock& block : blocks) writeBlock(s, scanner, block);
}
