#include "platform/foundation/case_folding.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/foundation/unicode.hpp"
#include "platform/foundation/utf.hpp"

namespace platform {

namespace {

// A byte that is not part of well-formed UTF-8 stands for itself: it folds to a value outside
// Unicode, so that it only ever matches the same byte.
constexpr char32_t kIllFormedBase = 0x110000;

constexpr char32_t foldASCII(unsigned char byte) { return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte; }

// Full Unicode case folding of the character at text[i], into out (at most three characters).
// Returns the offset after the character; an ill-formed byte is one character.
std::size_t foldAt(std::string_view text, std::size_t i, char32_t out[3], std::size_t* count) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
        out[0] = foldASCII(byte);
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

// Appends the folding of the character at text[i] to out; the offset after the character.
std::size_t appendFolded(std::u32string& out, std::string_view text, std::size_t i) {
    char32_t folded[3];
    std::size_t count = 0;
    i = foldAt(text, i, folded, &count);
    out.append(folded, count);
    return i;
}

std::u32string foldAll(std::string_view text) {
    // The leading run of ASCII, one character a byte, is written in place (targets are mostly
    // ASCII throughout, and some are whole rows of a page); the rest goes character by character.
    std::u32string out(text.size(), U'\0');
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    char32_t* const folded = out.data();
    std::size_t i = 0;
    for (; i < text.size() && bytes[i] < 0x80; ++i) folded[i] = foldASCII(bytes[i]);
    out.resize(i);
    while (i < text.size()) i = appendFolded(out, text, i);
    return out;
}

// Compares the folding of the character at text[i] (not ASCII) with the target from want on. The
// offset after the character, with want moved past its folding; npos when they differ.
std::size_t matchFoldedCharacter(std::string_view text, std::size_t i, const char32_t*& want, const char32_t* wantEnd) {
    char32_t folded[3];
    std::size_t count = 0;
    i = foldAt(text, i, folded, &count);
    if (count > static_cast<std::size_t>(wantEnd - want) || !std::equal(folded, folded + count, want))
        return std::string_view::npos;
    want += count;
    return i;
}

// Where a match of the folded target that starts at text[i] ends, or npos. A match covers whole
// characters: a target "s" does not match the first half of "ß", which folds to "ss". This runs at
// every place a match may start, so it keeps to plain pointers and leaves other characters than
// ASCII to a call.
std::size_t matchEnd(std::string_view text, std::size_t i, std::u32string_view target) {
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    const char32_t* want = target.data();
    const char32_t* const wantEnd = want + target.size();
    while (want != wantEnd) {
        if (i >= size) return std::string_view::npos;
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x80) {
            i = matchFoldedCharacter(text, i, want, wantEnd);
            if (i == std::string_view::npos) return i;
            continue;
        }
        if (*want != foldASCII(byte)) return std::string_view::npos;
        ++want;
        ++i;
    }
    return i;
}

std::size_t nextCharacter(std::string_view text, std::size_t i) {
    char32_t folded[3];
    std::size_t count = 0;
    return foldAt(text, i, folded, &count);
}

// A target folded once, with what lets a search pass over most of a text without folding it: the
// bytes a match can start with. An ill-formed byte matches only itself, and an ASCII byte folds to
// ASCII, so a target that begins with a character only itself folds to (page markers all begin so:
// "<", "/", a quote) starts only at that very byte; one that begins with an ASCII letter, at the
// letter in either case or at a character outside ASCII (the Kelvin sign folds to "k"); any other,
// only at a character outside ASCII. When a match would start with an ASCII byte, the byte after it
// must be the target's second character, in either case, or a byte outside ASCII.
struct Target {
    explicit Target(std::string_view text) : folded(foldAll(text)) {
        const char32_t first = folded.front();
        wideStart = !onlyItselfFoldsTo(first);
        if (!wideStart) startBytes = {static_cast<char>(first)};
        else if (first >= 'a' && first <= 'z') startBytes = {static_cast<char>(first), static_cast<char>(first - 0x20)};
        if (folded.size() > 1 && folded[1] < 0x80) {
            checkSecond = true;
            second = static_cast<unsigned char>(folded[1]);
            secondCapital = second >= 'a' && second <= 'z' ? second - 0x20 : second;
        }
    }

    // Whether a match that starts with an ASCII byte may have the byte after it there.
    bool mayFollowStart(unsigned char next) const {
        return !checkSecond || next >= 0x80 || next == second || next == secondCapital;
    }

    std::u32string folded;
    std::string startBytes;  // the ASCII bytes a match can start with
    bool wideStart = false;  // whether a character outside ASCII can start one
    bool checkSecond = false;
    unsigned char second = 0, secondCapital = 0;
};

struct Match {
    std::size_t start, end;
};

// The offset of the first byte at or after from, or text.size().
std::size_t nextByte(std::string_view text, std::size_t from, char byte) {
    const void* at = std::memchr(text.data() + from, byte, text.size() - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : text.size();
}

// The first match at or after from, for a target that starts only at its one start byte.
std::optional<Match> findExactStart(std::string_view text, std::size_t from, const Target& target) {
    const std::size_t size = text.size();
    const char start = target.startBytes.front();
    for (std::size_t i = nextByte(text, from, start); i < size; i = nextByte(text, i + 1, start)) {
        if (i + 1 < size && !target.mayFollowStart(static_cast<unsigned char>(text[i + 1]))) continue;
        if (const std::size_t end = matchEnd(text, i, target.folded); end != std::string_view::npos)
            return Match{i, end};
    }
    return std::nullopt;
}

// The first match at or after from. Each kind of byte a match can start with is looked for
// (memchr, or ASCII passed a word at a time) again only once the search has passed it.
std::optional<Match> findMatch(std::string_view text, std::size_t from, const Target& target) {
    if (!target.wideStart) return findExactStart(text, from, target);
    const std::size_t size = text.size();
    std::size_t next[2] = {size, size};
    for (std::size_t k = 0; k < target.startBytes.size(); ++k) next[k] = nextByte(text, from, target.startBytes[k]);
    std::size_t nextWide = from + asciiPrefixLength(text.substr(from));
    for (;;) {
        const std::size_t i = std::min({next[0], next[1], nextWide});
        if (i >= size) return std::nullopt;
        const bool ascii = static_cast<unsigned char>(text[i]) < 0x80;
        if (!ascii || i + 1 == size || target.mayFollowStart(static_cast<unsigned char>(text[i + 1])))
            if (const std::size_t end = matchEnd(text, i, target.folded); end != std::string_view::npos)
                return Match{i, end};
        const std::size_t after = ascii ? i + 1 : nextCharacter(text, i);
        for (std::size_t k = 0; k < target.startBytes.size(); ++k)
            if (next[k] < after) next[k] = nextByte(text, after, target.startBytes[k]);
        if (nextWide < after) nextWide = after + asciiPrefixLength(text.substr(after));
    }
}

}  // namespace

std::size_t replaceOccurrencesIgnoringCase(std::string& text, std::string_view target, std::string_view replacement) {
    if (target.empty() || text.empty()) return 0;
    const Target folded(target);
    const std::string_view hay = text;
    std::optional<Match> match = findMatch(hay, 0, folded);
    if (!match) return 0;
    // A target that occurs once (a page marker, mostly) is replaced in place; the text is made
    // anew only for one that occurs more often.
    if (!findMatch(hay, match->end, folded)) {
        text.replace(match->start, match->end - match->start, replacement);
        return 1;
    }
    std::string out;
    out.reserve(hay.size());
    std::size_t count = 0;
    std::size_t copiedUpTo = 0;
    for (; match; match = findMatch(hay, copiedUpTo, folded)) {
        out.append(hay.substr(copiedUpTo, match->start - copiedUpTo));
        out.append(replacement);
        copiedUpTo = match->end;
        ++count;
    }
    out.append(hay.substr(copiedUpTo));
    text = std::move(out);
    return count;
}

}  // namespace platform
