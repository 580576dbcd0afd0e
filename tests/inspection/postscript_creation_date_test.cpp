#include "inspection/postscript_creation_date.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/test_support.hpp"

namespace {

// A reading written out: "2001-01-13 12:56:00 +0000 (toolkit 23 +0000)", the zone "local" when
// the comment names none and "-" for a date without a time.
std::string described(const std::optional<PostScriptCreationDate>& d) {
    if (!d) return "none";
    char text[160];
    const auto zone = [](std::optional<int> minutes) {
        if (!minutes) return std::string("local");
        char z[24];
        std::snprintf(z, sizeof z, "%c%02d%02d", *minutes < 0 ? '-' : '+', std::abs(*minutes) / 60,
                      std::abs(*minutes) % 60);
        return std::string(z);
    };
    if (!d->hasTime) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d -", d->year, d->month, d->day);
        return text;
    }
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %s (toolkit %02d %s)", d->year, d->month, d->day,
                  d->hour, d->minute, d->second, zone(d->offsetMinutes).c_str(), d->toolkitHour,
                  zone(d->toolkitOffsetMinutes).c_str());
    return text;
}

// What each form reads as, and what the toolkit makes of its hour and zone, which the reader
// compares with the date the toolkit hands over.
TEST(PostScriptCreationDate, FormsProducersWrite) {
    const struct {
        const char* text;
        const char* reading;
    } cases[] = {
        // Twelve-hour clocks: 12 AM starts the day, 12 PM is noon; the toolkit adds 12 to PM hours
        // below 13 and cuts the sum to 23, and leaves AM hours alone.
        {"(1/13/01) (12:56 PM)", "2001-01-13 12:56:00 local (toolkit 23 +0000)"},
        {"(1/13/01) (12:56 AM)", "2001-01-13 00:56:00 local (toolkit 12 +0000)"},
        {"(1/13/01) (11:56 AM)", "2001-01-13 11:56:00 local (toolkit 11 +0000)"},
        {"(1/13/01) (1:56 PM)", "2001-01-13 13:56:00 local (toolkit 13 +0000)"},
        {"1/13/01 12:56pm", "2001-01-13 12:56:00 local (toolkit 23 +0000)"},
        {"(1/13/01) (13:56 PM)", "2001-01-13 13:56:00 local (toolkit 13 +0000)"},
        {"(1/13/01) (0:56 PM)", "2001-01-13 00:56:00 local (toolkit 12 +0000)"},
        // Years of two digits: up to 40 in this century, from 41 in the last.
        {"(8/2/40) (8:19 AM)", "2040-08-02 08:19:00 local (toolkit 08 +0000)"},
        {"(8/2/41) (8:19 AM)", "1941-08-02 08:19:00 local (toolkit 08 +0000)"},
        {"(8/2/1990) (8:19 AM)", "1990-08-02 08:19:00 local (toolkit 08 +0000)"},
        // Day first when the month cannot be one; year first when the first number cannot be a day.
        {"13/1/01 9:00", "2001-01-13 09:00:00 local (toolkit 09 +0000)"},
        {"2001/1/13 9:00", "2001-01-13 09:00:00 local (toolkit 09 +0000)"},
        {"2011-03-25 16:13:07", "2011-03-25 16:13:07 local (toolkit 16 +0000)"},
        {"2011.03.25 16:13", "2011-03-25 16:13:00 local (toolkit 16 +0000)"},
        {"Thu May 01 19:29:55 2008", "2008-05-01 19:29:55 local (toolkit 19 +0000)"},
        {"Saturday, January 13, 2001 12:56:00", "2001-01-13 12:56:00 local (toolkit 12 +0000)"},
        // Zones: figures the toolkit keeps up to 12 hours; names it passes over, as UTC.
        {"(1/13/01) (12:56 PM) -0800", "2001-01-13 12:56:00 -0800 (toolkit 23 -0800)"},
        {"1/13/01 12:56 +05:30", "2001-01-13 12:56:00 +0530 (toolkit 12 +0530)"},
        {"1/13/01 12:56 +14", "2001-01-13 12:56:00 +1400 (toolkit 12 +0000)"},
        {"1/13/01 12:56 GMT", "2001-01-13 12:56:00 +0000 (toolkit 12 +0000)"},
        {"D:20230518090212-07'00'", "2023-05-18 09:02:12 -0700 (toolkit 09 +0000)"},
        {"(D:20230518090212+05'30)", "2023-05-18 09:02:12 +0530 (toolkit 09 +0000)"},
        {"D:20230518160212Z00'00'", "2023-05-18 16:02:12 +0000 (toolkit 16 +0000)"},
        {"D:20230518160212", "2023-05-18 16:02:12 local (toolkit 16 +0000)"},
        // Dates without a time.
        {"(1/13/01)", "2001-01-13 -"},
        {"(8/2/90) ()", "1990-08-02 -"},
        // Not read here: the toolkit's reading stands.
        {"16.05.2011, 16:17 Uhr", "none"},
        {"25. M\xE4r 15:09", "none"},
        {"(2/30/01) (1:00 PM)", "none"},
        {"(1/13/01) (24:00)", "none"},
        {"(1/13/01) (12:60 PM)", "none"},
        {"PM 12:56 1/13/01", "none"},
        {"1/13/01 12:56 1/14/01", "none"},
        {"13 Jan 01 12:56", "none"},
        {"D:2023051809", "none"},
        {"D:20230518090212-07'00' extra", "none"},
        {"12:56 PM", "none"},
        {"", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(described(readPostScriptCreationDate(c.text)), c.reading) << c.text;
}

// The comment is taken from the header as the toolkit takes it.
TEST(PostScriptCreationDate, CommentOfTheHeader) {
    yftest::TempDir dir;
    const std::string longLine = "%%DocumentFonts: " + std::string(kPostScriptHeaderWindowBytes, 'x') + "\n";
    const struct {
        const char* what;
        std::string bytes;
        std::optional<std::string> comment;
    } cases[] = {
        {"the first of two", "%!PS-Adobe-3.0\n%%CreationDate:  \t(1/13/01) (12:56 PM) \n%%CreationDate: 2/2/02\n",
         "(1/13/01) (12:56 PM) "},
        {"an empty one passed over", "%!PS-Adobe-3.0\n%%CreationDate:\n%%CreationDate: 2/2/02\n", "2/2/02"},
        {"one beyond ASCII passed over", "%!PS-Adobe-3.0\n%%CreationDate: 25. M\xE4r\n%%CreationDate: 2/2/02\n",
         "2/2/02"},
        {"after the end of the comments", "%!PS-Adobe-3.0\n%%EndComments\n%%CreationDate: 2/2/02\n", std::nullopt},
        {"after a line that is no comment", "%!PS-Adobe-3.0\n\n%%CreationDate: 2/2/02\n", std::nullopt},
        {"after a line of a blank", "%!PS-Adobe-3.0\n% \n%%CreationDate: 2/2/02\n", std::nullopt},
        {"on a last line without its end", "%!PS-Adobe-3.0\n%%CreationDate: 2/2/02", std::nullopt},
        {"past the window", "%!PS-Adobe-3.0\n" + longLine + "%%CreationDate: 2/2/02\n", std::nullopt},
    };
    for (const auto& c : cases) {
        yftest::writeFile(dir / "doc.eps", c.bytes);
        EXPECT_EQ(postScriptCreationDateComment(dir / "doc.eps"), c.comment) << c.what;
    }
    EXPECT_FALSE(postScriptCreationDateComment(dir / "missing.eps"));
    EXPECT_FALSE(postScriptCreationDateComment(dir.path()));
}

}  // namespace
