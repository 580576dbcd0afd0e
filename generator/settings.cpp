#include "generator/settings.hpp"

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "platform/foundation/user_defaults.hpp"

using platform::Dictionary;
using platform::Value;

const std::string_view warnAboutDoubleClicksInPreview = "Warn About Double Clicks In Preview";
const std::string_view YFPUseLoupe = "UseLoupe";
const std::string_view showFontsInPreview = "Show Fonts In Preview";
const std::string_view showImageLinksInPreview = "Show Image Links In Preview";
const std::string_view showColorSwatchesInPreview = "Show Color Swatches In Preview";
const std::string_view updateFrequency = "Update Frequency";
const std::string_view lastUpdateCheck = "Last Update Check";
const std::string_view showWYSIWYGFontsInPreview = "Show WYSIWYG Fonts In Preview";
const std::string_view illustratorColorSwatchModeInPreview = "Illustrator Color Swatch Mode In Preview";
const std::string_view imageBackgroundColorName = "Image Background Color Name";
const std::string_view imageBackgroundColorTag = "Image Background Color Tag";
const std::string_view preferEmbeddedPreviewForThumbnailFileSizeThreshold =
    "Prefer Embedded Preview For Thumbnail File Size Threshold";
const std::string_view preferEmbeddedPreviewForPreviewFileSizeThreshold =
    "Prefer Embedded Preview For Preview File Size Threshold";
const std::string_view maximumNumberOfPagesPreviewed = "Maximum Number Of Pages Previewed";
const std::string_view CBPreviewMode = "Preview Mode";
const std::string_view CBPrefInDesignSpreadMode = "InDesign Spread Mode";
const std::string_view CBPrefIllustratorSpreadMode = "Illustrator Spread Mode";

const std::string_view imageBackgroundColorNameWhite = "White";
const std::string_view imageBackgroundColorNameGray = "Gray";
const std::string_view imageBackgroundColorNameBlack = "Black";
const std::string_view imageBackgroundColorNameNone = "None";

namespace {

// The sibling viewer owns the file; its preferences domain names it.
constexpr std::string_view kSiblingPreferencesFile = "com.carrowby.Carrowby.plist";
constexpr std::string_view kPreferencesVersionKey = "Preferences Version";
// Files of this version carry only the keys the generator knows; anything else in them is stale.
constexpr std::string_view kCurrentPreferencesVersion = "3.0";

// Whether a stored text gives a setting of the default's kind a value of its own, rather than the
// 0 or false the number conversions answer for text that holds none.
bool textReadsAs(Value::Kind kind, std::string_view text) {
    if (kind == Value::Kind::String) return true;
    if (platform::textStartsWithNumber(text, kind == Value::Kind::Float || kind == Value::Kind::Double)) return true;
    // The words a boolean is written as; boolValue reads Y and T as true, N and F as false.
    const std::string_view rest = platform::unsignedNumberText(text);
    return kind == Value::Kind::Bool && !rest.empty() && std::string_view("YyTtNnFf").find(rest.front()) != std::string_view::npos;
}

// A stored value its reader can use in place of the default: any number (a boolean among them),
// or a text that reads as a value of the setting's kind.
bool usableAs(const Value& fallback, const Value& stored) {
    if (stored.isNumber()) return true;
    const std::string* text = stored.string();
    return text && textReadsAs(fallback.kind(), *text);
}

// Made once: every request reads them, and they never change while the process runs.
const Dictionary& defaultSettings() {
    static const Dictionary defaults{
        {std::string(warnAboutDoubleClicksInPreview), Value(true)},
        {std::string(YFPUseLoupe), Value(true)},
        {std::string(showFontsInPreview), Value(true)},
        {std::string(showImageLinksInPreview), Value(true)},
        {std::string(showColorSwatchesInPreview), Value(true)},
        {std::string(updateFrequency), Value(std::int64_t{1})},
        {std::string(lastUpdateCheck), Value(0.0)},
        {std::string(showWYSIWYGFontsInPreview), Value(true)},
        {std::string(illustratorColorSwatchModeInPreview), Value(std::int64_t{1})},
        {std::string(imageBackgroundColorName), Value(imageBackgroundColorNameWhite)},
        {std::string(imageBackgroundColorTag), Value(std::int64_t{1})},
        {std::string(preferEmbeddedPreviewForThumbnailFileSizeThreshold), Value(128.0f)},
        {std::string(preferEmbeddedPreviewForPreviewFileSizeThreshold), Value(256.0f)},
        {std::string(maximumNumberOfPagesPreviewed), Value(std::int64_t{20})},
        {std::string(CBPreviewMode), Value(std::int64_t{0})},
        {std::string(CBPrefInDesignSpreadMode), Value(std::int64_t{1})},
        {std::string(CBPrefIllustratorSpreadMode), Value(std::int64_t{0})},
    };
    return defaults;
}

}  // namespace

std::string YFPreferencesPath() { return YFUserPreferencesFilePath(kSiblingPreferencesFile); }

std::string YFUserPreferencesFilePath(std::string_view fileName) {
    return (platform::userPreferencesDirectory() / fileName).string();
}

Dictionary YFDefaults() { return defaultSettings(); }

Dictionary YFUserDefaults() {
    std::optional<Dictionary> read = platform::preferencesWithContentsOfFile(YFPreferencesPath());
    if (!read) return defaultSettings();
    Dictionary& record = *read;
    const Dictionary& defaults = defaultSettings();
    const std::string* version = record.string(kPreferencesVersionKey);
    if (version && *version == kCurrentPreferencesVersion) {
        for (const std::string& key : record.keys())
            if (!defaults.contains(key)) record.erase(key);
    }
    YFFillDefaults(record);
    return record;
}

void YFFillDefaults(Dictionary& record) {
    for (const auto& [key, fallback] : defaultSettings()) {
        const Value* stored = record.get(key);
        if (!stored || !usableAs(fallback, *stored)) record.set(key, fallback);
    }
}

std::uint64_t YFFileSizeThresholdInBytes(const Dictionary& settings, std::string_view key) {
    const Value* v = settings.get(key);
    const float megabytes = v ? v->floatValue() : 0.0f;
    const float kilobytes = megabytes * 1024.0f;
    if (!(kilobytes > 0.0f)) return 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // 2^54 kilobytes times 1024 is already past 64 bits.
    if (kilobytes >= 18014398509481984.0f) return kMax;
    return static_cast<std::uint64_t>(kilobytes) * 1024;
}
