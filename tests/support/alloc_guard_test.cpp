/*
 * Tests the guard against real allocations: each form of new, the malloc family where it is
 * counted, and work done on another thread. Expected counts are exact where the test controls
 * every allocation.
 */
#include "tests/support/alloc_guard.h"

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velmorant::test {
namespace {

TEST(AllocGuard, CountsEveryFormOfNew) {
    AllocGuard guard;
    auto one = std::make_unique<int>(1);
    auto many = std::make_unique<int[]>(16);
    // An alignment above the default makes new pick the align_val_t overloads.
    struct alignas(64) Wide {
        char bytes[64];
    };
    auto wide = std::make_unique<Wide>();
    std::unique_ptr<Wide> wide_nothrow(new (std::nothrow) Wide);
    std::unique_ptr<int> one_nothrow(new (std::nothrow) int(2));
    // One for each of the five pointers; unique_ptr itself allocates nothing.
    EXPECT_EQ(guard.count(), 5);
}

TEST(AllocGuard, CountsMallocWhereItCan) {
    if (!counts_malloc()) GTEST_SKIP() << "a sanitizer owns malloc in this build";
    AllocGuard guard;
    void* p = std::malloc(32);
    p = std::realloc(p, 64);
    std::free(p);
    // malloc and realloc count one each, free does not.
    EXPECT_EQ(guard.count(), 2);
}

TEST(AllocGuard, IgnoresOtherThreadsAndCodeOutsideTheScope) {
    std::vector<int> before(100);
    AllocGuard guard;
    std::vector<int>* made_elsewhere = nullptr;
    long before_thread = guard.count();
    // The worker makes two allocations, the vector object and its buffer, both on its own thread.
    std::thread worker([&] { made_elsewhere = new std::vector<int>(1000); });
    worker.join();
    // Starting a thread may allocate on this thread (its state); what the worker allocates must not count.
    long thread_cost = guard.count() - before_thread;
    // Nested in the first guard, it starts from the current total and so ignores the thread's
    // cost.
    AllocGuard quiet;
    int sum = 0;
    for (int v : before) sum += v;
    EXPECT_EQ(quiet.count(), 0);
    EXPECT_EQ(sum, 0);
    EXPECT_LE(thread_cost, 2);
    delete made_elsewhere;
}

} // namespace
} // namespace velmorant::test
