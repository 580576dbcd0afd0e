// Fonts by PostScript name: Core Text's lookup over fontconfig.
//
// Like CTFontCreateWithName, a lookup always gives a font: the installed font whose PostScript
// name is the one asked for, else whatever fontconfig would substitute. Callers that care whether
// they got the real thing compare postscriptName() with the name they asked for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

namespace platform {

// Core Text's font format numbers (CTFontFormat). Callers store the bare number.
enum class FontFormat : std::int32_t {
    Unrecognized = 0,
    OpenTypePostScript = 1,
    OpenTypeTrueType = 2,
    TrueType = 3,
    PostScript = 4,  // Type 1
    Bitmap = 5,
};

// Attribute names as Core Text spells them; font info records are keyed by these texts.
extern const std::string_view kCTFontNameAttribute;
extern const std::string_view kCTFontURLAttribute;
extern const std::string_view kCTFontFormatAttribute;

class Font {
public:
    // Size 0 means the platform's default size (12 points). Never fails: with no font of that
    // name installed the result is a substitute, and with no fonts at all it is a font with an
    // empty name, no file and no format.
    static Font createWithName(std::string_view postscriptName, double size = 0);

    const std::string& postscriptName() const { return postscriptName_; }
    double pointSize() const { return size_; }
    // The file the font was loaded from, when the platform knows it.
    const std::optional<std::filesystem::path>& filePath() const { return file_; }
    std::optional<URL> url() const;
    std::optional<FontFormat> format() const { return format_; }

    // CTFontCopyAttribute for the three attributes above: the name as text, the file as URL, the
    // format as a 32-bit number; none for other attributes and for values the font lacks.
    std::optional<Value> copyAttribute(std::string_view attribute) const;

private:
    std::string postscriptName_;
    double size_ = 12;
    std::optional<std::filesystem::path> file_;
    std::optional<FontFormat> format_;
};

// Makes the fonts of one file available to this process only (Core Text's process-scope
// registration). False when fontconfig cannot read the file.
bool registerFontFile(const std::filesystem::path& path);

}  // namespace platform
