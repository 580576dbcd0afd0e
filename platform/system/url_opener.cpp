#include "platform/system/url_opener.hpp"

#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/url_loading.hpp"
#include "platform/system/child_process.hpp"

extern char** environ;

namespace platform {

bool openURL(const URL& url) {
    if (!isWebURL(url)) return false;
    std::string program = "xdg-open";
    std::string address = url.text;
    char* argv[] = {program.data(), address.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Whatever the opener prints goes to our error stream, never to an output that carries data.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    ChildSpawnAttributes attributes;
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, attributes.get(), argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;

    ChildWatch opener(pid);
    const auto status = opener.wait(ChildWatch::Clock::now() + kURLOpenerWaitLimit, ChildWatch::AtDeadline::LetRun);
    if (!status) {
        // Still running at the limit: it has handed the address over and stays, as some do.
        opener.release();
        return true;
    }
    return WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace platform
