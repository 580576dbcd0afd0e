#include "platform/system/child_process.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr double kMaxTimeLimitSeconds = std::chrono::duration<double>(kLongestTimeLimit).count();

// The children's deadline as steady-clock ticks; the smallest value means none.
std::atomic<ChildWatch::Clock::rep> gChildrenDeadline{ChildWatch::Clock::duration::min().count()};

// The pidfds of the watched children, for endChildrenForGood. A watch takes its pidfd out before
// closing it, under the same lock, so a descriptor here always names its child: a signal sent
// through it can never reach another process that took over the number.
std::mutex gWatchedMutex;
std::vector<int> gWatchedPidfds;
// Set under the lock, so that a watch made at the same time is either killed here or kills itself.
std::atomic<bool> gChildrenCalledOff{false};

void killThroughPidfd(int pidfd) { ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0); }

// The file a program name stands for: a name with a slash as it is, else the first executable
// regular file of that name in PATH (or the system's usual folders without one).
std::optional<std::string> executablePath(const std::string& program) {
    auto runnable = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string::npos) return runnable(program) ? std::optional(program) : std::nullopt;
    const char* path = std::getenv("PATH");
    std::string_view folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        if (folder.empty()) continue;  // an empty entry would mean the current folder: never
        std::string candidate = std::string(folder) + "/" + program;
        if (runnable(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

int millisecondsUntil(ChildWatch::Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ChildWatch::Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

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
        pidfd_ = true;
        const std::lock_guard lock(gWatchedMutex);
        gWatchedPidfds.push_back(fd_);
        if (gChildrenCalledOff) killThroughPidfd(fd_);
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
    if (pidfd_) {
        const std::lock_guard lock(gWatchedMutex);
        std::erase(gWatchedPidfds, fd_);
    }
    if (fd_ >= 0) ::close(fd_);
}

void ChildWatch::release() {
    released_ = true;
    if (pidfd_) {  // a child meant to run on is not called off with the others
        const std::lock_guard lock(gWatchedMutex);
        std::erase(gWatchedPidfds, fd_);
    }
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

pid_t spawnChild(const ChildProgram& child) {
    if (gChildrenCalledOff) return -1;
    const std::optional<std::string> program = executablePath(child.program);
    if (!program || child.arguments.empty()) return -1;
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<char*> argv, envp;
    for (const std::string& a : child.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : child.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // What each of the child's descriptors is to be: ours, or -1 for the null device.
    std::vector<ChildProgram::Handed> plan = {
        {child.standardInput, 0}, {child.standardOutput, 1}, {child.standardError, 2}};
    for (const ChildProgram::Handed& h : child.handed) {
        if (h.at <= 2 || h.ours < 0) return -1;
        for (const ChildProgram::Handed& p : plan)
            if (p.at == h.at) return -1;
        plan.push_back(h);
    }
    constexpr std::size_t kMostDescriptors = 16;
    if (plan.size() > kMostDescriptors) return -1;
    int firstFree = 3;  // above every number the child is given
    for (const ChildProgram::Handed& p : plan) firstFree = std::max(firstFree, p.at + 1);
    struct rlimit files {};
    const int highest = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                            ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                            : 1 << 20;
    struct rlimit addressSpace {};
    struct rlimit fileSize {};
    addressSpace.rlim_cur = addressSpace.rlim_max = child.addressSpaceBytes;
    fileSize.rlim_cur = fileSize.rlim_max = child.fileSizeBytes;
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigset_t none;
    sigemptyset(&none);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid != 0) return pid < 0 ? -1 : pid;
    // The child. The parent-death signal is set before looking at the parent, so a parent that
    // ended in between is seen here rather than missed.
    if (child.tied) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    } else if (::setpgid(0, 0) != 0) {
        ::_exit(127);
    }
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGXFSZ}) ::sigaction(signal, &byDefault, nullptr);
    // Every given descriptor, and the null device, goes above the numbers the child is given
    // first: one of them may have a number that another is to take.
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || (null = ::fcntl(null, F_DUPFD, firstFree)) < 0) ::_exit(127);
    int moved[kMostDescriptors];
    for (std::size_t i = 0; i < plan.size(); ++i) {
        moved[i] = plan[i].ours < 0 ? null : ::fcntl(plan[i].ours, F_DUPFD, firstFree);
        if (moved[i] < 0) ::_exit(127);
    }
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (::dup2(moved[i], plan[i].at) < 0) ::_exit(127);
    // Then nothing else: the numbers below firstFree that were given nothing, and all above.
    for (int fd = 3; fd < firstFree; ++fd) {
        bool given = false;
        for (const ChildProgram::Handed& p : plan) given = given || p.at == fd;
        if (!given) ::close(fd);
    }
    if (::close_range(static_cast<unsigned>(firstFree), ~0U, 0) != 0)
        for (int fd = firstFree; fd < highest; ++fd) ::close(fd);
    if (!child.workingFolder.empty() && ::chdir(child.workingFolder.c_str()) != 0) ::_exit(127);
    if (child.addressSpaceBytes != 0 && ::setrlimit(RLIMIT_AS, &addressSpace) != 0) ::_exit(127);
    if (child.fileSizeBytes != 0 && ::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) ::_exit(127);
    ::execve(program->c_str(), argv.data(), envp.data());
    ::_exit(127);
}

std::vector<std::string> environmentWithTemporaryFolder(const std::filesystem::path& folder) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const bool temporary = entry.starts_with("TMPDIR=") || entry.starts_with("TEMP=") || entry.starts_with("TMP=");
        if (folder.empty() || !temporary) env.emplace_back(entry);
    }
    if (!folder.empty()) env.push_back("TMPDIR=" + folder.string());
    return env;
}

void endChildrenForGood(std::chrono::milliseconds patience) {
    const auto deadline = ChildWatch::Clock::now() + patience;
    const std::lock_guard lock(gWatchedMutex);
    gChildrenCalledOff = true;
    std::vector<pollfd> running;
    for (int pidfd : gWatchedPidfds) {
        killThroughPidfd(pidfd);
        running.push_back({pidfd, POLLIN, 0});
    }
    // A pidfd turns readable when its child ends; the ones that have are taken off the list.
    while (!running.empty()) {
        const int n = ::poll(running.data(), running.size(), millisecondsUntil(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        std::erase_if(running, [](const pollfd& p) { return p.revents != 0; });
    }
}

void setChildrenDeadline(std::optional<ChildWatch::Clock::time_point> deadline) {
    gChildrenDeadline.store(deadline ? deadline->time_since_epoch().count() : ChildWatch::Clock::duration::min().count(),
                            std::memory_order_relaxed);
}

std::optional<ChildWatch::Clock::time_point> childrenDeadline() {
    const auto ticks = gChildrenDeadline.load(std::memory_order_relaxed);
    if (ticks == ChildWatch::Clock::duration::min().count()) return std::nullopt;
    return ChildWatch::Clock::time_point(ChildWatch::Clock::duration(ticks));
}

void ChildWatch::killGroup() {
    ::kill(-pid_, SIGKILL);
    if (reaped_) return;
    ::kill(pid_, SIGKILL);
    reap();
}

}  // namespace platform
