/*
 * Sorts a content type identifier into document families by testing it for exact membership in one
 * fixed list per family. Each public test is a thin wrapper that passes its list to one shared
 * matcher. No identifier text appears in two lists, so at most one of the six family tests is true
 * for any input.
 */
#include "inspection/document_types.hpp"

#include <array>

namespace {

// "dyn." entries are the dynamic identifiers the platform makes for extensions nobody declares
// (ai, indd, indt, ase and the InDesign file type code); they are compared like any other.
constexpr std::array kIllustrator{
    std::string_view("com.adobe.illustrator.ai-image"),
    std::string_view("com.adobe.illustrator.ait-template"),
    std::string_view("dyn.ah62d4rv4ge80c4py"),
};
// Documents and templates share one list, so the InDesign test, and with it the packet finder's
// InDesign path, is true for templates too; the interchange format has its own list below.
constexpr std::array kInDesign{
    std::string_view("com.adobe.indesign-document"),
    std::string_view("com.adobe.indesign.indd-document"),
    std::string_view("dyn.ah62d4rv4gk8yw5wequ"),
    std::string_view("dyn.ah62d4rv4ge80w5xequ"),
    std::string_view("dyn.ah62d4rv4ge8xa"),
    std::string_view("com.adobe.indesign-template"),
    std::string_view("com.adobe.indesign.indt-template"),
    std::string_view("dyn.ah62d4rv4ge80w5xesu"),
};
constexpr std::array kInDesignINX{
    std::string_view("com.adobe.indesign-interchange"),
    std::string_view("com.adobe.indesign.inx-interchange"),
};
constexpr std::array kEPS{std::string_view("com.adobe.encapsulated-postscript")};
constexpr std::array kFreehand{std::string_view("com.macromedia.freehand.fh11-image")};
constexpr std::array kASE{
    std::string_view("com.adobe.ase-file"),
    std::string_view("dyn.ah62d4rv4ge80c65f"),
};

// A linear scan with exact, case-sensitive comparison; N is deduced from each list, so one matcher
// serves lists of any length.
template <std::size_t N>
bool inFamily(std::optional<std::string_view> uti, const std::array<std::string_view, N>& family) {
    // An absent identifier belongs to no family.
    if (!uti) return false;
    for (std::string_view id : family)
        if (*uti == id) return true;
    return false;
}

}  // namespace

bool YFutiIsIllustrator(std::optional<std::string_view> uti) { return inFamily(uti, kIllustrator); }
bool YFutiIsInDesign(std::optional<std::string_view> uti) { return inFamily(uti, kInDesign); }
bool YFutiIsInDesignINX(std::optional<std::string_view> uti) { return inFamily(uti, kInDesignINX); }
bool YFutiIsEPS(std::optional<std::string_view> uti) { return inFamily(uti, kEPS); }
bool YFutiIsFreehand(std::optional<std::string_view> uti) { return inFamily(uti, kFreehand); }
bool YFutiIsASE(std::optional<std::string_view> uti) { return inFamily(uti, kASE); }

// The identifier is unnamed and never read, so an absent one passes too.
bool YFShouldProcessUTI(std::optional<std::string_view>) { return true; }
