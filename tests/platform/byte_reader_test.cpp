/*
 * Tests ByteReader's big-endian reads, bounds checks and seeking. The fixture is parameterised on
 * a bool, so each TEST_P runs twice: once over the bytes in memory, and once over a FileByteSource
 * holding the same 15 bytes. Separate tests cover large and boundary-crossing reads from a file
 * source, and opening failures.
 */
#include "platform/foundation/byte_reader.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "support/test_support.hpp"

using platform::ByteReader;
using platform::ReadError;

namespace {

// 01 02 | 03 04 05 06 | 3F 80 00 00 (1.0f) | FF FE (-2 as i16) | "xyz"
const std::string kBytes("\x01\x02\x03\x04\x05\x06\x3f\x80\x00\x00\xff\xfexyz", 15);

// Runs each check over the bytes in memory and over the same bytes in a file.
class ByteReaderBothKinds : public testing::TestWithParam<bool> {
protected:
    // In file mode the source is kept in source_ for the test's lifetime, because the reader is
    // built from *source_.
    ByteReader make() {
        if (!GetParam()) return ByteReader(std::string_view(kBytes));
        yftest::writeFile(dir_ / "bytes.bin", kBytes);
        source_ = platform::FileByteSource::open(dir_ / "bytes.bin");
        EXPECT_TRUE(source_);
        return ByteReader(*source_);
    }
    yftest::TempDir dir_;
    std::unique_ptr<platform::FileByteSource> source_;
};

TEST_P(ByteReaderBothKinds, ReadsBigEndianValuesInOrder) {
    ByteReader r = make();
    EXPECT_EQ(r.size(), kBytes.size());
    EXPECT_EQ(r.u16be(), 0x0102);
    EXPECT_EQ(r.u32be(), 0x03040506u);
    EXPECT_EQ(r.f32be(), 1.0f);
    EXPECT_EQ(r.i16be(), -2);
    EXPECT_EQ(r.bytes(3), "xyz");
    EXPECT_TRUE(r.atEnd());
}

TEST_P(ByteReaderBothKinds, RefusesEveryReadPastTheEndAndKeepsItsPosition) {
    ByteReader r = make();
    // Two bytes ("yz") remain. A four-byte value, three bytes or a skip of 3 must all throw and
    // leave the position at 13. The next u16be then still reads 'y' 'z', which is 0x797A.
    r.seek(13);
    EXPECT_THROW(r.u32be(), ReadError);
    EXPECT_THROW(r.bytes(3), ReadError);
    EXPECT_THROW(r.skip(3), ReadError);
    EXPECT_EQ(r.position(), 13u);
    EXPECT_EQ(r.u16be(), ('y' << 8) | 'z');
    EXPECT_THROW(r.u8(), ReadError);
    // Seeking exactly to the end is allowed; one byte past it throws.
    EXPECT_NO_THROW(r.seek(kBytes.size()));
    EXPECT_THROW(r.seek(kBytes.size() + 1), ReadError);
}

TEST_P(ByteReaderBothKinds, HugeClaimedLengthThrowsBeforeAllocating) {
    ByteReader r = make();
    // Lengths far beyond the 15 bytes must throw. The largest 64-bit skip would wrap if added to
    // any position.
    EXPECT_THROW(r.bytes(std::size_t{1} << 62), ReadError);
    EXPECT_THROW(r.skip(~std::uint64_t{0}), ReadError);
}

TEST_P(ByteReaderBothKinds, SeeksBackAndForth) {
    ByteReader r = make();
    r.seek(12);
    EXPECT_EQ(r.u8(), 'x');
    r.seek(0);
    EXPECT_EQ(r.u8(), 0x01);
    // The u8 at offset 0 leaves the position at 1, so skipping 9 reaches offset 10, the 0xFF of
    // the -2.
    r.skip(9);
    EXPECT_EQ(r.u8(), 0xff);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, ByteReaderBothKinds, testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST(ByteReader, FileSourceReadsAcrossItsBufferBoundaries) {
    yftest::TempDir dir;
    std::string big(20000, '\0');
    // i*7 makes neighbouring bytes differ, so any misplaced copy shows up.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    yftest::writeFile(dir / "big.bin", big);
    auto source = platform::FileByteSource::open(dir / "big.bin");
    ASSERT_TRUE(source);
    ByteReader r(*source);
    // This four-byte read straddles offset 8192.
    r.seek(8190);
    EXPECT_EQ(r.bytes(4), big.substr(8190, 4));
    r.seek(100);
    EXPECT_EQ(r.bytes(12000), big.substr(100, 12000));
    r.seek(19999);
    EXPECT_EQ(r.u8(), static_cast<std::uint8_t>(big[19999]));
}

TEST(ByteReader, FileSourceOpenFailsOnMissingFileAndFolder) {
    yftest::TempDir dir;
    EXPECT_FALSE(platform::FileByteSource::open(dir / "missing"));
    // A folder must not open as a source either.
    EXPECT_FALSE(platform::FileByteSource::open(dir.path()));
}

}  // namespace
