// Character properties, case folding, date patterns and regular expressions with ICU's semantics
// (the engine the platform's own text classes use). White space and the folding of Latin-1 are
// answered here; everything else goes to ICU, in a module loaded on first use
// (unicode_module.hpp), so that a process that only ever meets Latin-1 never loads ICU.
//
// Without the module (a damaged installation) folding leaves characters beyond Latin-1 as they
// are, and dates and regular expressions find nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/unicode_module.hpp"
#include "platform/foundation/value.hpp"

namespace platform {

// The Unicode White_Space property (u_isUWhiteSpace).
bool isUnicodeWhiteSpace(char32_t c);

// Simple (one-to-one) case folding with the default options (u_foldCase).
char32_t simpleCaseFolding(char32_t c);

// Full case folding of one character into out (u_strFoldCase): "ß" gives "ss". The number of
// characters written, 1 to 3.
std::size_t fullCaseFolding(char32_t c, char32_t out[3]);

// True when c is its own folding and no other character folds (simply or fully) to text that
// begins with c: the ASCII characters other than letters. The characters that fold into ASCII ("ß",
// "ſ", the Kelvin sign, the "ﬁ" ligatures...) all give letters. A search without regard to case
// for a target that begins with such a character can jump from one byte c to the next (memchr)
// instead of folding every character on the way.
bool onlyItselfFoldsTo(char32_t c);

// The moment a text names under an ICU date pattern ("yyyy-MM-dd'T'HH:mm:ssZZZZZ"), read strictly in
// the POSIX locale and the Gregorian calendar; none unless the whole text matches.
std::optional<Date> dateFromText(std::string_view text, std::string_view pattern);

// Capture group `group` of the first match of an ICU regular expression in a text; none when
// nothing matches (or the pattern does not compile).
std::optional<std::string> firstMatchGroup(std::string_view pattern, std::string_view text, int group);

// Every match of an ICU regular expression in a text, whole, left to right; allowing comments and
// white space in the pattern when asked. Empty when nothing matches or the pattern does not
// compile.
std::vector<std::string> allMatches(std::string_view pattern, std::string_view text, bool allowCommentsAndWhitespace);

// The text's case mappings (lowercaseString, uppercaseString, capitalizedString): full Unicode
// mappings in the root locale. Capitalized: each word's first character in title case, the
// others in lower case, words being runs between white space. ASCII text is mapped here; other
// text through the module, and text that is not well-formed UTF-8 (or without the module) is
// returned as it stands.
std::string lowercaseString(std::string_view text);
std::string uppercaseString(std::string_view text);
std::string capitalizedString(std::string_view text);

// The Gregorian calendar's fields of a moment in a time zone (an Olson name; empty: ICU's default
// zone, which follows TZ only when it names a zone: CalendarDate gives the user's), in the POSIX
// locale, indexed by YFCalendarField; none when they cannot be worked out.
using CalendarFieldValues = std::array<std::int32_t, kYFCalendarFieldCount>;
std::optional<CalendarFieldValues> gregorianCalendarFields(Date date, std::string_view timeZone);

}  // namespace platform
