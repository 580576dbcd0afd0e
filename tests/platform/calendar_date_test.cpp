#include "platform/foundation/calendar_date.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <string>

#include "support/test_support.hpp"

namespace {

// The C library's local time of a moment, as `date` writes it.
std::string cLibraryLocalTime(double unixSeconds, long* offset = nullptr) {
    ::tzset();
    const auto when = static_cast<time_t>(unixSeconds);
    struct tm local {};
    ::localtime_r(&when, &local);
    if (offset) *offset = local.tm_gmtoff;
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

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

// The user's zone is the C library's local time, whatever form of TZ the C library reads: a zone's
// name, the same behind ":", the path of a zone file, a POSIX rule with summer time, and no TZ at
// all (then /etc/localtime). Moments either side of California's changes of 2023, and one before
// its standard time began (local mean time, 7:52:58 behind UTC).
TEST(CalendarDate, UserZoneIsTheCLibrarysLocalTimeForEveryFormOfTZ) {
    const struct {
        const char* tz;  // null: no TZ
        bool pacific;    // California's rules, which the moments below test
    } forms[] = {
        {"America/Los_Angeles", true},
        {":America/Los_Angeles", true},
        {":/usr/share/zoneinfo/America/Los_Angeles", true},
        {"PST8PDT,M3.2.0,M11.1.0", true},
        {"Asia/Tokyo", false},
        {"<+0530>-5:30", false},
        {"", false},
        {nullptr, false},
    };
    const double moments[] = {
        1684425720,     // 2023-05-18 16:02 UTC: 09:02 in California
        1673640000,     // 2023-01-13 20:00 UTC
        1678615199,     // 2023-03-12 09:59:59 UTC: the last second of standard time
        1678615200,     // summer time from here
        1699174799,     // 2023-11-05 08:59:59 UTC: the last second of summer time
        1699174800,     // 01:00 again
        1684454399.75,  // 23:59:59 in California, with a fraction
        -2717640000,    // 1883-11-18 12:00 UTC
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.tz ? form.tz : "(no TZ)");
        yftest::ScopedEnv scoped("TZ", form.tz);
        long summerOffset = 0;
        cLibraryLocalTime(moments[0], &summerOffset);
        if (form.pacific) {
            ASSERT_EQ(summerOffset, -7 * 3600) << "the C library does not read this form here";
        }
        for (const double moment : moments) {
            const platform::CalendarDate date(platform::Date::fromUnix(moment));
            if (!form.pacific && moment < 0) continue;  // zones without rules that far back
            EXPECT_EQ(date.descriptionWithCalendarFormat("%Y-%m-%d %H:%M:%S"), cLibraryLocalTime(moment)) << moment;
        }
        // Days turn at the user's midnight.
        const platform::CalendarDate lastSecond(platform::Date::fromUnix(1684454399.75));
        const platform::CalendarDate nextSecond(platform::Date::fromUnix(1684454400.75));
        EXPECT_EQ(nextSecond.dayOfCommonEra() - lastSecond.dayOfCommonEra(),
                  cLibraryLocalTime(1684454399).substr(0, 10) == cLibraryLocalTime(1684454400).substr(0, 10) ? 0 : 1);
    }
}

// A wall time written without a zone is the moment the user's clock shows it, in any zone; of the
// hour a clock shows twice, one of the two.
TEST(CalendarDate, WallTimesReadOnTheUserClock) {
    const platform::CalendarDate::Fields times[] = {
        {2001, 1, 13, 12, 56, 0}, {2001, 1, 13, 0, 56, 0},    {2023, 5, 18, 9, 2, 0},
        {2023, 11, 5, 1, 30, 0},  {2023, 12, 31, 23, 59, 59}, {1990, 8, 2, 0, 0, 0},
    };
    for (const char* tz : {"UTC", "America/Los_Angeles", ":/usr/share/zoneinfo/Asia/Tokyo", "PST8PDT,M3.2.0,M11.1.0",
                           "America/New_York"}) {
        SCOPED_TRACE(tz);
        yftest::ScopedEnv scoped("TZ", tz);
        for (const auto& t : times) {
            const platform::Date date = platform::CalendarDate::dateWithLocalFields(t);
            const platform::CalendarDate::Fields shown = platform::CalendarDate(date).fields();
            EXPECT_TRUE(shown.year == t.year && shown.month == t.month && shown.day == t.day && shown.hour == t.hour &&
                        shown.minute == t.minute && shown.second == t.second)
                << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":" << t.second
                << " shows " << platform::CalendarDate(date).descriptionWithCalendarFormat("%Y-%m-%d %H:%M:%S");
        }
    }
}

}  // namespace
