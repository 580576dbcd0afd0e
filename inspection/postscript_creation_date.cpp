#include "inspection/postscript_creation_date.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/foundation/calendar_date.hpp"
#include "platform/foundation/civil_time.hpp"
#include "platform/foundation/file_handle.hpp"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '(' || c == ')' || c == ','; }

// A run of one to maxDigits decimal digits; none for anything else.
std::optional<int> number(std::string_view digits, std::size_t maxDigits) {
    if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
    int value = 0;
    for (const char c : digits) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string lowercase(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The toolkit's guess for years written with fewer than three digits.
int fullYear(int year) { return year >= 100 ? year : year > 40 ? 1900 + year : 2000 + year; }

// The names the toolkit knows, in its spellings.
constexpr std::array<std::string_view, 12> kMonthAbbreviations = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                  "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<std::string_view, 12> kMonthNames = {"january",   "february", "march",    "april",
                                                          "may",       "june",     "july",     "august",
                                                          "september", "october",  "november", "december"};
constexpr std::array<std::string_view, 14> kWeekdays = {"mon",      "tue",    "wed",      "thu",     "fri",
                                                        "sat",      "sun",    "monday",   "tuesday", "wednesday",
                                                        "thursday", "friday", "saturday", "sunday"};

int monthNumber(const std::string& word) {
    for (std::size_t i = 0; i < 12; ++i)
        if (word == kMonthAbbreviations[i] || word == kMonthNames[i]) return static_cast<int>(i) + 1;
    return 0;
}

// A real comment has a handful of parts; a line of anything else is not looked through.
constexpr std::size_t kMaxTokens = 16;

struct Token {
    enum Kind { Number, Word, Offset } kind;
    std::string_view text;
    char delimiter = 0;  // of a number: the one character between its parts ('/', '-', '.', ':'), or none
};

// The text split as the toolkit splits it: numbers keep the first of "/-.:" that comes between
// their digits (and only that one), words are runs of letters, an offset is a sign followed by
// digits and colons. None when another character comes up, or too many parts.
std::optional<std::vector<Token>> tokensOf(std::string_view text) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isSeparator(text[i])) {
            ++i;
            continue;
        }
        if (out.size() == kMaxTokens) return std::nullopt;
        const std::size_t start = i;
        if (isDigit(text[i])) {
            char delimiter = 0;
            for (; i < text.size(); ++i) {
                const char c = text[i];
                if (isDigit(c)) continue;
                if (delimiter == 0 && (c == '/' || c == '-' || c == '.' || c == ':')) delimiter = c;
                else if (c != delimiter) break;
            }
            out.push_back({Token::Number, text.substr(start, i - start), delimiter});
        } else if (isLetter(text[i])) {
            while (i < text.size() && isLetter(text[i])) ++i;
            out.push_back({Token::Word, text.substr(start, i - start)});
        } else if (text[i] == '+' || text[i] == '-') {
            ++i;
            while (i < text.size() && (isDigit(text[i]) || text[i] == ':')) ++i;
            out.push_back({Token::Offset, text.substr(start, i - start)});
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// The parts of a number between its delimiters.
std::vector<std::string_view> partsOf(const Token& token) {
    std::vector<std::string_view> parts;
    std::string_view rest = token.text;
    for (std::size_t at; (at = rest.find(token.delimiter)) != std::string_view::npos; rest.remove_prefix(at + 1))
        parts.push_back(rest.substr(0, at));
    parts.push_back(rest);
    return parts;
}

// "+hh:mm", "+hhmm" or "+hh" (or "-") as minutes east of UTC.
std::optional<int> offsetMinutesOf(std::string_view text) {
    const int sign = text[0] == '-' ? -1 : 1;
    text.remove_prefix(1);
    std::optional<int> hours, minutes = 0;
    if (text.size() == 2) hours = number(text, 2);
    else if (text.size() == 4) hours = number(text.substr(0, 2), 2), minutes = number(text.substr(2), 2);
    else if (text.size() == 5 && text[2] == ':')
        hours = number(text.substr(0, 2), 2), minutes = number(text.substr(3), 2);
    if (!hours || !minutes || *hours > 14 || *minutes > 59) return std::nullopt;
    return sign * (*hours * 60 + *minutes);
}

bool isRealDateAndTime(const PostScriptCreationDate& d) {
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= static_cast<int>(platform::civil::daysInMonth(d.year, static_cast<unsigned>(d.month))) &&
           d.hour <= 23 && d.minute <= 59 && d.second <= 59;
}

// PDF's "YYYYMMDDHHmmSS" (after "D:") with its zone: none, "Z" (with "00'00'" or part of it), or
// "+hh", "+hh'mm" or "+hh'mm'" (or "-"). The toolkit takes the fourteen digits and drops the zone.
std::optional<PostScriptCreationDate> readPDFDate(std::string_view text) {
    if (text.size() < 14) return std::nullopt;
    const auto field = [&](std::size_t at, std::size_t length) { return number(text.substr(at, length), length); };
    const auto year = field(0, 4), month = field(4, 2), day = field(6, 2), hour = field(8, 2), minute = field(10, 2),
               second = field(12, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    PostScriptCreationDate d{*year, *month, *day, true, *hour, *minute, *second, std::nullopt, *hour, 0};
    std::string_view zone = text.substr(14);
    if (!zone.empty()) {
        if (zone[0] == 'Z') {
            if (zone != "Z" && zone != "Z00" && zone != "Z00'00" && zone != "Z00'00'") return std::nullopt;
            d.offsetMinutes = 0;
        } else if (zone[0] == '+' || zone[0] == '-') {
            std::string digits(zone.substr(0, 3));
            if (zone.size() > 3) {
                if (zone[3] != '\'' || (zone.size() != 6 && !(zone.size() == 7 && zone[6] == '\'')))
                    return std::nullopt;
                digits += zone.substr(4, 2);
            }
            d.offsetMinutes = offsetMinutesOf(digits);
            if (!d.offsetMinutes) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!isRealDateAndTime(d)) return std::nullopt;
    return d;
}

}  // namespace

std::optional<platform::Date> PostScriptCreationDate::moment() const {
    if (!hasTime) return std::nullopt;
    if (offsetMinutes) {
        const std::int64_t wall =
            platform::civil::daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
            std::int64_t{hour} * 3600 + minute * 60 + second;
        return platform::Date::fromUnix(static_cast<double>(wall - std::int64_t{*offsetMinutes} * 60));
    }
    return platform::CalendarDate::dateWithLocalFields({year, month, day, hour, minute, second});
}

std::optional<std::string> postScriptCreationDateComment(const std::filesystem::path& path) {
    std::optional<platform::FileHandle> file = platform::FileHandle::fileHandleForReadingAtPath(path);
    if (!file) return std::nullopt;
    platform::Data head = file->readDataOfLength(kPostScriptHeaderWindowBytes);
    // A DOS EPS starts with C5 D0 D3 C6 and the offset of its PostScript part, little-endian.
    if (head.size() >= 8 && head[0] == 0xC5 && head[1] == 0xD0 && head[2] == 0xD3 && head[3] == 0xC6) {
        const std::uint32_t offset = head[4] | head[5] << 8 | head[6] << 16 | std::uint32_t{head[7]} << 24;
        if (!file->seekToFileOffset(offset)) return std::nullopt;
        head = file->readDataOfLength(kPostScriptHeaderWindowBytes);
    }
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    constexpr std::string_view kTag = "%%CreationDate:";
    for (std::size_t pos = 0; pos < text.size();) {
        // A line the window (or the file) cuts short is not one the toolkit reads either.
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(pos, end - pos);
        if (line.starts_with("%%EndComments") || line.size() < 2 || line[0] != '%' || line[1] <= 32 || line[1] > 126)
            return std::nullopt;
        if (line.starts_with(kTag)) {
            std::string_view value = line.substr(kTag.size());
            while (!value.empty() && (value[0] == ' ' || value[0] == '\t')) value.remove_prefix(1);
            if (!value.empty() &&
                std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
                return std::string(value);
        }
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    return std::nullopt;
}

std::optional<PostScriptCreationDate> readPostScriptCreationDate(std::string_view text) {
    while (!text.empty() && isSeparator(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSeparator(text.back())) text.remove_suffix(1);
    if (text.starts_with("D:")) return readPDFDate(text.substr(2));

    const std::optional<std::vector<Token>> tokens = tokensOf(text);
    if (!tokens) return std::nullopt;
    std::optional<std::vector<std::string_view>> date, time;
    char dateDelimiter = 0;
    int month = 0;
    std::vector<std::string_view> bareNumbers;
    std::optional<bool> pm;
    std::optional<int> offset, figuredOffset;
    for (const Token& token : *tokens) {
        if (token.kind == Token::Number) {
            if (token.delimiter == 0) {
                bareNumbers.push_back(token.text);
            } else if (token.delimiter == ':') {
                if (time) return std::nullopt;
                time = partsOf(token);
                if (time->size() != 2 && time->size() != 3) return std::nullopt;
            } else {
                if (date) return std::nullopt;
                date = partsOf(token);
                dateDelimiter = token.delimiter;
                if (date->size() != 3) return std::nullopt;
            }
        } else if (token.kind == Token::Offset) {
            if (offset) return std::nullopt;
            offset = offsetMinutesOf(token.text);
            if (!offset) return std::nullopt;
            figuredOffset = offset;
        } else {
            const std::string word = lowercase(token.text);
            if (const int m = monthNumber(word)) {
                if (month) return std::nullopt;
                month = m;
            } else if (word == "am" || word == "pm") {
                if (!time || pm) return std::nullopt;  // a time first, and one designator
                pm = word == "pm";
            } else if (word == "gmt" || word == "utc" || word == "ut" || word == "z") {
                if (offset) return std::nullopt;
                offset = 0;
            } else if (std::find(kWeekdays.begin(), kWeekdays.end(), word) == kWeekdays.end()) {
                return std::nullopt;
            }
        }
    }

    PostScriptCreationDate d{};
    if (date) {
        if (month || !bareNumbers.empty()) return std::nullopt;
        const auto a = number((*date)[0], 4), b = number((*date)[1], 4), c = number((*date)[2], 4);
        if (!a || !b || !c) return std::nullopt;
        // Month first, as in the United States, unless the first number can only be a year; a
        // "month" above 12 beside a day that can be one is taken as day/month, as the toolkit does.
        const bool yearFirst = dateDelimiter == '.' || *a > 31;
        d.year = fullYear(yearFirst ? *a : *c);
        d.month = yearFirst ? *b : *a;
        d.day = yearFirst ? *c : *b;
        if (d.month > 12 && d.day < 13) std::swap(d.month, d.day);
    } else if (month) {
        // A day and a four-digit year beside the month's name ("May 01 ... 2008", "13 Jan 2001").
        if (bareNumbers.size() != 2) return std::nullopt;
        if (bareNumbers[0].size() == 4) std::swap(bareNumbers[0], bareNumbers[1]);
        const auto day = number(bareNumbers[0], 2), year = number(bareNumbers[1], 4);
        if (!day || !year || bareNumbers[1].size() != 4) return std::nullopt;
        d.year = *year;
        d.month = month;
        d.day = *day;
    } else {
        return std::nullopt;
    }

    if (time) {
        const auto hour = number((*time)[0], 2), minute = number((*time)[1], 2);
        const auto second = time->size() == 3 ? number((*time)[2], 2) : std::optional<int>(0);
        if (!hour || !minute || !second) return std::nullopt;
        d.hasTime = true;
        d.hour = d.toolkitHour = *hour;
        d.minute = *minute;
        d.second = *second;
        // On a twelve-hour clock 12 AM is the first hour of the day and 12 PM noon. The toolkit adds
        // 12 to any PM hour below 13 and cuts the sum to 23, and leaves AM hours as they are.
        if (pm && *hour >= 1 && *hour <= 12) d.hour = *hour % 12 + (*pm ? 12 : 0);
        if (pm && *pm && *hour < 13) d.toolkitHour = std::min(*hour + 12, 23);
    }
    d.offsetMinutes = offset;
    if (figuredOffset && std::abs(*figuredOffset) < 13 * 60) d.toolkitOffsetMinutes = *figuredOffset;
    if (!isRealDateAndTime(d)) return std::nullopt;
    return d;
}
