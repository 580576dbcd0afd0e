// The last steps of the preview page: the script statements that decide what shows (file and page
// information, the file usage area and its sections, the loupe, the plate view), the image
// background and the fixed script values; then the interface images, which become attachments;
// and last the default spread mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/preview/preview_state.hpp"

// Every switch, in the page's order, the plate switches between the loupe and the background.
void YFWriteSwitches(YFPreviewState& state);
// Turns the page's quoted interface image names into attachment references and attaches those
// images from the generator bundle; only on the systems whose Quick Look shows such attachments.
void YFAttachInterfaceImages(YFPreviewState& state);
// "left", "right" or "none", written at "/*cb_defaultSpreadMode*/".
void YFWriteSpreadMode(YFPreviewState& state);

// The pieces, for the tests.

// The interface images the page may show: 26 light names, or the 25 dark ones.
std::vector<std::string> YFInterfaceImageNames(bool darkMode);
// Whether the system's version text names one of the systems that get the interface images.
bool YFSystemTakesInterfaceImages(std::optional<std::string_view> fullVersionText);
bool YFFileUsageVisible(const YFPreviewState& state);
// "true" or "false" for "useLoupe = %@;".
std::string_view YFLoupeValue(const platform::Dictionary& settings, std::string_view documentPath,
                              double appKitVersionNumber);
std::string_view YFSpreadModeWord(std::optional<std::string_view> kindText, const platform::Dictionary& settings);
