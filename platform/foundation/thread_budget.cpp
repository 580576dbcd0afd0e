#include "platform/foundation/thread_budget.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace platform {

namespace {

// The threads not lent at the moment.
std::atomic<unsigned>& available() {
    static std::atomic<unsigned> left{threadBudgetSize()};
    return left;
}

void giveBack(unsigned count) {
    if (count > 0) available().fetch_add(count, std::memory_order_acq_rel);
}

}  // namespace

unsigned threadBudgetSize() {
    static const unsigned size = std::max(1u, std::thread::hardware_concurrency()) - 1;
    return size;
}

ThreadLease borrowThreads(unsigned wanted) {
    std::atomic<unsigned>& left = available();
    unsigned now = left.load(std::memory_order_acquire);
    unsigned lent = 0;
    do {
        lent = std::min(now, wanted);
    } while (lent > 0 && !left.compare_exchange_weak(now, now - lent, std::memory_order_acq_rel));
    return ThreadLease(lent);
}

ThreadLease& ThreadLease::operator=(ThreadLease&& other) noexcept {
    if (this != &other) {
        giveBack(count_);
        count_ = other.count_;
        other.count_ = 0;
    }
    return *this;
}

ThreadLease::~ThreadLease() { giveBack(count_); }

void runSideBySide(std::size_t most, const std::function<void()>& work) {
    std::vector<std::jthread> helpers;  // joined as they go out of scope, however it is left
    if (most > 1) helpers.reserve(std::min<std::size_t>(most - 1, threadBudgetSize()));
    for (std::size_t i = 1; i < most; ++i) {
        ThreadLease one = borrowThreads(1);
        if (one.count() == 0) break;
        try {
            // The lease lives in the thread's function, which goes when work() returns there.
            helpers.emplace_back([&work, one = std::move(one)] { work(); });
        } catch (...) {
            break;  // not started: its lease has gone back with the function
        }
    }
    work();
}

}  // namespace platform
