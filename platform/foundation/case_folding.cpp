#include "platform/foundation/case_folding.hpp"

#include <algorithm>

#include "platform/foundation/unicode.hpp"
#include "platform/foundation/utf.hpp"

namespace platform {

namespace {

// A byte that is not part of well-formed UTF-8 stands for itself: it folds to a value outside
// Unicode, so that it only ever matches the same byte.
constexpr char32_t kIllFormedBase = 0x110000;

// Full Unicode case folding of the character at text[i], into out (at most three characters).
// Returns the offset after the character; an ill-formed byte is one character.
std::size_t foldAt(std::string_view text, std::size_t i, char32_t out[3], std::size_t* count) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
        out[0] = byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
        *count = 1;
        return i + 1;
    }
    const auto decoded = decodeUTF8(text, i);
    if (!decoded) {
        out[0] = kIllFormedBase + byte;
        *count = 1;
        return i + 1;
    }
    *count = fullCaseFolding(decoded->codePoint, out);
    return i + decoded->length;
}

std::u32string foldAll(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t folded[3];
        std::size_t count = 0;
        i = foldAt(text, i, folded, &count);
        out.append(folded, count);
    }
    return out;
}

// Where a match of the folded target that starts at text[i] ends, or npos. A match covers whole
// characters: a target "s" does not match the first half of "ß", which folds to "ss".
std::size_t matchEnd(std::string_view text, std::size_t i, std::u32string_view target) {
    std::size_t k = 0;
    while (k < target.size()) {
        if (i >= text.size()) return std::string_view::npos;
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {  // the common case, without a call
            const char32_t c = byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
            if (target[k] != c) return std::string_view::npos;
            ++k;
            ++i;
            continue;
        }
        char32_t folded[3];
        std::size_t count = 0;
        i = foldAt(text, i, folded, &count);
        if (count > target.size() - k || !std::equal(folded, folded + count, target.begin() + static_cast<std::ptrdiff_t>(k)))
            return std::string_view::npos;
        k += count;
    }
    return i;
}

std::size_t nextCharacter(std::string_view text, std::size_t i) {
    char32_t folded[3];
    std::size_t count = 0;
    return foldAt(text, i, folded, &count);
}

}  // namespace

std::size_t replaceOccurrencesIgnoringCase(std::string& text, std::string_view target, std::string_view replacement) {
    if (target.empty() || text.empty()) return 0;
    const std::u32string needle = foldAll(target);
    const std::string_view hay = text;

    std::string out;
    std::size_t count = 0;
    std::size_t copiedUpTo = 0;
    const char32_t first = needle.front();
    for (std::size_t i = 0; i < hay.size();) {
        // Most of a page is ASCII that cannot begin a match; pass over it without folding.
        if (const auto byte = static_cast<unsigned char>(hay[i]);
            byte < 0x80 && static_cast<char32_t>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte) != first) {
            ++i;
            continue;
        }
        const std::size_t end = matchEnd(hay, i, needle);
        if (end == std::string_view::npos) {
            i = static_cast<unsigned char>(hay[i]) < 0x80 ? i + 1 : nextCharacter(hay, i);
            continue;
        }
        if (count++ == 0) out.reserve(hay.size());
        out.append(hay.substr(copiedUpTo, i - copiedUpTo));
        out.append(replacement);
        copiedUpTo = i = end;
    }
    if (count == 0) return 0;
    out.append(hay.substr(copiedUpTo));
    text = std::move(out);
    return count;
}

}  // namespace platform
