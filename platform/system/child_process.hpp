// What every child process of ours starts with: no blocked signals, the default handling of the
// signals a parent may have ignored (so a time-out's SIGTERM and a closed pipe end it), and a
// process group of its own, so that a time-out can end everything it started.
#pragma once

#include <spawn.h>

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

}  // namespace platform
