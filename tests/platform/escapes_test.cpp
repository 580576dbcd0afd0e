#include "platform/foundation/escapes.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/utf.hpp"
#include "platform/foundation/value.hpp"

using namespace platform;

namespace {

TEST(Escapes, HexDigitsAndPercentEscapes) {
    EXPECT_EQ(hexDigitValue('0'), 0);
    EXPECT_EQ(hexDigitValue('9'), 9);
    EXPECT_EQ(hexDigitValue('a'), 10);
    EXPECT_EQ(hexDigitValue('F'), 15);
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'}) EXPECT_EQ(hexDigitValue(c), -1) << int(c);

    struct Case {
        const char* escaped;
        const char* decoded;
    } cases[] = {{"a%2Fb", "a/b"}, {"%e2%82%ac", "\xE2\x82\xAC"}, {"100%", "100%"}, {"%4", "%4"},
                 {"%zz%41", "%zzA"}, {"%%41", "%A"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(percentDecoded(c.escaped), c.decoded) << c.escaped;

    EXPECT_EQ(percentEscaped("a b/\xC3\xA9~x-y_z.0"), "a%20b%2F%C3%A9~x-y_z.0");
    EXPECT_EQ(percentEscaped("a b/c", "/"), "a%20b/c");
    // A file URL keeps its slashes and comes back to the same path.
    const std::string path = "/tmp/some folder/%25 é#?.ai";
    EXPECT_EQ(URL::fileURL(path).text, "file:///tmp/some%20folder/%2525%20%C3%A9%23%3F.ai");
    EXPECT_EQ(URL::fileURL(path).path(), path);
}

TEST(UTF8, DecodesStrictlyOneCharacterAtATime) {
    struct Case {
        std::string bytes;
        char32_t codePoint;  // 0: none
        std::size_t length;
    } cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", U'\u00E9', 2},
        {"\xE2\x82\xAC", U'\u20AC', 3},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\x80", 0, 0},              // a stray continuation byte
        {"\xC0\x80", 0, 0},          // overlong
        {"\xE0\x80\x80", 0, 0},      // overlong
        {"\xED\xA0\x80", 0, 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
        {"\xE2\x82", 0, 0},          // cut short
        {"\xE2\x41\x41", 0, 0},      // a continuation that is not one
        {"\xFF", 0, 0},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeUTF8(c.bytes, 0);
        if (c.codePoint == 0) {
            EXPECT_FALSE(decoded) << testing::PrintToString(c.bytes);
        } else {
            ASSERT_TRUE(decoded) << testing::PrintToString(c.bytes);
            EXPECT_EQ(decoded->codePoint, c.codePoint);
            EXPECT_EQ(decoded->length, c.length);
        }
    }
    EXPECT_FALSE(decodeUTF8("abc", 3)) << "past the end";
}

// Runs of ASCII are passed a word at a time: a bad sequence counts wherever it falls after such a
// run, and a good character across two words is read whole.
TEST(UTF8, ValidityDoesNotDependOnWhereACharacterFalls) {
    const struct {
        std::string character;
        bool valid;
    } cases[] = {
        {"\xC3\xA9", true}, {"\xF0\x9F\x98\x80", true}, {"\x80", false}, {"\xED\xA0\x80", false}, {"\xE2\x82", false},
    };
    for (const auto& c : cases)
        for (std::size_t before = 0; before <= 17; ++before)
            for (const std::size_t after : {0, 1, 9}) {
                const std::string text = std::string(before, 'a') + c.character + std::string(after, 'b');
                EXPECT_EQ(isValidUTF8(text), c.valid) << testing::PrintToString(text);
            }
    EXPECT_TRUE(isValidUTF8(""));
    EXPECT_TRUE(isValidUTF8(std::string(24, 'a')));
}

}  // namespace
