/*
 * Tests of reading and writing property lists in the XML and binary forms. Most cases write a
 * value with dataFromPropertyList, read it back with propertyListFromData and compare both the
 * value and its kind. Other cases feed hand-written XML elements or hand-built binary files to the
 * reader and expect an exact value or none. The file functions are checked too: writing,
 * replacing, reading and reading a dictionary root. The helpers everyKind and binaryFile supply a
 * value covering every kind and a way to lay out binary objects byte by byte.
 */
#include "platform/foundation/property_list.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

using namespace platform;

namespace {

// Edge values for the integer kinds; kI64Max + 1 as uint64 (9223372036854775808) is the smallest
// number that fits only the unsigned kind.
constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kU64Max = std::numeric_limits<std::uint64_t>::max();

// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z, in seconds since 2001-01-01.
constexpr double kYear1 = -63113904000.0;
// One second past either of these dates is refused by the XML writer but still written by the
// binary one.
constexpr double kYear9999End = 252423993599.0;

// A refused write and a failed read both come back as nullopt, so callers can only tell that the
// round trip as a whole failed.
std::optional<Value> roundTrip(const Value& v, PropertyListFormat f) {
    auto bytes = dataFromPropertyList(v, f);
    if (!bytes) return std::nullopt;
    return propertyListFromData(*bytes);
}

// Each of the 256 byte values once, in order, so the data encoding meets NUL, 0xFF and everything
// between.
Data allBytes() {
    Data d;
    for (int i = 0; i < 256; ++i) d.push_back(static_cast<std::uint8_t>(i));
    return d;
}

// Every kind a property list holds, with the values at the edges of each.
Dictionary everyKind() {
    // Built fresh on each call, so a second call can serve as the reference for key order after a
    // round trip.
    return Dictionary{
        {"true", Value(true)},
        {"false", Value(false)},
        {"zero", Value(std::int64_t{0})},
        {"int64 min", Value(kI64Min)},
        {"int64 max", Value(kI64Max)},
        {"just above int64", Value(static_cast<std::uint64_t>(kI64Max) + 1)},
        {"uint64 max", Value(kU64Max)},
        {"minus one", Value(std::int64_t{-1})},
        {"byte edges", Value(Array{Value(std::int64_t{255}), Value(std::int64_t{256}), Value(std::int64_t{65536}),
                                   Value(std::int64_t{4294967296})})},
        {"real", Value(0.1)},
        {"real max", Value(std::numeric_limits<double>::max())},
        {"real denormal", Value(std::numeric_limits<double>::denorm_min())},
        {"real negative", Value(-1.5e-300)},
        {"real infinities", Value(Array{Value(std::numeric_limits<double>::infinity()),
                                        Value(-std::numeric_limits<double>::infinity())})},
        {"text", Value("plain")},
        {"unicode", Value("Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xA8 <&>\"'")},
        {"empty text", Value("")},
        {"long text", Value(std::string(300, 'x'))},
        {"dates", Value(Array{Value(Date{0}), Value(Date{kYear1}), Value(Date{kYear9999End}),
                              Value(Date::fromUnix(-2208988800.0)),  // 1900, beyond 32-bit seconds
                              Value(Date::fromUnix(4102444800.0)),   // 2100
                              Value(Date{-0.25}), Value(Date{123456789.123456})})},
        {"data", Value(allBytes())},
        {"empty data", Value(Data{})},
        {"empty array", Value(Array{})},
        {"empty dict", Value(Dictionary{})},
        {"nested", Value(Dictionary{{"a", Value(Array{Value(Dictionary{{"b", Value(Array{Value("deep")})}})})}})},
    };
}

// Every test that loops over this runs once per form, XML first.
const PropertyListFormat kFormats[] = {PropertyListFormat::XML, PropertyListFormat::Binary};

}  // namespace

TEST(PropertyList, EveryKindSurvivesBothForms) {
    const Value root(everyKind());
    for (auto f : kFormats) {
        // Labels any failure inside the loop with the form being tested.
        SCOPED_TRACE(f == PropertyListFormat::XML ? "XML" : "binary");
        auto back = roundTrip(root, f);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, root);
        // Kinds are checked too: equality alone would not tell a date from a real.
        EXPECT_EQ(back->dictionary()->get("uint64 max")->kind(), Value::Kind::UInt64);
        // A reader that wrapped this value into a signed integer would turn it into int64 min and
        // change its kind.
        EXPECT_EQ(back->dictionary()->get("just above int64")->kind(), Value::Kind::UInt64);
        EXPECT_EQ(back->dictionary()->get("int64 min")->kind(), Value::Kind::Int64);
        EXPECT_EQ(back->dictionary()->get("real")->kind(), Value::Kind::Double);
        // Order of keys is kept.
        EXPECT_EQ(back->dictionary()->keys(), everyKind().keys());
    }
}

// The narrow kinds widen on reading: int32 and uint16 come back as int64. 2.5 is exact in single
// precision, so the float compares equal after widening.
TEST(PropertyList, NarrowNumbersReadBackAsTheirWideKinds) {
    const Array in{Value(std::int32_t{-7}), Value(std::uint16_t{65535}), Value(2.5f)};
    const auto xml = roundTrip(Value(in), PropertyListFormat::XML);
    ASSERT_TRUE(xml);
    EXPECT_EQ(*xml, Value(Array{Value(std::int64_t{-7}), Value(std::int64_t{65535}), Value(2.5)}));
    // The binary form has a single-precision real of its own.
    const auto bin = roundTrip(Value(in), PropertyListFormat::Binary);
    ASSERT_TRUE(bin);
    // Only the binary form keeps the float as a float; XML gives a double.
    EXPECT_EQ(*bin, Value(Array{Value(std::int64_t{-7}), Value(std::int64_t{65535}), Value(2.5f)}));
}

// NaN never equals itself, so the check uses isnan on the value read back instead of comparing
// values.
TEST(PropertyList, NaNSurvivesBothForms) {
    for (auto f : kFormats) {
        auto back = roundTrip(Value(std::nan("")), f);
        // as<double>() must succeed, so the value also keeps the Double kind.
        ASSERT_TRUE(back && back->as<double>());
        EXPECT_TRUE(std::isnan(*back->as<double>()));
    }
}

TEST(PropertyList, XMLNumbersAndDatesReadExactly) {
    struct Case {
        const char* element;
        Value expected;
    };
    // Worked date case: 2000-02-29 is 307 days before 2001-01-01, so noon there plus half a second
    // is -307 × 86400 + 43200 + 0.5 seconds. The reader also trims spaces, takes hex integers,
    // overflows 1e999 to infinity and reads the next integer above int64 max as uint64.
    const Case cases[] = {
        {"<integer>9223372036854775807</integer>", Value(kI64Max)},
        {"<integer>9223372036854775808</integer>", Value(static_cast<std::uint64_t>(kI64Max) + 1)},
        {"<integer>18446744073709551615</integer>", Value(kU64Max)},
        {"<integer>-9223372036854775808</integer>", Value(kI64Min)},
        {"<integer> 42 </integer>", Value(std::int64_t{42})},
        {"<integer>0x1F</integer>", Value(std::int64_t{31})},
        {"<real>1</real>", Value(1.0)},
        {"<real>-0.5e3</real>", Value(-500.0)},
        {"<real>1e999</real>", Value(std::numeric_limits<double>::infinity())},
        {"<real>-infinity</real>", Value(-std::numeric_limits<double>::infinity())},
        {"<date>0001-01-01T00:00:00Z</date>", Value(Date{kYear1})},
        {"<date>9999-12-31T23:59:59Z</date>", Value(Date{kYear9999End})},
        {"<date>2001-01-01T00:00:00Z</date>", Value(Date{0})},
        {"<date>2000-02-29T12:00:00.5Z</date>", Value(Date{-86400 * 307 + 43200 + 0.5})},
        {"<data>AAEC\n  /w==</data>", Value(Data{0, 1, 2, 255})},
        {"<string>a&amp;b&#x263A;</string>", Value("a&b\xE2\x98\xBA")},
        {"<true/>", Value(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // Each element is wrapped as the only child of a plist element, with no XML declaration.
        auto v = propertyListFromData(std::string("<plist version=\"1.0\">") + c.element + "</plist>");
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, c.expected);
    }
}

// Little-endian UTF-16: the FF FE mark, then each byte followed by a zero byte. The lone E9 byte
// thus becomes code unit U+00E9, whose UTF-8 form is C3 A9.
TEST(PropertyList, XMLInUTF16) {
    // expat follows the byte order mark; the text arrives as UTF-8.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist><string>\xE9</string></plist>"))
        utf16 += c, utf16 += '\0';
    EXPECT_EQ(propertyListFromData(utf16), Value("\xC3\xA9"));
}

TEST(PropertyList, MalformedInputGivesNone) {
    // Among these are a key with no value, a value where a key belongs, text between entries,
    // numbers one past each integer edge, 2019-02-29 (not a leap year), year zero, bad base64, two
    // roots, and binary files with no trailer.
    const char* cases[] = {
        "",
        "not a property list",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>a</string><true/></dict></plist>",
        "<plist><dict>text<key>a</key><true/></dict></plist>",
        "<plist><integer>12x</integer></plist>",
        "<plist><integer></integer></plist>",
        "<plist><integer>18446744073709551616</integer></plist>",
        "<plist><integer>-9223372036854775809</integer></plist>",
        "<plist><real>one</real></plist>",
        "<plist><real>+-1</real></plist>",
        "<plist><date>2019-02-29T00:00:00Z</date></plist>",
        "<plist><date>2020-01-01 00:00:00</date></plist>",
        "<plist><date>0000-01-01T00:00:00Z</date></plist>",
        "<plist><data>A@==</data></plist>",
        "<plist><data>A===</data></plist>",
        "<plist><true>yes</true></plist>",
        "<plist><unknown/></plist>",
        "<plist><string>a</string><string>b</string></plist>",
        "<plist><array><string>unclosed</array></plist>",
        "<plist><string><string>x</string></string></plist>",
        "bplist00",
        "bplist00\x09",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(propertyListFromData(c));
    }
}

// 100000 unclosed arrays must meet a depth limit instead of exhausting the stack. On the writing
// side the loop wraps the empty array 2000 times, 2001 levels, which both writers refuse.
TEST(PropertyList, DeepNestingIsRefusedNotOverflowed) {
    std::string deep = "<plist>";
    for (int i = 0; i < 100000; ++i) deep += "<array>";
    EXPECT_FALSE(propertyListFromData(deep));
    Value v = Value(Array{});
    for (int i = 0; i < 2000; ++i) v = Value(Array{v});
    for (auto f : kFormats) EXPECT_FALSE(dataFromPropertyList(v, f));
}

// A URL cannot be held by either form, even nested in a dictionary inside an array, and it fails
// the whole write. Each binary write that succeeds must also read back equal.
TEST(PropertyList, WhatAFormCannotHoldIsNotWritten) {
    struct Case {
        Value value;
        bool xml, binary;
    };
    const Case cases[] = {
        {Value(URL::fileURL("/tmp/x")), false, false},
        {Value("bell \x07"), false, true},                // XML 1.0 has no way to write it
        {Value("bad \xFF utf-8"), false, false},
        {Value(Date{kYear9999End + 1}), false, true},     // year 10000: four digits are not enough
        {Value(Date{kYear1 - 1}), false, true},
        {Value(Dictionary{{"k", Value(Array{Value(URL{"http://x"})})}}), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dataFromPropertyList(c.value, PropertyListFormat::XML).has_value(), c.xml);
        auto bin = dataFromPropertyList(c.value, PropertyListFormat::Binary);
        EXPECT_EQ(bin.has_value(), c.binary);
        if (bin) {
            EXPECT_EQ(propertyListFromData(*bin), c.value);
        }
    }
}

// Exact output: tab indents, keys in insertion order, < escaped, an int32 as a plain integer, the
// half second kept in the date and an empty array self-closed.
TEST(PropertyList, XMLOutputIsTheUsualForm) {
    auto xml = dataFromPropertyList(Value(Dictionary{{"Name", Value("a<b")}, {"Count", Value(std::int32_t{3})},
                                                     {"When", Value(Date{0.5})}, {"List", Value(Array{})}}),
                                    PropertyListFormat::XML);
    ASSERT_TRUE(xml);
    EXPECT_EQ(*xml,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>Name</key>\n\t<string>a&lt;b</string>\n"
              "\t<key>Count</key>\n\t<integer>3</integer>\n"
              "\t<key>When</key>\n\t<date>2001-01-01T00:00:00.5Z</date>\n"
              "\t<key>List</key>\n\t<array/>\n"
              "</dict>\n"
              "</plist>\n");
}

// Every strict prefix of a good file, empty included, must give none.
TEST(PropertyList, BinaryReaderSurvivesDamage) {
    const auto good = dataFromPropertyList(Value(everyKind()), PropertyListFormat::Binary);
    ASSERT_TRUE(good);
    // Every truncation, and every single byte of the trailer and offset table set to 0xFF: none
    // may crash or hang; most give none.
    for (std::size_t n = 0; n < good->size(); ++n) EXPECT_FALSE(propertyListFromData(good->substr(0, n))) << n;
    // The last 64 bytes cover the 32-byte trailer and the end of the offset table; the file is far
    // longer than 64 bytes because of the 300-character text and 256 data bytes. Only the absence
    // of a crash or hang is checked here.
    for (std::size_t i = good->size() - 64; i < good->size(); ++i) {
        std::string bad = *good;
        bad[i] = '\xFF';
        (void)propertyListFromData(bad);
    }
}

// A binary property list from its objects' bytes (object 0 is the root), with two-byte offsets
// and one-byte references.
std::string binaryFile(const std::vector<std::string>& objects) {
    // Layout: the eight-byte header, the objects in order, a table of two-byte big-endian offsets,
    // then the 32-byte trailer.
    std::string file = "bplist00";
    std::vector<std::size_t> offsets;
    for (const auto& o : objects) offsets.push_back(file.size()), file += o;
    const std::size_t table = file.size();
    for (auto o : offsets) file += static_cast<char>(o >> 8), file += static_cast<char>(o & 0xFF);
    // Six unused trailer bytes, then the offset size 2 and the reference size 1.
    file += std::string(6, '\0') + "\x02\x01";
    // The object count, top object 0 and table offset are eight-byte fields with only their low
    // bytes set, so this suits at most 255 objects and offsets below 65536.
    file += std::string(7, '\0') + static_cast<char>(objects.size());
    file += std::string(8, '\0');
    file += std::string(6, '\0') + static_cast<char>(table >> 8) + static_cast<char>(table & 0xFF);
    return file;
}

TEST(PropertyList, BinaryCyclesAndBlowUpsAreRefused) {
    // A text object whose length, 0x1000 = 4096, follows as a two-byte integer; the first check
    // shows a file from this builder is accepted, so each refusal below comes from its content.
    const std::string text4k = std::string("\x5F\x11\x10\x00", 4) + std::string(4096, 'a');
    EXPECT_TRUE(propertyListFromData(binaryFile({std::string("\xA1\x01", 2), text4k})));

    // Object 0 is an array holding itself.
    EXPECT_FALSE(propertyListFromData(binaryFile({std::string("\xA1\x00", 2)})));
    // A reference past the last object.
    EXPECT_FALSE(propertyListFromData(binaryFile({std::string("\xA1\x05", 2), text4k})));

    // Arrays each holding the next one twice: 2^40 values when walked.
    std::vector<std::string> chain;
    // Object i-1 is a two-element array referring to object i twice, so each level doubles the
    // walk: 2^40 values after 40 levels.
    for (int i = 1; i <= 40; ++i) chain.push_back(std::string("\xA2") + static_cast<char>(i) + static_cast<char>(i));
    chain.push_back("\x09");
    // Refused even though the file itself is tiny.
    EXPECT_FALSE(propertyListFromData(binaryFile(chain)));

    // One 4 KB text referenced 1000 times: 4 MB of copies from a 5 KB file.
    EXPECT_FALSE(propertyListFromData(binaryFile({std::string("\xAF\x11\x03\xE8", 4) + std::string(1000, '\x01'), text4k})));
}

TEST(PropertyList, FilesReadAndWrite) {
    yftest::TempDir dir;
    const Value root(Dictionary{{"a", Value(std::int64_t{1})}});
    for (auto f : kFormats) {
        // Each form written to the same path replaces what the previous pass wrote.
        ASSERT_TRUE(writePropertyListFile(root, dir / "p.plist", f));
        EXPECT_EQ(propertyListFromFile(dir / "p.plist"), root);
        EXPECT_EQ(dictionaryFromPropertyListFile(dir / "p.plist"), *root.dictionary());
    }
    // The URL makes the write fail, and the old file from the loop must still read back unchanged.
    EXPECT_FALSE(writePropertyListFile(Value(URL{"x"}), dir / "p.plist", PropertyListFormat::XML));
    EXPECT_EQ(propertyListFromFile(dir / "p.plist"), root) << "a failed write keeps the old file";
    // A missing parent folder is a failure, not a folder created on the way.
    EXPECT_FALSE(writePropertyListFile(root, dir / "missing" / "p.plist", PropertyListFormat::XML));

    // With mode 0600 set first, the rewrite must carry that mode over to the file that replaces
    // it.
    ASSERT_EQ(chmod((dir / "p.plist").c_str(), 0600), 0);
    ASSERT_TRUE(writePropertyListFile(root, dir / "p.plist", PropertyListFormat::XML));
    struct stat st {};
    ASSERT_EQ(stat((dir / "p.plist").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a replaced file keeps its permissions";

    yftest::writeFile(dir / "array.plist", "<plist><array/></plist>");
    yftest::writeFile(dir / "bad.plist", "<plist><dict>");
    EXPECT_TRUE(propertyListFromFile(dir / "array.plist"));
    // A root that parses but is no dictionary gives none here, though propertyListFromFile accepts
    // it.
    EXPECT_FALSE(dictionaryFromPropertyListFile(dir / "array.plist"));
    EXPECT_FALSE(dictionaryFromPropertyListFile(dir / "bad.plist"));
    EXPECT_FALSE(propertyListFromFile(dir / "nothing.plist"));
    // A folder path reads as nothing, like a missing file.
    EXPECT_FALSE(propertyListFromFile(dir.path()));
}

TEST(PropertyList, SurvivesTheCorpus) {
    YF_REQUIRE_CORPUS();
    // Results are ignored: only that no file crashes or hangs the reader is tested.
    for (const auto& f : yftest::corpusFiles()) (void)propertyListFromData(yftest::readFile(f));
}
