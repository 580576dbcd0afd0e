// The settings record: the sibling viewer's preferences file, read afresh for every request (once
// however often the request asks, see platform::PreferencesReadScope), with the generator's
// defaults filled in for what it lacks or holds in a form its reader cannot use. Stored values that
// stay keep the kind they were stored with; readers convert through the platform's number
// conversions (a number stored as text reads as that number) and compare texts exactly.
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

// The stored entries, then the defaults (YFFillDefaults). A file whose "Preferences Version" is the
// text "3.0" keeps only the default keys. Never fails: without a readable dictionary file (one
// larger than platform::kMaxPreferencesFileBytes among the unreadable) the record is the defaults.
platform::Dictionary YFUserDefaults();

// Puts the default in place of every one of the seventeen settings that the record lacks or holds
// as a value its reader cannot use. A stored value stays, and its reader converts it through the
// number conversions, when it is
// - a number of any kind, a boolean among them (a boolean setting stored as 2 reads true, an
//   integer setting stored as true reads 1, a real one is truncated where an integer is read);
// - for a number setting, a text that begins, after white space and an optional sign, with a
//   digit ("5", " -2", "3 pages"; for a real setting also ".5");
// - for a boolean setting, a text that begins the same way with a digit, or with Y, T, N or F in
//   either case ("YES", "true", "no", "False", "0", "1"): the texts boolValue gives an answer of
//   their own (true for Y, T and a digit 1-9 after any leading zeros, false for the rest);
// - for the text setting, any text.
// Everything else (a list, a record, a date, data, a text that holds no value of the setting's
// kind such as "" or "many") counts as not set: read as 0 or false it would mean "every page" or
// a zero size threshold, which nobody chose.
void YFFillDefaults(platform::Dictionary& record);

// A file-size threshold setting (megabytes) in bytes: (v x 1024 in single precision, truncated) x
// 1024, with v read through the number conversions (missing: 0). Negative or NaN values give 0;
// values too large for 64 bits give the largest one rather than wrapping.
std::uint64_t YFFileSizeThresholdInBytes(const platform::Dictionary& settings, std::string_view key);
