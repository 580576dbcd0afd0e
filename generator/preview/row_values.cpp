/*
 * Row-level helpers: the marker replacement is confined to one row's copy rather than the page,
 * and missing text reads as empty.
 */
#include "generator/preview/row_values.hpp"

#include "generator/text_functions.hpp"

void YFReplaceInRow(std::string& row, std::string_view marker, std::string_view value) {
    GWReplaceStringWithString(marker, value, &row);
}

std::string YFTextOf(const platform::Dictionary& record, std::string_view key) {
    const std::string* text = record.string(key);
    return text ? *text : std::string();
}
