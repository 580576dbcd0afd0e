/*
 * Moves a platform scanner past a text, and takes the text between an opening and a closing text.
 * scanAfterString first passes the opening text with scanPastString, which puts the position back
 * if it fails. Without nesting it then scans up to the closing text on the scanner itself. With
 * nesting it hands the scanner's whole string and current position to scanNested, which searches
 * the raw string and never moves the scanner.
 */
#include "inspection/pdf_extensions.hpp"

#include <algorithm>

namespace PDFExtensions {

bool scanPastString(platform::Scanner& scanner, std::string_view target, std::string* into,
                    bool restoreLocationOnFailure) {
    // Kept so that a failed search can put the scanner back where it was.
    const std::size_t start = scanner.scanLocation();
    std::string matched;
    if (scanner.scanString(target, &matched)) {
        if (into) *into = std::move(matched);
        return true;
    }
    std::string taken;
    // Only reached when the target is not at the position: the skipped text is joined in front of
    // the target as matched.
    if (scanner.scanUpToString(target, &taken) && scanner.scanString(target, &matched)) {
        if (into) *into = taken + matched;
        return true;
    }
    if (restoreLocationOnFailure) scanner.setScanLocation(start);
    return false;
}

namespace {

// The nesting search works on the text itself from `start`, exactly and case-sensitively.
bool scanNested(const std::string& text, std::size_t start, std::string_view open, std::string_view close,
                std::string* into) {
    // Used only when open and close start at the same place, so the search still moves on even
    // when one of them is empty.
    const std::size_t step = std::max<std::size_t>(1, std::min(open.size(), close.size()));
    int depth = 1;
    for (std::size_t from = start; from <= text.size();) {
        const std::size_t o = text.find(open, from);
        const std::size_t c = text.find(close, from);
        if (c == std::string::npos) return false;
        // Example: in "a(b)c)" with start 0, "(" raises depth to 2, the first ")" lowers it to 1,
        // and the last ")" ends the search with "a(b)c".
        if (o == std::string::npos || c < o) {
            if (--depth <= 0) {
                if (into) *into = text.substr(start, c - start);
                return true;
            }
            from = c + close.size();
        } else if (o < c) {
            ++depth;
            from = o + open.size();
        } else {
            // One text begins with the other: move on by the shorter so neither is counted twice.
            from = o + step;
        }
    }
    return false;
}

}  // namespace

bool scanAfterString(platform::Scanner& scanner, std::string_view open, std::string_view close,
                     std::string* into, bool canNest, bool restoreLocationOnFailure) {
    const std::size_t start = scanner.scanLocation();
    if (!scanPastString(scanner, open, nullptr, true)) return false;
    if (canNest) {
        // The scanner is not moved here, so on success its position stays just after open.
        if (scanNested(scanner.string(), scanner.scanLocation(), open, close, into)) return true;
    } else if (scanner.scanUpToString(close, into) && scanner.scanString(close)) {
        return true;
    }
    if (restoreLocationOnFailure) scanner.setScanLocation(start);
    return false;
}

bool scanStringWithinBeginningString(platform::Scanner&, std::string_view, std::string_view, std::string*, bool,
                                     bool) {
    return false;
}

bool scanStringWithinBeginningElement(platform::Scanner&, std::string_view, std::string_view, std::string*, bool,
                                      bool) {
    return false;
}

}  // namespace PDFExtensions
