#include "platform/foundation/unicode.hpp"

#include <algorithm>
#include <cmath>

#include "platform/foundation/civil_time.hpp"
#include "platform/foundation/platform_module.hpp"
#include "platform/foundation/utf.hpp"

namespace platform {

namespace {

void appendTo(void* context, const char* bytes, std::size_t length) {
    static_cast<std::string*>(context)->append(bytes, length);
}

// The module, loaded with the first call that needs it; null when it cannot be loaded.
const YFUnicodeModule* unicodeModule() {
    static const YFUnicodeModule* const module =
        platformModuleTable<YFUnicodeModule>(kYFUnicodeModuleName, kYFUnicodeModuleSymbol, kYFUnicodeModuleABIVersion);
    return module;
}

}  // namespace

// The property has kept these code points since Unicode 6.3 (PropList.txt); a test holds the list
// against ICU's.
bool isUnicodeWhiteSpace(char32_t c) {
    if (c < 0x100) return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0;
    return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Latin-1's simple foldings (CaseFolding.txt, statuses C and S): the capitals to their small
// letters, and the micro sign to the Greek mu; "ß" has only a full folding. A test holds this
// against ICU.
char32_t simpleCaseFolding(char32_t c) {
    if (c < 0x100) {
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
        return c == 0xB5 ? char32_t{0x3BC} : c;
    }
    const YFUnicodeModule* m = unicodeModule();
    return m ? static_cast<char32_t>(m->simpleCaseFolding(c)) : c;
}

std::size_t fullCaseFolding(char32_t c, char32_t out[3]) {
    // In Latin-1 only "ß" folds otherwise than simply.
    if (c == 0xDF) {
        out[0] = out[1] = U's';
        return 2;
    }
    if (c < 0x100) {
        out[0] = simpleCaseFolding(c);
        return 1;
    }
    const YFUnicodeModule* m = unicodeModule();
    std::uint32_t folded[3];
    const int count = m ? m->fullCaseFolding(c, folded) : 0;
    if (count <= 0) {
        out[0] = c;
        return 1;
    }
    for (int i = 0; i < count; ++i) out[i] = folded[i];
    return static_cast<std::size_t>(count);
}

// Unicode's case folding data gives the rule; a test holds it against ICU over every code point.
bool onlyItselfFoldsTo(char32_t c) { return c < 0x80 && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')); }

namespace {

constexpr std::string_view kISODatePattern = "yyyy-MM-dd'T'HH:mm:ssZZZZZ";
constexpr std::string_view kISODateMinutesPattern = "yyyy-MM-dd'T'HH:mmZZZZZ";

// The moment of "YYYY-MM-DDTHH:MM:SS" (or, without seconds, "YYYY-MM-DDTHH:MM") followed by "Z" or
// "+HH:MM"/"-HH:MM", the forms the XMP toolkit writes, when every field is a real one; none for
// anything else, which ICU then reads. Every document with metadata has such dates, and loading
// and starting ICU for them costs more than drawing a small thumbnail. From 1583 on, where ICU's
// calendar (Julian before the 1582 reform) is the proleptic Gregorian one; a test holds the answers
// against ICU's.
std::optional<double> isoDateMilliseconds(std::string_view text, bool withSeconds) {
    const std::optional<civil::DateTime> t = civil::parseDateTime(text, withSeconds);
    if (!t || t->year < 1583) return std::nullopt;
    std::string_view zone = text.substr(withSeconds ? civil::kDateTimeLength : civil::kDateTimeMinutesLength);
    std::int64_t offsetMinutes = 0;
    if (zone != "Z") {
        unsigned hours, minutes;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !civil::parseDigits(zone, 1, 2, hours) ||
            zone[3] != ':' || !civil::parseDigits(zone, 4, 2, minutes) || hours > 14 || minutes > 59)
            return std::nullopt;
        offsetMinutes = (zone[0] == '-' ? -1 : 1) * std::int64_t(hours * 60 + minutes);
    }
    return double((t->unixSeconds() - offsetMinutes * 60) * 1000);
}

}  // namespace

std::optional<Date> dateFromText(std::string_view text, std::string_view pattern) {
    if (const bool withSeconds = pattern == kISODatePattern; withSeconds || pattern == kISODateMinutesPattern) {
        if (const std::optional<double> millis = isoDateMilliseconds(text, withSeconds))
            return Date::fromUnix(*millis / 1000.0);
        // The two forms differ only in ":SS", so a text that the other form reads whole cannot
        // match this one. Callers try both forms, and handing ICU the text only to hear that again
        // would load it for every date written to the minute.
        if (isoDateMilliseconds(text, !withSeconds)) return std::nullopt;
    }
    const YFUnicodeModule* m = unicodeModule();
    double millis = 0;
    if (!m || !m->parseDate(pattern.data(), pattern.size(), text.data(), text.size(), &millis)) return std::nullopt;
    return Date::fromUnix(millis / 1000.0);
}

std::optional<std::string> firstMatchGroup(std::string_view pattern, std::string_view text, int group) {
    const YFUnicodeModule* m = unicodeModule();
    std::string out;
    if (!m || !m->firstMatchGroup(pattern.data(), pattern.size(), text.data(), text.size(), group, appendTo, &out))
        return std::nullopt;
    return out;
}

std::vector<std::string> allMatches(std::string_view pattern, std::string_view text, bool allowCommentsAndWhitespace) {
    const YFUnicodeModule* m = unicodeModule();
    std::vector<std::string> matches;
    const YFUnicodeAppend collect = [](void* context, const char* bytes, std::size_t length) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(bytes, length);
    };
    if (m)
        m->forEachMatch(pattern.data(), pattern.size(), allowCommentsAndWhitespace ? kYFRegexAllowCommentsAndWhitespace : 0,
                        text.data(), text.size(), collect, &matches);
    return matches;
}

namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

std::string mapped(std::string_view text, YFCaseMapping kind) {
    if (isASCII(text)) {
        std::string out(text);
        bool wordStart = true;
        for (char& c : out) {
            const bool space = isUnicodeWhiteSpace(static_cast<unsigned char>(c));
            if (kind == kYFLowercase || (kind == kYFCapitalized && !wordStart)) c = asciiLower(c);
            else if (!space) c = asciiUpper(c);
            if (kind == kYFCapitalized) wordStart = space;
        }
        return out;
    }
    const YFUnicodeModule* m = unicodeModule();
    std::string out;
    if (!isValidUTF8(text) || !m || !m->caseMapping(kind, text.data(), text.size(), appendTo, &out))
        return std::string(text);
    return out;
}

}  // namespace

std::string lowercaseString(std::string_view text) { return mapped(text, kYFLowercase); }
std::string uppercaseString(std::string_view text) { return mapped(text, kYFUppercase); }
std::string capitalizedString(std::string_view text) { return mapped(text, kYFCapitalized); }

std::optional<CalendarFieldValues> gregorianCalendarFields(Date date, std::string_view timeZone) {
    const YFUnicodeModule* m = unicodeModule();
    CalendarFieldValues fields{};
    if (!m || !m->calendarFields(timeZone.data(), timeZone.size(), std::floor(date.unixSeconds() * 1000.0),
                                 fields.data()))
        return std::nullopt;
    return fields;
}

}  // namespace platform
