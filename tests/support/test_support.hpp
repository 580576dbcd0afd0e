// Shared helpers for the test suites: where the real-file corpus and the built programs are.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace yftest {

// The real-file corpus. When it is missing the calling test is skipped with a loud message, or
// fails when CI=true (a CI run without the corpus would pass without testing anything).
// Use through YF_REQUIRE_CORPUS().
std::filesystem::path corpusDir();
bool corpusAvailable();
std::vector<std::filesystem::path> corpusFiles(const std::string& kind = {});  // kind: "ai", "eps"...

std::filesystem::path fixturesDir();
std::filesystem::path buildDir();
std::filesystem::path bundleDir();  // the built "Yarrowfen Pro.qlgenerator"
std::filesystem::path binDir();

// A fresh temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// The bytes as Base64 text, on one line.
std::string base64(const std::string& bytes);

// A table test's row prints (PrintTo) as its name, its file or its short input: gtest's default
// print is a dump of the row's bytes, pointers included, which makes ctest's test names long and
// different in every build.
//
// The bytes as a double-quoted text on one line, for a row known by its short input: backslash and
// quote escaped, line ends and tabs as \r \n \t, other bytes outside printable ASCII as \xNN.
std::string quoted(std::string_view bytes);
// A gtest parameter name (letters, digits and underscores only) made from any text, such as a file
// name: every other character becomes an underscore.
std::string testName(std::string_view text);

// A Type 1 font file in dir under a made-up PostScript name: the URW font (fonts-urw-base35) with
// its /FontName rewritten (the name is read from the clear-text part, which has no length
// fields). Empty when the URW font is missing.
std::filesystem::path makeType1Font(const std::filesystem::path& dir, const std::string& name);

// Sets an environment variable for the lifetime of the object, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);  // value null: unset
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// A stand-in for a program, first in PATH while the object lives, that notes each run and then runs
// the real one (found in PATH before the stand-in was put there).
class CountedProgram {
public:
    explicit CountedProgram(const std::string& name);
    int runs() const;

private:
    TempDir dir_;
    std::string searchPath_;
    ScopedEnv path_;
};

// This process's environment with the extra "NAME=value" entries in place of the ones they name (a
// child's getenv finds the first entry of a name, so one added after ours would go unseen).
std::vector<std::string> environmentWith(const std::vector<std::string>& extraEnv);

// Runs a program without a shell and gathers what it printed.
struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    long peakResidentKB = 0;  // of the program, or of a child it waited for if that was larger
};
RunResult run(const std::vector<std::string>& argv, const std::string& stdinText = {},
              const std::vector<std::string>& extraEnv = {});

// A program started without waiting for it, for tests that stop, resume or kill it on the way. Its
// standard output and error go to files (a process it leaves behind cannot hold the test up), read
// when it has ended. One still running when the object goes is killed and reaped.
class BackgroundRun {
public:
    explicit BackgroundRun(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for its end (peakResidentKB is not measured).
    RunResult finish();

private:
    TempDir dir_;
    pid_t pid_ = -1;
};

// The running processes (zombies left aside) whose TMPDIR lies inside folder, as "pid: command":
// the processes of the Quick Look requests of a client whose TMPDIR is the folder, since each
// request's service and everything it starts get a TMPDIR inside it.
std::vector<std::string> runningProcessesWithTemporaryFolderIn(const std::filesystem::path& folder);

}  // namespace yftest

#define YF_REQUIRE_CORPUS()                                                                  \
    do {                                                                                     \
        if (!::yftest::corpusAvailable()) {                                                  \
            if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")         \
                FAIL() << "real-file corpus missing at " << ::yftest::corpusDir();           \
            GTEST_SKIP() << "\n*** SKIPPED: real-file corpus missing at "                    \
                         << ::yftest::corpusDir() << " (set YF_CORPUS_DIR) ***\n";          \
        }                                                                                    \
    } while (0)
