#include "platform/foundation/calendar_date.hpp"

#include <array>
#include <cstdio>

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

}  // namespace

CalendarDate::CalendarDate(Date date, std::string timeZone) : date_(date), zone_(std::move(timeZone)) {
    if (zone_.empty()) zone_ = defaultTimeZoneName();
}

CalendarDate CalendarDate::calendarDate() { return CalendarDate(Date::now()); }

std::string CalendarDate::defaultTimeZoneName() {
    std::optional<std::string> zone = defaultTimeZoneID();
    return zone && !zone->empty() ? std::move(*zone) : "GMT";
}

std::int64_t CalendarDate::dayOfCommonEra() const {
    const auto f = gregorianCalendarFields(date_, zone_);
    if (!f) return 0;
    // The Julian day field is counted in local time, so it changes at the zone's midnight.
    return static_cast<std::int64_t>((*f)[kYFCalendarJulianDay]) - kJulianDayBeforeCommonEra;
}

CalendarDate::Fields CalendarDate::fields() const {
    const auto f = gregorianCalendarFields(date_, zone_);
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
