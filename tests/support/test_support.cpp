/*
 * Gives tests the paths of the corpus, fixtures and built programs, temporary folders that remove
 * themselves, scoped changes to this process's environment, byte-exact file reading and writing,
 * and text helpers for gtest names. Children are started with posix_spawn, from an environment
 * copied out of environ at the moment of the call, so any ScopedEnv or CountedProgram alive then
 * reaches them. run waits for the child and gathers its output through pipes. BackgroundRun leaves
 * the child running, and its output goes to files that finish reads. A /proc scan finds live
 * processes by their TMPDIR.
 */
#include "support/test_support.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment that environmentWith copies, including changes ScopedEnv made through
// setenv.
extern char** environ;

namespace fs = std::filesystem;

namespace yftest {

fs::path corpusDir() {
    // A set but empty YF_CORPUS_DIR is ignored and the built-in folder is used instead.
    if (const char* env = std::getenv("YF_CORPUS_DIR"); env && *env) return env;
    return YF_CORPUS_DIR;
}

// The corpus counts as present only when its MANIFEST.tsv exists, so a folder that is there but
// empty still makes YF_REQUIRE_CORPUS skip or fail.
bool corpusAvailable() { return fs::exists(corpusDir() / "MANIFEST.tsv"); }

std::vector<fs::path> corpusFiles(const std::string& kind) {
    std::vector<fs::path> out;
    if (!corpusAvailable()) return out;
    for (const auto& e : fs::recursive_directory_iterator(corpusDir())) {
        if (!e.is_regular_file() || e.path().filename() == "MANIFEST.tsv") continue;
        // The kind is matched against the file's immediate folder only: with kind "ai",
        // corpus/ai/x.ai is taken and corpus/ai/sub/x.ai is not. An empty kind takes every file.
        if (!kind.empty() && e.path().parent_path().filename() != kind) continue;
        out.push_back(e.path());
    }
    // Directory iteration order is unspecified, so the list is sorted and a test that takes
    // front() gets the same file on every run.
    std::sort(out.begin(), out.end());
    return out;
}

fs::path fixturesDir() { return YF_FIXTURES_DIR; }
fs::path buildDir() { return YF_BUILD_DIR; }
fs::path bundleDir() { return YF_BUNDLE_DIR; }
fs::path binDir() { return fs::path(YF_BUILD_DIR) / "bin"; }

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place, which is why the template is a writable string.
    std::string tmpl = (fs::temp_directory_path() / "yftest-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form is used because a throwing destructor would end the test program.
    fs::remove_all(path_, ec);
}

CountedProgram::CountedProgram(const std::string& name)
    : searchPath_(dir_.path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")),
      path_("PATH", searchPath_.c_str()) {
    std::string real;
    std::istringstream folders(searchPath_.substr(searchPath_.find(':') + 1));
    for (std::string folder; real.empty() && std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((fs::path(folder) / name).c_str(), X_OK) == 0) real = fs::path(folder) / name;
    const fs::path script = dir_ / name;
    // Each run appends one "run" line to the runs file and then execs the real program with the
    // same arguments, so its status and output are unchanged.
    writeFile(script, "#!/bin/sh\necho run >> '" + (dir_ / "runs").string() + "'\nexec '" + real + "' \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all);
}

// One run per line. Before the first run the file does not exist, the stream fails, and the count
// is 0.
int CountedProgram::runs() const {
    std::ifstream in(dir_ / "runs");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}


void writeFile(const fs::path& path, const std::string& bytes) {
    // Missing parent folders are made first. The failure check after the write covers a failed
    // open as well as a short write.
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each step packs three bytes into 24 bits and emits four 6-bit symbols. Missing bytes count
    // as zero and their symbols become '='. For example, "M" (0x4D) gives v = 0x4D0000, indices 19
    // and 16, so the result is "TQ==".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= std::uint8_t(bytes[i + 2]);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += i + 1 < bytes.size() ? alphabet[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

std::string quoted(std::string_view bytes) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "\"";
    // Every byte is handled on its own, so a two-byte UTF-8 character comes out as two \xNN
    // escapes. For example, "a\tb" becomes "a\tb" in quotes with a backslash and t.
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte >= 0x20 && byte < 0x7F) {
                    out += c;
                } else {
                    out += "\\x";
                    out += hex[byte >> 4];
                    out += hex[byte & 15];
                }
        }
    }
    return out + "\"";
}

std::string testName(std::string_view text) {
    std::string name(text);
    for (char& c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) c = '_';
    return name;
}

fs::path makeType1Font(const fs::path& dir, const std::string& name) {
    std::string font = readFile("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    const std::string from = "/FontName /NimbusSans-Regular";
    // Only the first occurrence of the name is replaced. If the font is missing, readFile's text
    // lacks it and an empty path is returned.
    const auto at = font.find(from);
    if (at == std::string::npos) return {};
    font.replace(at, from.size(), "/FontName /" + name);
    const auto path = dir / (name + ".t1");
    writeFile(path, font);
    return path;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // had_ tells a variable that was unset apart from one set to an empty value, so the destructor
    // restores the exact earlier state.
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
}

std::vector<std::string> environmentWith(const std::vector<std::string>& extraEnv) {
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    for (const auto& kv : extraEnv) {
        // The name is everything before the first '='. Every entry of this process with that name
        // is dropped before the new one is added, so a later entry in extraEnv also replaces an
        // earlier one of the same name.
        const std::string name = kv.substr(0, kv.find('=')) + "=";
        envStore.erase(std::remove_if(envStore.begin(), envStore.end(),
                                      [&](const std::string& s) { return s.rfind(name, 0) == 0; }),
                       envStore.end());
        envStore.push_back(kv);
    }
    return envStore;
}

namespace {

// The pointers point into the strings' own buffers, so they stay valid only while texts lives
// unchanged. The trailing null ends the list, as exec expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& s : texts) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, const std::string& stdinText,
              const std::vector<std::string>& extraEnv) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child. The dup2 actions give the child new
    // descriptors 0, 1 and 2 without that flag, so only those survive the exec.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);

    std::vector<std::string> envStore = environmentWith(extraEnv), argStore = argv;
    std::vector<char*> envp = pointers(envStore), args = pointers(argStore);

    pid_t pid;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent closes the child's ends, so end of file on out and err comes only once the child
    // and everything it started have closed theirs.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    RunResult r;
    // A program that cannot be started reports 127, with empty output, much as a shell does for a
    // command it cannot find.
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        r.status = 127;
        return r;
    }
    if (!stdinText.empty()) {
        const char* p = stdinText.data();
        size_t left = stdinText.size();
        // write may take fewer bytes than asked for, so the loop advances by what it took. It
        // stops at the first error.
        while (left > 0) {
            const ssize_t n = write(in[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    // Closing the write end gives the child end of file on its standard input.
    close(in[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buf[65536];
    // Both pipes are polled together so a child that fills one cannot block while the other is
    // being read. Each pipe is closed at end of file or error, and the loop ends when both are
    // closed.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    struct rusage usage {};
    // wait4 both reaps the child and fills usage, whose ru_maxrss Linux gives in kilobytes.
    wait4(pid, &status, 0, &usage);
    // A child killed by a signal reports 128 plus the signal number: SIGKILL (9) gives 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peakResidentKB = usage.ru_maxrss;
    return r;
}

// dir_ is built before this body runs, so the out and err files have a folder. pid_ stays -1 if
// the spawn fails, and finish and the destructor then do nothing.
BackgroundRun::BackgroundRun(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> envStore = environmentWith(extraEnv), argStore = argv;
    std::vector<char*> envp = pointers(envStore), args = pointers(argStore);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, (dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
}

BackgroundRun::~BackgroundRun() {
    // A pid_ of -1 means the child was never started or finish already reaped it.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

RunResult BackgroundRun::finish() {
    RunResult r;
    if (pid_ <= 0) return r;
    int status = 0;
    // The wait is retried when a signal interrupts it, so finish never returns before the child
    // has ended.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Marking the child as reaped stops the destructor from sending SIGKILL to a number the system
    // may already have given to another process.
    pid_ = -1;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(dir_ / "out");
    r.err = readFile(dir_ / "err");
    return r;
}

std::vector<std::string> runningProcessesWithTemporaryFolderIn(const fs::path& folder) {
    // The trailing slash matches only folders inside folder: with "/tmp/a", TMPDIR=/tmp/a/req1
    // matches but /tmp/ab does not.
    const std::string inside = "TMPDIR=" + folder.string() + "/";
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat"), environment(entry.path() / "environ");
        std::string statLine;
        std::getline(stat, statLine);
        const auto close = statLine.rfind(')');
        // The command in stat is in parentheses and may itself hold ')', so the last ')' is used.
        // The state letter is two characters after it: in "1234 (gs) S", ')' is at index 8 and 'S'
        // at index 10.
        if (close == std::string::npos || close + 2 >= statLine.size() || statLine[close + 2] == 'Z') continue;
        // An environ file this process may not read yields no lines, and that process is passed
        // over.
        for (std::string variable; std::getline(environment, variable, '\0');) {
            if (!variable.starts_with(inside)) continue;
            const auto open = statLine.find('(');
            found.push_back(pid + ": " + statLine.substr(open + 1, close - open - 1));
            break;
        }
    }
    return found;
}

}  // namespace yftest
