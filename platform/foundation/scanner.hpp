// The platform text scanner, with the one set of rules every scanner in the system uses: before
// each scan the white space and line ends at the position are passed over, and texts are compared
// without regard to case. It reads either a byte text, one character per byte (Latin-1), or UTF-8
// text; positions are byte offsets in both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class Scanner {
public:
    enum class Encoding { Latin1, UTF8 };

    // The scanner keeps its own copy of the text. Latin-1 is the form for document bytes.
    explicit Scanner(std::string text, Encoding encoding = Encoding::Latin1);
    static Scanner bytes(std::string text) { return Scanner(std::move(text), Encoding::Latin1); }
    static Scanner utf8(std::string text) { return Scanner(std::move(text), Encoding::UTF8); }

    const std::string& string() const { return text_; }
    Encoding encoding() const { return encoding_; }

    std::size_t scanLocation() const { return pos_; }
    // Any offset from 0 to the text's length; a larger one means the end.
    void setScanLocation(std::size_t location);
    // True when nothing but skipped characters remains.
    bool isAtEnd() const;

    // Whether a character is passed over before each scan: on a byte text the white space and line
    // ends Latin-1 holds (space, tab, LF, VT, FF, CR, 0x85, 0xA0), on UTF-8 text every Unicode
    // White_Space character.
    bool charactersToBeSkipped(char32_t c) const;

    // Succeeds when `target` follows the position (after skipping); the position moves past it and
    // `into` (when given) receives the characters as the text spells them. An empty target fails.
    bool scanString(std::string_view target, std::string* into = nullptr);
    // Takes every character up to the first occurrence of `target`, or to the end when it does not
    // occur. Fails, moving nothing, when that is no character at all.
    bool scanUpToString(std::string_view target, std::string* into = nullptr);

    // An optional sign and decimal digits. Values beyond the type's range give its largest or
    // smallest value; the digits are consumed either way.
    bool scanInt(std::int32_t* value);
    bool scanInteger(std::int64_t* value);
    // An optional sign, digits with an optional decimal point, an optional exponent; at least one
    // digit. Reads the C locale's way whatever the process locale.
    bool scanDouble(double* value);
    bool scanFloat(float* value);

private:
    struct Folded;
    std::size_t skipFrom(std::size_t pos) const;
    char32_t decodeAt(std::size_t pos, std::size_t* length) const;
    Folded fold(std::string_view target) const;
    bool matchAt(std::size_t pos, const Folded& target, std::size_t* end) const;
    bool scanSignedDigits(bool* negative, std::string_view* digits, std::size_t* end) const;

    std::string text_;
    Encoding encoding_;
    std::size_t pos_ = 0;
};

}  // namespace platform
