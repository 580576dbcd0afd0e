#include "platform/foundation/file_io.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>  // renameat2

namespace platform {

namespace fs = std::filesystem;

namespace {

// Links followed before a destination counts as a loop; the system's own limit.
constexpr int kMaxLinkHops = 40;
// Temporary names are "." + up to this much of the target's name + ".XXXXXX", within NAME_MAX.
constexpr std::size_t kMaxTemporaryStem = 200;
// The random characters mkdtemp puts after a temporary folder's prefix.
constexpr std::size_t kRandomCharacters = 6;
// Passes at removing a folder that others are changing at the same time.
constexpr int kMaxRemovalPasses = 8;
// Tries at making a fresh folder that a sweep of abandoned ones took before it was held.
constexpr int kMaxFolderAttempts = 4;

// The prefix of a temporary name beside the target, before the random characters.
std::string temporaryPrefix(const fs::path& target) {
    return "." + target.filename().string().substr(0, kMaxTemporaryStem) + ".";
}

fs::path folderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// The mkstemp/mkdtemp pattern of a temporary name beside the target.
std::string temporaryPattern(const fs::path& target) {
    return (folderOf(target) / (temporaryPrefix(target) + "XXXXXX")).string();
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

fs::path temporaryBase() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : base;
}

// The process's file-creation mask, read without changing it (umask() would, for a moment, for
// every thread).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            try {
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            } catch (const std::exception&) {
                break;
            }
        }
    }
    return 022;
}

// The path a chain of symbolic links ends at, whether or not anything is there; none for a loop.
std::optional<fs::path> resolveLinks(fs::path path) {
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const fs::path link = fs::read_symlink(path, ec);
        if (ec) return std::nullopt;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return std::nullopt;
}

bool readInto(int fd, std::string& out, std::uint64_t limit) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (static_cast<std::uint64_t>(n) > limit - out.size()) return false;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// A fresh folder made from a mkdtemp pattern and held: an exclusive lock on an open descriptor of
// it. A sweep of abandoned folders in another process may find the folder unheld in the moment
// before it is held. One that has taken its lock and removed it leaves it unlinked, which shows
// once it is held: it is given up. One that holds its lock still (it may be stopped there, Ctrl-Z)
// keeps it: the lock is asked for without waiting, and another name is tried. Once held, no sweep
// can start on it. Where the file system keeps no locks, sweeps cannot lock it either and leave it
// alone: the folder is kept, unheld.
struct HeldFolder {
    std::string path;
    int fd = -1;
};

std::optional<HeldFolder> makeHeldFolder(const std::string& pattern) {
    for (int attempt = 0; attempt < kMaxFolderAttempts; ++attempt) {
        std::string path = pattern;
        if (!::mkdtemp(path.data())) return std::nullopt;
        if (gBeforeHoldingFreshFolder) gBeforeHoldingFreshFolder(path.c_str());
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            ::rmdir(path.c_str());  // unless a sweep has removed it already
            continue;
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        struct stat st {};
        if ((locked == 0 || errno != EWOULDBLOCK) && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return HeldFolder{std::move(path), fd};
        ::close(fd);
    }
    return std::nullopt;
}

// Whether the name is the prefix and the six letters or digits that mkdtemp puts after it.
bool isTemporaryName(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + kRandomCharacters && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Removes the folders in base named prefix + six random characters that nobody holds. Only real
// folders of this user: each is opened without following a link and only as a folder, and
// whatever the name leads to is looked at through that descriptor from here on. Locks are asked
// for without waiting.
void removeAbandonedFolders(const fs::path& base, std::string_view prefix) {
    DIR* folder = ::opendir(base.c_str());
    if (!folder) return;
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (!isTemporaryName(name, prefix)) continue;
        const int fd = ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == user && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            removeFolderOpenOn(fd, base / name);
        ::close(fd);
    }
    ::closedir(folder);
}

// The writes under way in this process: each writer's temporary file or folder, from its making
// to its commit or discard. Every making, creating inside, putting in place and taking back
// happens under the lock, which the thread that calls the writes off takes for good: nothing is
// made after that, and nothing half put in place is taken back. Never destroyed, so that the
// process can end while that thread holds it.
struct UnfinishedWrites {
    struct Entry {
        int fd;  // the writer's descriptor of it, which tells it from whatever else takes its name
        std::string path;
        bool folder;
    };
    std::mutex lock;
    std::vector<Entry> entries;

    void add(int fd, std::string path, bool folder) { entries.push_back({fd, std::move(path), folder}); }
    void remove(int fd) {
        std::erase_if(entries, [fd](const Entry& e) { return e.fd == fd; });
    }
};

UnfinishedWrites& unfinishedWrites() {
    static auto* writes = new UnfinishedWrites;
    return *writes;
}

}  // namespace

int openRegularFileForReading(const fs::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<std::string> readWholeFile(const fs::path& path, std::uint64_t maxBytes) {
    const int fd = openRegularFileForReading(path);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) <= maxBytes) {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        if (readInto(fd, bytes, maxBytes)) out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

std::optional<std::string> readFileHead(const fs::path& path, std::size_t count) {
    const int fd = openRegularFileForReading(path);
    if (fd < 0) return std::nullopt;
    std::string bytes(count, '\0');
    std::size_t have = 0;
    bool ok = true;
    while (have < count) {
        const ssize_t n = ::read(fd, bytes.data() + have, count - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    bytes.resize(have);
    return bytes;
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

AtomicFileWriter::AtomicFileWriter(const fs::path& destination, Durability durability, DestinationName name)
    : durability_(durability), name_(name) {
    errno = EINVAL;
    if (destination.empty() || !destination.has_filename()) return;
    struct stat st {};
    if (name_ == DestinationName::Derived) {
        // The name itself is the target: whatever holds it is replaced by the rename, never
        // opened. Only a folder cannot be replaced so.
        target_ = destination;
        if (::lstat(target_.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                errno = EISDIR;
                return;
            }
            if (S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return;
        }
    } else {
        const std::optional<fs::path> resolved = resolveLinks(destination);
        if (!resolved) {
            errno = ELOOP;
            return;
        }
        target_ = *resolved;
        if (::stat(target_.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
                // A device or a pipe: written where it is.
                fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
                return;
            }
            // Renaming over a file only needs the folder to be writable; the file's own permission
            // is what a redirection asks, so it is asked here too.
            if (S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return;
        }
    }
    std::string pattern = temporaryPattern(target_);
    UnfinishedWrites& writes = unfinishedWrites();
    const std::lock_guard held(writes.lock);
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return;
    fd_ = fd;
    writes.add(fd_, pattern, false);
    temporary_ = std::move(pattern);
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

void AtomicFileWriter::discard() {
    const int error = errno;
    if (!temporary_.empty()) {
        UnfinishedWrites& writes = unfinishedWrites();
        const std::lock_guard held(writes.lock);
        ::unlink(temporary_.c_str());
        writes.remove(fd_);
        temporary_.clear();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    errno = error;
}

bool AtomicFileWriter::commit(std::string_view bytes) {
    if (fd_ < 0) return false;
    if (temporary_.empty()) {  // a device or pipe
        const bool ok = writeAll(fd_, bytes);
        return ::close(std::exchange(fd_, -1)) == 0 && ok;
    }
    // The mode is read now rather than when the writer was made: a file that appeared in the
    // meantime is the one being replaced. A derived name keeps only a regular file's mode, never
    // that of what a link there leads to.
    struct stat old {};
    const bool oldFile =
        (name_ == DestinationName::Derived ? ::lstat(target_.c_str(), &old) : ::stat(target_.c_str(), &old)) == 0 &&
        S_ISREG(old.st_mode);
    const mode_t mode = oldFile ? (old.st_mode & 07777) : (0666 & ~currentUmask());
    bool ok = writeAll(fd_, bytes) && ::fchmod(fd_, mode) == 0 &&
              (durability_ == Durability::Unsynced || ::fsync(fd_) == 0);
    UnfinishedWrites& writes = unfinishedWrites();
    const std::lock_guard held(writes.lock);
    writes.remove(fd_);
    ok = ::close(std::exchange(fd_, -1)) == 0 && ok;
    ok = ok && ::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        errno = error;
    }
    temporary_.clear();
    return ok;
}

bool writeFileAtomically(const fs::path& destination, std::string_view bytes, Durability durability,
                         DestinationName name) {
    AtomicFileWriter writer(destination, durability, name);
    return writer.isOpen() && writer.commit(bytes);
}

AtomicFolderWriter::AtomicFolderWriter(const fs::path& destination) : destination_(destination) {
    if (destination.empty() || !destination.has_filename()) return;
    // What an earlier writer to this destination was killed (SIGKILL, a crash of the machine)
    // before it could take back.
    removeAbandonedFolders(folderOf(destination), temporaryPrefix(destination));
    UnfinishedWrites& writes = unfinishedWrites();
    const std::lock_guard held(writes.lock);
    std::optional<HeldFolder> folder = makeHeldFolder(temporaryPattern(destination));
    if (!folder) return;
    fd_ = folder->fd;
    path_ = folder->path;
    writes.add(fd_, std::move(folder->path), true);
}

AtomicFolderWriter::~AtomicFolderWriter() { discard(); }

void AtomicFolderWriter::discard() {
    if (fd_ < 0) return;
    UnfinishedWrites& writes = unfinishedWrites();
    const std::lock_guard held(writes.lock);
    removeFolderOpenOn(fd_, path_);
    writes.remove(fd_);
    ::close(std::exchange(fd_, -1));
    path_.clear();
}

bool AtomicFolderWriter::commit() {
    if (fd_ < 0) return false;
    if (::fchmod(fd_, 0777 & ~currentUmask()) != 0) {
        discard();
        return false;
    }
    UnfinishedWrites& writes = unfinishedWrites();
    const std::lock_guard held(writes.lock);
    const std::string built = path_.string();
    const char* destination = destination_.c_str();
    bool placed = false;
    std::error_code ec;
    // Exchanging the two names puts the new folder in place and the old result where the new one
    // was built, to be removed from there. With nothing at the destination a plain move does.
    if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, destination, RENAME_EXCHANGE) == 0) {
        placed = true;
        fs::remove_all(built, ec);  // the old result; a link there is removed, not followed
    } else if (errno == ENOENT) {
        placed = ::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, destination, RENAME_NOREPLACE) == 0 ||
                 (errno == EINVAL && ::rename(built.c_str(), destination) == 0);
    } else if (errno == EINVAL || errno == ENOSYS) {
        // A file system that cannot exchange names: the old result is moved aside, and put back
        // when the new folder cannot take its place. For that moment neither is there.
        const std::string aside = built + "-old";
        const bool movedAside = ::rename(destination, aside.c_str()) == 0;
        placed = ::rename(built.c_str(), destination) == 0;
        if (movedAside && placed) fs::remove_all(aside, ec);
        if (movedAside && !placed) ::rename(aside.c_str(), destination);
    }
    if (!placed) removeFolderOpenOn(fd_, path_);
    writes.remove(fd_);
    ::close(std::exchange(fd_, -1));
    path_.clear();
    return placed;
}

int createFileInFolderBeingBuilt(const fs::path& path) {
    UnfinishedWrites& writes = unfinishedWrites();
    const std::lock_guard held(writes.lock);
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

void callOffWrites() {
    UnfinishedWrites& writes = unfinishedWrites();
    writes.lock.lock();  // for good: see UnfinishedWrites
    for (const UnfinishedWrites::Entry& e : writes.entries) {
        if (e.folder) {
            removeFolderOpenOn(e.fd, e.path);
            continue;
        }
        struct stat held {}, named {};
        if (::fstat(e.fd, &held) == 0 && ::lstat(e.path.c_str(), &named) == 0 && sameFile(held, named))
            ::unlink(e.path.c_str());
    }
    writes.entries.clear();
}

TemporaryFolder::TemporaryFolder(std::string_view prefix) {
    std::optional<HeldFolder> folder = makeHeldFolder((temporaryBase() / (std::string(prefix) + "XXXXXX")).string());
    if (!folder) return;
    fd_ = folder->fd;
    path_ = std::move(folder->path);
}

TemporaryFolder::~TemporaryFolder() {
    if (fd_ < 0) return;
    removeFolderOpenOn(fd_, path_);  // while still held, so no sweep takes part
    ::close(fd_);
}

bool removeFolderOpenOn(int descriptor, const fs::path& path) {
    struct stat held {};
    if (::fstat(descriptor, &held) != 0) return false;
    // Another process or thread clearing up inside the folder at the same moment (a request's
    // scratch folder going with its drawing) can make one pass fail on an entry that vanished
    // under it: the next pass finds it gone.
    for (int pass = 0; pass < kMaxRemovalPasses; ++pass) {
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || !S_ISDIR(named.st_mode) || !sameFile(held, named)) return pass > 0;
        std::error_code ec;
        fs::remove_all(path, ec);  // removes links, never follows them
        if (!ec) return true;
    }
    return false;
}

void removeAbandonedTemporaryFolders(std::string_view prefix) { removeAbandonedFolders(temporaryBase(), prefix); }

void (*gBeforeHoldingFreshFolder)(const char* path) = nullptr;

void FileDescriptor::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

}  // namespace platform
