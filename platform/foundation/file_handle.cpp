#include "platform/foundation/file_handle.hpp"

#include "platform/foundation/file_io.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads are made through a buffer of this size and only what arrives is kept, so that a request
// for "everything", a length taken from a damaged file or a 512 KB window over a small file costs
// only the bytes the file holds.
constexpr std::size_t kReadChunk = std::size_t{1} << 16;

}  // namespace

std::optional<FileHandle> FileHandle::fileHandleForReadingAtPath(const std::filesystem::path& path) {
    // Under the rules of every outside file (file_io.hpp): a named pipe or a device would let a
    // read wait for a writer that never comes.
    const int fd = openRegularFileForReading(path);
    if (fd < 0) return std::nullopt;
    return FileHandle(fd);
}

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        closeFile();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileHandle::~FileHandle() { closeFile(); }

Data FileHandle::readDataOfLength(std::size_t length) {
    Data out;
    if (fd_ < 0) return out;
    std::array<std::uint8_t, kReadChunk> buffer;
    while (out.size() < length) {
        const ssize_t n = ::read(fd_, buffer.data(), std::min(length - out.size(), buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // end of file, or an error: what was read so far
        out.insert(out.end(), buffer.data(), buffer.data() + n);
    }
    return out;
}

Data FileHandle::readDataToEndOfFile() { return readDataOfLength(std::numeric_limits<std::size_t>::max()); }

bool FileHandle::seekToFileOffset(std::uint64_t offset) {
    if (fd_ < 0 || offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::uint64_t FileHandle::seekToEndOfFile() {
    if (fd_ < 0) return 0;
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

std::uint64_t FileHandle::offsetInFile() const {
    if (fd_ < 0) return 0;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

std::optional<std::uint64_t> FileHandle::fileSize() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

void FileHandle::closeFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace platform
