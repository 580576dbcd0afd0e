/*
 * Tests Scanner, which reads from a byte string in Latin-1 or UTF-8. Each scan first skips the
 * encoding's white space, then matches a literal, takes text up to a literal, or reads a number.
 * Matching ignores case, accents included. A failed scan leaves both the output and the location
 * as they were; tests preset 77 or "untouched" to show this. Locations are byte offsets, so
 * multi-byte UTF-8 characters advance them by more than one.
 */
#include "platform/foundation/scanner.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/test_support.hpp"

using platform::Scanner;
using Enc = Scanner::Encoding;

namespace {

struct StringCase {
    const char* name;
    Enc encoding;
    std::string text;
    std::string target;
    bool ok;
    // Keeps the text's own spelling, not the target's.
    std::string out;       // what the out-text holds on success
    std::size_t location;  // where the scanner stands afterwards
};
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class ScanString : public testing::TestWithParam<StringCase> {};

TEST_P(ScanString, MatchesAfterSkippingWithoutRegardToCase) {
    const auto& c = GetParam();
    Scanner s(c.text, c.encoding);
    std::string out = "untouched";
    EXPECT_EQ(s.scanString(c.target, &out), c.ok);
    EXPECT_EQ(out, c.ok ? c.out : "untouched");
    EXPECT_EQ(s.scanLocation(), c.location);
}

// In SpellingOfTheText four skipped bytes plus the six of "</TAG>" give 10. In Utf8FoldsAccents
// the two-byte É plus "COLE" give 6. A lone 0x85 is not valid UTF-8, so it is not skipped there.
// An empty target never matches.
INSTANTIATE_TEST_SUITE_P(Cases, ScanString, testing::Values(
    StringCase{"AtStart", Enc::Latin1, "abc", "ab", true, "ab", 2},
    StringCase{"SpellingOfTheText", Enc::Latin1, " \t\r\n</TAG> x", "</tag>", true, "</TAG>", 10},
    StringCase{"LatinOneSkipsNelAndNbsp", Enc::Latin1, "\x85\xA0x", "X", true, "x", 3},
    StringCase{"LatinOneFoldsAccents", Enc::Latin1, "\xC9t\xC9", "\xE9T\xE9", true, "\xC9t\xC9", 3},
    StringCase{"Utf8FoldsAccents", Enc::UTF8, "\u00C9COLE!", "\u00E9cole", true, "\u00C9COLE", 6},
    StringCase{"Utf8SkipsIdeographicSpace", Enc::UTF8, "\u3000\u00A0a", "A", true, "a", 6},
    StringCase{"Utf8DoesNotSkipLoneC1Byte", Enc::UTF8, "\x85" "a", "a", false, "", 0},
    StringCase{"NotAtPosition", Enc::Latin1, "  xab", "ab", false, "", 0},
    StringCase{"TargetLongerThanText", Enc::Latin1, "ab", "abc", false, "", 0},
    StringCase{"EmptyTarget", Enc::Latin1, "ab", "", false, "", 0},
    StringCase{"OnlyWhiteSpace", Enc::Latin1, "   ", "a", false, "", 0}),
    [](const auto& info) { return info.param.name; });

class ScanUpTo : public testing::TestWithParam<StringCase> {};

TEST_P(ScanUpTo, TakesTheCharactersBeforeTheTarget) {
    const auto& c = GetParam();
    Scanner s(c.text, c.encoding);
    std::string out = "untouched";
    EXPECT_EQ(s.scanUpToString(c.target, &out), c.ok);
    EXPECT_EQ(out, c.ok ? c.out : "untouched");
    EXPECT_EQ(s.scanLocation(), c.location);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanUpTo, testing::Values(
    StringCase{"KeepsTrailingWhiteSpace", Enc::Latin1, "  ab c <END>", "<end>", true, "ab c ", 7},
    StringCase{"ToTheEndWhenMissing", Enc::Latin1, " abc", "x", true, "abc", 4},
    StringCase{"TargetFollowsAtOnce", Enc::Latin1, "  <end>", "<END>", false, "", 0},
    StringCase{"NothingButWhiteSpaceLeft", Enc::Latin1, " \r\n ", "x", false, "", 0},
    StringCase{"Utf8Target", Enc::UTF8, "\u00FCber \u00C4rger", "\u00E4RGER", true, "\u00FCber ", 6},
    StringCase{"MalformedUtf8IsPassedOver", Enc::UTF8, "\xC3\x28\xFF" "end", "END", true, "\xC3\x28\xFF", 3},
    // Targets that begin with a character only itself folds to, such as "<", in both encodings.
    StringCase{"MarkerAfterNearMissesLatinOne", Enc::Latin1, "<a <en\xC9<END>", "<end>", true, "<a <en\xC9", 7},
    StringCase{"MarkerAfterNearMissesUtf8", Enc::UTF8, "<a <en\u00C9<END>", "<end>", true, "<a <en\u00C9", 8},
    StringCase{"MarkerWithKelvinSign", Enc::UTF8, "x<k <\u212A>", "<K>", true, "x<k ", 4},
    StringCase{"MarkerAfterCutSequence", Enc::UTF8, "\xC3<end>", "<END>", true, "\xC3", 1},
    StringCase{"MarkerCutByTheEnd", Enc::UTF8, "a <en", "<end>", true, "a <en", 5}),
    [](const auto& info) { return info.param.name; });

// isAtEnd is true once only skippable bytes follow; setScanLocation clamps 1000 to the length, 6.
TEST(Scanner, EndIsWhereOnlySkippedCharactersRemain) {
    Scanner s = Scanner::bytes("ab \r\n\t");
    EXPECT_FALSE(s.isAtEnd());
    s.setScanLocation(2);
    EXPECT_TRUE(s.isAtEnd());
    s.setScanLocation(1000);
    EXPECT_EQ(s.scanLocation(), 6u);
    EXPECT_TRUE(Scanner::bytes("").isAtEnd());
}

// Latin-1 skips only the listed characters up to U+00A0; UTF-8 also skips Unicode spaces such as
// U+2028, U+3000 and U+2003.
TEST(Scanner, SkippedCharactersDependOnTheEncoding) {
    Scanner bytes = Scanner::bytes("");
    Scanner text = Scanner::utf8("");
    for (char32_t c : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u00A0'}) {
        EXPECT_TRUE(bytes.charactersToBeSkipped(c)) << int(c);
        EXPECT_TRUE(text.charactersToBeSkipped(c)) << int(c);
    }
    for (char32_t c : {U'\u2028', U'\u3000', U'\u2003'}) {
        EXPECT_FALSE(bytes.charactersToBeSkipped(c)) << int(c);
        EXPECT_TRUE(text.charactersToBeSkipped(c)) << int(c);
    }
    EXPECT_FALSE(text.charactersToBeSkipped(U'\u200B'));  // zero width space is not white space
    EXPECT_FALSE(bytes.charactersToBeSkipped(U'x'));
}

struct IntCase {
    const char* text;
    bool ok;
    // int64 so a single row can hold both the 32-bit and the 64-bit result.
    std::int64_t value32;  // scanInt
    std::int64_t value64;  // scanInteger
    std::size_t location;
};
// Rows without a name are known by their text.
void PrintTo(const IntCase& c, std::ostream* os) { *os << yftest::quoted(c.text); }

class ScanIntegers : public testing::TestWithParam<IntCase> {};

TEST_P(ScanIntegers, SignAndDigitsClampedToTheType) {
    const auto& c = GetParam();
    // Two scanners, since each scan moves its own location.
    Scanner a = Scanner::bytes(c.text), b = Scanner::bytes(c.text);
    std::int32_t v32 = 77;
    std::int64_t v64 = 77;
    EXPECT_EQ(a.scanInt(&v32), c.ok);
    EXPECT_EQ(b.scanInteger(&v64), c.ok);
    EXPECT_EQ(v32, c.ok ? c.value32 : 77);
    EXPECT_EQ(v64, c.ok ? c.value64 : 77);
    EXPECT_EQ(a.scanLocation(), c.location);
    EXPECT_EQ(b.scanLocation(), c.location);
}

constexpr auto i32max = std::numeric_limits<std::int32_t>::max(), i32min = std::numeric_limits<std::int32_t>::min();
constexpr auto i64max = std::numeric_limits<std::int64_t>::max(), i64min = std::numeric_limits<std::int64_t>::min();

// Overflow clamps to the type's limit but still takes every digit: "2147483648" gives i32max from
// scanInt yet fits scanInteger, and 23 nines end at 23. Leading white space counts toward the
// location, as in " 21>>" ending at 3. "0.5" stops at the dot, and "- 3" fails because the sign
// must touch a digit.
INSTANTIATE_TEST_SUITE_P(Cases, ScanIntegers, testing::Values(
    IntCase{" 21>>", true, 21, 21, 3},
    IntCase{"\n-3 ", true, -3, -3, 3},
    IntCase{"+7x", true, 7, 7, 2},
    IntCase{"0.5", true, 0, 0, 1},
    IntCase{"2147483647", true, i32max, i32max, 10},
    IntCase{"2147483648", true, i32max, 2147483648LL, 10},
    IntCase{"-2147483648", true, i32min, i32min, 11},
    IntCase{"-2147483649", true, i32min, -2147483649LL, 11},
    IntCase{"99999999999999999999999", true, i32max, i64max, 23},
    IntCase{"-9223372036854775808", true, i32min, i64min, 20},
    IntCase{"-99999999999999999999999", true, i32min, i64min, 24},
    IntCase{"- 3", false, 0, 0, 0},
    IntCase{"x1", false, 0, 0, 0},
    IntCase{"  ", false, 0, 0, 0}));

struct DoubleCase {
    const char* text;
    bool ok;
    double value;
    std::size_t location;
};
void PrintTo(const DoubleCase& c, std::ostream* os) { *os << yftest::quoted(c.text); }

class ScanDoubles : public testing::TestWithParam<DoubleCase> {};

TEST_P(ScanDoubles, DecimalNumbersOnly) {
    const auto& c = GetParam();
    Scanner s = Scanner::bytes(c.text);
    double v = 77;
    EXPECT_EQ(s.scanDouble(&v), c.ok);
    EXPECT_DOUBLE_EQ(v, c.ok ? c.value : 77);
    EXPECT_EQ(s.scanLocation(), c.location);
}

// An exponent is taken only with digits, so "1e+x" stops at 1. "0x10" reads just the 0, "3." takes
// the dot, and "inf", "nan" and "-." have no decimal digits, so they fail.
INSTANTIATE_TEST_SUITE_P(Cases, ScanDoubles, testing::Values(
    DoubleCase{" 0.5<", true, 0.5, 4},
    DoubleCase{"-12.25", true, -12.25, 6},
    DoubleCase{".5", true, 0.5, 2},
    DoubleCase{"3.", true, 3, 2},
    DoubleCase{"1e3x", true, 1000, 3},
    DoubleCase{"1e+x", true, 1, 1},
    DoubleCase{"0x10", true, 0, 1},
    DoubleCase{"inf", false, 0, 0},
    DoubleCase{"nan", false, 0, 0},
    DoubleCase{"-.", false, 0, 0}));

// A value beyond float's range becomes a signed infinity, not a failure, and the next scan carries
// on after it.
TEST(Scanner, FloatBeyondItsRangeIsInfinite) {
    Scanner s = Scanner::bytes("1e300 -1e300 1.5");
    float f = 0;
    ASSERT_TRUE(s.scanFloat(&f));
    EXPECT_TRUE(std::isinf(f) && f > 0);
    ASSERT_TRUE(s.scanFloat(&f));
    EXPECT_TRUE(std::isinf(f) && f < 0);
    ASSERT_TRUE(s.scanFloat(&f));
    EXPECT_EQ(f, 1.5f);
}

}  // namespace
