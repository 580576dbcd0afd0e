/*
 * Tests RelativeAdditions::relativeFinderDescription. It writes a date as "Today", "Yesterday" or
 * "Tomorrow" with a 12-hour time when it falls on a calendar day next to a reference day, and as a
 * full Gregorian date and time otherwise. Dates are built from Unix seconds in a named zone. The
 * cases cover day changes at month and year ends, other ICU default locales, dates and reference
 * days in different zones, the one-argument form measured against now, and seconds that are not
 * finite numbers.
 */
#include "generator/relative_additions.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/icu_default_locale.hpp"

namespace {

// Builds a date from Unix seconds in UTC, so the calendar day and the written time come out the
// same on any machine.
platform::CalendarDate utc(double unixSeconds) { return platform::CalendarDate(platform::Date::fromUnix(unixSeconds), "UTC"); }

constexpr double kHour = 3600;
constexpr double kDay = 24 * kHour;
constexpr double k2027Jan01 = 1798761600;  // 00:00 UTC
// 2026 is not a leap year, so the second before this is on 28 February.
constexpr double k2026Mar01 = 1772323200;  // 00:00 UTC, the day after 28 February

TEST(RelativeFinderDescription, NamesNeighbouringDaysAcrossMonthAndYearEnds) {
    const struct {
        double today;
        double date;
        const char* text;
    } cases[] = {
        {k2027Jan01 + 10 * kHour, k2027Jan01 + 15 * kHour + 7 * 60, "Today, 03:07 PM"},
        {k2027Jan01 + 10 * kHour, k2027Jan01 - 1, "Yesterday, 11:59 PM"},             // year end
        {k2026Mar01 + 1, k2026Mar01 - 12 * kHour, "Yesterday, 12:00 PM"},             // month end
        {k2026Mar01 - 1, k2026Mar01 + 9 * kHour, "Tomorrow, 09:00 AM"},
        {k2027Jan01 + 10 * kHour, k2027Jan01 - kDay - 1, "Dec 30, 2026, 11:59 PM"},   // two days back
        {k2027Jan01, k2027Jan01 + 2 * kDay, "Jan 03, 2027, 12:00 AM"},
    };
    // For example, today at 10:00 on 1 January and a date one second before midnight gives
    // "Yesterday, 11:59 PM", because seconds are dropped.
    for (const auto& c : cases)
        EXPECT_EQ(RelativeAdditions::relativeFinderDescription(utc(c.date), utc(c.today)), c.text) << c.text;
}

TEST(RelativeFinderDescription, GregorianWhateverTheUserLocale) {
    for (const char* locale : yftest::kOtherCalendarLocales) {
        SCOPED_TRACE(locale);
        yftest::ScopedIcuDefaultLocale scoped(locale);
        EXPECT_EQ(RelativeAdditions::relativeFinderDescription(utc(k2027Jan01 + 2 * kDay), utc(k2027Jan01)),
                  "Jan 03, 2027, 12:00 AM");
        EXPECT_EQ(RelativeAdditions::relativeFinderDescription(utc(k2027Jan01 - 1), utc(k2027Jan01)),
                  "Yesterday, 11:59 PM");
    }
}

TEST(RelativeFinderDescription, TakesEachDayInItsOwnZone) {
    // 23:30 UTC on 31 December is already 1 January in Tokyo: "today" there, and written in
    // Tokyo time, when today is taken in Tokyo.
    const platform::CalendarDate date(platform::Date::fromUnix(k2027Jan01 - 30 * 60), "Asia/Tokyo");
    const platform::CalendarDate todayTokyo(platform::Date::fromUnix(k2027Jan01 + 12 * kHour), "Asia/Tokyo");
    EXPECT_EQ(RelativeAdditions::relativeFinderDescription(date, todayTokyo), "Today, 08:30 AM");
    // Today is 22:00 UTC on 31 December, while the date is already 1 January in Tokyo, so it is
    // the next day.
    EXPECT_EQ(RelativeAdditions::relativeFinderDescription(date, utc(k2027Jan01 - 2 * kHour)), "Tomorrow, 08:30 AM");
}

TEST(RelativeFinderDescription, NowIsToday) {
    const auto text = RelativeAdditions::relativeFinderDescription(platform::CalendarDate::calendarDate());
    ASSERT_TRUE(text);
    // rfind with position 0 returns 0 only when the text starts with "Today, ".
    EXPECT_EQ(text->rfind("Today, ", 0), 0u) << *text;
}

TEST(RelativeFinderDescription, DateThatIsNoNumberCountsAsMissing) {
    // NaN and both infinities must give an empty result in both the two-argument and the
    // one-argument forms.
    for (double seconds : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_FALSE(RelativeAdditions::relativeFinderDescription(utc(seconds), utc(k2027Jan01))) << seconds;
        EXPECT_FALSE(RelativeAdditions::relativeFinderDescription(utc(seconds))) << seconds;
    }
}

}  // namespace
