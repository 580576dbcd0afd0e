#include "platform/foundation/calendar_date.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

#include <unicode/ucal.h>
#include <unicode/ustring.h>

namespace platform {

namespace {

// ICU's Julian day of 0001-01-01 in the proleptic Gregorian calendar is 1721426.
constexpr std::int64_t kJulianDayBeforeCommonEra = 1721425;

constexpr std::array<const char*, 12> kMonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct CalendarClose {
    void operator()(UCalendar* c) const { ucal_close(c); }
};
using CalendarPtr = std::unique_ptr<UCalendar, CalendarClose>;

std::u16string toUTF16(std::string_view s) {
    std::u16string out(s.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, s.data(),
                  static_cast<int32_t>(s.size()), &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

CalendarPtr openCalendar(const std::string& zone, const Date& date) {
    UErrorCode status = U_ZERO_ERROR;
    std::u16string id = toUTF16(zone);
    // A null zone makes ICU use its default one.
    const UChar* zoneID = zone.empty() ? nullptr : reinterpret_cast<const UChar*>(id.c_str());
    CalendarPtr cal(ucal_open(zoneID, zone.empty() ? 0 : static_cast<int32_t>(id.size()), "en_US_POSIX",
                              UCAL_GREGORIAN, &status));
    if (U_FAILURE(status)) return nullptr;
    double millis = std::floor(date.unixSeconds() * 1000.0);
    ucal_setMillis(cal.get(), millis, &status);
    if (U_FAILURE(status)) return nullptr;
    return cal;
}

int field(UCalendar* cal, UCalendarDateFields f) {
    UErrorCode status = U_ZERO_ERROR;
    int v = ucal_get(cal, f, &status);
    return U_FAILURE(status) ? 0 : v;
}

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
    UChar buf[128];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucal_getDefaultTimeZone(buf, 128, &status);
    if (U_FAILURE(status) || length <= 0) return "GMT";
    char out[512];
    int32_t outLength = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out, sizeof out, &outLength, buf, length, &status);
    if (U_FAILURE(status)) return "GMT";
    return std::string(out, static_cast<std::size_t>(outLength));
}

std::int64_t CalendarDate::dayOfCommonEra() const {
    CalendarPtr cal = openCalendar(zone_, date_);
    if (!cal) return 0;
    // The Julian day field is counted in local time, so it changes at the zone's midnight.
    return static_cast<std::int64_t>(field(cal.get(), UCAL_JULIAN_DAY)) - kJulianDayBeforeCommonEra;
}

CalendarDate::Fields CalendarDate::fields() const {
    CalendarPtr cal = openCalendar(zone_, date_);
    if (!cal) return Fields{1, 1, 1, 0, 0, 0};
    std::int64_t year = field(cal.get(), UCAL_YEAR);
    if (field(cal.get(), UCAL_ERA) == 0) year = 1 - year;
    return Fields{year,
                  field(cal.get(), UCAL_MONTH) + 1,
                  field(cal.get(), UCAL_DATE),
                  field(cal.get(), UCAL_HOUR_OF_DAY),
                  field(cal.get(), UCAL_MINUTE),
                  field(cal.get(), UCAL_SECOND)};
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
