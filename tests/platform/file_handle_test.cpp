/*
 * Tests FileHandle's reads and seeks, its moves and close, and when opening fails. Each read
 * advances the offset, and a read past the end comes back short or empty instead of failing.
 * Seeking beyond the end succeeds. A moved-from or closed handle reads nothing and fails to seek.
 * Offsets past 4 GB work on a sparse file.
 */
#include "platform/foundation/file_handle.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

using namespace platform;

namespace {
// Copies the characters into Data so that reads can be compared byte for byte.
Data bytes(std::string_view s) { return Data(s.begin(), s.end()); }
}  // namespace

TEST(FileHandle, ReadsSeeksAndCloses) {
    yftest::TempDir dir;
    yftest::writeFile(dir / "f", "0123456789");
    auto h = FileHandle::fileHandleForReadingAtPath(dir / "f");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->fileSize(), 10u);
    EXPECT_EQ(h->readDataOfLength(4), bytes("0123"));
    EXPECT_EQ(h->offsetInFile(), 4u);
    // A request longer than what remains returns just the remaining six bytes.
    EXPECT_EQ(h->readDataOfLength(100), bytes("456789")) << "short at the end";
    EXPECT_TRUE(h->readDataOfLength(1).empty());
    EXPECT_TRUE(h->seekToFileOffset(8));
    EXPECT_EQ(h->readDataToEndOfFile(), bytes("89"));
    // Seeking beyond the end is allowed; only the read that follows comes back empty.
    EXPECT_TRUE(h->seekToFileOffset(1000));
    EXPECT_TRUE(h->readDataOfLength(5).empty()) << "past the end reads nothing";
    EXPECT_EQ(h->seekToEndOfFile(), 10u);
    EXPECT_EQ(h->offsetInFile(), 10u);
    EXPECT_TRUE(h->seekToFileOffset(0));
    EXPECT_TRUE(h->readDataOfLength(0).empty());

    // Moving hands the file over; the moved-from handle is closed.
    FileHandle moved = std::move(*h);
    // The move closes the source handle, and its later reads return empty data.
    EXPECT_FALSE(h->isOpen());
    EXPECT_TRUE(h->readDataOfLength(3).empty());
    EXPECT_EQ(moved.readDataOfLength(3), bytes("012"));
    moved.closeFile();
    EXPECT_FALSE(moved.isOpen());
    EXPECT_FALSE(moved.seekToFileOffset(0));
    // On a closed handle seekToEndOfFile gives 0 and fileSize gives no value, and a second
    // closeFile below does no harm.
    EXPECT_EQ(moved.seekToEndOfFile(), 0u);
    EXPECT_FALSE(moved.fileSize());
    moved.closeFile();
}

TEST(FileHandle, OpeningFails) {
    yftest::TempDir dir;
    EXPECT_FALSE(FileHandle::fileHandleForReadingAtPath(dir / "missing"));
    EXPECT_FALSE(FileHandle::fileHandleForReadingAtPath(dir.path()));
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // A FIFO with no writer is refused at once instead of blocking on open.
    EXPECT_FALSE(FileHandle::fileHandleForReadingAtPath(dir / "pipe")) << "no regular file; must not hang";
    EXPECT_FALSE(FileHandle::fileHandleForReadingAtPath("/dev/zero")) << "no regular file";
}

TEST(FileHandle, LargeFilesAndLengths) {
    yftest::TempDir dir;
    // A sparse file past 4 GB: offsets beyond 32 bits work.
    {
        std::FILE* f = std::fopen((dir / "big").c_str(), "wb");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fclose(f), 0);
        // truncate extends the empty file to 5 GiB plus 3 bytes without writing data, so those
        // bytes read as zeros.
        ASSERT_EQ(truncate((dir / "big").c_str(), (5LL << 30) + 3), 0);
    }
    auto h = FileHandle::fileHandleForReadingAtPath(dir / "big");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->fileSize(), (5ull << 30) + 3);
    EXPECT_TRUE(h->seekToFileOffset(5ull << 30));
    // A 1 GiB request at offset 5 GiB returns only the three zero bytes that remain.
    EXPECT_EQ(h->readDataOfLength(1u << 30), Data(3, 0));
    EXPECT_EQ(h->seekToEndOfFile(), (5ull << 30) + 3);
    // A huge requested length costs only what is there.
    yftest::writeFile(dir / "small", "abc");
    auto s = FileHandle::fileHandleForReadingAtPath(dir / "small");
    // A SIZE_MAX request returns the three bytes present, without sizing a buffer to the request.
    EXPECT_EQ(s->readDataOfLength(SIZE_MAX), bytes("abc"));
}
