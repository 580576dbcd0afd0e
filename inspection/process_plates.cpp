/*
 * Builds the colorant records for the four process plates and puts the ones a document names at
 * the front of its colour list. kProcessPlates ties each plate name to its CMYK channel key.
 * YFProcessPlateRecord sets that plate's channel to 100 and the other three to 0.
 * YFInsertProcessPlates walks the table rather than plateNames, so the order of plateNames has no
 * effect on the result.
 */
#include "inspection/process_plates.hpp"

#include <algorithm>
#include <array>

#include "inspection/document_info_keys.hpp"

extern constexpr std::string_view YFColorantSegmentKey = "segment";
extern constexpr std::string_view YFColorantSegmentColor = "Color";
extern constexpr std::string_view YFColorantSegmentPlateAndColor = "PlateAndColor";
extern constexpr std::string_view YFColorantSegmentPlate = "Plate";

namespace {

struct ProcessPlate {
    std::string_view name;
    const std::string_view* channelKey;
};

// In the order the plates are printed, which is the order they head the colour list in.
constexpr std::array<ProcessPlate, 4> kProcessPlates = {{
    {"Cyan", &BKXMPSwatchGroupColorantCyanKey},
    {"Magenta", &BKXMPSwatchGroupColorantMagentaKey},
    {"Yellow", &BKXMPSwatchGroupColorantYellowKey},
    {"Black", &BKXMPSwatchGroupColorantBlackKey},
}};

}  // namespace

platform::Dictionary YFProcessPlateRecord(std::string_view plateName) {
    platform::Dictionary record;
    record.set(BKXMPSwatchGroupColorantSwatchNameKey, plateName);
    record.set(YFColorantSegmentKey, YFColorantSegmentPlate);
    record.set(BKXMPSwatchGroupColorantModeKey, "CMYK");
    record.set(BKXMPSwatchGroupColorantTypeKey, "PROCESS");
    for (const auto& plate : kProcessPlates)
        record.set(*plate.channelKey, plate.name == plateName ? 100.0f : 0.0f);
    return record;
}

void YFInsertProcessPlates(platform::Array& colours, const platform::Array& plateNames) {
    platform::Array plates;
    for (const auto& plate : kProcessPlates) {
        // A plate is added once, however often plateNames lists it, and entries that are not
        // strings are passed over.
        const bool named = std::any_of(plateNames.begin(), plateNames.end(), [&](const platform::Value& v) {
            return v.string() && *v.string() == plate.name;
        });
        if (named) plates.emplace_back(YFProcessPlateRecord(plate.name));
    }
    // The existing colours keep their order behind the plates.
    colours.insert(colours.begin(), plates.begin(), plates.end());
}
