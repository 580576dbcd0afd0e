/*
 * Finds a file's resource fork in an AppleDouble sidecar or in an extended attribute, wraps it as
 * a byte source, and answers lookups by type and ID from its resource map. Impl::parse checks the
 * fork header and the map's frame once and records the offsets that find walks on every lookup; a
 * ReadError thrown while reading becomes "no result" instead of escaping. The Resource Manager
 * calls keep per-thread state on top of this: a chain of open forks searched newest first, the
 * last error, and the next reference number to hand out. A file is seen by GetResource only after
 * FSOpenResFile has succeeded for it, and ResError reports the outcome of the most recent call.
 */
#include "platform/system/resource_fork.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

#include "platform/foundation/byte_reader.hpp"

namespace platform {

namespace {

// AppleDouble header and entry fields, and the fixed sizes of the fork header, the map header and
// the type and reference entries that the bounds checks below multiply counts by.
constexpr std::uint32_t kAppleDoubleMagic = 0x00051607;
constexpr std::uint32_t kAppleDoubleVersion1 = 0x00010000;
constexpr std::uint32_t kAppleDoubleVersion2 = 0x00020000;
constexpr std::uint32_t kAppleDoubleResourceForkEntry = 2;
constexpr std::uint64_t kAppleDoubleEntrySize = 12;
constexpr std::uint64_t kForkHeaderSize = 16;
constexpr std::uint64_t kMapHeaderSize = 28;
constexpr std::uint64_t kTypeEntrySize = 8;
constexpr std::uint64_t kReferenceEntrySize = 12;

// Part of a file, seen as a whole: the fork entry of an AppleDouble file.
class WindowSource final : public ByteSource {
public:
    // Takes ownership of the open file so the window keeps it alive; the offset and length come
    // from an entry already checked to lie inside the file.
    WindowSource(std::unique_ptr<FileByteSource> file, std::uint64_t offset, std::uint64_t length)
        : file_(std::move(file)), offset_(offset), length_(length) {}
    std::uint64_t size() const override { return length_; }
    bool readAt(std::uint64_t offset, void* out, std::size_t n) override {
        // Written as n > length_ - offset rather than offset + n > length_ so that a huge n cannot
        // wrap around; with length_ 100, offset 96 and n 8, the check 8 > 4 rejects the read.
        if (offset > length_ || n > length_ - offset) return false;
        return file_->readAt(offset_ + offset, out, n);
    }

private:
    std::unique_ptr<FileByteSource> file_;
    std::uint64_t offset_, length_;
};

// Holds a whole fork in memory, from the extended attribute or from fromBytes, with the same
// overflow-free bounds check as WindowSource.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool readAt(std::uint64_t offset, void* out, std::size_t n) override {
        if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
        bytes_.copy(static_cast<char*>(out), n, offset);
        return true;
    }

private:
    std::string bytes_;
};

// The resource fork entry of the AppleDouble sidecar beside `path`, when there is one.
std::unique_ptr<ByteSource> appleDoubleFork(const std::filesystem::path& path) {
    // For /a/b/File the sidecar is /a/b/._File.
    const std::filesystem::path sidecar =
        path.parent_path() / (std::string(kAppleDoublePrefix) + path.filename().string());
    auto file = FileByteSource::open(sidecar);
    if (!file) return nullptr;
    try {
        ByteReader r(*file);
        if (r.u32be() != kAppleDoubleMagic) return nullptr;
        const std::uint32_t version = r.u32be();
        if (version != kAppleDoubleVersion1 && version != kAppleDoubleVersion2) return nullptr;
        r.skip(16);  // filler (version 2) or home file system name (version 1)
        const std::uint16_t entries = r.u16be();
        // Rejects an entry count whose 12-byte entries cannot fit in the rest of the file, before
        // any entry is read; 3 entries need 36 bytes.
        if (entries * kAppleDoubleEntrySize > r.remaining()) return nullptr;
        for (std::uint16_t i = 0; i < entries; ++i) {
            const std::uint32_t id = r.u32be(), offset = r.u32be(), length = r.u32be();
            // Only the first resource fork entry counts; entries of any other ID are passed over.
            if (id != kAppleDoubleResourceForkEntry) continue;
            // An empty or out-of-file fork entry makes the sidecar unusable, and open then tries
            // the attribute.
            if (length == 0 || offset > file->size() || length > file->size() - offset) return nullptr;
            return std::make_unique<WindowSource>(std::move(file), offset, length);
        }
    } catch (const ReadError&) {
    }
    return nullptr;
}

std::unique_ptr<ByteSource> attributeFork(const std::filesystem::path& path) {
    // The value may change between asking its size and reading it; ask again when it grew.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A call with no buffer only asks for the size; zero or an error, such as no attribute or
        // no attribute support, means no fork.
        const ssize_t size = ::getxattr(path.c_str(), kResourceForkAttribute, nullptr, 0);
        if (size <= 0) return nullptr;
        std::string bytes(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::getxattr(path.c_str(), kResourceForkAttribute, bytes.data(), bytes.size());
        if (got >= 0) {
            // The value may have shrunk since its size was asked, so the string is cut to what was
            // actually read.
            bytes.resize(static_cast<std::size_t>(got));
            return std::make_unique<MemorySource>(std::move(bytes));
        }
        // ERANGE means the value grew past the buffer and is asked again; any other error ends at
        // once, and three ERANGEs in a row give up.
        if (errno != ERANGE) return nullptr;
    }
    return nullptr;
}

}  // namespace

struct ResourceFork::Impl {
    std::unique_ptr<ByteSource> source;
    // dataStart and dataLength frame the resource data area; mapEnd is one past the map's last
    // byte and bounds every reference-list check.
    std::uint64_t dataStart = 0, dataLength = 0;
    std::uint64_t mapEnd = 0;
    std::uint64_t typeList = 0;  // where the type count stands; reference offsets count from here
    std::uint32_t typeCount = 0;

    // Checks the header and the map's frame once, so lookups only need to check what they read.
    static std::unique_ptr<Impl> parse(std::unique_ptr<ByteSource> source) {
        auto impl = std::make_unique<Impl>();
        impl->source = std::move(source);
        try {
            ByteReader r(*impl->source);
            const std::uint64_t size = r.size();
            // The fork header is four big-endian words: data offset, map offset, data length, map
            // length.
            const std::uint32_t dataOffset = r.u32be(), mapOffset = r.u32be();
            const std::uint32_t dataLength = r.u32be(), mapLength = r.u32be();
            // The data area must start after the 16-byte header and lie inside the source.
            if (dataOffset < kForkHeaderSize || dataOffset > size || dataLength > size - dataOffset) return nullptr;
            // The map must hold its 28-byte header plus the two-byte type count.
            if (mapOffset > size || mapLength > size - mapOffset || mapLength < kMapHeaderSize + 2) return nullptr;
            // The type list offset sits 24 bytes into the map and counts from the map's start.
            r.seek(mapOffset + 24);
            const std::uint16_t typeListOffset = r.u16be();
            // Keeps the two-byte type count itself inside the map.
            if (typeListOffset > mapLength - 2) return nullptr;
            impl->dataStart = dataOffset;
            impl->dataLength = dataLength;
            impl->mapEnd = std::uint64_t{mapOffset} + mapLength;
            impl->typeList = std::uint64_t{mapOffset} + typeListOffset;
            r.seek(impl->typeList);
            const std::uint16_t countMinusOne = r.u16be();
            impl->typeCount = countMinusOne == 0xFFFF ? 0 : countMinusOne + 1u;  // 0xFFFF: an empty map
            // All type entries, 8 bytes each, must fit between the count and the map's end; 2
            // types need 16 bytes.
            if (impl->typeCount * kTypeEntrySize > impl->mapEnd - r.position()) return nullptr;
        } catch (const ReadError&) {
            return nullptr;
        }
        return impl;
    }

    // Looks only at the first type entry matching the type, then at its reference list; a matching
    // type without the ID ends the search with none.
    std::optional<std::string> find(ResType type, ResID id) const {
        try {
            ByteReader r(*source);
            r.seek(typeList + 2);
            for (std::uint32_t t = 0; t < typeCount; ++t) {
                const ResType entryType = r.u32be();
                const std::uint16_t countMinusOne = r.u16be();
                const std::uint16_t referencesOffset = r.u16be();
                if (entryType != type) continue;
                // Unlike the type count, the reference count has no empty encoding: 0 means one
                // reference.
                const std::uint64_t count = countMinusOne + 1u;
                // Reference list offsets count from the type list position, not from the map's
                // start.
                const std::uint64_t references = typeList + referencesOffset;
                if (references > mapEnd || count * kReferenceEntrySize > mapEnd - references) return std::nullopt;
                r.seek(references);
                for (std::uint64_t i = 0; i < count; ++i) {
                    const auto entryId = static_cast<ResID>(r.u16be());
                    r.skip(3);  // name offset, attributes
                    // The data offset is 24 bits, a byte and then a word: high byte 0x01 with word
                    // 0x0010 gives 65552.
                    const std::uint32_t dataOffset = std::uint32_t{r.u8()} << 16 | r.u16be();
                    r.skip(4);  // handle slot
                    if (entryId != id) continue;
                    // The four-byte length word must lie inside the data area.
                    if (dataOffset > dataLength || 4 > dataLength - dataOffset) return std::nullopt;
                    r.seek(dataStart + dataOffset);
                    const std::uint32_t length = r.u32be();
                    // The body must fit after its length word; with dataLength 100 and dataOffset
                    // 90, at most 6 bytes remain.
                    if (length > dataLength - dataOffset - 4) return std::nullopt;
                    return r.bytes(length);
                }
                return std::nullopt;
            }
        } catch (const ReadError&) {
        }
        return std::nullopt;
    }
};

ResourceFork::ResourceFork(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ResourceFork::ResourceFork(ResourceFork&&) noexcept = default;
ResourceFork& ResourceFork::operator=(ResourceFork&&) noexcept = default;
ResourceFork::~ResourceFork() = default;

std::optional<ResourceFork> ResourceFork::open(const std::filesystem::path& path) {
    // A sidecar whose fork is unreadable does not hide a good fork in the attribute.
    if (auto source = appleDoubleFork(path))
        if (auto impl = Impl::parse(std::move(source))) return ResourceFork(std::move(impl));
    if (auto source = attributeFork(path))
        if (auto impl = Impl::parse(std::move(source))) return ResourceFork(std::move(impl));
    return std::nullopt;
}

// Applies the same checks to fork bytes the caller already holds as open applies to a file's fork.
std::optional<ResourceFork> ResourceFork::fromBytes(std::string bytes) {
    auto impl = Impl::parse(std::make_unique<MemorySource>(std::move(bytes)));
    if (!impl) return std::nullopt;
    return ResourceFork(std::move(impl));
}

// impl_ is null in a moved-from object, so this must not be called after a move.
std::optional<std::string> ResourceFork::resource(ResType type, ResID id) const { return impl_->find(type, id); }

// ---- The Resource Manager calls ----------------------------------------------------------------

namespace {

// One entry of the open-file chain: the number handed to the caller and its parsed fork.
struct OpenResFile {
    ResFileRefNum refNum;
    std::shared_ptr<const ResourceFork> fork;
};

struct ResourceManagerState {
    std::vector<OpenResFile> chain;  // the last one is the current resource file
    OSErr lastError = noErr;
    // Where the search for a free number starts; numbers run from 1 to INT16_MAX and then wrap
    // back to 1.
    ResFileRefNum nextRefNum = 1;
};

// thread_local: each thread gets its own chain, error and numbering, made on its first call.
ResourceManagerState& state() {
    thread_local ResourceManagerState s;
    return s;
}

}  // namespace

// Only checks that something exists at the path; the ref keeps the path text, so FSOpenResFile
// looks again.
OSErr FSPathMakeRef(const char* path, FSRef* ref, bool* isDirectory) {
    struct stat st {};
    if (!path || !ref) return paramErr;
    if (::stat(path, &st) != 0) return fnfErr;
    ref->path = path;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return noErr;
}

ResFileRefNum FSOpenResFile(const FSRef& ref, std::int8_t permission) {
    auto& s = state();
    // Only read and current permission are accepted, since forks are only ever read.
    if (permission != fsRdPerm && permission != fsCurPerm) {
        s.lastError = permErr;
        return -1;
    }
    std::error_code ec;
    // Separates a missing file (fnfErr) from a present file without a usable fork (resFNotFound).
    if (!std::filesystem::exists(ref.path, ec)) {
        s.lastError = fnfErr;
        return -1;
    }
    auto fork = ResourceFork::open(ref.path);
    if (!fork) {
        s.lastError = resFNotFound;
        return -1;
    }
    // Starts at nextRefNum and skips numbers still open; with 1 and 2 open and nextRefNum 1, the
    // file gets 3 and nextRefNum becomes 4.
    ResFileRefNum refNum = s.nextRefNum;
    auto taken = [&](ResFileRefNum n) {
        for (const auto& f : s.chain)
            if (f.refNum == n) return true;
        return false;
    };
    while (taken(refNum)) refNum = refNum == INT16_MAX ? 1 : ResFileRefNum(refNum + 1);
    s.nextRefNum = refNum == INT16_MAX ? 1 : ResFileRefNum(refNum + 1);
    // Appending makes the new file the current one, searched first by GetResource.
    s.chain.push_back({refNum, std::make_shared<const ResourceFork>(std::move(*fork))});
    s.lastError = noErr;
    return refNum;
}

OSErr ResError() { return state().lastError; }

Handle GetResource(ResType type, ResID id) {
    auto& s = state();
    // Searching from newest to oldest lets a newer file hide a resource with the same type and ID
    // in an older one.
    for (auto it = s.chain.rbegin(); it != s.chain.rend(); ++it) {
        if (auto bytes = it->fork->resource(type, id)) {
            s.lastError = noErr;
            // The bytes go into a fresh shared string, so the Handle outlives CloseResFile.
            return std::make_shared<const std::string>(std::move(*bytes));
        }
    }
    s.lastError = resNotFound;
    return nullptr;
}

std::int64_t GetHandleSize(const Handle& handle) { return handle ? static_cast<std::int64_t>(handle->size()) : 0; }

// Removes the first entry with this number wherever it stands; the others keep their order, and
// the last one left becomes the current file.
void CloseResFile(ResFileRefNum refNum) {
    auto& s = state();
    for (auto it = s.chain.begin(); it != s.chain.end(); ++it) {
        if (it->refNum == refNum) {
            s.chain.erase(it);
            s.lastError = noErr;
            return;
        }
    }
    s.lastError = resFNotFound;
}

}  // namespace platform
