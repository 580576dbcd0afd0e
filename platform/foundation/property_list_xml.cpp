// The XML form, read with expat and written by hand. The reader is strict where a lenient one
// would have to guess (unknown elements, text inside containers, numbers with trailing junk,
// impossible dates all make the document malformed) and keeps every number and date exactly:
// integers above the signed 64-bit range become unsigned, dates carry any fraction of a second.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <expat.h>

#include "platform/foundation/civil_time.hpp"
#include "platform/foundation/property_list_formats.hpp"
#include "platform/foundation/utf.hpp"

namespace platform::plist_detail {

namespace {

// ---- Base64 -------------------------------------------------------------------------------

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps one character of the standard Base64 alphabet to its 6-bit value, matching kBase64, and
// returns -1 for any other character, including '=' and white space, which the caller handles
// first.
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// White space anywhere is allowed (writers wrap lines); padding may only end the text.
std::optional<Data> decodeBase64(std::string_view text) {
    Data out;
    // Each 4 digits give at most 3 bytes, so this is about the final size; leftover digits or
    // white space only change how often the vector grows.
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0, digits = 0, padding = 0;
    for (char c : text) {
        if (isXMLSpace(c)) continue;
        // Padding is counted, not decoded; any digit that follows a '=' makes the text malformed.
        if (c == '=') {
            ++padding;
            continue;
        }
        const int d = base64Digit(c);
        if (d < 0 || padding > 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(d);
        bits += 6;
        ++digits;
        // acc keeps only the bits that have not yet formed a byte. Worked example "TWE=": T (19)
        // and W (22) give 12 bits, which emit 0x4D and keep 4; E (4) makes 10 bits, which emit
        // 0x61 and keep 2; '=' adds nothing, giving the bytes "Ma".
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    // One digit left over in a group holds 6 bits, which is less than a byte. Missing padding is
    // accepted ("TWE" decodes like "TWE=").
    if (padding > 2 || digits % 4 == 1) return std::nullopt;
    // When padding is present, it must complete the last group of four exactly.
    if (padding > 0 && (digits + padding) % 4 != 0) return std::nullopt;
    return out;
}

// Every 3 bytes become 4 characters, and '=' fills in for a missing second or third byte, so "Ma"
// (0x4D 0x61) becomes "TWE=". Each line of output starts with the indent and ends with a newline.
std::string encodeBase64(const Data& data, std::string_view indent) {
    constexpr std::size_t kLineLength = 68;  // characters per line, a multiple of 4
    std::string line, out;
    auto flush = [&] {
        out += indent;
        out += line;
        out += '\n';
        line.clear();
    };
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, data.size() - i);
        std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16;
        if (n > 1) v |= static_cast<std::uint32_t>(data[i + 1]) << 8;
        if (n > 2) v |= data[i + 2];
        line += kBase64[(v >> 18) & 63];
        line += kBase64[(v >> 12) & 63];
        line += n > 1 ? kBase64[(v >> 6) & 63] : '=';
        line += n > 2 ? kBase64[v & 63] : '=';
        // Since 68 is a multiple of 4, every full line is exactly 17 groups long, and the last
        // group goes onto a shorter line.
        if (line.size() >= kLineLength) flush();
    }
    if (!line.empty()) flush();
    return out;
}

// ---- Dates --------------------------------------------------------------------------------
// Proleptic Gregorian calendar, UTC, as the platform's property lists use.

// The dates the four-digit text form can carry.
constexpr unsigned kFirstYear = 1;  // four digits give the last, 9999

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z"
std::optional<Date> parseDate(std::string_view s) {
    // civil::parseDateTime reads the fixed date-and-time part. The text must also end in 'Z', and
    // anything between the two is checked below as a fraction.
    const std::optional<civil::DateTime> t = civil::parseDateTime(s);
    // Years before kFirstYear are refused because the four-digit text form cannot write them back.
    if (s.size() < civil::kDateTimeLength + 1 || s.back() != 'Z' || !t || t->year < kFirstYear) return std::nullopt;
    double fraction = 0;
    // What sits between the fixed part and the 'Z' must be empty or a dot followed by at least one
    // digit.
    std::string_view rest = s.substr(civil::kDateTimeLength, s.size() - civil::kDateTimeLength - 1);
    if (!rest.empty()) {
        if (rest[0] != '.' || rest.size() < 2) return std::nullopt;
        for (char c : rest.substr(1))
            if (c < '0' || c > '9') return std::nullopt;
        // Prefixing a "0" turns ".5" into "0.5" for from_chars, so fraction becomes 0.5. The
        // digits have already been checked, so the parse succeeds.
        const std::string text = "0" + std::string(rest);
        std::from_chars(text.data(), text.data() + text.size(), fraction);
    }
    return Date::fromUnix(static_cast<double>(t->unixSeconds()) + fraction);
}

std::optional<std::string> formatDate(const Date& date) {
    const double unix = date.unixSeconds();
    if (!std::isfinite(unix)) return std::nullopt;
    // Taking the floor, not truncating, keeps the fraction non-negative for dates before the Unix
    // epoch, so that -0.5 becomes whole -1 plus 0.5.
    const double whole = std::floor(unix);
    // Outside the four-digit years the text form has nothing to offer; refuse rather than write
    // a date that reads back as another.
    constexpr double kMin = -62135596800.0;  // 0001-01-01T00:00:00Z
    constexpr double kMax = 253402300799.0;  // 9999-12-31T23:59:59Z
    if (whole < kMin || whole > kMax) return std::nullopt;
    const auto secs = static_cast<std::int64_t>(whole);
    // C++ division truncates toward zero, so negative seconds are moved back one day. For example,
    // secs -1 gives days 0 and rem -1, which becomes days -1 and rem 86399, that is
    // 1969-12-31T23:59:59.
    std::int64_t days = secs / 86400, rem = secs % 86400;
    if (rem < 0) rem += 86400, --days;
    std::int64_t y;
    unsigned m, d;
    civil::civilFromDays(days, y, m, d);
    char buf[64];  // room for any value of the fields, so the compiler can prove no truncation
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02u:%02u:%02u", static_cast<long long>(y), m, d,
                  static_cast<unsigned>(rem / 3600), static_cast<unsigned>(rem / 60 % 60),
                  static_cast<unsigned>(rem % 60));
    std::string out = buf;
    // Whole seconds are written without a fraction; otherwise the shortest fraction that reads
    // back to the same date is tried, one digit at a time, up to 20.
    if (whole != unix) {
        // The shortest decimal fraction that reads back to the same instant.
        const double fraction = unix - whole;
        for (int digits = 1; digits <= 20; ++digits) {
            char f[40];
            const auto res = std::to_chars(f, f + sizeof f - 1, fraction, std::chars_format::fixed, digits);
            *res.ptr = '\0';
            // A fraction such as 0.96 printed with one digit rounds to "1.0". That would change
            // the whole seconds, so more digits are tried.
            if (f[0] != '0') continue;  // rounded up to 1.0: more digits needed
            double back = 0;
            std::from_chars(f, res.ptr, back);
            // For example, a half second gives "0.5" at one digit, which reads back equal, so ".5"
            // is appended. At 20 digits the text is taken whatever it is.
            if (Date::fromUnix(whole + back) == date || digits == 20) {
                // f + 1 skips the leading '0' and keeps the dot and the digits.
                out += (f + 1);
                break;
            }
        }
    }
    out += 'Z';
    return out;
}

// ---- Numbers ------------------------------------------------------------------------------

std::optional<Value> parseInteger(std::string_view s) {
    while (!s.empty() && isXMLSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isXMLSpace(s.back())) s.remove_suffix(1);
    bool negative = false;
    // Only one sign is accepted, because from_chars for an unsigned type takes no sign, so "--5"
    // or "+-5" fail below.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // The size test means a bare "0x" is left to the decimal parse, which then fails on the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    // The whole trimmed text must be consumed: "12abc" and values that do not fit in 64 bits are
    // refused.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    constexpr auto kMaxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The magnitude may be one more than the signed maximum, so that -9223372036854775808 is
        // accepted.
        if (magnitude > kMaxSigned + 1) return std::nullopt;
        // Unsigned negation wraps modulo 2^64 and gives the two's-complement bit pattern, so a
        // magnitude of 2^63 becomes the smallest int64.
        return Value(static_cast<std::int64_t>(0 - magnitude));
    }
    // Positive values above the signed range are kept as unsigned, not refused, so
    // 18446744073709551615 reads as UInt64.
    if (magnitude > kMaxSigned) return Value(magnitude);
    return Value(static_cast<std::int64_t>(magnitude));
}

std::optional<Value> parseReal(std::string_view s) {
    while (!s.empty() && isXMLSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isXMLSpace(s.back())) s.remove_suffix(1);
    std::string lower;
    // Lowercasing makes "NaN", "INF" and an exponent written with 'E' all match the tests below
    // and the find('e') further down.
    for (char c : s) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "nan") return Value(std::numeric_limits<double>::quiet_NaN());
    if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity")
        return Value(std::numeric_limits<double>::infinity());
    if (lower == "-inf" || lower == "-infinity") return Value(-std::numeric_limits<double>::infinity());
    std::string_view t = lower;
    // from_chars takes no leading '+', so it is removed here, and a second sign after it ("+-1")
    // is refused.
    if (!t.empty() && t[0] == '+') {
        t.remove_prefix(1);
        if (!t.empty() && t[0] == '-') return std::nullopt;
    }
    double d = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::general);
    // Out of range is an error for from_chars; the platform's reader rounds to infinity or zero,
    // which the exponent's sign tells apart (the mantissa of an out-of-range number is not zero).
    if (ec == std::errc::result_out_of_range) {
        // An out-of-range result is rounded as the platform's reader rounds it, so "1e-400"
        // becomes 0.0 and "-1e999" becomes negative infinity.
        const bool negative = t[0] == '-';
        const auto e = t.find('e');
        const bool tiny = e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-';
        d = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        if (negative) d = -d;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    if (end != t.data() + t.size()) return std::nullopt;
    return Value(d);
}

// Gives the shortest decimal form that reads back to the same double. A Float is widened first, so
// 0.1f is written as 0.10000000149011612.
std::string formatReal(double d) {
    if (std::isnan(d)) return "nan";
    // These spellings are among those parseReal accepts, so special values read back the same.
    if (std::isinf(d)) return d > 0 ? "+infinity" : "-infinity";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    (void)ec;  // 64 characters always hold the shortest form of a double
    return std::string(buf, end);
}

// ---- Reading ------------------------------------------------------------------------------

struct Node {
    // The element name without attributes; attributes are ignored, and "dict", "array" and the
    // leaf names are matched against it.
    std::string name;
    // All character data met directly inside this element, with its chunks joined in order. For
    // containers it holds the white space between children, which must be blank.
    std::string text;
    // The child elements in document order; a dict relies on this order to pair each key with the
    // value after it.
    std::vector<std::unique_ptr<Node>> children;
};

// The state shared by the expat callbacks while the document is parsed into a Node tree.
struct ParseState {
    std::unique_ptr<Node> root;
    // The open elements from the root down; the last entry receives new children and text.
    std::vector<Node*> stack;
    bool failed = false;
    XML_Parser parser = nullptr;

    // Stops expat; failed also makes every later callback do nothing, and it makes readXML refuse
    // the result.
    void fail() {
        failed = true;
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char**) {
    auto* st = static_cast<ParseState*>(user);
    if (st->failed) return;
    // Nesting is capped while parsing, before any tree is built, so a deeply nested document
    // cannot grow the stack or later recursion.
    if (static_cast<int>(st->stack.size()) >= kMaxDepth) return st->fail();
    auto node = std::make_unique<Node>();
    node->name = name;
    Node* raw = node.get();
    if (st->stack.empty()) {
        // A second top-level element is refused.
        if (st->root) return st->fail();
        st->root = std::move(node);
    } else {
        st->stack.back()->children.push_back(std::move(node));
    }
    st->stack.push_back(raw);
}

// Leaves the element that closes; expat checks that names match, so only the stack needs popping.
void XMLCALL onEnd(void* user, const XML_Char*) {
    auto* st = static_cast<ParseState*>(user);
    if (!st->failed && !st->stack.empty()) st->stack.pop_back();
}

// expat may split one run of text into several calls, for example around "&amp;", so the pieces
// are appended.
void XMLCALL onText(void* user, const XML_Char* s, int len) {
    auto* st = static_cast<ParseState*>(user);
    if (!st->failed && !st->stack.empty()) st->stack.back()->text.append(s, static_cast<std::size_t>(len));
}

// Reports true for empty text too, so containers and true/false elements with no text pass.
bool onlySpace(std::string_view s) {
    for (char c : s)
        if (!isXMLSpace(c)) return false;
    return true;
}

std::optional<Value> convert(const Node& n, int depth);

// Turns an element with no children into a value. Any leaf holding child elements, and any unknown
// name, is malformed.
std::optional<Value> convertLeaf(const Node& n) {
    if (!n.children.empty()) return std::nullopt;
    const std::string& t = n.text;
    // String text is kept as written, white space included; integer, real and date text is trimmed
    // before parsing.
    if (n.name == "string") return Value(t);
    if (n.name == "integer") return parseInteger(t);
    if (n.name == "real") return parseReal(t);
    if (n.name == "true" || n.name == "false") {
        if (!onlySpace(t)) return std::nullopt;
        return Value(n.name == "true");
    }
    if (n.name == "date") {
        std::string_view s = t;
        while (!s.empty() && isXMLSpace(s.front())) s.remove_prefix(1);
        while (!s.empty() && isXMLSpace(s.back())) s.remove_suffix(1);
        auto d = parseDate(s);
        if (!d) return std::nullopt;
        return Value(*d);
    }
    if (n.name == "data") {
        // decodeBase64 skips white space itself, so the indented, line-wrapped form that
        // writeValue produces reads back.
        auto d = decodeBase64(t);
        if (!d) return std::nullopt;
        return Value(std::move(*d));
    }
    return std::nullopt;
}

// Builds a value from the Node tree. Depth is counted from the element below plist, as it is when
// writing.
std::optional<Value> convert(const Node& n, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    if (n.name == "array") {
        if (!onlySpace(n.text)) return std::nullopt;
        Array out;
        out.reserve(n.children.size());
        for (const auto& c : n.children) {
            auto v = convert(*c, depth + 1);
            if (!v) return std::nullopt;
            out.push_back(std::move(*v));
        }
        return Value(std::move(out));
    }
    if (n.name == "dict") {
        // A dict's children alternate key and value, so an odd count means a key without a value.
        if (!onlySpace(n.text) || n.children.size() % 2 != 0 || n.children.size() / 2 > kMaxDictionaryEntries)
            return std::nullopt;
        Dictionary out;
        for (std::size_t i = 0; i < n.children.size(); i += 2) {
            const Node& key = *n.children[i];
            // Key text is taken exactly as written, with no trimming.
            if (key.name != "key" || !key.children.empty()) return std::nullopt;
            auto v = convert(*n.children[i + 1], depth + 1);
            if (!v) return std::nullopt;
            out.set(key.text, std::move(*v));
        }
        return Value(std::move(out));
    }
    return convertLeaf(n);
}

// ---- Writing ------------------------------------------------------------------------------

// XML 1.0 cannot carry most control characters, even as references; such text cannot be written.
bool appendEscaped(std::string& out, std::string_view s) {
    // Writes text as XML character data, escaping as it goes. On a refused control character it
    // stops after partial output, but the caller then drops the whole document.
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            // Escaping '>' keeps "]]>" out of character data, where XML forbids it.
            case '>': out += "&gt;"; break;
            case '\r': out += "&#13;"; break;  // a raw one would read back as a line feed
            default: out += c;
        }
    }
    return true;
}

// Bytes that are not valid UTF-8 are refused, because the document declares its encoding as UTF-8.
bool writeText(std::string& out, std::string_view s) { return isValidUTF8(s) && appendEscaped(out, s); }

// Appends one value at an indent of depth tabs, recursing for containers. It returns false for a
// value the format cannot hold or that nests too deeply, and the partial output is then dropped.
bool writeValue(std::string& out, const Value& v, int depth) {
    if (depth > kMaxDepth) return false;
    const std::string indent(static_cast<std::size_t>(depth), '\t');
    out += indent;
    switch (v.kind()) {
        case Value::Kind::Bool: out += *v.as<bool>() ? "<true/>\n" : "<false/>\n"; return true;
        case Value::Kind::Int32: out += "<integer>" + std::to_string(*v.as<std::int32_t>()) + "</integer>\n"; return true;
        case Value::Kind::Int64: out += "<integer>" + std::to_string(*v.as<std::int64_t>()) + "</integer>\n"; return true;
        case Value::Kind::UInt16: out += "<integer>" + std::to_string(*v.as<std::uint16_t>()) + "</integer>\n"; return true;
        case Value::Kind::UInt64: out += "<integer>" + std::to_string(*v.as<std::uint64_t>()) + "</integer>\n"; return true;
        // formatReal takes a double, so the float is widened, and its exact double value is what
        // gets written.
        case Value::Kind::Float: out += "<real>" + formatReal(*v.as<float>()) + "</real>\n"; return true;
        case Value::Kind::Double: out += "<real>" + formatReal(*v.as<double>()) + "</real>\n"; return true;
        case Value::Kind::String:
            out += "<string>";
            if (!writeText(out, *v.string())) return false;
            out += "</string>\n";
            return true;
        case Value::Kind::Date: {
            auto text = formatDate(*v.date());
            if (!text) return false;
            out += "<date>" + *text + "</date>\n";
            return true;
        }
        case Value::Kind::Data:
            if (v.data()->empty()) {
                out += "<data>\n" + indent + "</data>\n";
                return true;
            }
            // The Base64 lines use the same indent as the data tags that enclose them.
            out += "<data>\n" + encodeBase64(*v.data(), indent) + indent + "</data>\n";
            return true;
        case Value::Kind::Array:
            if (v.array()->empty()) {
                out += "<array/>\n";
                return true;
            }
            out += "<array>\n";
            for (const Value& e : *v.array())
                if (!writeValue(out, e, depth + 1)) return false;
            out += indent + "</array>\n";
            return true;
        case Value::Kind::Dictionary:
            if (v.dictionary()->empty()) {
                out += "<dict/>\n";
                return true;
            }
            out += "<dict>\n";
            for (const auto& [key, value] : *v.dictionary()) {
                // Keys are written one tab deeper than the dict tag, the same depth as their
                // values.
                out += indent + "\t<key>";
                if (!writeText(out, key)) return false;
                out += "</key>\n";
                if (!writeValue(out, value, depth + 1)) return false;
            }
            out += indent + "</dict>\n";
            return true;
        // URLs, images and colours have no form in a property list, so writing one fails.
        case Value::Kind::URL:
        case Value::Kind::Image:
        case Value::Kind::Color: return false;
    }
    return false;
}

}  // namespace

// Parses the whole document with expat into a Node tree in one call, then turns the tree into a
// value.
std::optional<Value> readXML(std::string_view bytes) {
    // XML_Parse takes its length as an int, so larger inputs are refused rather than truncated.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    // With a null encoding, expat takes the encoding from the document's declaration or byte order
    // mark.
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) return std::nullopt;
    ParseState st;
    st.parser = parser;
    XML_SetUserData(parser, &st);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    // XML_TRUE marks this as the final buffer, so a document that is cut off fails here.
    const bool parsed = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
    // The parser can be freed at once, because the Node tree belongs to st and not to expat.
    XML_ParserFree(parser);
    if (!parsed || st.failed || !st.root) return std::nullopt;
    const Node* top = st.root.get();
    // The plist wrapper is optional: a bare value element as the root is also read. A wrapper must
    // hold exactly one element and no text.
    if (top->name == "plist") {
        if (!onlySpace(top->text) || top->children.size() != 1) return std::nullopt;
        top = top->children[0].get();
    }
    // Depth starts at 0 below the wrapper, matching the depth that writeValue uses for the root.
    return convert(*top, 0);
}

std::optional<std::string> writeXML(const Value& root) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    // The root value is written at depth 0, so it has no indent inside the plist element.
    if (!writeValue(out, root, 0)) return std::nullopt;
    out += "</plist>\n";
    return out;
}

}  // namespace platform::plist_detail
