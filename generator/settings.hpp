// The settings record: the sibling viewer's preferences file, read afresh for every request (once
// however often the request asks, see platform::PreferencesReadScope), with the generator's
// defaults filled in for what it lacks. Stored values keep the kind they were stored with; readers
// convert through the platform's number conversions (a number stored as text reads as that number)
// and compare texts exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

// Keys of the settings record.
extern const std::string_view warnAboutDoubleClicksInPreview;                      // boolean, true
extern const std::string_view YFPUseLoupe;                                         // boolean, true
extern const std::string_view showFontsInPreview;                                  // boolean, true
extern const std::string_view showImageLinksInPreview;                             // boolean, true
extern const std::string_view showColorSwatchesInPreview;                          // boolean, true
extern const std::string_view updateFrequency;                                     // integer, 1
extern const std::string_view lastUpdateCheck;                                     // double, 0.0
extern const std::string_view showWYSIWYGFontsInPreview;                           // boolean, true
extern const std::string_view illustratorColorSwatchModeInPreview;                 // integer, 1
extern const std::string_view imageBackgroundColorName;                            // text, "White"
extern const std::string_view imageBackgroundColorTag;                             // integer, 1
extern const std::string_view preferEmbeddedPreviewForThumbnailFileSizeThreshold;  // float, 128.0 (MB)
extern const std::string_view preferEmbeddedPreviewForPreviewFileSizeThreshold;    // float, 256.0 (MB)
extern const std::string_view maximumNumberOfPagesPreviewed;                       // integer, 20
extern const std::string_view CBPreviewMode;                                       // integer, 0
extern const std::string_view CBPrefInDesignSpreadMode;                            // integer, 1
extern const std::string_view CBPrefIllustratorSpreadMode;                         // integer, 0

// Values of imageBackgroundColorName.
extern const std::string_view imageBackgroundColorNameWhite;
extern const std::string_view imageBackgroundColorNameGray;
extern const std::string_view imageBackgroundColorNameBlack;
extern const std::string_view imageBackgroundColorNameNone;

// "<first user Library folder>/Preferences/com.carrowby.Carrowby.plist".
std::string YFPreferencesPath();
// "<first user Library folder>/Preferences/<fileName>".
std::string YFUserPreferencesFilePath(std::string_view fileName);

// The seventeen defaults, a new record each call.
platform::Dictionary YFDefaults();

// The stored entries, then the defaults for every default key they lack. A file whose
// "Preferences Version" is the text "3.0" keeps only the default keys. Never fails: without a
// readable dictionary file (one larger than platform::kMaxPreferencesFileBytes among the
// unreadable) the record is the defaults.
platform::Dictionary YFUserDefaults();

// A file-size threshold setting (megabytes) in bytes: (v x 1024 in single precision, truncated) x
// 1024, with v read through the number conversions (missing: 0). Negative or NaN values give 0;
// values too large for 64 bits give the largest one rather than wrapping.
std::uint64_t YFFileSizeThresholdInBytes(const platform::Dictionary& settings, std::string_view key);
