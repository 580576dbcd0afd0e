// A PostScript document's own statement of when it was made: the "%%CreationDate:" comment of its
// header. Producers write it in free forms of their own: "(1/13/01) (12:56 PM)" (Illustrator),
// "Thu May 01 19:29:55 2008" (C's ctime), "D:20230518090212-07'00'" (Ghostscript, in PDF's form);
// most give a local time and no zone.
//
// The XMP toolkit's PostScript handler turns this comment into xmp:CreateDate when the document's
// packet has none, and gets it wrong in two ways: it reads "12:56 AM" as 12:56 (noon) and
// "12:56 PM" as 23:56 (12 added, then the hour cut to 23), and it marks every time UTC, its zone
// dropped ("D:...-07'00'") or never written. The metadata reader puts this reading in the
// toolkit's place when the date it got is the toolkit's reading of the comment (xmp_reader.cpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

struct PostScriptCreationDate {
    int year;   // two-digit years as the toolkit takes them: 41-99 are 1941-1999, 00-40 are 2000-2040
    int month;  // 1-12
    int day;
    bool hasTime;
    int hour;  // 0-23, "12:56 AM" being 0:56; hour, minute and second are 0 without a time
    int minute;
    int second;
    std::optional<int> offsetMinutes;  // east of UTC, when the comment names its zone
    // What the toolkit makes of the comment's time: its hour, and its zone in minutes east of UTC
    // (0, UTC, unless the comment gives an offset of at most 12 hours in figures).
    int toolkitHour;
    int toolkitOffsetMinutes;

    // The moment: in the comment's zone when it names one, else when the user's clock shows the
    // time written, so that the time reads as written in every zone. None without a time: the
    // moment is not known (as for an XMP date without a time).
    std::optional<platform::Date> moment() const;
};

// How far into the document (into its PostScript part, for a DOS EPS) its header comments are
// looked for. Header comments are a few lines; producers that list every font and colour there
// stay within a few kilobytes.
inline constexpr std::size_t kPostScriptHeaderWindowBytes = 64 * 1024;

// The text of the first "%%CreationDate:" comment among the header comments of the PostScript
// document at path, taken as the toolkit takes it: the header runs from the first line to
// "%%EndComments" or to the first line that is no comment; a value is what follows the colon and
// any blanks, up to the end of its line, and a value that is empty or holds a byte beyond ASCII is
// passed over. None when there is no such comment in the first kPostScriptHeaderWindowBytes, or
// when the file cannot be read (it is opened only as a regular file, without blocking).
std::optional<std::string> postScriptCreationDateComment(const std::filesystem::path& path);

// Our reading of a "%%CreationDate:" text; none for a form not read here, or for a date or time
// that does not exist. Read: a date as month/day/year (day/month/year when the month cannot be
// one), year/month/day (also with "-", or "." between), or a month's name with a day and a
// four-digit year, in any order, names of weekdays passed over; a time "h:mm" or "h:mm:ss" with
// "AM" or "PM" after it or on a 24-hour clock; a zone as "+hh:mm", "-hhmm", "+hh", "GMT", "UTC" or
// "Z". Blanks, tabs, commas and parentheses separate. PDF's form "D:YYYYMMDDHHmmSS" with its zone
// ("Z", "+hh'mm'") stands alone.
std::optional<PostScriptCreationDate> readPostScriptCreationDate(std::string_view text);
