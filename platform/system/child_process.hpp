// Child processes of ours: what every one starts with, how long it may run, and how we wait for
// it. A child starts with no blocked signals, the default handling of the signals a parent may
// have ignored (so a time-out's kill and a closed pipe end it), and a process group of its own, so
// that a time-out can end everything it started.
#pragma once

#include <chrono>
#include <optional>
#include <thread>

#include <spawn.h>
#include <sys/types.h>

namespace platform {

class ChildSpawnAttributes {
public:
    ChildSpawnAttributes();
    ~ChildSpawnAttributes();
    ChildSpawnAttributes(const ChildSpawnAttributes&) = delete;
    ChildSpawnAttributes& operator=(const ChildSpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

// A time limit read from the environment: the variable's value in seconds (fractions allowed; the
// whole text must be the number), above 0 and at most a day, rounded up to the millisecond. Any
// other value, or none, gives the fallback. Read at each call, so tests can lower it.
std::chrono::milliseconds timeLimitFromEnvironment(const char* variable, std::chrono::milliseconds fallback);

// One child, watched until it is reaped. Waiting blocks on a descriptor that becomes readable when
// the child ends (its pidfd; where the kernel gives none, a pipe that a helper thread closes when it
// sees the child end without reaping it), never on a sleep-and-look loop; only the watch reaps.
class ChildWatch {
public:
    using Clock = std::chrono::steady_clock;

    // The child must be ours (spawned by this process) and not yet reaped.
    explicit ChildWatch(pid_t pid);
    // A child still running is killed with its process group and reaped: nothing outlives us.
    ~ChildWatch();
    ChildWatch(const ChildWatch&) = delete;
    ChildWatch& operator=(const ChildWatch&) = delete;

    pid_t pid() const { return pid_; }
    // Readable once the child has ended, for a poll() beside other descriptors.
    int endDescriptor() const { return fd_; }

    // What a wait does when the deadline comes before the child ends.
    enum class AtDeadline {
        KillGroup,  // kill the child's process group and the child, and reap it
        LetRun,     // leave it running (a program that hands over to another and may stay)
    };

    // Blocks until the child ends, then reaps it: its wait status. None when the deadline came
    // first; the child is then killed with its group and reaped, or left running.
    std::optional<int> wait(Clock::time_point deadline, AtDeadline atDeadline = AtDeadline::KillGroup);

    // Stops watching a child that is to run on: the watch no longer kills it when it goes. The
    // child stays ours and is reaped only when the process ends.
    void release();

    // Kills what is left of the child's process group (helpers it started) and, while it has not
    // been reaped, the child itself, which is then reaped.
    void killGroup();

private:
    int reap();

    pid_t pid_;
    int fd_ = -1;
    std::thread waiter_;  // only without a pidfd
    bool reaped_ = false;
    bool released_ = false;
    int status_ = 0;
};

}  // namespace platform
