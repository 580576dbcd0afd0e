/*
 * Pins how PDFExtensions moves a Scanner through text. scanPastString skips to just past the next
 * occurrence of a target, and scanAfterString takes the text between an opening and a closing
 * string. Each parameterised case starts a fresh scanner at offset 0 with the output preset to
 * kUntouched. It then checks the returned flag, the output and where the scanner stopped, which
 * shows both what was copied out and whether the position moved on or went back.
 */
#include "inspection/pdf_extensions.hpp"

#include <gtest/gtest.h>

using platform::Scanner;

namespace {

constexpr const char* kUntouched = "untouched";

struct PastCase {
    const char* name;
    std::string text;
    std::string target;
    bool restore;
    bool ok;
    std::string out;
    std::size_t location;
};
void PrintTo(const PastCase& c, std::ostream* os) { *os << c.name; }

class ScanPast : public testing::TestWithParam<PastCase> {};

TEST_P(ScanPast, MovesPastTheNextOccurrence) {
    const auto& c = GetParam();
    Scanner s = Scanner::bytes(c.text);
    std::string out = kUntouched;
    EXPECT_EQ(PDFExtensions::scanPastString(s, c.target, &out, c.restore), c.ok);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(s.scanLocation(), c.location);
}

// Matching ignores letter case, but the output keeps the text's own spelling and skips leading
// white space, so "  </TAG>" gives "</TAG>" and offset 8. When only white space remains, the
// scanner stays at 0 even without going back.
INSTANTIATE_TEST_SUITE_P(Cases, ScanPast, testing::Values(
    PastCase{"TagAsTheTextSpellsIt", "  </TAG> x", "</tag>", false, true, "</TAG>", 8},
    PastCase{"SkippedLettersAndTarget", "abcdef", "c", false, true, "abc", 3},
    PastCase{"MissingWithoutGoingBack", "abc def", "x", false, false, kUntouched, 7},
    PastCase{"MissingWithGoingBack", "abc def", "x", true, false, kUntouched, 0},
    PastCase{"OnlyWhiteSpaceLeft", "   ", "x", false, false, kUntouched, 0}),
    [](const auto& info) { return info.param.name; });

// The three-argument form goes back on failure and accepts a null output. From offset 1, "D"
// matches the d at offset 4 and leaves the scanner at 5.
TEST(ScanPast, ShortFormGoesBackOnFailure) {
    Scanner s = Scanner::bytes("abc def");
    s.setScanLocation(1);
    EXPECT_FALSE(PDFExtensions::scanPastString(s, "x", nullptr));
    EXPECT_EQ(s.scanLocation(), 1u);
    EXPECT_TRUE(PDFExtensions::scanPastString(s, "D", nullptr));
    EXPECT_EQ(s.scanLocation(), 5u);
}

struct BetweenCase {
    const char* name;
    std::string text;
    std::string open, close;
    bool nest;
    bool restore;
    bool ok;
    std::string out;
    std::size_t location;
};
void PrintTo(const BetweenCase& c, std::ostream* os) { *os << c.name; }

class ScanAfter : public testing::TestWithParam<BetweenCase> {};

TEST_P(ScanAfter, TakesTheTextBetween) {
    const auto& c = GetParam();
    Scanner s = Scanner::bytes(c.text);
    std::string out = kUntouched;
    EXPECT_EQ(PDFExtensions::scanAfterString(s, c.open, c.close, &out, c.nest, c.restore), c.ok);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(s.scanLocation(), c.location);
}

// Without nesting, success leaves the scanner past the closing text. With nesting it stays just
// past the opening text, at 2 in NestedPairsCounted, and the closing text must match case exactly.
// The body drops leading white space and keeps trailing white space. A missing close still puts
// the rest of the text in out, even when the scanner goes back. A missing open leaves offset 0 in
// every case.
INSTANTIATE_TEST_SUITE_P(Cases, ScanAfter, testing::Values(
    BetweenCase{"BodyKeepsTrailingBlank", " <b> x y z </b>", "<b>", "</b>", false, false, true, "x y z ", 15},
    BetweenCase{"WhiteSpaceBodyFails", "<b>   </b>", "<b>", "</b>", false, false, false, kUntouched, 3},
    BetweenCase{"WhiteSpaceBodyGoesBack", "<b>   </b>", "<b>", "</b>", false, true, false, kUntouched, 0},
    BetweenCase{"NoCloseLeavesRestInOut", "<b>abc", "<b>", "</b>", false, false, false, "abc", 6},
    BetweenCase{"NoCloseGoesBack", "<b>abc", "<b>", "</b>", false, true, false, "abc", 0},
    BetweenCase{"NoOpen", "x </b>", "<b>", "</b>", false, false, false, kUntouched, 0},
    BetweenCase{"NoOpenNesting", "x </b>", "<b>", "</b>", true, false, false, kUntouched, 0},
    BetweenCase{"CaseIgnoredWithoutNesting", "<B>body</B>", "<b>", "</b>", false, false, true, "body", 11},
    BetweenCase{"NestedPairsCounted", "<<a<<b>>c>>d", "<<", ">>", true, false, true, "a<<b>>c", 2},
    BetweenCase{"NestingComparesCase", "<B>body</B>", "<b>", "</b>", true, false, false, kUntouched, 3},
    BetweenCase{"NestingComparesCaseGoesBack", "<B>body</B>", "<b>", "</b>", true, true, false, kUntouched, 0},
    BetweenCase{"NestingUnbalanced", "<<a<<b>>", "<<", ">>", true, false, false, kUntouched, 2},
    BetweenCase{"NestingOneTextBeginsWithTheOther", "ab1aba", "ab", "a", true, false, true, "1ab", 2}),
    [](const auto& info) { return info.param.name; });

// From offset 1, both functions return false for either nesting and leave the output and the
// position as they were.
TEST(ScanAfter, PlaceholdersTouchNothing) {
    Scanner s = Scanner::bytes("<b>x</b>");
    s.setScanLocation(1);
    std::string out = kUntouched;
    for (bool nest : {false, true}) {
        EXPECT_FALSE(PDFExtensions::scanStringWithinBeginningString(s, "<b>", "</b>", &out, nest, false));
        EXPECT_FALSE(PDFExtensions::scanStringWithinBeginningElement(s, "b", "b", &out, nest, false));
    }
    EXPECT_EQ(out, kUntouched);
    EXPECT_EQ(s.scanLocation(), 1u);
}

}  // namespace
