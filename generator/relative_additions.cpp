/*
 * Chooses between a day word and the full date by comparing the date's day number with today's,
 * then writes the time fields through the calendar's format.
 */
#include "generator/relative_additions.hpp"

#include <cmath>

#include "platform/foundation/bundle.hpp"

namespace RelativeAdditions {

std::optional<std::string> relativeFinderDescription(const platform::CalendarDate& date) {
    return relativeFinderDescription(date, platform::CalendarDate::calendarDate());
}

std::optional<std::string> relativeFinderDescription(const platform::CalendarDate& date,
                                                     const platform::CalendarDate& today) {
    if (!std::isfinite(date.date().unixSeconds())) return std::nullopt;
    const std::int64_t todayNumber = today.dayOfCommonEra();
    const std::int64_t dateNumber = date.dayOfCommonEra();
    const char* word = nullptr;
    // Only a difference of exactly one day gets a word; a date two days back uses the full date.
    if (dateNumber == todayNumber) word = "Today";
    else if (dateNumber == todayNumber - 1) word = "Yesterday";
    else if (dateNumber == todayNumber + 1) word = "Tomorrow";

    // The time format brings its own comma and space after the localized word.
    if (word) return platform::LocalizedString(word) + date.descriptionWithCalendarFormat(", %I:%M %p");
    return date.descriptionWithCalendarFormat("%b %d, %Y, %I:%M %p");
}

}  // namespace RelativeAdditions
