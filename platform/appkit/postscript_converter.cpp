#include "platform/appkit/postscript_converter.hpp"
#include "platform/system/child_process.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/foundation/file_io.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::size_t kDOSHeaderSize = 30;

std::uint32_t u32le(std::string_view b, std::size_t o) {
    return std::uint32_t(std::uint8_t(b[o])) | std::uint32_t(std::uint8_t(b[o + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[o + 2])) << 16 | std::uint32_t(std::uint8_t(b[o + 3])) << 24;
}

// A private folder for one conversion, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / "yf-postscript-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    bool ok() const { return !path_.empty(); }
    fs::path operator/(const char* name) const { return path_ / name; }

private:
    fs::path path_;
};

bool writeWhole(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out.flush());
}

// The caller's environment with gs's own temporary files sent into the scratch folder, so they go
// with it even when gs is killed before it can remove them.
std::vector<std::string> childEnvironment(const fs::path& scratch) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with("TMPDIR=") || entry.starts_with("TEMP=") || entry.starts_with("TMP=")) continue;
        env.emplace_back(entry);
    }
    env.push_back("TMPDIR=" + scratch.string());
    return env;
}

// Runs gs once; true when it exited with 0 in time.
bool runGhostscript(const fs::path& input, const fs::path& output, bool crop) {
    // gs reads "%" in an output name as a page-number format; our scratch path may hold one only
    // through TMPDIR, and doubling it makes it literal.
    std::string out;
    for (char c : output.string()) out += c == '%' ? std::string("%%") : std::string(1, c);
    // The input path is absolute, so it can never be read as an option ("-...") or an argument
    // file ("@...").
    std::vector<std::string> args{"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite"};
    if (crop) args.push_back("-dEPSCrop");
    args.insert(args.end(), {"-o", out, fs::absolute(input).string()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = childEnvironment(output.parent_path());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Its own process group, so a time-out can kill anything it started too.
    ChildSpawnAttributes attr;
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "gs", &actions, attr.get(), argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;

    ChildWatch child(pid);
    const std::optional<int> status = child.wait(ChildWatch::Clock::now() + postScriptTimeLimit());
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

std::optional<std::string> convert(const fs::path& input, const ScratchDir& scratch) {
    fs::path output = scratch / "out.pdf";
    for (bool crop : {true, false}) {
        std::error_code ec;
        fs::remove(output, ec);
        if (!runGhostscript(input, output, crop)) continue;
        auto pdf = readWholeFile(output);
        if (pdf && pdf->starts_with("%PDF")) return pdf;
    }
    return std::nullopt;
}

}  // namespace

std::chrono::milliseconds postScriptTimeLimit() {
    return timeLimitFromEnvironment(kPostScriptTimeLimitVariable, kPostScriptTimeLimit);
}

std::optional<std::string_view> dosEPSPostScript(std::string_view bytes) {
    if (bytes.size() < kDOSHeaderSize || bytes.substr(0, 4) != "\xc5\xd0\xd3\xc6") return std::nullopt;
    std::uint32_t start = u32le(bytes, 4), length = u32le(bytes, 8);
    if (start < kDOSHeaderSize || start > bytes.size() || length == 0 || length > bytes.size() - start)
        return std::nullopt;
    return bytes.substr(start, length);
}

std::optional<std::string> convertPostScriptToPDF(std::string_view bytes) {
    if (auto section = dosEPSPostScript(bytes)) bytes = *section;
    if (bytes.empty()) return std::nullopt;
    ScratchDir scratch;
    if (!scratch.ok()) return std::nullopt;
    fs::path input = scratch / "in.ps";
    if (!writeWhole(input, bytes)) return std::nullopt;
    return convert(input, scratch);
}

std::optional<std::string> convertPostScriptFileToPDF(const fs::path& path) {
    const auto head = readFileHead(path, kDOSHeaderSize);
    if (!head) return std::nullopt;
    if (head->starts_with("\xc5\xd0\xd3\xc6")) {
        // Only the PostScript section goes to gs: the whole file would make it read the preview's
        // binary too.
        auto whole = readWholeFile(path);
        if (!whole) return std::nullopt;
        return convertPostScriptToPDF(*whole);
    }
    ScratchDir scratch;
    if (!scratch.ok()) return std::nullopt;
    return convert(path, scratch);
}

}  // namespace platform
