// Calendar dates: a point in time that carries its own time zone (NSCalendarDate's role), so that
// its day, hour and texts are those of that zone rather than of the machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

namespace platform {

class CalendarDate {
public:
    // timeZone is an Olson name such as "Europe/Paris"; a name the time-zone database does not
    // know behaves as GMT, as ICU treats it. Empty means the user's zone: the C library's local
    // time, so whatever form TZ takes that the C library reads (a zone name, ":name", ":/path" to a
    // zone file, a POSIX rule such as "PST8PDT,M3.2.0,M11.1.0"), else /etc/localtime, the date is
    // read as `date` reads it. TZ is looked at again for every reading.
    CalendarDate(Date date, std::string timeZone = {});
    // The current moment in the user's zone.
    static CalendarDate calendarDate();

    const Date& date() const { return date_; }
    // The zone given to the constructor: empty for the user's zone.
    const std::string& timeZoneName() const { return zone_; }

    // Days counted in the date's own zone, 0001-01-01 being day 1. Only differences matter to
    // callers; the numbering runs on without a break across the Julian-Gregorian change.
    std::int64_t dayOfCommonEra() const;

    struct Fields {
        std::int64_t year;  // astronomical: 1 BCE is 0
        int month;          // 1-12
        int day;            // 1-31
        int hour;           // 0-23
        int minute;
        int second;
    };
    Fields fields() const;

    // The moment at which the user's clock shows this wall time (proleptic Gregorian fields), so that
    // a time written without a zone reads as written in every zone. A time the clock skips (the
    // hour lost when summer time starts) gives the moment an hour off it; of a time the clock shows
    // twice, one of the two.
    static Date dateWithLocalFields(const Fields& wallTime);

    // strftime-style conversions in the date's zone: %Y year, %m month, %b abbreviated month
    // name, %d day (01-31), %H hour (00-23), %I hour (01-12), %M minute, %S second, %p AM/PM,
    // %% a percent sign. Any other conversion is written as it stands. Month names and the
    // designators are the English ones, which is the platform's default date locale.
    std::string descriptionWithCalendarFormat(std::string_view format) const;

private:
    Date date_;
    std::string zone_;
};

}  // namespace platform
