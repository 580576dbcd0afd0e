// One bounds-checked big-endian cursor for every reader of binary outside bytes (swatch files,
// resource forks, pictures). Every read is checked against the bytes that are left before it
// happens, so a truncated or lying file ends in a ReadError, never in a read past the end. Readers
// catch ReadError at their own interface and answer none or what they had read so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The only error a ByteReader throws: a read or seek beyond the end of its bytes.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes that are not in memory, read at an offset (a file). Implementations report failure by
// returning false; the reader turns that into a ReadError.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies exactly n bytes starting at offset into out, or returns false.
    virtual bool readAt(std::uint64_t offset, void* out, std::size_t n) = 0;
};

// A file opened read-only as a ByteSource, under the opening rules of
// platform/foundation/file_io.hpp (regular files only, without waiting on a FIFO). Reads use pread,
// so they neither move nor depend on any shared file position.
class FileByteSource final : public ByteSource {
public:
    static std::unique_ptr<FileByteSource> open(const std::filesystem::path& path);  // none: cannot open
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, void* out, std::size_t n) override;

private:
    FileByteSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    std::uint64_t size_;
};

class ByteReader {
public:
    // Borrows the bytes: they must outlive the reader.
    explicit ByteReader(std::span<const std::uint8_t> bytes);
    explicit ByteReader(std::string_view bytes);
    // Borrows the source: it must outlive the reader. Small reads go through a buffer of a few KB,
    // so reading a file value by value does not cost a system call each.
    explicit ByteReader(ByteSource& source);

    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return pos_; }
    std::uint64_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ == size_; }

    // Offsets up to and including size() are valid; beyond it throws.
    void seek(std::uint64_t offset);
    void skip(std::uint64_t count);

    std::uint8_t u8();
    std::uint16_t u16be();
    std::uint32_t u32be();
    std::int16_t i16be() { return static_cast<std::int16_t>(u16be()); }
    std::int32_t i32be() { return static_cast<std::int32_t>(u32be()); }
    float f32be();
    // Exactly count bytes, or a ReadError; the check comes before any allocation, so a claimed
    // length larger than what is left cannot make a huge buffer.
    std::string bytes(std::size_t count);
    void read(void* out, std::size_t count);

private:
    void fill(void* out, std::size_t count);

    const std::uint8_t* memory_ = nullptr;
    ByteSource* source_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t pos_ = 0;
    std::vector<std::uint8_t> buffer_;  // source mode: a window of the source at bufferStart_
    std::uint64_t bufferStart_ = 0;
};

}  // namespace platform
