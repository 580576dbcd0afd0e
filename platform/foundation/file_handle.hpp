// Reading a file through a handle with a position, as binary readers need: read up to N bytes,
// seek, ask where it stands and how long the file is. The handle owns its descriptor and closes
// it when it goes (or on close()); it moves but does not copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/foundation/value.hpp"

namespace platform {

class FileHandle {
public:
    // None when the path cannot be opened for reading (missing, unreadable) or is no regular
    // file (a folder, a named pipe, a device).
    static std::optional<FileHandle> fileHandleForReadingAtPath(const std::filesystem::path& path);

    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    // Up to length bytes from the current position, fewer at the end of the file, none after it
    // or after an error; the position moves past what was read.
    Data readDataOfLength(std::size_t length);
    Data readDataToEndOfFile();
    // False on a closed handle or when the system refuses (offsets past the end are allowed and
    // read nothing).
    bool seekToFileOffset(std::uint64_t offset);
    // The new position, the file's size; 0 on a closed handle.
    std::uint64_t seekToEndOfFile();
    std::uint64_t offsetInFile() const;
    // The file's size now (it may have changed since opening); none on a closed handle.
    std::optional<std::uint64_t> fileSize() const;
    void closeFile();
    bool isOpen() const { return fd_ >= 0; }

private:
    explicit FileHandle(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace platform
