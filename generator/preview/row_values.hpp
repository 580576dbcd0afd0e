// What the font, image and colour rows share when they fill in one row's copy. Kept apart from the
// row blocks (rows.hpp), which call those rows: the rows stand on this file, the blocks on them.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

// Replaces every occurrence of marker in one row's copy, without regard to letter case.
void YFReplaceInRow(std::string& row, std::string_view marker, std::string_view value);
// The record's text under key; empty when it has none.
std::string YFTextOf(const platform::Dictionary& record, std::string_view key);
