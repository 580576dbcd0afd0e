// The banded codecs (TIFF, PNG) and the threads they run on: what the process's budget lends them,
// what they do when no thread can start, and that neither changes a picture.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <grp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/appkit/codec_module_support.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/foundation/leak_checking.hpp"
#include "platform/foundation/thread_budget.hpp"
#include "platform/image_test_support.hpp"
#include "support/test_support.hpp"

using namespace platform;

namespace {

// A page-sized picture (about 4.8 MB of pixels, coded in bands) of noise over a flat ground, partly
// transparent where `translucent`.
Bitmap pagePicture(std::uint32_t seed, bool translucent) {
    Bitmap picture = *Bitmap::make(1203, 997);
    std::uint32_t state = seed;
    for (auto& p : picture.pixels) {
        state = state * 1664525u + 1013904223u;
        const std::uint8_t alpha = translucent && (state >> 8) % 3 == 0 ? std::uint8_t(state >> 4) : 255;
        p = (state >> 8) % 3 == 0 ? premultiply({std::uint8_t(state >> 24), std::uint8_t(state >> 16), 40, alpha})
                                  : premultiply({0x33, 0x66, 0x99, 255});
    }
    return picture;
}

// The IDAT chunks of a PNG file: one for each band it was deflated in.
int dataChunks(const std::string& png) {
    int chunks = 0;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = std::uint32_t(std::uint8_t(png[at])) << 24 | std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
                                     std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint8_t(png[at + 3]);
        if (png.compare(at + 4, 4, "IDAT") == 0) ++chunks;
        at += 12 + std::size_t(length);
    }
    return chunks;
}

bool aThreadStarts() {
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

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

constexpr int kNoThreadLimit = 77;

// Runs check in a child process in which no thread can start: its limit on processes
// (RLIMIT_NPROC, which counts threads) is 1, and the child is that one. The kernel lets root and a
// holder of CAP_SYS_ADMIN or CAP_SYS_RESOURCE past the limit, so a privileged child first becomes
// the unprivileged user "nobody", which gives up every capability. check answers what failed, or
// nothing. Skips loudly where no such child can be made.
void withoutThreads(const std::function<std::string()>& check) {
    const ChildReport report = inChild([&](int fd) {
        const rlimit one{1, 1};
        if (::setrlimit(RLIMIT_NPROC, &one) != 0) return say(fd, "setrlimit(RLIMIT_NPROC) failed", kNoThreadLimit);
        if (aThreadStarts()) {
            constexpr uid_t kNobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                return say(fd, "a privileged process could not become an unprivileged user", kNoThreadLimit);
        }
        if (aThreadStarts()) return say(fd, "a thread still starts under a process limit of 1", kNoThreadLimit);
        const std::string failure = check();
        return say(fd, failure, failure.empty() ? 0 : 1);
    });
    if (report.code == kNoThreadLimit) GTEST_SKIP() << "NOT TESTED: no thread limit can be set here: " << report.text;
    EXPECT_EQ(report.code, 0) << report.text;
}

// Under a process limit no band's thread starts: the codecs code the bands one after another on
// the calling thread, and write the files and pixels they write with every thread; a pool of work
// side by side runs on the calling thread.
TEST(CodecThreads, PageSizedPicturesAreWrittenAndReadWhenNoThreadCanStart) {
    const Bitmap page = pagePicture(7, false), translucent = pagePicture(11, true);
    // Made with threads first: the codec modules are loaded before the limit, as in any process
    // that has coded a picture before.
    const std::optional<std::string> tiff = encodeTIFF(page), png = encodePNG(translucent);
    ASSERT_TRUE(tiff && png);
    ASSERT_TRUE(decodeTIFF(*tiff) && decodePNG(*png));
    ASSERT_GT(dataChunks(*png), threadBudgetSize() > 0 ? 1 : 0) << "the PNG should be written in bands";

    withoutThreads([&]() -> std::string {
        // Bands that code apart, every one run, on this thread.
        std::vector<int> seen(100, 0);
        std::set<std::thread::id> ran;
        if (!codec::runInBands(100, 8, 8, [&](unsigned, std::uint32_t first, std::uint32_t count) {
                ran.insert(std::this_thread::get_id());
                for (std::uint32_t i = first; i < first + count; ++i) ++seen[i];
                return true;
            }))
            return "runInBands failed";
        if (seen != std::vector<int>(100, 1) || ran != std::set<std::thread::id>{std::this_thread::get_id()})
            return "runInBands did not run every piece once, on this thread";
        // A pool (qlmanage's PNG copies) works on this thread alone, and loses no lent thread.
        int runs = 0;
        runSideBySide(8, [&] { ++runs; });
        if (runs != 1) return "runSideBySide ran its work " + std::to_string(runs) + " times";
        if (borrowThreads(threadBudgetSize()).count() != threadBudgetSize())
            return "a thread that did not start was not given back to the budget";

        const std::optional<std::string> tiffHere = encodeTIFF(page);
        if (!tiffHere) return "encodeTIFF failed";
        if (*tiffHere != *tiff) return "the TIFF differs from the one written with threads";
        const std::optional<Bitmap> tiffBack = decodeTIFF(*tiffHere);
        if (!tiffBack) return "decodeTIFF failed";
        if (tiffBack->pixels != page.pixels) return "the TIFF's pixels differ";

        const std::optional<std::string> pngHere = encodePNG(translucent);
        if (!pngHere) return "encodePNG failed";
        const std::optional<Bitmap> pngBack = decodePNG(*pngHere);
        if (!pngBack) return "decodePNG failed";
        if (pngBack->pixels != translucent.pixels) return "the PNG's pixels differ";
        return {};
    });
}

// A codec codes with the threads the budget lends its call and no more: with all of them held
// elsewhere (a pool that already spreads its pictures over the cores) it codes in one band; the
// pictures are the same either way, and a TIFF is the same file.
TEST(CodecThreads, ACodecUsesOnlyTheThreadsTheBudgetLends) {
    const Bitmap page = pagePicture(3, true);
    const std::optional<std::string> tiffLent = encodeTIFF(page), pngLent = encodePNG(page);
    ASSERT_TRUE(tiffLent && pngLent);
    EXPECT_EQ(dataChunks(*pngLent), int(std::min(threadBudgetSize() + 1, kYFCodecMostThreads)));
    {
        const ThreadLease all = borrowThreads(threadBudgetSize());
        ASSERT_EQ(all.count(), threadBudgetSize());
        const std::optional<std::string> tiffAlone = encodeTIFF(page), pngAlone = encodePNG(page);
        ASSERT_TRUE(tiffAlone && pngAlone);
        EXPECT_EQ(dataChunks(*pngAlone), 1) << "a PNG coded with no thread lent is one band";
        EXPECT_TRUE(*tiffAlone == *tiffLent) << "a TIFF's bytes must not depend on the threads it was coded with";
        EXPECT_EQ(decodePNG(*pngAlone)->pixels, page.pixels);
        EXPECT_EQ(decodeTIFF(*tiffLent)->pixels, decodePNG(*pngLent)->pixels);
        EXPECT_EQ(decodeTIFF(*tiffAlone)->pixels, decodePNG(*pngLent)->pixels);
    }
    // Given back when the lease went.
    EXPECT_EQ(dataChunks(*encodePNG(page)), dataChunks(*pngLent));
}

// Bands run side by side on at most the threads they are given, this one among them, and each
// piece is coded once.
TEST(CodecThreads, BandsRunOnAtMostTheThreadsGiven) {
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        std::mutex lock;
        std::set<std::thread::id> ran;
        std::vector<int> seen(37, 0);
        ASSERT_TRUE(codec::runInBands(37, 8, threads, [&](unsigned, std::uint32_t first, std::uint32_t count) {
            std::lock_guard<std::mutex> hold(lock);
            ran.insert(std::this_thread::get_id());
            for (std::uint32_t i = first; i < first + count; ++i) ++seen[i];
            return true;
        }));
        EXPECT_EQ(seen, std::vector<int>(37, 1)) << threads << " threads";
        EXPECT_LE(ran.size(), threads);
        EXPECT_TRUE(ran.count(std::this_thread::get_id())) << "the calling thread codes a band too";
    }
    EXPECT_EQ(codec::bandCount(codec::kBandedBytes, 1000, 3), 3u);
    EXPECT_EQ(codec::bandCount(codec::kBandedBytes, 1000, 0), 1u);
    EXPECT_EQ(codec::bandCount(codec::kBandedBytes, 1000, 100), kYFCodecMostThreads);
    EXPECT_EQ(codec::bandCount(codec::kBandedBytes - 1, 1000, 8), 1u);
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
