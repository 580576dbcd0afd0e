// The banded codecs (TIFF, PNG) and what they do when a thread or memory runs out.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/appkit/image_formats.hpp"
#include "platform/foundation/leak_checking.hpp"
#include "platform/image_test_support.hpp"
#include "support/test_support.hpp"

using namespace platform;

namespace {

// Writes text for the parent to read, and gives back the exit code.
int say(int fd, const std::string& text, int code) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    return code;
}

// What a child process reported: its exit code and what it wrote.
struct ChildReport {
    int code = -1;
    std::string text;
};

// Runs body in a child process and gathers its answer; body writes its report to the descriptor
// and returns the exit code. The child leaves through _exit: nothing of the test runs twice.
ChildReport inChild(const std::function<int(int fd)>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int code = 1;
        try {
            code = body(fds[1]);
        } catch (const std::exception& e) {
            say(fds[1], std::string("threw: ") + e.what(), 1);
        } catch (...) {
            say(fds[1], "threw", 1);
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    ChildReport report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.text.append(buffer, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) report.code = WEXITSTATUS(status);
    return report;
}

std::size_t heapInUse() {
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

long vmSizeBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = -1;
    while (status >> key)
        if (key == "VmSize:" && status >> kb) break;
    return kb * 1024;
}

// A PNG writer that runs out of memory while its output grows (a bad_alloc out of the middle of a
// band) gives its compressor's state back: under a limit on the address space, each of a range of
// margins, in a child process of its own, stops the writer at another allocation, and none may
// leave heap behind.
TEST(CodecThreads, APNGWriterOutOfMemoryLeavesNoCompressorBehind) {
    if (YF_LEAK_CHECKED)
        GTEST_SKIP() << "NOT TESTED here: AddressSanitizer reserves its shadow memory up front, so an address-space "
                        "limit cannot be set; the plain build runs this";
    // In a fresh process of this suite: one that has run threads keeps their malloc arenas, whose
    // spare memory an allocation that fails under the limit falls back on.
    if (!std::getenv("YF_TEST_FRESH_PROCESS")) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const yftest::RunResult fresh =
            yftest::run({self, std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()}, {},
                        {"YF_TEST_FRESH_PROCESS=1"});
        EXPECT_EQ(fresh.status, 0) << fresh.out << fresh.err;
        return;
    }
    // Just below the size that is coded in bands: one band, on this thread, with or without threads.
    Bitmap noise = *Bitmap::make(500, 500);
    std::uint32_t state = 5;
    for (auto& p : noise.pixels) state = state * 1664525u + 1013904223u, p = 0xFF000000u | (state >> 8);
    ASSERT_TRUE(encodePNG(imgtest::patterned(64, 64)));  // the module loaded and every first-use allocation made
    int stopped = 0;
    for (long margin = 0; margin <= 3 << 20; margin += 64 << 10) {
        const ChildReport report = inChild([&](int fd) {
            // Large blocks each mapped afresh and freed memory handed back, so that the limit,
            // which counts mapped memory, counts what the writer asks for.
            ::malloc_trim(0);
            ::mallopt(M_MMAP_THRESHOLD, 64 << 10);
            const rlimit space{rlim_t(vmSizeBytes() + margin), RLIM_INFINITY};
            if (space.rlim_cur <= rlim_t(margin) || ::setrlimit(RLIMIT_AS, &space) != 0)
                return say(fd, "no address-space limit", 2);
            const std::size_t before = heapInUse();
            const bool written = encodePNG(noise).has_value();
            const std::size_t after = heapInUse();
            return say(fd, std::to_string(after > before ? after - before : 0), written ? 0 : 1);
        });
        ASSERT_TRUE(report.code == 0 || report.code == 1) << report.text;
        if (report.code == 1) ++stopped;
        EXPECT_LT(std::stol(report.text), 64 << 10) << "bytes left on the heap by a writer stopped with "
                                                    << margin << " bytes to spare";
    }
    EXPECT_GT(stopped, 0) << "no margin was small enough to stop the writer";
}

}  // namespace
