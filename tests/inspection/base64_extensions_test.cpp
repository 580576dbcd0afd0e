/*
 * Table-driven tests for Base64Extensions::dataWithBase64String, with each case named after the
 * rule it checks: the first pad stops decoding, an unfinished group is dropped, URL-safe letters
 * and blanks are accepted, and any non-ASCII byte or missing text gives empty data.
 */
#include "inspection/base64_extensions.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Case {
    const char* name;
    std::optional<std::string> text;
    std::string bytes;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Base64 : public testing::TestWithParam<Case> {};

TEST_P(Base64, Decodes) {
    const auto& c = GetParam();
    const platform::Data got = Base64Extensions::dataWithBase64String(c.text);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.bytes);
}

// In OnePendingValueThenPad the lone T (value 19) before '=' becomes one byte, 19 << 2 = 76, which
// is 'L'.
INSTANTIATE_TEST_SUITE_P(Cases, Base64, testing::Values(
    Case{"FullGroup", "TWFu", "Man"},
    Case{"LineEndBetweenGroups", "TWFu\r\nTWFu", "ManMan"},
    Case{"EveryAlphabetClass", "+/9azAZ=", "\xfb\xffZ\xcc\x06"},
    Case{"ThreeAndOnePad", "TWE=", "Ma"},
    Case{"TwoAndTwoPads", "TQ==", "M"},
    Case{"NothingReadAfterFirstPad", "TQ=xyz", "M"},
    Case{"OnePendingValueThenPad", "TWFuT=", "ManL"},
    Case{"PadWithNothingPending", "TWFu=TWFu", "Man"},
    Case{"UnfinishedGroupDropped", "TWF", ""},
    Case{"UrlSafeAndBlanksSkipped", "T W-F_u", "Man"},
    Case{"NonAsciiAnywhere", "TWFu\xc3\xa9", ""},
    Case{"NonAsciiInSkippedPlace", "TWFu=\xe9", ""},
    Case{"Empty", "", ""},
    Case{"None", std::nullopt, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
