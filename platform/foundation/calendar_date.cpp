#include "platform/foundation/calendar_date.hpp"

#include <time.h>

#include <array>
#include <cmath>
#include <cstdio>

#include "platform/foundation/civil_time.hpp"
#include "platform/foundation/unicode.hpp"

namespace platform {

namespace {

// ICU's Julian day of 0001-01-01 in the proleptic Gregorian calendar is 1721426.
constexpr std::int64_t kJulianDayBeforeCommonEra = 1721425;

constexpr std::array<const char*, 12> kMonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void appendNumber(std::string& out, std::int64_t v, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
    out += buf;
}

// Beyond this many seconds from 1970 the C library's year (an int counted from 1900) cannot be
// relied on; no document's date comes near it.
constexpr double kLocalTimeLimitSeconds = 1e15;

// Seconds east of UTC on the user's clock at a moment, as the C library works it out; 0 where it
// has no answer. ICU reads TZ only when it is a zone's name, and takes it once per process; the C
// library reads every form (":/path", "PST8PDT,M3.2.0,M11.1.0"...), and tzset() makes it look at
// TZ again (it keeps what it read while TZ stays the same, so the call costs little).
std::int64_t userZoneOffsetSeconds(double unixSeconds) {
    const double whole = std::floor(unixSeconds);
    if (!(std::fabs(whole) <= kLocalTimeLimitSeconds)) return 0;
    ::tzset();
    const auto when = static_cast<time_t>(whole);
    struct tm local {};
    if (!::localtime_r(&when, &local)) return 0;
    return local.tm_gmtoff;
}

// The calendar's fields of a moment in a named zone, or in the user's zone when the name is empty.
// A moment's wall time at an offset is that of the moment moved by the offset, read in UTC; ICU
// still does the calendar (Julian before the 1582 reform), as for a named zone.
std::optional<CalendarFieldValues> fieldsInZone(const Date& date, const std::string& zone) {
    if (!zone.empty()) return gregorianCalendarFields(date, zone);
    const double unixSeconds = date.unixSeconds();
    return gregorianCalendarFields(Date::fromUnix(unixSeconds + double(userZoneOffsetSeconds(unixSeconds))), "UTC");
}

}  // namespace

CalendarDate::CalendarDate(Date date, std::string timeZone) : date_(date), zone_(std::move(timeZone)) {}

CalendarDate CalendarDate::calendarDate() { return CalendarDate(Date::now()); }

Date CalendarDate::dateWithLocalFields(const Fields& wallTime) {
    const std::int64_t wall =
        civil::daysFromCivil(wallTime.year, unsigned(wallTime.month), unsigned(wallTime.day)) * 86400 +
        std::int64_t{wallTime.hour} * 3600 + wallTime.minute * 60 + wallTime.second;
    // The offset in force at the wall time read as UTC is at most a day away from the one wanted; the
    // offset at the moment that gives is the one in force then, unless the clock changes in between.
    const std::int64_t guess = wall - userZoneOffsetSeconds(double(wall));
    return Date::fromUnix(double(wall - userZoneOffsetSeconds(double(guess))));
}

std::int64_t CalendarDate::dayOfCommonEra() const {
    const auto f = fieldsInZone(date_, zone_);
    if (!f) return 0;
    // The Julian day field is counted in local time, so it changes at the zone's midnight.
    return static_cast<std::int64_t>((*f)[kYFCalendarJulianDay]) - kJulianDayBeforeCommonEra;
}

CalendarDate::Fields CalendarDate::fields() const {
    const auto f = fieldsInZone(date_, zone_);
    if (!f) return Fields{1, 1, 1, 0, 0, 0};
    std::int64_t year = (*f)[kYFCalendarYear];
    if ((*f)[kYFCalendarEra] == 0) year = 1 - year;
    return Fields{year,
                  (*f)[kYFCalendarMonth] + 1,
                  (*f)[kYFCalendarDay],
                  (*f)[kYFCalendarHour],
                  (*f)[kYFCalendarMinute],
                  (*f)[kYFCalendarSecond]};
}

std::string CalendarDate::descriptionWithCalendarFormat(std::string_view format) const {
    const Fields f = fields();
    std::string out;
    out.reserve(format.size() + 16);
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        const char c = format[++i];
        switch (c) {
            case 'Y': appendNumber(out, f.year, 1); break;
            case 'm': appendNumber(out, f.month, 2); break;
            case 'b': out += kMonthAbbreviations[static_cast<std::size_t>(f.month - 1) % 12]; break;
            case 'd': appendNumber(out, f.day, 2); break;
            case 'H': appendNumber(out, f.hour, 2); break;
            case 'I': appendNumber(out, f.hour % 12 == 0 ? 12 : f.hour % 12, 2); break;
            case 'M': appendNumber(out, f.minute, 2); break;
            case 'S': appendNumber(out, f.second, 2); break;
            case 'p': out += f.hour < 12 ? "AM" : "PM"; break;
            case '%': out += '%'; break;
            default:
                out += '%';
                out += c;
        }
    }
    return out;
}

}  // namespace platform
