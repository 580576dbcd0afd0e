#include "platform/system/child_process.hpp"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr double kMaxTimeLimitSeconds = 86400;

// Milliseconds until the deadline, rounded up so that a wait never wakes just before it; 0 once it
// has passed.
int millisecondsUntil(ChildWatch::Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ChildWatch::Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

}  // namespace

ChildSpawnAttributes::ChildSpawnAttributes() {
    posix_spawnattr_init(&attr_);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setpgroup(&attr_, 0);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

ChildSpawnAttributes::~ChildSpawnAttributes() { posix_spawnattr_destroy(&attr_); }

std::chrono::milliseconds timeLimitFromEnvironment(const char* variable, std::chrono::milliseconds fallback) {
    const char* text = std::getenv(variable);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > kMaxTimeLimitSeconds)
        return fallback;
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

ChildWatch::ChildWatch(pid_t pid) : pid_(pid) {
    // Through syscall(): the C library's own declaration lacks C linkage in this Debian release.
    fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd_ >= 0) {
        ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
        return;
    }
    fd_ = -1;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    fd_ = ends[0];
    const int signal = ends[1];
    // WNOWAIT sees the end without reaping, so the child stays ours to reap in wait().
    waiter_ = std::thread([pid, signal] {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        ::close(signal);
    });
}

ChildWatch::~ChildWatch() {
    if (!reaped_ && !released_) killGroup();
    if (waiter_.joinable()) waiter_.join();
    if (fd_ >= 0) ::close(fd_);
}

void ChildWatch::release() {
    released_ = true;
    // The helper thread waits for an end that may be far off; it closes its own end of the pipe.
    if (waiter_.joinable()) waiter_.detach();
}

int ChildWatch::reap() {
    if (!reaped_) {
        int status = 0;
        pid_t r;
        while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        status_ = r == pid_ ? status : -1;
        reaped_ = true;
        if (waiter_.joinable()) waiter_.join();
    }
    return status_;
}

std::optional<int> ChildWatch::wait(Clock::time_point deadline, AtDeadline atDeadline) {
    if (reaped_) return status_;
    if (fd_ < 0) {  // nothing to wait on: the deadline cannot be kept, so do not wait at all
        if (atDeadline == AtDeadline::KillGroup) killGroup();
        return std::nullopt;
    }
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int n = ::poll(&p, 1, millisecondsUntil(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) return reap();
        if (n == 0 && Clock::now() < deadline) continue;
        if (atDeadline == AtDeadline::KillGroup) killGroup();
        return std::nullopt;
    }
}

void ChildWatch::killGroup() {
    ::kill(-pid_, SIGKILL);
    if (reaped_) return;
    ::kill(pid_, SIGKILL);
    reap();
}

}  // namespace platform
