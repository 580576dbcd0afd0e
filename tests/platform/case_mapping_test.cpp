// The text's case mappings as the page shows colour types and spaces: whole Unicode mappings, and
// capitals at the start of each word only.
#include <gtest/gtest.h>

#include "platform/foundation/unicode.hpp"

TEST(CaseMapping, LowerUpperAndCapitalized) {
    const struct {
        const char* text;
        const char* lower;
        const char* upper;
        const char* capitalized;
    } cases[] = {
        {"PROCESS", "process", "PROCESS", "Process"},
        {"gLOBAL spot\tcolour", "global spot\tcolour", "GLOBAL SPOT\tCOLOUR", "Global Spot\tColour"},
        {"  two  spaces ", "  two  spaces ", "  TWO  SPACES ", "  Two  Spaces "},
        {"straße ÉTÉ", "straße été", "STRASSE ÉTÉ", "Straße Été"},
        {"cmyk-lab", "cmyk-lab", "CMYK-LAB", "Cmyk-lab"},
        {"", "", "", ""},
        {"bad \xff BYTE", "bad \xff BYTE", "bad \xff BYTE", "bad \xff BYTE"},  // not UTF-8: as it stands
        {"İSTANBUL ǆemal", "i̇stanbul ǆemal", "İSTANBUL ǄEMAL", "İstanbul ǅemal"},  // root locale; title case
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::lowercaseString(c.text), c.lower) << c.text;
        EXPECT_EQ(platform::uppercaseString(c.text), c.upper) << c.text;
        EXPECT_EQ(platform::capitalizedString(c.text), c.capitalized) << c.text;
    }
}
