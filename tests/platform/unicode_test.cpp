#include "platform/foundation/unicode.hpp"

#include <gtest/gtest.h>

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <bitset>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The answers given without ICU (white space everywhere, folding within Latin-1) and the ones the
// module gives beyond Latin-1 are ICU's own, code point by code point.
TEST(Unicode, WhiteSpaceAndFoldingAgreeWithICU) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(isUnicodeWhiteSpace(char32_t(c)), bool(u_isUWhiteSpace(c))) << std::hex << c;
    for (UChar32 c = 0; c <= 0x10FFFF; c += c < 0x800 ? 1 : 7) {
        ASSERT_EQ(simpleCaseFolding(char32_t(c)), char32_t(u_foldCase(c, U_FOLD_CASE_DEFAULT))) << std::hex << c;
        UChar source[2], folded[8];
        int32_t sourceLength = 0;
        U16_APPEND_UNSAFE(source, sourceLength, c);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t foldedLength = u_strFoldCase(folded, 8, source, sourceLength, U_FOLD_CASE_DEFAULT, &status);
        std::u32string expected;
        for (int32_t k = 0; k < foldedLength;) {
            UChar32 f;
            U16_NEXT(folded, k, foldedLength, f);
            expected += char32_t(f);
        }
        char32_t out[3];
        const std::size_t count = fullCaseFolding(char32_t(c), out);
        ASSERT_EQ(std::u32string(out, count), expected) << std::hex << c;
    }
}

// Searches without regard to case jump straight to the characters onlyItselfFoldsTo names: they
// must be exactly the ones that are their own folding and that no other character folds to the
// start of, in either folding, over every code point.
TEST(Unicode, OnlyItselfFoldsToNamesTheCharactersNothingElseFoldsTo) {
    std::bitset<0x80> reachedFromOthers;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        char32_t full[3];
        fullCaseFolding(c, full);
        for (const char32_t first : {full[0], simpleCaseFolding(c)})
            if (first < 0x80 && first != c) reachedFromOthers.set(first);
    }
    for (char32_t c = 0; c < 0x80; ++c)
        EXPECT_EQ(onlyItselfFoldsTo(c), simpleCaseFolding(c) == c && !reachedFromOthers[c]) << std::uint32_t{c};
    for (const char32_t c : {char32_t{0xDF}, char32_t{0x212A}, char32_t{0x3C3}, char32_t{0x10FFFF}})
        EXPECT_FALSE(onlyItselfFoldsTo(c)) << std::hex << std::uint32_t{c};
}

TEST(Unicode, DatePatternsReadTheWholeTextStrictly) {
    const auto date = dateFromText("2021-03-04T05:06:07+01:00", "yyyy-MM-dd'T'HH:mm:ssZZZZZ");
    ASSERT_TRUE(date);
    EXPECT_DOUBLE_EQ(date->unixSeconds(), 1614830767.0);
    EXPECT_FALSE(dateFromText("2021-03-04T05:06:07+01:00 and more", "yyyy-MM-dd'T'HH:mm:ssZZZZZ"));
    EXPECT_FALSE(dateFromText("2021-13-04T05:06:07Z", "yyyy-MM-dd'T'HH:mm:ssZZZZZ"));
    EXPECT_FALSE(dateFromText("", "yyyy"));
}

// ICU's own reading of a date pattern, as the module makes it: POSIX locale, Gregorian calendar,
// strict, the whole text.
std::optional<double> icuDateMilliseconds(const std::string& text, const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale posix("en_US_POSIX");
    icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(pattern), posix, status);
    formatter.adoptCalendar(new icu::GregorianCalendar(posix, status));
    formatter.setLenient(false);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition pos(0);
    const UDate parsed = formatter.parse(source, pos);
    if (U_FAILURE(status) || pos.getErrorIndex() >= 0 || pos.getIndex() != source.length()) return std::nullopt;
    return parsed;
}

// The XMP forms, with and without seconds, are read without ICU; their answers, those for a text of
// one form under the other's pattern (refused without asking ICU) and those for near misses that go
// to ICU, are ICU's.
TEST(Unicode, ISODatesAgreeWithICU) {
    constexpr const char* kSeconds = "yyyy-MM-dd'T'HH:mm:ssZZZZZ";
    constexpr const char* kMinutes = "yyyy-MM-dd'T'HH:mmZZZZZ";
    std::vector<std::string> texts = {
        "2021-03-04T05:06:07Z",      "2021-03-04T05:06:07-05:30", "2021-03-04T05:06:07+14:00",
        "2021-03-04T05:06:07-00:00", "2000-02-29T23:59:59+00:00", "1900-02-29T00:00:00Z",
        "1583-01-01T00:00:00Z",      "1582-10-15T00:00:00Z",      "1500-03-01T12:00:00Z",
        "9999-12-31T23:59:59-14:00", "2021-03-04T24:00:00Z",      "2021-03-04T05:06:60Z",
        "2021-03-04T05:06:07+15:00", "2021-03-04T05:06:07+0100",  "2021-03-04T05:06Z",
        "2021-03-04T05:06:07.5Z",    "2021-03-04T05:06:07",       "2021-3-04T05:06:07Z",
        "2021-04-31T05:06:07Z",      "2021-03-04T05:06:07+01:60", "0000-01-01T00:00:00Z",
        "2021-03-04T05:06+01:00",    "2021-03-04T05:06-05:30",    "2000-02-29T23:59+14:00",
        "1582-10-15T00:00Z",         "2021-03-04T24:00Z",         "2021-03-04T05:60Z",
        "2021-03-04T05:06",          "2021-03-04T05:06+0100",     "2021-03-04T5:06Z",
        "2021-03-04T05:06:Z",        "2021-02-29T05:06Z"};
    std::mt19937 random(19);
    for (int i = 0; i < 300; ++i) {
        char text[32];
        const unsigned offset = random() % (15 * 60);
        std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02u:%02u", 1583 + unsigned(random() % 8417),
                      1 + unsigned(random() % 12), 1 + unsigned(random() % 28), unsigned(random() % 24),
                      unsigned(random() % 60), unsigned(random() % 60), random() % 2 ? '+' : '-', offset / 60,
                      offset % 60);
        texts.push_back(text);
        // The same moment to the minute, as the toolkit writes it when the seconds are zero.
        texts.push_back(std::string(text, 16) + (text + 19));
    }
    for (const char* pattern : {kSeconds, kMinutes}) {
        for (const std::string& text : texts) {
            const std::optional<Date> ours = dateFromText(text, pattern);
            const std::optional<double> icu = icuDateMilliseconds(text, pattern);
            ASSERT_EQ(bool(ours), bool(icu)) << pattern << " " << text;
            if (ours) {
                EXPECT_DOUBLE_EQ(ours->unixSeconds() * 1000, *icu) << pattern << " " << text;
            }
        }
    }
}

TEST(Unicode, FirstMatchGivesTheGroupAsked) {
    EXPECT_EQ(firstMatchGroup("([A-Z]{6}\\+)(.*)", "ABCDEF+Helvetica", 2), "Helvetica");
    EXPECT_EQ(firstMatchGroup("([A-Z]{6}\\+)(.*)", "x ABCDEF+\u00C9l\u00E9gante", 2), "\u00C9l\u00E9gante");
    EXPECT_FALSE(firstMatchGroup("([A-Z]{6}\\+)(.*)", "Helvetica", 2));
    EXPECT_FALSE(firstMatchGroup("(unclosed", "unclosed", 1));
}

}  // namespace
