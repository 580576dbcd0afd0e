/*
 * Checks the identifier classifiers of document_types: the six YFutiIs predicates on a type
 * identifier, and YFShouldProcessUTI. classify gathers all six answers into one Families value, so
 * a single comparison shows that an identifier matches its own family and no other. Every
 * identifier in the table, and an absent one, is also expected to be processed whatever its
 * family.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string_view>

#include "inspection/document_types.hpp"

namespace {

struct Families {
    bool illustrator, indesign, inx, eps, freehand, ase;
    friend bool operator==(const Families&, const Families&) = default;
};

// Takes an optional so that the absent-identifier case runs through the same predicates.
Families classify(std::optional<std::string_view> uti) {
    return {YFutiIsIllustrator(uti), YFutiIsInDesign(uti), YFutiIsInDesignINX(uti),
            YFutiIsEPS(uti),         YFutiIsFreehand(uti), YFutiIsASE(uti)};
}

// Lets gtest print both Families values when a comparison fails.
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Families& f) {
    return os << "{ai " << f.illustrator << ", indd " << f.indesign << ", inx " << f.inx << ", eps " << f.eps
              << ", fh " << f.freehand << ", ase " << f.ase << "}";
}

// One constant per family with only that flag set, plus kNone for identifiers that match nothing.
constexpr Families kNone{false, false, false, false, false, false};
constexpr Families kAI{true, false, false, false, false, false};
constexpr Families kINDD{false, true, false, false, false, false};
constexpr Families kINX{false, false, true, false, false, false};
constexpr Families kEPS{false, false, false, true, false, false};
constexpr Families kFH{false, false, false, false, true, false};
constexpr Families kASE{false, false, false, false, false, true};

struct Case {
    const char* uti;
    Families expected;
};

// Every listed identifier lands in exactly one family; near misses land in none, because the
// comparison is of whole texts, case-sensitively, with nothing trimmed.
const Case kCases[] = {
    {"com.adobe.illustrator.ai-image", kAI},
    {"com.adobe.illustrator.ait-template", kAI},
    {"dyn.ah62d4rv4ge80c4py", kAI},
    {"com.adobe.indesign-document", kINDD},
    {"com.adobe.indesign.indd-document", kINDD},
    {"dyn.ah62d4rv4gk8yw5wequ", kINDD},
    {"dyn.ah62d4rv4ge80w5xequ", kINDD},
    {"dyn.ah62d4rv4ge8xa", kINDD},
    {"com.adobe.indesign-template", kINDD},
    {"com.adobe.indesign.indt-template", kINDD},
    {"dyn.ah62d4rv4ge80w5xesu", kINDD},
    {"com.adobe.indesign-interchange", kINX},
    {"com.adobe.indesign.inx-interchange", kINX},
    {"com.adobe.encapsulated-postscript", kEPS},
    {"com.macromedia.freehand.fh11-image", kFH},
    {"com.adobe.ase-file", kASE},
    {"dyn.ah62d4rv4ge80c65f", kASE},
    {"com.adobe.Illustrator.ai-image", kNone},
    {"com.adobe.illustrator.ai-image ", kNone},
    {" com.adobe.illustrator.ai-image", kNone},
    {"com.adobe.illustrator", kNone},
    {"com.adobe.pdf", kNone},
    {"public.data", kNone},
    {"com.adobe.postscript", kNone},
    {"", kNone},
};

TEST(DocumentTypes, EachIdentifierBelongsToItsFamilyOnly) {
    for (const auto& c : kCases) {
        // Wrapping the text in a string_view makes the empty text a present but empty identifier,
        // which is distinct from nullopt.
        EXPECT_EQ(classify(std::string_view(c.uti)), c.expected) << "identifier \"" << c.uti << "\"";
        // Processing does not depend on the family: kNone identifiers such as public.data are
        // processed too.
        EXPECT_TRUE(YFShouldProcessUTI(std::string_view(c.uti))) << c.uti;
    }
}

TEST(DocumentTypes, AbsentIdentifierIsInNoFamilyButIsStillProcessed) {
    EXPECT_EQ(classify(std::nullopt), kNone);
    EXPECT_TRUE(YFShouldProcessUTI(std::nullopt));
}

}  // namespace
