#include "generator/preview/rows.hpp"

#include <functional>

#include "generator/preview/pages.hpp"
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
    const std::optional<std::string> pattern = GWRowStringFromRowScanner(block.opening, block.closing, scanner);
    if (!pattern) return;
    std::string rows;
    for (std::size_t i = 0; i < block.items; ++i) {
        std::string row = *pattern;
        block.fill(row, i);
        rows += row;
    }
    GWReplaceStringWithString(block.opening, std::nullopt, &rows);
    GWReplaceStringWithString(block.closing, std::nullopt, &rows);
    GWReplaceStringWithString(*pattern, rows, &s.page);
}

std::size_t itemsOf(bool on, const std::optional<platform::Array>& list) { return on && list ? list->size() : 0; }

}  // namespace

void YFWriteRowBlocks(YFPreviewState& s, platform::Scanner& scanner) {
    const auto previewRow = [&](std::string& row, std::size_t i) {
        GWReplaceStringWithString("<cb_previewImageURL/>", "cid:" + YFPreviewAttachmentName(s, i), &row);
    };
    // The font, image and colour rows write their items' values once those lists are made; until
    // then the lists are none and their blocks leave the page.
    const auto noValues = [](std::string&, std::size_t) {};
    const RowBlock blocks[] = {
        {"<yf_previewRow>", "</yf_previewRow>", s.pageImages.size(), previewRow},
        {"<yf_fontRow>", "</yf_fontRow>", itemsOf(s.showFonts, s.fontList), noValues},
        {"<yf_imageRow>", "</yf_imageRow>", itemsOf(s.showImageLinks, s.imageList), noValues},
        {"<yf_colorRow>", "</yf_colorRow>", itemsOf(s.showColorSwatches, s.colorList), noValues},
    };
    for (const RowBlock& block : blocks) writeBlock(s, scanner, block);
}
