// The boundary between the platform library and the module that holds its ICU calls (case
// folding beyond Latin-1, calendars, date patterns, regular expressions). ICU's libraries cost a
// process more to load than a small request costs in all, and most processes never need them, so
// the platform library loads the module the first time one of these is asked for (see
// platform_module.hpp). Plain C types only, so that these declarations are all both sides must
// agree on. Texts are UTF-8 with a length; texts handed back go to an append callback.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Bumped whenever the table's layout or a function's contract changes; the loader refuses a module
// of another version.
inline constexpr int kYFUnicodeModuleABIVersion = 3;

using YFUnicodeAppend = void (*)(void* context, const char* bytes, std::size_t length);

// Calendar fields in the order calendarFields writes them.
enum YFCalendarField {
    kYFCalendarEra,
    kYFCalendarYear,
    kYFCalendarMonth,  // 0-11
    kYFCalendarDay,
    kYFCalendarHour,
    kYFCalendarMinute,
    kYFCalendarSecond,
    kYFCalendarJulianDay,
    kYFCalendarFieldCount
};

struct YFUnicodeModule {
    int abiVersion;
    // Simple (one-to-one) case folding of a code point, with the default options.
    std::uint32_t (*simpleCaseFolding)(std::uint32_t c);
    // Full case folding of a code point into out; the number written (1 to 3), 0 on failure.
    int (*fullCaseFolding)(std::uint32_t c, std::uint32_t out[3]);
    // The Gregorian calendar's fields of a moment (milliseconds since 1970) in a time zone (an
    // Olson name; empty: the default zone), in the POSIX locale. 1 when they were worked out.
    int (*calendarFields)(const char* zone, std::size_t zoneLength, double unixMilliseconds,
                          std::int32_t fields[kYFCalendarFieldCount]);
    // The moment a text names under an ICU date pattern, read strictly in the POSIX locale and the
    // Gregorian calendar; the whole text must match. 1 when it does.
    int (*parseDate)(const char* pattern, std::size_t patternLength, const char* text, std::size_t textLength,
                     double* unixMilliseconds);
    // Capture group `group` of the first match of an ICU regular expression (no flags) in a text.
    // 1 when there is a match.
    int (*firstMatchGroup)(const char* pattern, std::size_t patternLength, const char* text, std::size_t textLength,
                           int group, YFUnicodeAppend append, void* context);
    // Every match of an ICU regular expression in a text, left to right, each handed to append
    // whole; flags are ICU's (UREGEX_COMMENTS...). 1 when the pattern compiled.
    int (*forEachMatch)(const char* pattern, std::size_t patternLength, std::uint32_t flags, const char* text,
                        std::size_t textLength, YFUnicodeAppend append, void* context);
    // The text's case mapping in the root locale, of kind YFCaseMapping. 1 when it was made.
    int (*caseMapping)(int kind, const char* text, std::size_t textLength, YFUnicodeAppend append, void* context);
};

enum YFCaseMapping { kYFLowercase, kYFUppercase, kYFCapitalized };
// The regular-expression option that allows white space and "#" comments in a pattern (ICU's
// UREGEX_COMMENTS, the platform's NSRegularExpressionAllowCommentsAndWhitespace).
inline constexpr std::uint32_t kYFRegexAllowCommentsAndWhitespace = 4;

inline constexpr const char* kYFUnicodeModuleSymbol = "YFGetUnicodeModule";
inline constexpr const char* kYFUnicodeModuleName = "libplatform-unicode.so";

}  // extern "C"
