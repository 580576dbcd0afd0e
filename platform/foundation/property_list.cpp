#include "platform/foundation/property_list.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/property_list_formats.hpp"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> readWholeFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            if (n == 0) {
                out = std::move(bytes);
                break;
            }
            bytes.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return out;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::optional<Value> propertyListFromData(std::string_view bytes) {
    if (bytes.substr(0, plist_detail::kBinaryMagic.size()) == plist_detail::kBinaryMagic)
        return plist_detail::readBinary(bytes);
    return plist_detail::readXML(bytes);
}

std::optional<Value> propertyListFromFile(const fs::path& path) {
    auto bytes = readWholeFile(path);
    if (!bytes) return std::nullopt;
    return propertyListFromData(*bytes);
}

std::optional<Dictionary> dictionaryFromPropertyListFile(const fs::path& path) {
    auto root = propertyListFromFile(path);
    if (!root || !root->dictionary()) return std::nullopt;
    return *root->dictionary();
}

std::optional<std::string> dataFromPropertyList(const Value& root, PropertyListFormat format) {
    return format == PropertyListFormat::XML ? plist_detail::writeXML(root) : plist_detail::writeBinary(root);
}

bool writePropertyListFile(const Value& root, const fs::path& path, PropertyListFormat format) {
    auto bytes = dataFromPropertyList(root, format);
    if (!bytes) return false;
    // Written beside the target and renamed over it, so that a reader never sees half a file and
    // a failed write leaves the old one in place.
    std::string tmp = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    // A replaced file keeps its permissions (a private preferences file stays private).
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    const bool ok = writeAll(fd, *bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
