#include "platform/system/url_opener.hpp"

#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/url_loading.hpp"
#include "platform/system/child_process.hpp"

namespace platform {

bool openURL(const URL& url) {
    if (!isWebURL(url)) return false;
    // Not tied to us: an opener may stay with the browser it starts. Whatever it prints goes to
    // our error stream, never to an output that carries data.
    const int ourError = ::fcntl(STDERR_FILENO, F_GETFD) >= 0 ? STDERR_FILENO : -1;
    const pid_t pid = spawnChild({.program = "xdg-open",
                                  .arguments = {"xdg-open", url.text},
                                  .environment = environmentWithTemporaryFolder({}),
                                  .tied = false,
                                  .standardOutput = ourError,
                                  .standardError = ourError});
    if (pid < 0) return false;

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
