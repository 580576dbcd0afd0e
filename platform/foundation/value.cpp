/*
 * Implements the record values and the insertion-ordered Dictionary, plus readers that pull
 * numbers out of text the way NSString does. Value keeps numbers, text, dates and URLs inline and
 * holds data, arrays, dictionaries, images and colours through shared pointers. Array and
 * dictionary are copied only when mutableArray or mutableDictionary finds them shared. The numeric
 * accessors route each stored kind through numeric, which casts numbers and hands text to
 * integerFromText or doubleFromText. Dictionary searches in order while small; once it reaches
 * kIndexedSize entries, set, erase and find keep and use an open-addressing index of positions
 * that must be rebuilt whenever entries move.
 */
#include "platform/foundation/value.hpp"

#include "platform/foundation/escapes.hpp"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace platform {

Date Date::now() {
    using namespace std::chrono;
    // The time since the Unix epoch as a double, fraction included, shifted to the reference date
    // by fromUnix.
    const double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    return fromUnix(unix);
}

namespace {

// Only the six ASCII white-space characters, whatever the locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Applies a C cast to every numeric alternative, and reads texts as NSString does.
template <class T, class TextReader>
T numeric(const auto& v, TextReader fromText) {
    // bool counts as arithmetic, so true gives 1; a Date, URL, data, container, image or colour
    // gives T{}, that is 0.
    return std::visit(
        [&](const auto& x) -> T {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_arithmetic_v<X>) {
                if constexpr (std::is_floating_point_v<X> && std::is_integral_v<T>) {
                    // A cast of NaN or an out-of-range real is undefined in C++; clamp as the
                    // platform's conversions do on the hardware they run on.
                    if (std::isnan(x)) return 0;
                    // Out-of-range reals saturate: 3e9 read as int32 gives INT32_MAX, and any
                    // negative real read as uint64 gives 0, its minimum.
                    if (x >= static_cast<X>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
                    if (x <= static_cast<X>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
                }
                return static_cast<T>(x);
            } else if constexpr (std::is_same_v<X, std::string>) {
                return fromText(x);
            } else {
                return T{};
            }
        },
        v);
}

}  // namespace

URL URL::fileURL(std::string_view path) {
    return URL{"file://" + percentEscaped(path, "/")};
}

bool URL::isFileURL() const { return text.rfind("file://", 0) == 0; }

std::string URL::path() const {
    if (!isFileURL()) return {};
    std::string_view rest(text);
    rest.remove_prefix(7);
    // "file://localhost/path" names the same file as "file:///path".
    if (rest.rfind("localhost/", 0) == 0) rest.remove_prefix(9);
    return percentDecoded(rest);
}

// The container moves into a fresh shared object, so this Value is its only holder until it is
// copied.
Value::Value(platform::Array a) : v_(std::make_shared<platform::Array>(std::move(a))) {}
Value::Value(platform::Dictionary d) : v_(std::make_shared<platform::Dictionary>(std::move(d))) {}

const Data* Value::data() const {
    // The pointer reaches into the shared object; after a later mutableArray or mutableDictionary
    // on this Value, one taken before may point at the object another copy still holds.
    auto p = std::get_if<std::shared_ptr<Data>>(&v_);
    return p ? p->get() : nullptr;
}
const Array* Value::array() const {
    auto p = std::get_if<std::shared_ptr<Array>>(&v_);
    return p ? p->get() : nullptr;
}
namespace {

// Copy on write: a nested container another Value still holds is copied before it changes.
template <class T>
T* unshared(std::shared_ptr<T>* p) {
    // Null for a value of another kind or an empty pointer. The copy is one level deep: copying
    // the container copies its Values, which share their own nested containers until those are
    // asked for in turn.
    if (!p || !*p) return nullptr;
    if (p->use_count() > 1) *p = std::make_shared<T>(**p);
    return p->get();
}

}  // namespace

Array* Value::mutableArray() { return unshared(std::get_if<std::shared_ptr<Array>>(&v_)); }
const Dictionary* Value::dictionary() const {
    auto p = std::get_if<std::shared_ptr<Dictionary>>(&v_);
    return p ? p->get() : nullptr;
}
Dictionary* Value::mutableDictionary() { return unshared(std::get_if<std::shared_ptr<Dictionary>>(&v_)); }
std::shared_ptr<Image> Value::image() const {
    auto p = std::get_if<std::shared_ptr<Image>>(&v_);
    // The shared pointer itself is handed out, so image and colour holders share one object; null
    // for other kinds.
    return p ? *p : nullptr;
}
std::shared_ptr<Color> Value::color() const {
    auto p = std::get_if<std::shared_ptr<Color>>(&v_);
    return p ? *p : nullptr;
}

bool Value::boolValue() const {
    if (auto s = string()) {
        // NSString boolValue: true on a leading Y, y, T, t or a digit 1-9 after white space,
        // an optional sign and leading zeros.
        std::string_view rest = unsignedNumberText(*s);
        while (!rest.empty() && rest.front() == '0') rest.remove_prefix(1);
        // Leading zeros do not decide: " -007" reaches '7' and is true, "000" empties and is
        // false, and "0x1" stops at 'x' and is false.
        if (rest.empty()) return false;
        const char c = rest.front();
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    // Reals are tested before the integer path, which would truncate 0.5 to 0 and call it false;
    // NaN is not equal to 0 and so counts as true.
    if (auto d = as<double>()) return *d != 0.0;
    if (auto f = as<float>()) return *f != 0.0f;
    return numeric<std::int64_t>(v_, integerFromText) != 0;
}

std::int32_t Value::intValue() const {
    if (auto s = string()) {
        const std::int64_t v = integerFromText(*s);
        // Text is read as 64 bits and then clamped: "3000000000" gives INT32_MAX.
        if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
        if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(v);
    }
    return numeric<std::int32_t>(v_, integerFromText);
}

std::int64_t Value::longLongValue() const { return numeric<std::int64_t>(v_, integerFromText); }

std::uint64_t Value::unsignedLongLongValue() const {
    // Text is read signed and then cast, so "-1" gives the largest uint64.
    return numeric<std::uint64_t>(v_, [](std::string_view t) { return static_cast<std::uint64_t>(integerFromText(t)); });
}

float Value::floatValue() const {
    // Text is read as a double and then narrowed to float.
    return numeric<float>(v_, [](std::string_view t) { return static_cast<float>(doubleFromText(t)); });
}

double Value::doubleValue() const { return numeric<double>(v_, doubleFromText); }

bool operator==(const Value& a, const Value& b) {
    // Kinds must match first, so Int32 1, Int64 1 and Double 1.0 all differ.
    if (a.v_.index() != b.v_.index()) return false;
    switch (a.kind()) {
        // Data and containers compare by content, not by the shared pointers the variant holds;
        // images and colours fall to the default and match only when they are the same object.
        case Value::Kind::Data: return *a.data() == *b.data();
        case Value::Kind::Array: return *a.array() == *b.array();
        case Value::Kind::Dictionary: return *a.dictionary() == *b.dictionary();
        default: return a.v_ == b.v_;
    }
}

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    // Going through set means a repeated key keeps its first position and takes its last value,
    // and the index is built once the list is long enough.
    for (const auto& e : entries) set(e.first, e.second);
}

// Slots keep only the low 32 bits of this hash; the mask takes still fewer.
std::size_t Dictionary::hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

std::size_t Dictionary::find(std::string_view key, std::size_t hash) const {
    // With no index, the hash is ignored and entries are searched in order.
    if (index_.empty()) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) return i;
        return entries_.size();
    }
    const std::size_t mask = index_.size() - 1;
    // Linear probing from the key's home slot; the index always has more slots than entries, so a
    // free slot ends every search for a missing key.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = index_[at];
        if (slot.position == kFreeSlot) return entries_.size();
        // The stored hash is compared before the key text, so most collisions cost no string
        // comparison.
        if (slot.hash == static_cast<std::uint32_t>(hash) && entries_[slot.position].first == key) return slot.position;
    }
}

void Dictionary::addToIndex(std::uint32_t position, std::uint32_t hash) {
    const std::size_t mask = index_.size() - 1;
    std::size_t at = hash & mask;
    while (index_[at].position != kFreeSlot) at = (at + 1) & mask;
    index_[at] = Slot{position, hash};
}

void Dictionary::reindex(std::size_t slots, bool moved) {
    std::vector<Slot> old = std::move(index_);
    index_.assign(slots, Slot{kFreeSlot, 0});
    // Growing alone keeps every stored position and hash valid, so no key is hashed again.
    if (!moved && !old.empty()) {
        for (const Slot& slot : old)
            if (slot.position != kFreeSlot) addToIndex(slot.position, slot.hash);
        return;
    }
    // After entries have moved, positions are stale, so every key is hashed again from entries_.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        addToIndex(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(hashOf(entries_[i].first)));
}

const Value* Dictionary::get(std::string_view key) const {
    // A key is hashed only when there is an index to use the hash.
    const std::size_t at = find(key, index_.empty() ? 0 : hashOf(key));
    return at < entries_.size() ? &entries_[at].second : nullptr;
}

Value* Dictionary::get(std::string_view key) {
    const std::size_t at = find(key, index_.empty() ? 0 : hashOf(key));
    return at < entries_.size() ? &entries_[at].second : nullptr;
}

void Dictionary::set(std::string_view key, Value value) {
    // Decided on the size after a possible append: true once the record holds 15 entries before
    // this call, so the 16th entry brings the index.
    const bool indexed = entries_.size() + 1 >= kIndexedSize;
    const std::size_t hash = indexed ? hashOf(key) : 0;
    if (const std::size_t at = find(key, hash); at < entries_.size()) {
        entries_[at].second = std::move(value);
        return;
    }
    // A replaced key keeps its place; a new key goes to the end.
    entries_.emplace_back(std::string(key), std::move(value));
    if (!indexed) return;
    if (index_.empty()) {
        // The first index has 32 slots, doubled until at least twice the entries.
        std::size_t slots = 2 * kIndexedSize;
        while (slots < 2 * entries_.size()) slots *= 2;
        // Adding 16th entry to 15: 32 slots, filled from all 16 entries.
        reindex(slots, true);  // takes in the new entry with the rest
    } else {
        // Grows before the new slot is added, and only from the old slots, so the new entry must
        // be added after. The 17th entry: 34 > 32, so 64 slots.
        if (2 * entries_.size() > index_.size()) reindex(2 * index_.size(), false);
        addToIndex(static_cast<std::uint32_t>(entries_.size() - 1), static_cast<std::uint32_t>(hash));
    }
}

bool Dictionary::erase(std::string_view key) {
    const std::size_t at = find(key, index_.empty() ? 0 : hashOf(key));
    if (at == entries_.size()) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    // Every later entry has moved up a place; erasing is rare enough to make the index anew, or
    // to drop it once the record is small again.
    if (entries_.size() < kIndexedSize) index_.clear();
    else if (!index_.empty()) reindex(index_.size() / 2 >= 2 * entries_.size() ? index_.size() / 2 : index_.size(), true);
    return true;
}

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    // Keys come in insertion order.
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
}

const std::string* Dictionary::string(std::string_view key) const {
    const Value* v = get(key);
    // Null for a missing key or for a value of another kind.
    return v ? v->string() : nullptr;
}
const Dictionary* Dictionary::dictionary(std::string_view key) const {
    const Value* v = get(key);
    return v ? v->dictionary() : nullptr;
}
const Array* Dictionary::array(std::string_view key) const {
    const Value* v = get(key);
    return v ? v->array() : nullptr;
}

bool operator==(const Dictionary& a, const Dictionary& b) {
    // Key order is a matter of presentation; equality is by content, as NSDictionary's.
    if (a.size() != b.size()) return false;
    // Equal sizes and distinct keys make a lookup of each key of a in b enough: {a:1, b:2} equals
    // {b:2, a:1}.
    for (const auto& [k, v] : a.entries_) {
        const Value* o = b.get(k);
        if (!o || !(*o == v)) return false;
    }
    return true;
}

std::int64_t integerFromText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned d = static_cast<unsigned>(text[i] - '0');
        // Past the uint64 range the magnitude stops growing, but the loop still eats the remaining
        // digits; the result then saturates.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
        else magnitude = magnitude * 10 + d;
    }
    constexpr auto maxPos = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // "-9223372036854775808" has magnitude 2^63, which gives INT64_MIN directly, since
        // negating it as an int64 would overflow.
        if (overflow || magnitude > maxPos + 1) return std::numeric_limits<std::int64_t>::min();
        // A sign with no digits leaves magnitude 0 and gives 0, as does "abc"; "12abc" gives 12.
        return magnitude == maxPos + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    }
    if (overflow || magnitude > maxPos) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(magnitude);
}

double doubleFromText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    // strtod on a bounded copy: it needs a terminated string, and it also accepts "inf"/"nan"
    // and hex forms, which NSString does not; keep only a decimal number's characters.
    std::string number;
    std::size_t j = i;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) number += text[j++];
    bool digits = false;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) number += text[j++], digits = true;
    if (j < text.size() && text[j] == '.') {
        number += text[j++];
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) number += text[j++], digits = true;
    }
    // Digits must appear before or after the point: "." and "-" give 0, while ".5" and "5." are
    // read.
    if (!digits) return 0.0;
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        std::string exp = "e";
        std::size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) exp += text[k++];
        bool expDigits = false;
        while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) exp += text[k++], expDigits = true;
        // An exponent counts only with digits: "2e3" gives 2000, while "1e" and "1e+" give 1.
        if (expDigits) number += exp;
    }
    return std::strtod(number.c_str(), nullptr);
}

std::string_view unsignedNumberText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    // Only one sign is taken: "+-5" leaves "-5", which the readers then take as no number.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    return text.substr(i);
}

bool textStartsWithNumber(std::string_view text, bool real) {
    const std::string_view rest = unsignedNumberText(text);
    const auto digitAt = [&](std::size_t i) { return i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; };
    // A real may start with a point followed by a digit: ".5" counts for a real but not for an
    // integer, and "." counts for neither.
    return digitAt(0) || (real && !rest.empty() && rest[0] == '.' && digitAt(1));
}

}  // namespace platform
