#include "platform/foundation/calendar_date.hpp"

#include <gtest/gtest.h>

namespace {

// 2026-12-31 23:30:00 UTC
const platform::Date kNewYearsEveLate = platform::Date::fromUnix(1798759800);

TEST(CalendarDate, ReadsItsFieldsInItsOwnZone) {
    const struct {
        const char* zone;
        const char* text;
    } cases[] = {
        {"UTC", "2026-12-31 23:30:00 Dec 11:30 PM"},
        {"Asia/Tokyo", "2027-01-01 08:30:00 Jan 08:30 AM"},
        {"America/Los_Angeles", "2026-12-31 15:30:00 Dec 03:30 PM"},
        {"Yarrowfen/Nowhere", "2026-12-31 23:30:00 Dec 11:30 PM"},  // unknown zones act as GMT
    };
    for (const auto& c : cases) {
        const platform::CalendarDate date(kNewYearsEveLate, c.zone);
        EXPECT_EQ(date.descriptionWithCalendarFormat("%Y-%m-%d %H:%M:%S %b %I:%M %p"), c.text) << c.zone;
    }
}

TEST(CalendarDate, CountsDaysFromTheStartOfTheCommonEra) {
    EXPECT_EQ(platform::CalendarDate(platform::Date{0}, "UTC").dayOfCommonEra(), 730486);  // 2001-01-01
    const platform::CalendarDate utc(kNewYearsEveLate, "UTC");
    const platform::CalendarDate tokyo(kNewYearsEveLate, "Asia/Tokyo");
    EXPECT_EQ(tokyo.dayOfCommonEra(), utc.dayOfCommonEra() + 1);
    const platform::CalendarDate nextMorning(platform::Date::fromUnix(1798759800 + 9 * 3600), "UTC");
    EXPECT_EQ(nextMorning.dayOfCommonEra(), utc.dayOfCommonEra() + 1);
}

TEST(CalendarDate, TwelveHourClockRunsFromOneToTwelve) {
    const struct {
        int secondsIntoDay;
        const char* text;
    } cases[] = {
        {0, "12:00 AM"}, {59 * 60, "12:59 AM"}, {3600, "01:00 AM"}, {12 * 3600, "12:00 PM"},
        {15 * 3600 + 7 * 60, "03:07 PM"}, {23 * 3600 + 59 * 60, "11:59 PM"},
    };
    for (const auto& c : cases) {
        const platform::CalendarDate date(platform::Date::fromUnix(1798675200 + c.secondsIntoDay), "UTC");
        EXPECT_EQ(date.descriptionWithCalendarFormat("%I:%M %p"), c.text) << c.secondsIntoDay;
    }
}

TEST(CalendarDate, LeavesUnknownConversionsAndLiteralPercentAlone) {
    const platform::CalendarDate date(kNewYearsEveLate, "UTC");
    EXPECT_EQ(date.descriptionWithCalendarFormat("100%% %q %"), "100% %q %");
}

}  // namespace
