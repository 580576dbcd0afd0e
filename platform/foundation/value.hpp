// Keyed records and their values: the one record type that every layer passes around.
//
// A Value is what an Objective-C collection may hold: a number that remembers its C type (as
// NSNumber does), text, date, URL, data, array, nested dictionary, image or colour. A Value is a
// value: a copy is independent of the original. Copies share a nested array or dictionary only
// until one of them asks to change it (mutableArray, mutableDictionary), which then takes a copy of
// its own first, so copying a large record costs nothing until it is changed. Data is never
// changed once made; images and colours are shared objects, as the platform's are.
// A missing value is a missing key; nothing stands in for "none".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Value;
class Dictionary;
class Image;
class Color;

using Array = std::vector<Value>;
using Data = std::vector<std::uint8_t>;

// An absolute point in time, as seconds since 2001-01-01 00:00:00 UTC (the platform's reference
// date), kept as a double so that every date a property list can hold survives a round trip.
struct Date {
    double secondsSinceReferenceDate = 0;
    static constexpr double kUnixEpochOffset = 978307200.0;  // 1970-01-01 to 2001-01-01
    static Date fromUnix(double seconds) { return Date{seconds - kUnixEpochOffset}; }
    static Date now();
    double unixSeconds() const { return secondsSinceReferenceDate + kUnixEpochOffset; }
    friend bool operator==(const Date&, const Date&) = default;
};

// A file or network address. File URLs keep their path; others keep their text.
struct URL {
    std::string text;  // "file:///..." for file URLs, the address otherwise
    static URL fileURL(std::string_view path);
    bool isFileURL() const;
    std::string path() const;  // the decoded path of a file URL, else empty
    friend bool operator==(const URL&, const URL&) = default;
};

class Value {
public:
    enum class Kind {
        Bool, Int32, Int64, UInt16, UInt64, Float, Double,
        String, Date, URL, Data, Array, Dictionary, Image, Color
    };

    Value() : v_(false) {}
    Value(bool b) : v_(b) {}
    Value(std::int32_t i) : v_(i) {}
    Value(std::int64_t i) : v_(i) {}
    Value(std::uint16_t i) : v_(i) {}
    Value(std::uint64_t i) : v_(i) {}
    Value(float f) : v_(f) {}
    Value(double d) : v_(d) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(platform::Date d) : v_(d) {}
    Value(platform::URL u) : v_(std::move(u)) {}
    Value(platform::Data d) : v_(std::make_shared<platform::Data>(std::move(d))) {}
    Value(std::shared_ptr<platform::Data> d) : v_(std::move(d)) {}
    Value(platform::Array a);
    // Adopts the array or dictionary; a later change through the Value leaves the caller's pointer
    // as it was (the Value copies before it writes while the pointer is shared).
    Value(std::shared_ptr<platform::Array> a) : v_(std::move(a)) {}
    Value(platform::Dictionary d);
    Value(std::shared_ptr<platform::Dictionary> d) : v_(std::move(d)) {}
    Value(std::shared_ptr<platform::Image> i) : v_(std::move(i)) {}
    Value(std::shared_ptr<platform::Color> c) : v_(std::move(c)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNumber() const { return v_.index() <= static_cast<std::size_t>(Kind::Double); }
    bool isString() const { return kind() == Kind::String; }

    // Typed access: null when the value is of another kind.
    const std::string* string() const { return std::get_if<std::string>(&v_); }
    const platform::Date* date() const { return std::get_if<platform::Date>(&v_); }
    const platform::URL* url() const { return std::get_if<platform::URL>(&v_); }
    const platform::Data* data() const;
    const platform::Array* array() const;
    // For changing in place: a nested array or dictionary shared with a copy is copied first.
    platform::Array* mutableArray();
    const platform::Dictionary* dictionary() const;
    platform::Dictionary* mutableDictionary();
    std::shared_ptr<platform::Image> image() const;
    std::shared_ptr<platform::Color> color() const;

    // Number conversions with NSNumber/NSString semantics: numbers convert as C casts do, a text
    // is read as NSString reads it (leading white space, optional sign, digits; nothing gives 0),
    // anything else gives 0 or false.
    bool boolValue() const;
    std::int32_t intValue() const;
    std::int64_t longLongValue() const;
    std::uint64_t unsignedLongLongValue() const;
    float floatValue() const;
    double doubleValue() const;

    // The exact stored number, for writers that must keep its width and sign.
    template <class T> const T* as() const { return std::get_if<T>(&v_); }

    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<bool, std::int32_t, std::int64_t, std::uint16_t, std::uint64_t, float, double,
                 std::string, platform::Date, platform::URL, std::shared_ptr<platform::Data>,
                 std::shared_ptr<platform::Array>, std::shared_ptr<platform::Dictionary>,
                 std::shared_ptr<platform::Image>, std::shared_ptr<platform::Color>>
        v_;
};

// An insertion-ordered map from text to Value: keeping the order makes written property lists and
// test output stable. Most records hold tens of keys and are searched in order; one that grows
// past kIndexedSize also gets a hash index of its entries, since a record read from a file may
// hold thousands of keys and a search through all of them at every set made reading it quadratic.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);

    const Value* get(std::string_view key) const;
    Value* get(std::string_view key);
    bool contains(std::string_view key) const { return get(key) != nullptr; }
    void set(std::string_view key, Value value);  // replaces in place, else appends
    bool erase(std::string_view key);
    void clear() {
        entries_.clear();
        index_.clear();
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::vector<std::string> keys() const;
    const std::vector<Entry>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // Convenience readers: null or nullopt when the key is missing or of another kind.
    const std::string* string(std::string_view key) const;
    const Dictionary* dictionary(std::string_view key) const;
    const Array* array(std::string_view key) const;

    friend bool operator==(const Dictionary& a, const Dictionary& b);

private:
    static constexpr std::size_t kIndexedSize = 16;

    // One place of the index: an entry's position and its key's hash (its low bits), so that
    // growing the index hashes no key again and most slots are passed without comparing texts.
    struct Slot {
        std::uint32_t position;
        std::uint32_t hash;
    };
    static constexpr std::uint32_t kFreeSlot = ~std::uint32_t{0};

    // The position of the key's entry, or size() when there is none; hash is the key's.
    std::size_t find(std::string_view key, std::size_t hash) const;
    static std::size_t hashOf(std::string_view key);
    // Makes the index anew with that many slots (a power of two, at least twice the entries): from
    // the old index when only the index grows, from the entries when they have moved.
    void reindex(std::size_t slots, bool moved);
    void addToIndex(std::uint32_t position, std::uint32_t hash);

    std::vector<Entry> entries_;
    // Open addressing over entry positions, a power of two at least twice the entries long; empty
    // while the record is small.
    std::vector<Slot> index_;
};

// Reads a C number out of text the way NSString's numeric accessors do: skips leading white
// space, takes an optional sign and the longest run of digits (and, for reals, a fraction and
// exponent). Text that does not start with a number gives 0.
std::int64_t integerFromText(std::string_view text);
double doubleFromText(std::string_view text);
// What those readers and boolValue read after the leading white space and the optional sign.
std::string_view unsignedNumberText(std::string_view text);
// Whether integerFromText (or, for a real, doubleFromText) finds a number in the text, rather than
// giving the 0 it gives for text that does not start with one.
bool textStartsWithNumber(std::string_view text, bool real);

}  // namespace platform
