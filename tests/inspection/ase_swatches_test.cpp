/*
 * Tests the ASE swatch reader (BKASESwatchInfoFromByteReader) along with its file-handle and
 * flattening companions. The Ase writer builds files byte by byte; each test reads them back and
 * compares the resulting dictionary of versions, groups, ungrouped swatches and total count. Cases
 * cover each colour model, name encoding, group open and close rules, and block lengths that
 * disagree with their contents. Truncated or malformed input must still return whatever was read
 * before the fault. A corpus test checks every .ase file against the colour-entry counts listed in
 * MANIFEST.tsv.
 */
#include "inspection/ase_swatches.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>

#include "platform/appkit/color.hpp"
#include "platform/foundation/file_handle.hpp"
#include "support/test_support.hpp"

using platform::Array;
using platform::ByteReader;
using platform::Dictionary;

namespace {

// Writes ASE bytes: big-endian numbers, UTF-16BE names with their terminating zero unit.
struct Ase {
    // Everything written so far; each builder method appends and returns *this so calls chain.
    std::string bytes;

    Ase& u16(std::uint16_t v) {
        bytes += char(v >> 8);
        bytes += char(v & 0xFF);
        return *this;
    }
    // Writes the high half first, keeping the whole value big-endian.
    Ase& u32(std::uint32_t v) { return u16(std::uint16_t(v >> 16)).u16(std::uint16_t(v)); }
    // Writes the float's bit pattern unchanged, so NaN and infinities reach the reader exactly as
    // given.
    Ase& f32(float f) { return u32(std::bit_cast<std::uint32_t>(f)); }
    Ase& raw(std::string_view s) {
        bytes += s;
        return *this;
    }
    // File start: the four magic bytes, the major and minor version, then the number of blocks the
    // reader should expect.
    static Ase header(std::uint32_t blocks, std::uint16_t major = 1, std::uint16_t minor = 0) {
        Ase a;
        a.raw("ASEF").u16(major).u16(minor).u32(blocks);
        return a;
    }
    // The length counts UTF-16 units including the terminator and is followed by the units and a
    // zero unit: u"abc" becomes 4, 'a', 'b', 'c', 0, ten bytes in all. An empty name is only a
    // zero length with no units.
    static std::string name(std::u16string_view units) {
        Ase a;
        if (units.empty()) return std::string(2, '\0');
        a.u16(std::uint16_t(units.size() + 1));
        for (char16_t u : units) a.u16(u);
        a.u16(0);
        return a.bytes;
    }
    // A block with its body; extraLength adds to the stated body length (or takes from it).
    Ase& block(std::uint16_t type, const std::string& body, std::int64_t extraLength = 0) {
        // The block header is the 16-bit type then the 32-bit body length; a 24-byte body with
        // extraLength 5 gets a stated length of 29.
        u16(type).u32(std::uint32_t(std::int64_t(body.size()) + extraLength));
        return raw(body);
    }
    Ase& color(std::u16string_view n, std::string_view model, std::initializer_list<float> comps,
               std::uint16_t type = 2, std::int64_t extraLength = 0) {
        // A colour body is the name, the four-byte model tag, one big-endian float per component,
        // then the 16-bit swatch type (2 unless given), all wrapped in block type 0x0001.
        Ase body;
        body.raw(name(n)).raw(model);
        for (float c : comps) body.f32(c);
        body.u16(type);
        return block(0x0001, body.bytes, extraLength);
    }
    // A group start carries only a name, and a group end has an empty body.
    Ase& groupStart(std::u16string_view n) { return block(0xC001, name(n)); }
    Ase& groupEnd() { return block(0xC002, ""); }
};

std::optional<Dictionary> read(const std::string& bytes) {
    ByteReader r{std::string_view(bytes)};
    return BKASESwatchInfoFromByteReader(r);
}

// Reads the total as unsigned 64-bit; the key must be present, as in every successful read these
// tests make.
std::uint64_t total(const Dictionary& info) { return info.get(BKASETotalNumberOfSwatches)->unsignedLongLongValue(); }

std::vector<std::string> names(const Array& swatches) {
    std::vector<std::string> out;
    for (const auto& s : swatches) {
        const std::string* n = s.dictionary()->string(BKASESwatchNameProperty);
        out.push_back(n ? n->substr(0, n->size() - 1) : "<none>");  // without the final U+0000
    }
    return out;
}

// Assumes the groups array exists and holds index `group`; callers check the group count first.
const Array& groupSwatches(const Dictionary& info, std::size_t group) {
    return *info.array(BKASEGroupsProperty)->at(group).dictionary()->array(BKASEGroupSwatchesProperty);
}

TEST(AseReader, RefusesWhatIsNotAnAseFile) {
    // Empty input, a short magic, a lowercase magic, a header cut off after the version, and a
    // magic that is not at offset 0 must each be refused.
    for (std::string bytes : {std::string(), std::string("ASE"), std::string("asef\0\1\0\0\0\0\0\0", 12),
                              std::string("ASEF\0\1", 6), std::string("%PDF-1.4 ASEF")}) {
        EXPECT_FALSE(read(bytes)) << bytes;
    }
}

TEST(AseReader, EmptyFileHasVersionsAndATotalOnly) {
    auto info = read(Ase::header(0, 3, 7).bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info->get(BKASEMajorVersionProperty)->as<std::uint16_t>(), 3);
    EXPECT_EQ(*info->get(BKASEMinorVersionProperty)->as<std::uint16_t>(), 7);
    EXPECT_EQ(*info->get(BKASETotalNumberOfSwatches)->as<std::uint64_t>(), 0u);
    // With no blocks, the groups and ungrouped arrays are left out entirely, so exactly three keys
    // remain.
    EXPECT_FALSE(info->contains(BKASEGroupsProperty));
    EXPECT_FALSE(info->contains(BKASEUngroupedSwatchesProperty));
    EXPECT_EQ(info->size(), 3u);
}

TEST(AseReader, ReadsEachModel) {
    // The last swatch uses a model the reader does not know and carries no components.
    auto info = read(Ase::header(6)
                         .color(u"Red", "RGB ", {1, 0, 0}, 0)
                         .color(u"rgb", "rgb ", {0, 0.5f, 1})
                         .color(u"Ink", "CMYK", {0, 0, 0, 1}, 1)
                         .color(u"Lab", "LAB ", {0.5f, -128, 127})
                         .color(u"Gray", "Gray", {0.25f})
                         .color(u"Odd", "HSV ", {})
                         .bytes);
    ASSERT_TRUE(info);
    const Array& s = *info->array(BKASEUngroupedSwatchesProperty);
    ASSERT_EQ(s.size(), 6u);
    auto field = [&](int i, std::string_view key) { return s[i].dictionary()->get(key); };

    EXPECT_EQ(*field(0, BKASESwatchColorModelProperty)->string(), "RGB ");
    EXPECT_EQ(*field(0, BKASESwatchComponentRedProperty)->as<float>(), 1.0f);
    EXPECT_EQ(*field(0, BKASESwatchPreviewColorHexProperty)->string(), "ff0000");
    EXPECT_EQ(*field(0, BKASESwatchTypeProperty)->as<std::uint16_t>(), 0);
    EXPECT_EQ(field(0, BKASESwatchPreviewColorProperty)->color()->colorSpace(), platform::Color::Space::DeviceRGB);

    EXPECT_EQ(*field(1, BKASESwatchColorModelProperty)->string(), "rgb ");  // any case, kept as stored
    // 0.5 × 255 is 127.5, kept as 127 = 7f, so the hex text truncates rather than rounds.
    EXPECT_EQ(*field(1, BKASESwatchPreviewColorHexProperty)->string(), "007fff");

    EXPECT_EQ(*field(2, BKASESwatchComponentBlackProperty)->as<float>(), 1.0f);
    EXPECT_TRUE(field(2, BKASESwatchPreviewColorProperty));
    EXPECT_EQ(*field(2, BKASESwatchTypeProperty)->as<std::uint16_t>(), 1);

    EXPECT_EQ(*field(3, BKASESwatchComponentLProperty)->as<float>(), 0.5f);
    EXPECT_EQ(*field(3, BKASESwatchComponentAProperty)->as<float>(), 0.0f);
    // Lab a and b are written as -128 and 127 and come back as 0.0 and 1.0, so the stored form
    // maps -128..127 onto 0..1.
    EXPECT_EQ(*field(3, BKASESwatchComponentBProperty)->as<float>(), 1.0f);

    EXPECT_EQ(*field(4, BKASESwatchComponentGrayProperty)->as<float>(), 0.25f);
    EXPECT_EQ(*field(4, BKASESwatchPreviewColorHexProperty)->string(), "bfbfbf");  // white 0.75

    // An unknown model keeps name, model and type (the two bytes after the model) only.
    const Dictionary& odd = *s[5].dictionary();
    EXPECT_EQ(odd.keys(), (std::vector<std::string>{std::string(BKASESwatchNameProperty),
                                                    std::string(BKASESwatchColorModelProperty),
                                                    std::string(BKASESwatchTypeProperty)}));
    EXPECT_EQ(total(*info), 6u);
}

TEST(AseReader, NamesKeepTheirTerminatingZero) {
    // The names cover plain ASCII, an empty name, a character outside the BMP stored as a
    // surrogate pair, and a lone surrogate.
    auto info = read(Ase::header(4)
                         .color(u"abc", "RGB ", {0, 0, 0})
                         .color(u"", "RGB ", {0, 0, 0})
                         .color(u"\u00e9\U0001F600", "RGB ", {0, 0, 0})
                         .color(std::u16string(1, char16_t(0xD800)), "RGB ", {0, 0, 0})
                         .bytes);
    ASSERT_TRUE(info);
    const Array& s = *info->array(BKASEUngroupedSwatchesProperty);
    EXPECT_EQ(*s[0].dictionary()->string(BKASESwatchNameProperty), std::string("abc\0", 4));
    // A zero-length name gives no name key at all, not an empty string.
    EXPECT_FALSE(s[1].dictionary()->contains(BKASESwatchNameProperty));
    EXPECT_EQ(*s[2].dictionary()->string(BKASESwatchNameProperty), std::string("\xC3\xA9\xF0\x9F\x98\x80\0", 7));
    // A lone surrogate still yields a name, replaced rather than dropped, with the terminator kept
    // after it.
    EXPECT_EQ(*s[3].dictionary()->string(BKASESwatchNameProperty), std::string("\xEF\xBF\xBD\0", 4));
}

TEST(AseReader, NextBlockStartsWhereTheBodyLengthSays) {
    Ase a = Ase::header(2);
    // "Wide" states 5 more body bytes than its fields use, and five filler bytes follow; "Next"
    // parses only if the reader moves on by the stated length rather than stopping where the
    // fields end.
    a.color(u"Wide", "RGB ", {1, 1, 1}, 2, 5).raw("XXXXX").color(u"Next", "RGB ", {0, 0, 0});
    auto info = read(a.bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(names(*info->array(BKASEUngroupedSwatchesProperty)), (std::vector<std::string>{"Wide", "Next"}));
}

TEST(AseReader, GroupRules) {
    // Each case gives a file, the swatch names expected in each group in order, the ungrouped
    // names, and the total.
    struct Case {
        const char* what;
        Ase file;
        std::vector<std::vector<std::string>> groups;
        std::vector<std::string> ungrouped;
        std::uint64_t total;
    } cases[] = {
        {"second start closes the open group and keeps it",
         Ase::header(5).groupStart(u"A").color(u"a1", "RGB ", {0, 0, 0}).groupStart(u"B").color(u"b1", "RGB ", {0, 0, 0}).groupEnd(),
         {{"a1"}, {"b1"}}, {}, 2},
        {"groups never closed keep every swatch",
         Ase::header(6).groupStart(u"A").color(u"a1", "RGB ", {0, 0, 0}).color(u"a2", "RGB ", {0, 0, 0})
             .groupStart(u"B").color(u"b1", "RGB ", {0, 0, 0}).color(u"b2", "RGB ", {0, 0, 0}),
         {{"a1", "a2"}, {"b1", "b2"}}, {}, 4},
        {"unclosed group ending on a swatch is listed",
         Ase::header(3).color(u"u", "RGB ", {0, 0, 0}).groupStart(u"G").color(u"g", "RGB ", {0, 0, 0}), {{"g"}}, {"u"}, 2},
        {"group started in the last block is not",
         Ase::header(2).color(u"u", "RGB ", {0, 0, 0}).groupStart(u"G"), {}, {"u"}, 1},
        {"empty group", Ase::header(2).groupStart(u"E").groupEnd(), {{}}, {}, 0},
        {"end without start does nothing", Ase::header(2).groupEnd().color(u"u", "RGB ", {0, 0, 0}), {}, {"u"}, 1},
        {"unknown block closes a group only as the last block",
         Ase::header(3).groupStart(u"G").color(u"g", "RGB ", {0, 0, 0}).block(0x0042, "zz"), {{"g"}}, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto info = read(c.file.bytes);
        ASSERT_TRUE(info);
        const Array* groups = info->array(BKASEGroupsProperty);
        // A missing groups array counts as zero groups.
        ASSERT_EQ(groups ? groups->size() : 0u, c.groups.size());
        for (std::size_t g = 0; g < c.groups.size(); ++g) EXPECT_EQ(names(groupSwatches(*info, g)), c.groups[g]);
        const Array* ungrouped = info->array(BKASEUngroupedSwatchesProperty);
        EXPECT_EQ(ungrouped ? names(*ungrouped) : std::vector<std::string>{}, c.ungrouped);
        EXPECT_EQ(total(*info), c.total);
    }
    // Group names, like swatch names, keep their terminating zero.
    auto named = read(Ase::header(2).groupStart(u"Group").groupEnd().bytes);
    EXPECT_EQ(*named->array(BKASEGroupsProperty)->at(0).dictionary()->string(BKASEGroupNameProperty),
              std::string("Group\0", 6));
}

TEST(AseReader, FlatteningPutsUngroupedSwatchesFirst) {
    // The header states 7 blocks: a group start, three colours, a group end and two more colours.
    Ase a = Ase::header(7);
    a.groupStart(u"G");
    for (auto n : {u"g1", u"g2", u"g3"}) a.color(n, "RGB ", {0, 0, 0});
    a.groupEnd().color(u"u1", "RGB ", {0, 0, 0}).color(u"u2", "RGB ", {0, 0, 0});
    auto info = read(a.bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(names(BKASEAllSwatchesIgnoringGroupsFromInfo(&*info)),
              (std::vector<std::string>{"u1", "u2", "g1", "g2", "g3"}));
    // A null pointer and a dictionary without the expected keys both flatten to an empty array.
    EXPECT_TRUE(BKASEAllSwatchesIgnoringGroupsFromInfo(nullptr).empty());
    Dictionary empty;
    EXPECT_TRUE(BKASEAllSwatchesIgnoringGroupsFromInfo(&empty).empty());
}

TEST(AseReader, BadInputEndsWithWhatWasGathered) {
    // The header is 12 bytes and each swatch block here is 30 (a 6-byte block header, 6-byte name,
    // 4-byte model, 12 bytes of floats and a 2-byte type), so `two` is 72 bytes and its second
    // block starts at 42. Cutting 3 bytes leaves 69, which ends inside the second body; cutting 25
    // leaves 47, one byte short of the second block's header.
    const std::string two = Ase::header(2).color(u"a", "RGB ", {0, 0, 0}).color(u"b", "RGB ", {0, 0, 0}).bytes;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> swatches;
    } cases[] = {
        {"cut inside the second swatch", two.substr(0, two.size() - 3), {"a"}},
        {"cut inside a block header", two.substr(0, two.size() - 25), {"a"}},
        {"count of four billion on a tiny file",
         Ase::header(0xFFFFFFFFu).color(u"a", "RGB ", {0, 0, 0}).bytes, {"a"}},
        {"body length past the end of the file",
         Ase::header(3).color(u"a", "RGB ", {0, 0, 0}).color(u"b", "RGB ", {0, 0, 0}, 2, 1000000).bytes, {"a", "b"}},
        {"name longer than its block drops that swatch only",
         Ase::header(2).block(0x0001, Ase().u16(400).raw("\0a\0\0").bytes).color(u"b", "RGB ", {0, 0, 0}).bytes, {"b"}},
        {"fields longer than the block drop that swatch only",
         Ase::header(2)
             .block(0x0001, Ase().raw(Ase::name(u"a")).raw("CMYK").f32(0).f32(0).bytes)
             .color(u"b", "RGB ", {0, 0, 0})
             .bytes,
         {"b"}},
        {"open group kept when the file ends early",
         Ase::header(9).groupStart(u"G").color(u"g", "RGB ", {0, 0, 0}).bytes, {"g"}},
        {"non-ASCII model has no components", Ase::header(1).color(u"x", "R\xC9G ", {}).bytes, {"x"}},
    };
    // Each case must finish within five seconds and return a dictionary whose total matches the
    // swatches actually kept. The four-billion block count and the million-byte body length check
    // that reading stops at the end of the data rather than trusting the stated numbers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto started = std::chrono::steady_clock::now();
        auto info = read(c.bytes);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        ASSERT_TRUE(info);
        EXPECT_EQ(names(BKASEAllSwatchesIgnoringGroupsFromInfo(&*info)), c.swatches);
        EXPECT_EQ(total(*info), c.swatches.size());
    }
    // The swatch with a non-ASCII model keeps its name but gets no model key and no preview
    // colour.
    auto odd = read(Ase::header(1).color(u"x", "R\xC9G ", {}).bytes);
    const Dictionary& x = *odd->array(BKASEUngroupedSwatchesProperty)->at(0).dictionary();
    EXPECT_FALSE(x.contains(BKASESwatchColorModelProperty));
    EXPECT_FALSE(x.contains(BKASESwatchPreviewColorProperty));
}

TEST(AseReader, NaNAndHugeComponentsGiveValidColours) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    // The components include NaN, ±1e30 and negative infinity.
    auto info = read(Ase::header(3)
                         .color(u"n", "RGB ", {nan, 1e30f, -1e30f})
                         .color(u"l", "LAB ", {nan, nan, 1e30f})
                         .color(u"g", "GRAY", {-std::numeric_limits<float>::infinity()})
                         .bytes);
    ASSERT_TRUE(info);
    const Array& s = *info->array(BKASEUngroupedSwatchesProperty);
    // The stored component keeps the NaN exactly as read.
    EXPECT_TRUE(std::isnan(*s[0].dictionary()->get(BKASESwatchComponentRedProperty)->as<float>()));  // as read
    // In the preview, NaN became 00, 1e30 became ff and -1e30 became 00, so out-of-range values
    // are clamped and NaN counts as zero.
    EXPECT_EQ(*s[0].dictionary()->string(BKASESwatchPreviewColorHexProperty), "00ff00");
    // Every preview hex string must still be six characters, two per channel.
    for (const auto& v : s) EXPECT_EQ(v.dictionary()->string(BKASESwatchPreviewColorHexProperty)->size(), 6u);
}

TEST(AseReader, ReadsThroughAFileHandleFromTheStart) {
    yftest::TempDir dir;
    // The block states 4 more bytes than its fields use, and "pad!" fills them, so the file ends
    // exactly where that length leads.
    const std::string bytes = Ase::header(1).color(u"a", "RGB ", {0, 0, 0}, 2, 4).raw("pad!").bytes;
    yftest::writeFile(dir / "one.ase", bytes);
    auto handle = platform::FileHandle::fileHandleForReadingAtPath(dir / "one.ase");
    ASSERT_TRUE(handle);
    // The read starts from offset 17, so the swatch is found only if reading begins at the start
    // of the file.
    handle->seekToFileOffset(17);  // wherever the caller left it
    auto info = BKASESwatchInfoFromFileHandle(&*handle);
    ASSERT_TRUE(info);
    EXPECT_EQ(names(*info->array(BKASEUngroupedSwatchesProperty)), std::vector<std::string>{"a"});
    // Afterwards the handle sits past the padding, where the last block's stated length points,
    // not where its fields ended.
    EXPECT_EQ(handle->offsetInFile(), bytes.size());  // where the last block's length led

    EXPECT_FALSE(BKASESwatchInfoFromFileHandle(nullptr));
    yftest::writeFile(dir / "not.ase", "ASEf and more bytes");
    auto other = platform::FileHandle::fileHandleForReadingAtPath(dir / "not.ase");
    // A file whose magic differs only in case is refused, as is a handle closed beforehand.
    EXPECT_FALSE(BKASESwatchInfoFromFileHandle(&*other));
    handle->closeFile();
    EXPECT_FALSE(BKASESwatchInfoFromFileHandle(&*handle));
}

// The number of colour-entry blocks the corpus list gives for each file ("kinds={'0x1': N").
std::map<std::string, std::uint64_t> manifestColourEntries() {
    std::map<std::string, std::uint64_t> out;
    std::ifstream in(yftest::corpusDir() / "MANIFEST.tsv");
    std::string line;
    // Captures the count after '0x1': in each line; a listed file without one counts as 0.
    const std::regex entries(R"('0x1': (\d+))");
    while (std::getline(in, line)) {
        // rfind from position 0 matches only at the start, so only lines beginning with "ase/" are
        // kept.
        if (line.rfind("ase/", 0) != 0) continue;
        std::smatch m;
        // The key is the text before the first tab, the same form the corpus test builds for its
        // lookup.
        out[line.substr(0, line.find('\t'))] = std::regex_search(line, m, entries) ? std::stoull(m[1]) : 0;
    }
    return out;
}

TEST(AseReader, EveryCorpusFileReadsWithTheListedSwatchCount) {
    YF_REQUIRE_CORPUS();
    auto expected = manifestColourEntries();
    auto files = yftest::corpusFiles("ase");
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        std::string key = "ase/" + path.filename().string();
        SCOPED_TRACE(key);
        // Every corpus file must appear in the manifest, otherwise its count cannot be checked.
        ASSERT_TRUE(expected.count(key));
        auto handle = platform::FileHandle::fileHandleForReadingAtPath(path);
        ASSERT_TRUE(handle);
        auto info = BKASESwatchInfoFromFileHandle(&*handle);
        ASSERT_TRUE(info);
        // The total counts colour-entry blocks, which is the figure the manifest lists.
        EXPECT_EQ(total(*info), expected[key]);
        Array all = BKASEAllSwatchesIgnoringGroupsFromInfo(&*info);
        EXPECT_EQ(all.size(), total(*info));  // every swatch in a list, closed groups or not
        // Every swatch in every corpus file must get a preview colour.
        for (const auto& s : all) EXPECT_TRUE(s.dictionary()->contains(BKASESwatchPreviewColorProperty));
    }
}

}  // namespace
