// The plate side of a document's colour list: which segment of the preview's colour section each
// colorant record belongs to, and the records that stand for the four process plates. The raw
// packet readers and the preview's colour rows make these the same way.
#pragma once

#include <string_view>

#include "platform/foundation/value.hpp"

// Key of a colorant record in a colour list, beside the colorant keys of the document info
// dictionary, and its three values.
extern const std::string_view YFColorantSegmentKey;            // "segment"
extern const std::string_view YFColorantSegmentColor;          // "Color": a swatch
extern const std::string_view YFColorantSegmentPlateAndColor;  // "PlateAndColor": a spot colour with its own plate
extern const std::string_view YFColorantSegmentPlate;          // "Plate": a process plate

// The record of one process plate ("Cyan", "Magenta", "Yellow" or "Black", not checked): segment
// "Plate", mode "CMYK", type "PROCESS", and the four CMYK components as floats, 100 in the plate's
// own channel and 0 in the others (none at 100 for any other name).
platform::Dictionary YFProcessPlateRecord(std::string_view plateName);

// Puts the records of the process plates that `plateNames` holds (texts compared exactly, letter
// case included) in front of `colours`, in the order Cyan, Magenta, Yellow, Black.
void YFInsertProcessPlates(platform::Array& colours, const platform::Array& plateNames);
