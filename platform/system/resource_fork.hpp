// Resource forks of Mac files as Linux keeps them: an AppleDouble sidecar "._NAME" beside the file
// (what macOS writes on foreign volumes and into zip archives), else the extended attribute
// "user.com.apple.ResourceFork". `ResourceFork` reads the resource map; the Resource Manager calls
// below sit on top of it for code written against them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/mac_types.hpp"

namespace platform {

using ResID = std::int16_t;

// Where a file's fork is looked for, first to last.
inline constexpr std::string_view kAppleDoublePrefix = "._";
inline constexpr const char* kResourceForkAttribute = "user.com.apple.ResourceFork";

class ResourceFork {
public:
    // The fork of the file at `path`; none when the file has no fork in either place or its
    // resource map is damaged.
    static std::optional<ResourceFork> open(const std::filesystem::path& path);
    // A fork held in memory (the bytes of a fork: header, data, map).
    static std::optional<ResourceFork> fromBytes(std::string bytes);

    ResourceFork(ResourceFork&&) noexcept;
    ResourceFork& operator=(ResourceFork&&) noexcept;
    ~ResourceFork();

    // The bytes of one resource; none when the fork has no such resource or its data lies outside
    // the fork.
    std::optional<std::string> resource(ResType type, ResID id) const;

private:
    struct Impl;
    explicit ResourceFork(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// ---- The Resource Manager calls ----------------------------------------------------------------
// Their state (open files, the current file, the last error) belongs to the calling thread, so
// requests on different threads cannot see each other's files. Resource data is shared with the
// caller: a Handle stays valid after its file is closed.

using ResFileRefNum = std::int16_t;
using Handle = std::shared_ptr<const std::string>;

inline constexpr OSErr fnfErr = -43;         // no such file
inline constexpr OSErr permErr = -54;        // only reading is possible
inline constexpr OSErr resNotFound = -192;
inline constexpr OSErr resFNotFound = -193;  // no resource fork, or no such open file
inline constexpr OSErr mapReadErr = -199;    // the resource map is damaged
inline constexpr std::int8_t fsCurPerm = 0;
inline constexpr std::int8_t fsRdPerm = 1;

struct FSRef {
    std::filesystem::path path;
};

// fnfErr when nothing exists at the path; isDirectory may be null.
OSErr FSPathMakeRef(const char* path, FSRef* ref, bool* isDirectory);
// Opens the fork read-only and makes it the current resource file; -1 on failure (see ResError).
ResFileRefNum FSOpenResFile(const FSRef& ref, std::int8_t permission);
// The result of the last Resource Manager call on this thread.
OSErr ResError();
// Looks in the current resource file, then in the files opened before it; null when missing.
Handle GetResource(ResType type, ResID id);
std::int64_t GetHandleSize(const Handle& handle);  // 0 for null
void CloseResFile(ResFileRefNum refNum);

}  // namespace platform
