// The Finder's relative date text for calendar dates: "Today, 03:07 PM", "Yesterday, ...",
// "Tomorrow, ...", else "Dec 30, 2026, 03:07 PM".
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/calendar_date.hpp"

namespace RelativeAdditions {

// Today is the current moment's day in the user's zone (CalendarDate); the date's day and every
// field of the text are taken in the date's own zone. The three day words go through the main
// bundle's string table. None when the date is not a number or is infinite: such a date counts as
// missing (the calendar would write it as a made-up day with negative hours).
std::optional<std::string> relativeFinderDescription(const platform::CalendarDate& date);

// The same, with "today" given: the moment whose day counts as today, in its own zone.
std::optional<std::string> relativeFinderDescription(const platform::CalendarDate& date,
                                                     const platform::CalendarDate& today);

}  // namespace RelativeAdditions
