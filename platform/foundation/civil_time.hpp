// The proleptic Gregorian calendar in UTC and the fixed "YYYY-MM-DDTHH:MM:SS" text form that
// property lists and XMP dates share. Day counts from 1970-01-01 (Howard Hinnant's civil calendar
// algorithms), valid far beyond years 1-9999.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::civil {

inline std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

inline void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

inline bool isLeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

inline unsigned daysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// `len` decimal digits at `pos`.
inline bool parseDigits(std::string_view s, std::size_t pos, std::size_t len, unsigned& out) {
    if (pos + len > s.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + static_cast<unsigned>(s[i] - '0');
    }
    return true;
}

constexpr std::size_t kDateTimeLength = 19;         // "YYYY-MM-DDTHH:MM:SS"
constexpr std::size_t kDateTimeMinutesLength = 16;  // "YYYY-MM-DDTHH:MM"

struct DateTime {
    unsigned year, month, day, hour, minute, second;
    // Seconds since 1970-01-01T00:00:00 of this wall-clock time read as UTC.
    std::int64_t unixSeconds() const {
        return daysFromCivil(year, month, day) * 86400 + std::int64_t{hour} * 3600 + minute * 60 + second;
    }
};

// The "YYYY-MM-DDTHH:MM:SS" that starts a text (without seconds: "YYYY-MM-DDTHH:MM", seconds 0),
// every field a real one (month 1-12, a day the month has, hour 0-23, minute and second 0-59);
// none otherwise. Whatever follows is the caller's.
inline std::optional<DateTime> parseDateTime(std::string_view s, bool withSeconds = true) {
    DateTime t{};
    if (s.size() < (withSeconds ? kDateTimeLength : kDateTimeMinutesLength) || !parseDigits(s, 0, 4, t.year) ||
        s[4] != '-' || !parseDigits(s, 5, 2, t.month) || s[7] != '-' || !parseDigits(s, 8, 2, t.day) || s[10] != 'T' ||
        !parseDigits(s, 11, 2, t.hour) || s[13] != ':' || !parseDigits(s, 14, 2, t.minute))
        return std::nullopt;
    if (withSeconds && (s[16] != ':' || !parseDigits(s, 17, 2, t.second))) return std::nullopt;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) || t.hour > 23 ||
        t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

}  // namespace platform::civil
