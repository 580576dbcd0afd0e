// The threads a process runs side by side, counted against one budget: the processor count.
// Work that spreads over threads nests (a pool of jobs each of which codes a picture in bands), and
// each level sizing itself to the processor count on its own starts that count squared: 64 threads
// for 8 cores, where the cores run 8 at a time and the rest only wait and cost memory. Every
// platform routine that starts threads for work side by side first borrows them here, so that the
// total stays near the core count whatever calls what.
//
// The budget holds the threads beyond the ones that ask: one fewer than the processor count
// (std::thread::hardware_concurrency()), since the asking thread works too. Borrowing never waits:
// what others hold is simply not lent, and the borrower works with fewer threads, on its own thread
// at worst.
#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// Threads borrowed from the budget; given back when the lease goes. Its holder starts at most
// count() threads of its own.
class ThreadLease {
public:
    ThreadLease() = default;
    ThreadLease(ThreadLease&& other) noexcept : count_(other.count_) { other.count_ = 0; }
    ThreadLease& operator=(ThreadLease&& other) noexcept;
    ~ThreadLease();
    ThreadLease(const ThreadLease&) = delete;
    ThreadLease& operator=(const ThreadLease&) = delete;

    unsigned count() const { return count_; }

private:
    friend ThreadLease borrowThreads(unsigned wanted);
    explicit ThreadLease(unsigned count) : count_(count) {}
    unsigned count_ = 0;
};

// Up to `wanted` threads, as many as the budget has left. Safe from any thread.
ThreadLease borrowThreads(unsigned wanted);

// How many threads the budget lends in all when no one holds any.
unsigned threadBudgetSize();

// Runs work() on this thread and on up to most - 1 more, each borrowed from the budget, and
// returns when every one has returned. Each borrowed thread goes back to the budget as soon as its
// own work() returns, so that the jobs still running can borrow it. Fewer threads when the budget
// has fewer to lend or a thread cannot start (a process limit on threads): then work() runs on the
// ones there are, this one at least. For a pool whose work() takes jobs from a shared queue until
// none is left; work() must not throw.
void runSideBySide(std::size_t most, const std::function<void()>& work);

}  // namespace platform
