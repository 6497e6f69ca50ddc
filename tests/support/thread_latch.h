// A single-use count-down latch over a mutex and a condition variable, for
// tests that start threads in step. Not std::latch: libstdc++ 12 waits for it,
// on targets without a futex (mingw-w64), by reading the count, then locking
// and sleeping on a condition variable that the count-down notifies without the
// lock, so a count-down between the reading and the sleep is lost and the
// waiter sleeps for ever. Here the count is read and changed under the lock.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace qf::test {

class ThreadLatch {
  public:
    explicit ThreadLatch(std::ptrdiff_t count) : count_(count) {}
    ThreadLatch(const ThreadLatch&) = delete;
    ThreadLatch& operator=(const ThreadLatch&) = delete;

    void countDown() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ > 0 && --count_ == 0) zero_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        zero_.wait(lock, [this] { return count_ == 0; });
    }
    void arriveAndWait() {
        countDown();
        wait();
    }

  private:
    std::mutex mutex_;
    std::condition_variable zero_;
    std::ptrdiff_t count_;
};

}  // namespace qf::test
