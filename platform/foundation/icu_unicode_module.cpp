// The platform's ICU calls, built as a module of its own and never into the platform library (see
// unicode_module.hpp for why).
#include <memory>
#include <string>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/ucal.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "platform/foundation/unicode_module.hpp"

namespace {

// The length is narrowed to int32_t, the length type ICU strings use.
icu::UnicodeString fromUTF8(const char* text, std::size_t length) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text, static_cast<int32_t>(length)));
}

// The whole converted text goes to append in one call, even when it is empty.
void appendUTF8(const icu::UnicodeString& text, YFUnicodeAppend append, void* context) {
    std::string out;
    text.toUTF8String(out);
    append(context, out.data(), out.size());
}

// u_foldCase gives back the code point itself when it has no simple folding, so each input maps to
// exactly one output.
std::uint32_t simpleCaseFolding(std::uint32_t c) {
    return static_cast<std::uint32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// Returns how many code points were written to out, or 0 for a value above U+10FFFF or a failed
// fold; for example, U+00DF folds to "ss" and gives 2.
int fullCaseFolding(std::uint32_t c, std::uint32_t out[3]) {
    if (c > 0x10FFFF) return 0;
    UChar source[2];
    int32_t sourceLength = 0;
    // One code point needs at most two UTF-16 units, so source cannot overrun once values above
    // U+10FFFF are rejected.
    U16_APPEND_UNSAFE(source, sourceLength, static_cast<UChar32>(c));
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    // A fold longer than 8 units sets a failure status and gives 0.
    const int32_t foldedLength = u_strFoldCase(folded, 8, source, sourceLength, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return 0;
    int count = 0;
    // At most three code points are kept, the room out has.
    for (int32_t k = 0; k < foldedLength && count < 3;) {
        UChar32 f;
        U16_NEXT(folded, k, foldedLength, f);
        out[count++] = static_cast<std::uint32_t>(f);
    }
    return count;
}

struct CalendarClose {
    void operator()(UCalendar* c) const { ucal_close(c); }
};

// Fills fields in the order of kFields and returns 1, or returns 0 when the calendar cannot be
// opened or set. An empty zone text means ICU's default zone.
int calendarFields(const char* zone, std::size_t zoneLength, double unixMilliseconds,
                   std::int32_t fields[kYFCalendarFieldCount]) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString id = fromUTF8(zone, zoneLength);
    // A null zone makes ICU use its default one.
    std::unique_ptr<UCalendar, CalendarClose> cal(ucal_open(zoneLength == 0 ? nullptr : id.getBuffer(),
                                                            zoneLength == 0 ? 0 : id.length(), "en_US_POSIX",
                                                            UCAL_GREGORIAN, &status));
    // A failed ucal_open leaves the pointer null, so the deleter is not called on it.
    if (U_FAILURE(status)) return 0;
    ucal_setMillis(cal.get(), unixMilliseconds, &status);
    if (U_FAILURE(status)) return 0;
    // Index i of fields takes kFields[i]; ICU numbers UCAL_MONTH from 0 for January, and UCAL_YEAR
    // is the year within UCAL_ERA.
    constexpr UCalendarDateFields kFields[kYFCalendarFieldCount] = {
        UCAL_ERA, UCAL_YEAR, UCAL_MONTH, UCAL_DATE, UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_JULIAN_DAY};
    for (int i = 0; i < kYFCalendarFieldCount; ++i) {
        status = U_ZERO_ERROR;
        const int32_t v = ucal_get(cal.get(), kFields[i], &status);
        // A field ICU cannot give reads as 0, yet the call as a whole still succeeds.
        fields[i] = U_FAILURE(status) ? 0 : v;
    }
    return 1;
}

int parseDate(const char* pattern, std::size_t patternLength, const char* text, std::size_t textLength,
              double* unixMilliseconds) {
    // A fixed form, not the user's: the POSIX locale and the Gregorian calendar. With the user's
    // default a Thai locale reads the year 2021 in the Buddhist era (1478 of ours), and Arabic or
    // Persian ones bring their own calendars and digits.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale posix("en_US_POSIX");
    icu::SimpleDateFormat formatter(fromUTF8(pattern, patternLength), posix, status);
    if (U_FAILURE(status)) return 0;
    // adoptCalendar takes ownership of the new calendar; the status of its constructor is checked
    // only after the calendar is handed over.
    formatter.adoptCalendar(new icu::GregorianCalendar(posix, status));
    if (U_FAILURE(status)) return 0;
    // Strict parsing: with "yyyy-MM-dd", out-of-range values such as month 13 are refused.
    formatter.setLenient(false);
    const icu::UnicodeString source = fromUTF8(text, textLength);
    icu::ParsePosition pos(0);
    const UDate parsed = formatter.parse(source, pos);
    // The whole text must be consumed: "2021-01-02x" stops before the "x" and gives 0.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != source.length()) return 0;
    *unixMilliseconds = parsed;
    return 1;
}

// Looks only at the first match; no match, a bad pattern or a group number out of range gives 0
// and appends nothing, while a match whose group is empty appends an empty text and gives 1.
int firstMatchGroup(const char* pattern, std::size_t patternLength, const char* text, std::size_t textLength,
                    int group, YFUnicodeAppend append, void* context) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(fromUTF8(pattern, patternLength), 0, status);
    if (U_FAILURE(status)) return 0;
    const icu::UnicodeString source = fromUTF8(text, textLength);
    matcher.reset(source);
    if (!matcher.find(status) || U_FAILURE(status)) return 0;
    const icu::UnicodeString found = matcher.group(group, status);
    if (U_FAILURE(status)) return 0;
    appendUTF8(found, append, context);
    return 1;
}

// Flags reach ICU unchanged, so the public flag must equal ICU's own bit.
static_assert(kYFRegexAllowCommentsAndWhitespace == UREGEX_COMMENTS);

// Appends each match's whole text in order. Only a pattern that fails to compile gives 0; no
// matches, or an error part way through, still gives 1 after whatever was already appended.
int forEachMatch(const char* pattern, std::size_t patternLength, std::uint32_t flags, const char* text,
                 std::size_t textLength, YFUnicodeAppend append, void* context) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(fromUTF8(pattern, patternLength), flags, status);
    if (U_FAILURE(status)) return 0;
    const icu::UnicodeString source = fromUTF8(text, textLength);
    matcher.reset(source);
    while (matcher.find(status) && U_SUCCESS(status)) {
        const icu::UnicodeString found = matcher.group(status);
        if (U_FAILURE(status)) break;
        appendUTF8(found, append, context);
    }
    return 1;
}

// Capitalized: each word's first character in title case, the rest in lower case; words are runs
// between white space.
icu::UnicodeString capitalized(const icu::UnicodeString& text) {
    icu::UnicodeString out;
    bool wordStart = true;
    // Steps one code point at a time; char32At and moveIndex32 keep a surrogate pair together.
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        const int32_t next = text.moveIndex32(i, 1);
        // The character is cased on its own copy because title or lower casing can lengthen it, as
        // with "ß" titled to "Ss".
        icu::UnicodeString one(text, i, next - i);
        // White space is copied unchanged and starts a new word.
        if (u_isUWhiteSpace(c)) {
            wordStart = true;
        } else if (wordStart) {
            // Any first non-space character counts as the word start, punctuation included:
            // "(hELLO wORLD" gives "(hello World", since "(" has no title case and "h" is then
            // lowered.
            one.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_NO_LOWERCASE | U_TITLECASE_NO_BREAK_ADJUSTMENT);
            wordStart = false;
        } else {
            one.toLower(icu::Locale::getRoot());
        }
        out += one;
        i = next;
    }
    return out;
}

int caseMapping(int kind, const char* text, std::size_t textLength, YFUnicodeAppend append, void* context) {
    icu::UnicodeString source = fromUTF8(text, textLength);
    switch (kind) {
        // The root locale applies no language-specific rules, so "I" lowers to "i" even in
        // Turkish.
        case kYFLowercase: source.toLower(icu::Locale::getRoot()); break;
        case kYFUppercase: source.toUpper(icu::Locale::getRoot()); break;
        case kYFCapitalized: source = capitalized(source); break;
        // An unknown kind gives 0 without calling append.
        default: return 0;
    }
    appendUTF8(source, append, context);
    return 1;
}

// Initialized in the order of the struct's members, so each function must sit at its member's
// position.
constexpr YFUnicodeModule kModule{kYFUnicodeModuleABIVersion,
                                  simpleCaseFolding,
                                  fullCaseFolding,
                                  calendarFields,
                                  parseDate,
                                  firstMatchGroup,
                                  forEachMatch,
                                  caseMapping};

}  // namespace

// Returns the address of a constant with static storage, valid for as long as the module stays
// loaded.
extern "C" __attribute__((visibility("default"))) const YFUnicodeModule* YFGetUnicodeModule() { return &kModule; }
