/*
 * Answers where home, the Library folders and the executable live, and reads file attributes. The
 * environment comes first: HOME and MACOS_LOCAL_LIBRARY, when set and non-empty, win over the
 * password database and "/Library", and they are read afresh on every call. Returned folder texts
 * drop their trailing slashes but keep a lone root.
 */
#include "platform/foundation/paths.hpp"

#include <cstdlib>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A lone "/" is kept so that root stays root: "///" gives "/", and "/home/u/" gives "/home/u".
std::string withoutTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// The password database's home folder of a user (by name, or the current user with none).
std::optional<std::string> passwordHome(const char* name) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit, so a fixed 16384 bytes is used instead.
    std::vector<char> buf(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct passwd pw {};
    struct passwd* found = nullptr;
    const int rc = name ? getpwnam_r(name, &pw, buf.data(), buf.size(), &found)
                        : getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found);
    // Any nonzero result, a missing record, or an empty home folder gives none.
    if (rc != 0 || !found || !found->pw_dir || !*found->pw_dir) return std::nullopt;
    return withoutTrailingSlashes(found->pw_dir);
}

Date dateOf(std::int64_t seconds, std::uint32_t nanoseconds) {
    // The nanoseconds become a fraction of a second: 5 s and 500000000 ns give 5.5.
    return Date::fromUnix(static_cast<double>(seconds) + nanoseconds / 1e9);
}

}  // namespace

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return withoutTrailingSlashes(home);
    // Without a home in HOME or the password database, "/" is used.
    return passwordHome(nullptr).value_or("/");
}

std::string stringByExpandingTildeInPath(std::string_view path) {
    if (path.empty() || path[0] != '~') return std::string(path);
    const std::size_t slash = path.find('/');
    // For "~bob/docs" the slash is at 4, so user is "bob" and rest is "/docs"; for "~" alone, user
    // and rest are both empty.
    const std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
    std::string home;
    if (user.empty()) {
        home = homeDirectory();
    } else {
        auto h = passwordHome(std::string(user).c_str());
        // An unknown user leaves the text unexpanded.
        if (!h) return std::string(path);
        home = *h;
    }
    // With home "/", "~/x" gives "/x" rather than "//x".
    if (home == "/" && !rest.empty()) return std::string(rest);
    return home + std::string(rest);
}

std::filesystem::path userLibraryDirectory() { return std::filesystem::path(homeDirectory()) / "Library"; }

std::optional<std::filesystem::path> executableFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe.parent_path();
}

std::filesystem::path localLibraryDirectory() {
    if (const char* local = std::getenv("MACOS_LOCAL_LIBRARY"); local && *local) return withoutTrailingSlashes(local);
    return "/Library";
}

// Only NSLibraryDirectory is answered; any other directory gives an empty list. The user entry
// comes before the local one, and without expandTilde it is the literal "~/Library".
std::vector<std::string> NSSearchPathForDirectoriesInDomains(SearchPathDirectory directory, SearchPathDomainMask domains,
                                                             bool expandTilde) {
    std::vector<std::string> out;
    if (directory != NSLibraryDirectory) return out;
    if (domains & NSUserDomainMask) out.push_back(expandTilde ? userLibraryDirectory().string() : "~/Library");
    if (domains & NSLocalDomainMask) out.push_back(localLibraryDirectory().string());
    return out;
}

std::optional<FileAttributes> attributesOfItemAtPath(const std::filesystem::path& path) {
    struct statx st {};
    // statx is not told to stay on links, so a symbolic link reports its target; an empty path or
    // any failure gives none.
    if (path.empty() || statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return std::nullopt;
    FileAttributes a;
    a.isDirectory = S_ISDIR(st.stx_mode);
    a.size = st.stx_size;
    a.modificationDate = dateOf(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    // Not every file system reports a birth time; without one, the creation date repeats the
    // modification date.
    a.creationDate = (st.stx_mask & STATX_BTIME) ? dateOf(st.stx_btime.tv_sec, st.stx_btime.tv_nsec) : a.modificationDate;
    return a;
}

bool fileExistsAtPath(const std::filesystem::path& path, bool* isDirectory) {
    auto a = attributesOfItemAtPath(path);
    // isDirectory may be null; when given, it is set to false for a missing path.
    if (isDirectory) *isDirectory = a && a->isDirectory;
    return a.has_value();
}

}  // namespace platform
