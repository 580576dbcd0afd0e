#include "platform/foundation/unicode.hpp"

#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <string>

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

TEST(Unicode, DatePatternsReadTheWholeTextStrictly) {
    const auto date = dateFromText("2021-03-04T05:06:07+01:00", "yyyy-MM-dd'T'HH:mm:ssZZZZZ");
    ASSERT_TRUE(date);
    EXPECT_DOUBLE_EQ(date->unixSeconds(), 1614830767.0);
    EXPECT_FALSE(dateFromText("2021-03-04T05:06:07+01:00 and more", "yyyy-MM-dd'T'HH:mm:ssZZZZZ"));
    EXPECT_FALSE(dateFromText("2021-13-04T05:06:07Z", "yyyy-MM-dd'T'HH:mm:ssZZZZZ"));
    EXPECT_FALSE(dateFromText("", "yyyy"));
}

TEST(Unicode, FirstMatchGivesTheGroupAsked) {
    EXPECT_EQ(firstMatchGroup("([A-Z]{6}\\+)(.*)", "ABCDEF+Helvetica", 2), "Helvetica");
    EXPECT_EQ(firstMatchGroup("([A-Z]{6}\\+)(.*)", "x ABCDEF+\u00C9l\u00E9gante", 2), "\u00C9l\u00E9gante");
    EXPECT_FALSE(firstMatchGroup("([A-Z]{6}\\+)(.*)", "Helvetica", 2));
    EXPECT_FALSE(firstMatchGroup("(unclosed", "unclosed", 1));
}

}  // namespace
