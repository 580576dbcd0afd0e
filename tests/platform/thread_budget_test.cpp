// The process's budget of threads: what it lends, what comes back, and that work spread over
// threads at two levels (a pool of pictures, each coded in bands) stays near the core count.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/appkit/image_formats.hpp"
#include "platform/foundation/thread_budget.hpp"

using namespace platform;

namespace {

// The threads of this process, as the kernel lists them.
int threadsNow() {
    int count = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++count;
    return count;
}

TEST(ThreadBudget, LendsTheCoresButOneAndTakesBackWhatGoes) {
    const unsigned size = threadBudgetSize();
    EXPECT_EQ(size, std::max(1u, std::thread::hardware_concurrency()) - 1);
    {
        ThreadLease all = borrowThreads(size + 5);
        EXPECT_EQ(all.count(), size) << "never more than the budget";
        EXPECT_EQ(borrowThreads(3).count(), 0u) << "nothing left while it is held";
        ThreadLease moved = std::move(all);
        EXPECT_EQ(moved.count(), size);
        EXPECT_EQ(all.count(), 0u);
        EXPECT_EQ(borrowThreads(1).count(), 0u) << "a move gives nothing back";
        moved = ThreadLease();
        EXPECT_EQ(borrowThreads(size).count(), size) << "an assignment gives the old lease back";
    }
    EXPECT_EQ(borrowThreads(size).count(), size) << "given back when the leases went";

    // Borrowers on many threads at once never hold more than the budget between them.
    std::atomic<int> held{0}, most{0};
    std::vector<std::thread> borrowers;
    for (int t = 0; t < 8; ++t)
        borrowers.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const ThreadLease lease = borrowThreads(unsigned(1 + (i + t) % 3));
                const int now = held += int(lease.count());
                for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                held -= int(lease.count());
            }
        });
    for (auto& t : borrowers) t.join();
    EXPECT_LE(most.load(), int(size));
    EXPECT_EQ(borrowThreads(size).count(), size);
}

// Work side by side runs on this thread and the ones the budget lends, each once, no more: every
// run of work() waits until all the expected ones have begun, on threads of their own.
TEST(ThreadBudget, SideBySideRunsOnTheThreadsLentAndNoMore) {
    const unsigned size = threadBudgetSize();
    struct Case {
        std::size_t most;
        unsigned heldElsewhere;
        unsigned expected;
    };
    const Case cases[] = {
        {1, 0, 1},
        {3, 0, std::min(3u, size + 1)},
        {100, 0, size + 1},
        {100, size, 1},
        {100, size / 2, size - size / 2 + 1},
    };
    for (const Case& c : cases) {
        const ThreadLease elsewhere = borrowThreads(c.heldElsewhere);
        std::mutex lock;
        std::condition_variable arrived;
        std::set<std::thread::id> ranOn;
        unsigned runs = 0;
        bool allBegan = true;
        runSideBySide(c.most, [&] {
            std::unique_lock<std::mutex> hold(lock);
            ranOn.insert(std::this_thread::get_id());
            if (++runs == c.expected) arrived.notify_all();
            // A guard against a hang only: every run begins at once.
            allBegan &= arrived.wait_for(hold, std::chrono::seconds(60), [&] { return runs >= c.expected; });
        });
        EXPECT_TRUE(allBegan) << "most " << c.most;
        EXPECT_EQ(runs, c.expected) << "most " << c.most << ", " << c.heldElsewhere << " held elsewhere";
        EXPECT_EQ(ranOn.size(), c.expected);
        EXPECT_TRUE(ranOn.count(std::this_thread::get_id())) << "this thread works too";
        EXPECT_EQ(borrowThreads(size).count(), size - c.heldElsewhere) << "every lent thread came back";
    }
}

// A preview's PNG copies: its page-sized TIFF attachments, read and written as PNG side by side as
// qlmanage does, a page a job. Each level alone would spread over the cores (the pool a page a
// core, each page's codecs a band a core); together they stay near the core count. The count is
// watched from a thread of its own while the copies are made, and the pictures are the pages.
TEST(ThreadBudget, APreviewsCopiesStayNearTheCoreCount) {
    std::vector<Bitmap> pages;
    std::vector<std::string> attachments;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        Bitmap page = *Bitmap::make(636, 900);  // a preview page fitted to the screen
        std::uint32_t state = seed;
        for (auto& p : page.pixels) {
            state = state * 1664525u + 1013904223u;
            p = (state >> 8) % 5 == 0 ? 0xFF000000u | (state & 0x00FFFFFFu) : 0xFF336699u + seed;
        }
        attachments.push_back(*encodeTIFF(page));
        pages.push_back(std::move(page));
    }

    std::atomic<bool> done{false};
    std::atomic<int> peak{0};
    const int before = threadsNow() + 1;  // and the watcher
    std::thread watcher([&] {
        while (!done) peak = std::max(peak.load(), threadsNow());
    });
    std::vector<std::optional<std::string>> copies(pages.size());
    std::atomic<std::size_t> next{0};
    runSideBySide(pages.size(), [&] {
        for (std::size_t i; (i = next++) < pages.size();) {
            const std::optional<Bitmap> page = decodeTIFF(attachments[i]);
            copies[i] = page ? encodePNG(*page) : std::nullopt;
        }
    });
    done = true;
    watcher.join();

    for (std::size_t i = 0; i < pages.size(); ++i) {
        ASSERT_TRUE(copies[i]) << "page " << i;
        const std::optional<Bitmap> back = decodePNG(*copies[i]);
        ASSERT_TRUE(back) << "page " << i;
        EXPECT_TRUE(back->pixels == pages[i].pixels) << "page " << i;
    }
    // This thread and the budget's, and one more: a thread that gave its share back may still be
    // ending while the next one starts.
    EXPECT_LE(peak.load(), before + int(threadBudgetSize()) + 1)
        << "threads at the peak, against " << before << " before (this thread and the watcher), on "
        << std::thread::hardware_concurrency() << " cores";
}

}  // namespace
