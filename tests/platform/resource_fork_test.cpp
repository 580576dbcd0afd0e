/*
 * Tests reading classic resource forks. ResourceFork::fromBytes parses fork bytes and resource()
 * looks up data by type and ID, giving none when the resource is absent, which differs from
 * present but empty. Damaged forks are either refused at open or open with the damaged lookup
 * failing, never reading outside the bytes. ResourceFork::open finds a file's fork in an
 * AppleDouble sidecar or in a user extended attribute. The Resource Manager calls keep a stack of
 * open files that GetResource searches newest first, with ResError reporting the last outcome.
 */
#include "platform/system/resource_fork.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/mac_fork_writer.hpp"
#include "support/test_support.hpp"

using namespace platform;

namespace {

constexpr ResType kPICT = fourCharCode("PICT");

// PICT 256 and icns 256 share an ID, so lookups must match type and ID together; PICT -4000 shows
// that negative IDs and empty data are kept.
std::string sampleFork() {
    return yftest::resourceFork({{"PICT", 128, "small picture"},
                                 {"icns", 256, "icon"},
                                 {"PICT", 256, "large picture"},
                                 {"PICT", -4000, ""}});
}

TEST(ResourceFork, FindsResourcesByTypeAndId) {
    auto fork = ResourceFork::fromBytes(sampleFork());
    ASSERT_TRUE(fork);
    EXPECT_EQ(fork->resource(kPICT, 128), "small picture");
    EXPECT_EQ(fork->resource(kPICT, 256), "large picture");
    EXPECT_EQ(fork->resource(fourCharCode("icns"), 256), "icon");
    EXPECT_EQ(fork->resource(kPICT, -4000), "");
    EXPECT_FALSE(fork->resource(kPICT, 129));
    EXPECT_FALSE(fork->resource(fourCharCode("snd "), 128));
}

// Byte offsets in sampleFork(): header at 0, data at 256 (4 resources: 4+13, 4+4, 4+13, 4+0 bytes
// = 46), map at 302: type list at 330, its entries at 332, references at 348.
struct Damage {
    const char* name;
    // Edits the fork bytes in place before they are parsed.
    std::function<void(std::string&)> apply;
    bool opens;  // the frame is sound, only the lookup of PICT 256 fails
};
// Makes gtest print the case name, not the bytes of the std::function.
void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

// Overwrites exactly four bytes at `at` with v as encoded by yftest::putU32, so offsets after it
// stay put.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    std::string b;
    yftest::putU32(b, v);
    s.replace(at, 4, b);
}
void put16(std::string& s, std::size_t at, std::uint16_t v) {
    std::string b;
    yftest::putU16(b, v);
    s.replace(at, 2, b);
}

class DamagedFork : public testing::TestWithParam<Damage> {};

// Cases that still open must fail only the PICT 256 lookup, the resource whose reference or data
// they damage.
TEST_P(DamagedFork, GivesNoneWithoutReadingOutside) {
    std::string bytes = sampleFork();
    GetParam().apply(bytes);
    auto fork = ResourceFork::fromBytes(bytes);
    EXPECT_EQ(bool(fork), GetParam().opens);
    if (fork) {
        EXPECT_FALSE(fork->resource(kPICT, 256));
    }
}

// The first seven cases damage the header, the map or the type list and are refused at open. The
// last four damage only PICT's reference list or PICT 256's data, so open succeeds and the lookup
// fails. 256 + 25 skips the first two data blocks, 4+13 and 4+4 bytes, to reach the length word of
// "large picture". 348 + 12 skips one 12-byte reference to reach PICT 256's, whose word at +4
// holds the attribute byte and the 3-byte data offset.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedFork, testing::Values(
    Damage{"Empty", [](std::string& s) { s.clear(); }, false},
    Damage{"TruncatedHeader", [](std::string& s) { s.resize(10); }, false},
    Damage{"TruncatedMap", [](std::string& s) { s.resize(s.size() - 1); }, false},
    Damage{"MapOffsetBeyondEnd", [](std::string& s) { put32(s, 4, 0xFFFFFF00); }, false},
    Damage{"DataLengthBeyondEnd", [](std::string& s) { put32(s, 8, 0x7FFFFFFF); }, false},
    Damage{"TypeListOutsideMap", [](std::string& s) { put16(s, 302 + 24, 0xFFF0); }, false},
    Damage{"TypeCountBeyondMap", [](std::string& s) { put16(s, 330, 0xFFFE); }, false},
    Damage{"ReferenceListOutsideMap", [](std::string& s) { put16(s, 332 + 6, 0xFFF0); }, true},
    Damage{"ReferenceCountBeyondMap", [](std::string& s) { put16(s, 332 + 4, 0xFFFF); }, true},
    Damage{"DataOffsetBeyondData", [](std::string& s) { put32(s, 348 + 12 + 4, 0x00FFFFF0); }, true},
    Damage{"DataLengthBeyondData", [](std::string& s) { put32(s, 256 + 25, 0xFFFFFFF0); }, true}),
    [](const auto& info) { return info.param.name; });

// The fork in each place Linux keeps one; the sidecar wins when both are there.
class ForkOnDisk : public testing::Test {
protected:
    // The data fork must exist for FSPathMakeRef and open to find the file.
    void SetUp() override { yftest::writeFile(file_, "document"); }
    // Marks the test skipped when the attribute cannot be written.
    void setAttribute(const std::string& fork) {
        if (!yftest::setResourceForkAttribute(file_, fork))
            GTEST_SKIP() << "this file system takes no user extended attributes";
    }
    yftest::TempDir dir_;
    // Built from dir_, so dir_ must stay declared first and be initialised before it.
    std::filesystem::path file_ = dir_ / "Art.ai";
};

TEST_F(ForkOnDisk, ReadsTheAppleDoubleSidecar) {
    yftest::writeAppleDoubleSidecar(file_, sampleFork());
    auto fork = ResourceFork::open(file_);
    ASSERT_TRUE(fork);
    EXPECT_EQ(fork->resource(kPICT, 256), "large picture");
}

TEST_F(ForkOnDisk, ReadsTheAttribute) {
    setAttribute(yftest::resourceFork({{"PICT", 128, "from attribute"}}));
    auto fork = ResourceFork::open(file_);
    ASSERT_TRUE(fork);
    EXPECT_EQ(fork->resource(kPICT, 128), "from attribute");
}

TEST_F(ForkOnDisk, SidecarComesFirstAndABrokenOneFallsBackToTheAttribute) {
    setAttribute(yftest::resourceFork({{"PICT", 128, "from attribute"}}));
    yftest::writeAppleDoubleSidecar(file_, yftest::resourceFork({{"PICT", 128, "from sidecar"}}));
    EXPECT_EQ(ResourceFork::open(file_)->resource(kPICT, 128), "from sidecar");
    // A sidecar that does not parse is passed over, not treated as an empty fork.
    yftest::writeFile(yftest::appleDoubleSidecar(file_), "not an AppleDouble file at all");
    EXPECT_EQ(ResourceFork::open(file_)->resource(kPICT, 128), "from attribute");
}

TEST_F(ForkOnDisk, NoForkAndLyingSidecarGiveNone) {
    EXPECT_FALSE(ResourceFork::open(file_));
    std::string lying = yftest::appleDouble(sampleFork());
    // Past the 26-byte AppleDouble header and one 12-byte entry descriptor, the next descriptor's
    // length field sits 8 bytes in.
    put32(lying, 26 + 12 + 8, 0x7FFFFFFF);  // the fork entry's length
    yftest::writeFile(yftest::appleDoubleSidecar(file_), lying);
    EXPECT_FALSE(ResourceFork::open(file_));
    EXPECT_FALSE(ResourceFork::open(dir_ / "missing.ai"));
}

TEST_F(ForkOnDisk, ResourceManagerCalls) {
    FSRef ref;
    bool isDirectory = true;
    EXPECT_EQ(FSPathMakeRef((dir_ / "missing").c_str(), &ref, nullptr), fnfErr);
    ASSERT_EQ(FSPathMakeRef(file_.c_str(), &ref, &isDirectory), noErr);
    EXPECT_FALSE(isDirectory);

    // With no sidecar and no attribute the call gives -1 and sets ResError to resFNotFound.
    EXPECT_EQ(FSOpenResFile(ref, fsRdPerm), -1);
    EXPECT_EQ(ResError(), resFNotFound);

    yftest::writeAppleDoubleSidecar(file_, sampleFork());
    const ResFileRefNum first = FSOpenResFile(ref, fsRdPerm);
    ASSERT_EQ(ResError(), noErr);
    // Asking for write access is refused with permErr even though the fork exists.
    EXPECT_EQ(FSOpenResFile(ref, 3 /* read and write */), -1);
    EXPECT_EQ(ResError(), permErr);

    // A second file opened later is searched first; closing it uncovers the first again.
    const auto other = dir_ / "Other.ai";
    yftest::writeFile(other, "");
    yftest::writeAppleDoubleSidecar(other, yftest::resourceFork({{"PICT", 256, "other"}}));
    FSRef otherRef;
    ASSERT_EQ(FSPathMakeRef(other.c_str(), &otherRef, nullptr), noErr);
    const ResFileRefNum second = FSOpenResFile(otherRef, fsRdPerm);
    ASSERT_NE(second, -1);
    EXPECT_NE(second, first);
    Handle h = GetResource(kPICT, 256);
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, "other");
    // PICT 128 is not in Other.ai, so the search falls through to the first file.
    EXPECT_EQ(*GetResource(kPICT, 128), "small picture");
    CloseResFile(second);
    EXPECT_EQ(ResError(), noErr);
    EXPECT_EQ(*GetResource(kPICT, 256), "large picture");
    EXPECT_EQ(*h, "other");  // a handle outlives its file
    // 5 is the length of "other".
    EXPECT_EQ(GetHandleSize(h), 5);

    EXPECT_FALSE(GetResource(kPICT, 1));
    EXPECT_EQ(ResError(), resNotFound);
    // A null handle has size 0.
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    CloseResFile(first);
    // With both files closed nothing is searched.
    EXPECT_FALSE(GetResource(kPICT, 256));
    // Closing an already closed reference number sets resFNotFound.
    CloseResFile(first);
    EXPECT_EQ(ResError(), resFNotFound);
}

}  // namespace
