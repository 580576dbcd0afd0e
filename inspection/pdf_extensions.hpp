// Moving a scanner past a text and taking the text between an opening and a closing text. Every
// scanner here runs with the platform defaults (white space skipped, case ignored); the nesting
// search alone compares exactly. An out-text is written only on success, except where told.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/scanner.hpp"

namespace PDFExtensions {

// Moves past the next occurrence of `target`. On success `into` holds the characters passed over
// followed by the target as the text spells it. On failure with restoreLocationOnFailure the
// position is unchanged; without it the position is at the end of the text when the target does
// not occur and anything but white space was left.
bool scanPastString(platform::Scanner& scanner, std::string_view target, std::string* into,
                    bool restoreLocationOnFailure);
inline bool scanPastString(platform::Scanner& scanner, std::string_view target, std::string* into) {
    return scanPastString(scanner, target, into, true);
}

// Takes the text between the next `open` and the `close` after it.
// Without nesting: the body (without the white space after `open`) must hold something other than
// white space; on success the position is after `close`. When `close` never comes, `into` still
// receives the rest of the text and the answer is false.
// With nesting: an exact, case-sensitive search that counts inner pairs; on success `into` holds
// everything up to the matching `close` and the position stays right after `open`.
bool scanAfterString(platform::Scanner& scanner, std::string_view open, std::string_view close,
                     std::string* into, bool canNest, bool restoreLocationOnFailure);

// Placeholders kept for callers of the extension: they always answer false and touch nothing.
bool scanStringWithinBeginningString(platform::Scanner& scanner, std::string_view beginning,
                                     std::string_view ending, std::string* into, bool canNest,
                                     bool restoreLocationOnFailure);
bool scanStringWithinBeginningElement(platform::Scanner& scanner, std::string_view beginningElement,
                                      std::string_view endingElement, std::string* into, bool canNest,
                                      bool restoreLocationOnFailure);

}  // namespace PDFExtensions
