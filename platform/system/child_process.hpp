// Child processes of ours: what every one starts with, how long it may run, and how we wait for
// it. A child starts with no blocked signals, the default handling of the signals a parent may
// have ignored (so a time-out's kill, a closed pipe and a file-size limit end it), a process group
// of its own unless it is tied to us (see ChildProgram), so that a time-out can end everything it
// started, and only the descriptors handed to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace platform {

// The longest time limit we allow anything: a day. Whatever asks for more (a setting, a request)
// gets this or its fallback, so that no deadline computed from a limit can overflow.
inline constexpr std::chrono::milliseconds kLongestTimeLimit{86'400'000};

// A time limit read from the environment: the variable's value in seconds (fractions allowed; the
// whole text must be the number), above 0 and at most kLongestTimeLimit, rounded up to the
// millisecond. Any other value, or none, gives the fallback. Read at each call, so tests can lower it.
std::chrono::milliseconds timeLimitFromEnvironment(const char* variable, std::chrono::milliseconds fallback);

// Milliseconds until the deadline as poll() takes them: rounded up, so that a wait never wakes just
// before the deadline and spins; 0 once it has passed.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline);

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
    bool pidfd_ = false;  // fd_ is the child's pidfd (else the helper thread's pipe)
    std::thread waiter_;  // only without a pidfd
    bool reaped_ = false;
    bool released_ = false;
    int status_ = 0;
};

// A child of ours, started without a shell. Beyond the set-up every child gets, it starts with
// only the descriptors given here (its standard input, output and error, /dev/null where none is
// given, and the ones handed over at fixed numbers): every other descriptor of ours stays behind,
// whether or not it was opened close-on-exec.
//
// A tied child must not outlive the work that started it (an interpreter run over untrusted
// input): it stays in our process group, so whoever ends our group (the Quick Look client at its
// deadline) ends it too, and it gets SIGKILL when the thread that started it ends (the
// parent-death signal), so it cannot linger as an orphan. Any other child gets a process group of
// its own, so that a time-out can end everything it started, and lives on when we end, to clean up
// after us if it is made to (the Quick Look service, when its client has been killed).
struct ChildProgram {
    // A descriptor of ours that the child finds at the number `at` (above 2).
    struct Handed {
        int ours;
        int at;
    };
    std::string program;                 // a path, or a name looked up in PATH
    std::vector<std::string> arguments;  // the whole argument vector, the program's name first
    std::vector<std::string> environment;
    bool tied = true;
    // Its address space, so that a program that allocates without end fails instead of growing.
    std::uint64_t addressSpaceBytes = 0;  // 0: no limit
    // The largest file it may write (RLIMIT_FSIZE; a pipe or a device is not a file): a write past
    // it ends the child with SIGXFSZ. 0: no limit.
    std::uint64_t fileSizeBytes = 0;
    int standardInput = -1;   // -1: /dev/null
    int standardOutput = -1;  // -1: /dev/null
    int standardError = -1;   // -1: /dev/null
    std::vector<Handed> handed = {};
    std::filesystem::path workingFolder = {};  // empty: ours
};
// Its process id (to be watched by a ChildWatch), or -1 when it could not be started. Nothing is
// allocated between fork and exec.
pid_t spawnChild(const ChildProgram& child);

// This process's environment with a child's temporary files sent into the folder (TMPDIR, and no
// TEMP or TMP), so that they go with the folder even when the child is killed before it can remove
// them. With no folder (an empty path), the environment as it is.
std::vector<std::string> environmentWithTemporaryFolder(const std::filesystem::path& folder);

// Calls off every child of this process for good: each child a ChildWatch watches is killed, a
// child watched from now on is killed as its watch is made, and spawnChild starts no more.
// Returns once the killed children have ended, or after `patience`, so that nothing they were
// writing is still being written when the caller cleans up after them. For a process whose work
// has been called off from outside (the Quick Look service whose client has gone). Children
// watched without a pidfd are not waited for: their process group's end has to take them.
void endChildrenForGood(std::chrono::milliseconds patience);

// The time by which this process must be done with every child it starts. A process that has to
// answer by a deadline (the Quick Look service) sets it; code that starts children waits no later.
// None (the default): no such time.
void setChildrenDeadline(std::optional<ChildWatch::Clock::time_point> deadline);
std::optional<ChildWatch::Clock::time_point> childrenDeadline();

}  // namespace platform
