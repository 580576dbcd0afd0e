// Running another program the way the benchmarks time it: as its own process, from spawn to exit,
// its errors thrown away; or for what it writes, when a benchmark reads a fact from another tool.
// Every program a benchmark starts starts here.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// How a program runs; what is left empty is as ours, but for standard input and output, which are
// the null device.
struct ProgramSetup {
    // "NAME=value" entries, each in place of our variable of that name (added where we have none;
    // of two with one name, the later). A program's getenv finds the first entry of a name, so one
    // added after ours would go unseen, and the program would run in another setup than the
    // benchmark says.
    std::vector<std::string> environment = {};
    // The program gets those entries alone, none of ours (as the service starts gs).
    bool environmentAlone = false;
    std::filesystem::path workingFolder = {};
    std::filesystem::path standardInput = {};   // a file it reads
    std::filesystem::path standardOutput = {};  // a file it writes, made or emptied first
};

// Our environment with the entries in place of ours.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& entries) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& entry : entries) {
        const std::string name = entry.substr(0, entry.find('=')) + "=";
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
        env.push_back(entry);
    }
    return env;
}

struct ProgramRun {
    bool started = false;
    bool exitedZero = false;
    double seconds = 0;
    long peakKB = 0;  // the largest single process among it and those it waited for
};

namespace detail {

// A program started as the setup says, its standard output on `output` when that is a descriptor
// of ours. `startedAt` is taken just before the spawn, so what is made for it is not timed.
inline pid_t start(std::vector<std::string> argv, const ProgramSetup& setup, int output,
                   std::chrono::steady_clock::time_point& startedAt) {
    std::vector<std::string> env = setup.environmentAlone ? setup.environment : environmentWith(setup.environment);
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const auto orNull = [](const std::filesystem::path& p) { return p.empty() ? "/dev/null" : p.c_str(); };

    // The files are opened before the change of folder, so relative names are taken from ours.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, orNull(setup.standardInput), O_RDONLY, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, orNull(setup.standardOutput), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!setup.workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.workingFolder.c_str());
    pid_t pid = -1;
    startedAt = std::chrono::steady_clock::now();
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

}  // namespace detail

// Runs argv[0] (searched in PATH) and waits for its end.
inline ProgramRun runProgram(std::vector<std::string> argv, const ProgramSetup& setup = {}) {
    ProgramRun run;
    std::chrono::steady_clock::time_point start;
    const pid_t pid = detail::start(std::move(argv), setup, -1, start);
    if (pid < 0) return run;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.started = true;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKB = usage.ru_maxrss;
    run.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// What argv[0] writes to its standard output; none when it could not be started or did not exit 0.
inline std::optional<std::string> outputOf(std::vector<std::string> argv, const ProgramSetup& setup = {}) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    std::chrono::steady_clock::time_point start;
    const pid_t pid = detail::start(std::move(argv), setup, fds[1], start);
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; pid >= 0 && ((n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
        if (n > 0) text.append(buffer, std::size_t(n));
    close(fds[0]);
    if (pid < 0) return std::nullopt;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

}  // namespace bench
