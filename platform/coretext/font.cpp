#include "platform/coretext/font.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "platform/foundation/leak_checking.hpp"

namespace platform {

const std::string_view kCTFontNameAttribute = "NSFontNameAttribute";
const std::string_view kCTFontURLAttribute = "NSCTFontFileURLAttribute";
const std::string_view kCTFontFormatAttribute = "NSCTFontFormatAttribute";

namespace {

constexpr double kDefaultPointSize = 12;

constexpr bool kLeakChecked = YF_LEAK_CHECKED;

// fontconfig keeps its configuration for the life of the process. Leak-checked builds hand it
// back at exit, where nothing uses fonts any more, so that the leak checker sees only our own
// leaks; other builds leave it to the process's end.
bool ensureFontconfig() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        ready = FcInit() == FcTrue;
        if (ready && kLeakChecked) std::atexit([] { FcFini(); });
    });
    return ready;
}

struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetFree {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetFree {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternFree>;

std::optional<std::string> stringOf(const FcPattern* p, const char* object) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, object, 0, &s) != FcResultMatch || !s) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(s));
}

// fontconfig reports FreeType's driver name; Core Text numbers the outline kinds instead.
// FreeType calls every TrueType-outline font "TrueType", so the file name is all that tells an
// OpenType one apart.
FontFormat formatFromFontconfig(std::string_view name, const std::filesystem::path& file) {
    if (name == "Type 1" || name == "CID Type 1") return FontFormat::PostScript;
    if (name == "CFF") return FontFormat::OpenTypePostScript;
    if (name == "TrueType" || name == "Type 42") {
        std::string ext = file.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        return ext == ".otf" ? FontFormat::OpenTypeTrueType : FontFormat::TrueType;
    }
    if (name == "BDF" || name == "PCF" || name == "Windows FNT") return FontFormat::Bitmap;
    return FontFormat::Unrecognized;
}

PatternPtr namePattern(std::string_view name) {
    PatternPtr p(FcPatternCreate());
    if (!p) return nullptr;
    std::string n(name);
    FcPatternAddString(p.get(), FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(n.c_str()));
    return p;
}

// fontconfig's listing compares names without regard to case or blanks; Core Text's "really
// this font" check is exact, so the listing is filtered here.
PatternPtr exactlyNamed(std::string_view name) {
    PatternPtr pattern = namePattern(name);
    std::unique_ptr<FcObjectSet, ObjectSetFree> objects(
        FcObjectSetBuild(FC_FILE, FC_POSTSCRIPT_NAME, FC_FONTFORMAT, static_cast<char*>(nullptr)));
    if (!pattern || !objects) return nullptr;
    std::unique_ptr<FcFontSet, FontSetFree> set(FcFontList(nullptr, pattern.get(), objects.get()));
    if (!set) return nullptr;
    FcPattern* best = nullptr;
    std::string bestFile;
    for (int i = 0; i < set->nfont; ++i) {
        if (stringOf(set->fonts[i], FC_POSTSCRIPT_NAME) != name) continue;
        // The listing comes in hash order; the file path makes the choice repeatable.
        std::string file = stringOf(set->fonts[i], FC_FILE).value_or("");
        if (!best || file < bestFile) {
            best = set->fonts[i];
            bestFile = file;
        }
    }
    if (!best) return nullptr;
    FcPatternReference(best);
    return PatternPtr(best);
}

PatternPtr fontconfigMatch(std::string_view name) {
    PatternPtr pattern = namePattern(name);
    if (!pattern) return nullptr;
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    return PatternPtr(FcFontMatch(nullptr, pattern.get(), &result));
}

}  // namespace

Font Font::createWithName(std::string_view postscriptName, double size) {
    Font font;
    font.size_ = size > 0 ? size : kDefaultPointSize;
    if (!ensureFontconfig()) return font;

    // fontconfig's own choice wins when it is the named font (it honours the user's
    // configuration when a name is installed twice, say as Type 1 and as OpenType); otherwise
    // an exact name from the listing; otherwise fontconfig's substitute stands in.
    PatternPtr chosen = fontconfigMatch(postscriptName);
    if (!chosen || stringOf(chosen.get(), FC_POSTSCRIPT_NAME) != postscriptName) {
        if (PatternPtr exact = exactlyNamed(postscriptName)) chosen = std::move(exact);
    }
    if (!chosen) return font;

    font.postscriptName_ = stringOf(chosen.get(), FC_POSTSCRIPT_NAME).value_or("");
    if (auto file = stringOf(chosen.get(), FC_FILE)) font.file_ = std::filesystem::path(*file);
    font.format_ = formatFromFontconfig(stringOf(chosen.get(), FC_FONTFORMAT).value_or(""),
                                        font.file_.value_or(std::filesystem::path()));
    return font;
}

std::optional<URL> Font::url() const {
    if (!file_) return std::nullopt;
    return URL::fileURL(file_->string());
}

std::optional<Value> Font::copyAttribute(std::string_view attribute) const {
    if (attribute == kCTFontNameAttribute) {
        if (postscriptName_.empty()) return std::nullopt;
        return Value(postscriptName_);
    }
    if (attribute == kCTFontURLAttribute) {
        if (auto u = url()) return Value(*u);
        return std::nullopt;
    }
    if (attribute == kCTFontFormatAttribute) {
        if (format_) return Value(static_cast<std::int32_t>(*format_));
        return std::nullopt;
    }
    return std::nullopt;
}

bool registerFontFile(const std::filesystem::path& path) {
    if (!ensureFontconfig()) return false;
    return FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
}

}  // namespace platform
