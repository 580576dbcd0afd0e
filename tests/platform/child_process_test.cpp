#include "platform/system/child_process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

extern char** environ;

using namespace platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

pid_t spawnShell(const std::string& script) {
    // A process group of its own, as every child of ours that is not tied to us gets.
    return spawnChild({.program = "/bin/sh",
                       .arguments = {"/bin/sh", "-c", script},
                       .environment = environmentWithTemporaryFolder({}),
                       .tied = false});
}

// Gone, or a zombie that nobody has reaped yet: either way it runs no more.
bool hasEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(ChildWatch, GivesTheStatusOfAChildThatEnds) {
    const pid_t pid = spawnShell("exit 7");
    ASSERT_GT(pid, 0);
    ChildWatch child(pid);
    const auto status = child.wait(ChildWatch::Clock::now() + 60s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 7);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "the watch has reaped the child";
}

TEST(ChildWatch, AtTheDeadlineKillsTheWholeGroupAndReaps) {
    yftest::TempDir dir;
    const std::string helperFile = (dir / "helper").string();
    // The child starts a helper of its own and waits on it: both would run for a minute.
    const pid_t pid = spawnShell("sleep 60 & echo $! > '" + helperFile + "'; wait");
    ASSERT_GT(pid, 0);
    pid_t helper = 0;
    {
        ChildWatch child(pid);
        // Wait for the helper to exist; the child cannot end before it does.
        while (helper == 0) {
            std::ifstream in(helperFile);
            if (!(in >> helper)) helper = 0;
        }
        EXPECT_FALSE(child.wait(ChildWatch::Clock::now() + 50ms));
        EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "the child is reaped";
    }
    // The helper, now an orphan, was killed with its group; init may not have reaped it yet.
    for (int i = 0; i < 1000 && !hasEnded(helper); ++i) ::usleep(1000);
    EXPECT_TRUE(hasEnded(helper));
}

TEST(ChildWatch, ADroppedWatchEndsItsChild) {
    const pid_t pid = spawnShell("sleep 60");
    ASSERT_GT(pid, 0);
    { ChildWatch child(pid); }
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(::kill(pid, 0), -1);
}

TEST(ChildWatch, AChildLetRunAtTheDeadlineOutlivesItsReleasedWatch) {
    const pid_t pid = spawnShell("exec sleep 60");
    ASSERT_GT(pid, 0);
    {
        ChildWatch child(pid);
        EXPECT_FALSE(child.wait(ChildWatch::Clock::now() + 20ms, ChildWatch::AtDeadline::LetRun));
        EXPECT_EQ(::kill(pid, 0), 0) << "still running after the deadline";
        child.release();
    }
    EXPECT_EQ(::kill(pid, 0), 0) << "a released watch leaves its child alone";
    ::kill(pid, SIGKILL);
    EXPECT_EQ(::waitpid(pid, nullptr, 0), pid);
}

// The process group of a running process, from /proc.
pid_t processGroupOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string state;
    pid_t parent = 0, group = 0;
    fields >> state >> parent >> group;
    return group;
}

TEST(TiedChild, StaysInOurGroupHasItsMemoryLimitAndEndsWithItsParent) {
    yftest::TempDir dir;
    const std::string limitFile = (dir / "limit").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    const pid_t pid = spawnChild({.program = "sh",
                                  .arguments = {"sh", "-c", "ulimit -v > '" + limitFile + "'; sleep 60"},
                                  .environment = env,
                                  .addressSpaceBytes = 256u << 20});
    ASSERT_GT(pid, 0);
    {
        ChildWatch child(pid);
        std::string limit;
        while (limit.empty()) limit = yftest::readFile(limitFile);
        EXPECT_EQ(limit, "262144\n");  // kilobytes
        EXPECT_EQ(processGroupOf(pid), ::getpgrp()) << "whoever ends our group ends it";
    }
    EXPECT_EQ(
        spawnChild({.program = "no-such-program-here", .arguments = {"no-such-program-here"}, .environment = env}), -1);

    // A tied child of a process that ends is killed with it, though nobody waits for it.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t middle = ::fork();
    if (middle == 0) {
        const pid_t tied = spawnChild({.program = "sleep", .arguments = {"sleep", "60"}, .environment = env});
        (void)!::write(pipe[1], &tied, sizeof tied);
        ::_exit(0);
    }
    ::close(pipe[1]);
    pid_t tied = -1;
    ASSERT_EQ(::read(pipe[0], &tied, sizeof tied), ssize_t(sizeof tied));
    ::close(pipe[0]);
    ASSERT_GT(tied, 0);
    EXPECT_EQ(::waitpid(middle, nullptr, 0), middle);
    for (int i = 0; i < 1000 && !hasEnded(tied); ++i) ::usleep(1000);
    EXPECT_TRUE(hasEnded(tied));
}

// A child gets its standard descriptors and the ones handed to it at their numbers, and nothing
// else of ours: not a descriptor we left open across exec, whatever its number (one in the range
// the child is given, one above it). A tied child stays in our process group, any other gets one of
// its own.
TEST(ChildProgram, StartsWithOnlyTheDescriptorsItIsGiven) {
    yftest::TempDir dir;
    yftest::writeFile(dir / "handed", "");
    const int handed = ::open((dir / "handed").c_str(), O_RDONLY | O_CLOEXEC);
    const int left = ::open((dir / "handed").c_str(), O_RDONLY);
    ASSERT_GE(handed, 0);
    ASSERT_GE(left, 0);
    ASSERT_EQ(::dup2(left, 6), 6);
    ASSERT_EQ(::dup2(left, 40), 40);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // The shell's own descriptors, as the numbers it finds among 0 to 9 and 40.
    const std::string list = "for n in 0 1 2 3 4 5 6 7 8 9 40; do [ -e /proc/$$/fd/$n ] && printf '%s ' $n; done";
    struct Case {
        bool tied;
        std::vector<ChildProgram::Handed> handed;
        std::string descriptors;
    } cases[] = {
        {true, {}, "0 1 2 "},
        {false, {{handed, 5}}, "0 1 2 5 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tied ? "tied" : "own group");
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        const pid_t pid = spawnChild({.program = "sh",
                                      .arguments = {"sh", "-c", list + "; exec sleep 60"},
                                      .environment = env,
                                      .tied = c.tied,
                                      .standardOutput = out[1],
                                      .handed = c.handed});
        ::close(out[1]);
        ASSERT_GT(pid, 0);
        ChildWatch child(pid);
        std::string seen;
        char buffer[256];
        for (ssize_t n; seen.size() < c.descriptors.size() && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            seen.append(buffer, std::size_t(n));
        ::close(out[0]);
        EXPECT_EQ(seen, c.descriptors);
        EXPECT_EQ(processGroupOf(pid), c.tied ? ::getpgrp() : pid);
    }
    for (int fd : {handed, left, 6, 40}) ::close(fd);
}

// A write past the file-size limit ends the child, even one whose parent ignores the signal for
// it (a child would inherit that, and go on with writes that fail).
TEST(ChildProgram, AWritePastItsFileSizeLimitEndsIt) {
    yftest::TempDir dir;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    struct sigaction ignore {};
    struct sigaction old {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    const pid_t pid =
        spawnChild({.program = "sh",
                    .arguments = {"sh", "-c", "exec head -c 3000000 /dev/zero > '" + (dir / "written").string() + "'"},
                    .environment = env,
                    .fileSizeBytes = 1 << 20});
    ::sigaction(SIGXFSZ, &old, nullptr);
    ASSERT_GT(pid, 0);
    ChildWatch child(pid);
    const auto status = child.wait(ChildWatch::Clock::now() + 60s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGXFSZ) << *status;
    EXPECT_LE(fs::file_size(dir / "written"), std::uintmax_t{1} << 20);
}

TEST(EnvironmentWithTemporaryFolder, SendsEveryTemporaryFileIntoTheFolder) {
    yftest::ScopedEnv tmpdir("TMPDIR", "/elsewhere"), temp("TEMP", "/elsewhere"), tmp("TMP", "/elsewhere"),
        other("YF_TEST_KEPT", "kept");
    const auto has = [](const std::vector<std::string>& env, const std::string& entry) {
        return std::find(env.begin(), env.end(), entry) != env.end();
    };
    const std::vector<std::string> env = environmentWithTemporaryFolder("/scratch");
    EXPECT_TRUE(has(env, "TMPDIR=/scratch"));
    EXPECT_TRUE(has(env, "YF_TEST_KEPT=kept"));
    for (const char* gone : {"TMPDIR=/elsewhere", "TEMP=/elsewhere", "TMP=/elsewhere"}) EXPECT_FALSE(has(env, gone));
    // Without a folder, the environment as it is.
    const std::vector<std::string> unchanged = environmentWithTemporaryFolder({});
    EXPECT_TRUE(has(unchanged, "TMPDIR=/elsewhere"));
    EXPECT_TRUE(has(unchanged, "TMP=/elsewhere"));
}

TEST(TimeLimitFromEnvironment, ReadsSecondsOrFallsBack) {
    struct Case {
        const char* text;
        long long ms;
    } cases[] = {{nullptr, 777}, {"2.5", 2500}, {"0.0001", 1},  {"86400", 86400000}, {"", 777},
                 {"0", 777},     {"-3", 777},   {"zero", 777},  {"2s", 777},         {"86401", 777},
                 {"inf", 777},   {"nan", 777}};
    for (const auto& c : cases) {
        yftest::ScopedEnv env("YF_TEST_TIME_LIMIT", c.text);
        EXPECT_EQ(timeLimitFromEnvironment("YF_TEST_TIME_LIMIT", 777ms).count(), c.ms) << (c.text ? c.text : "(unset)");
    }
}

}  // namespace
