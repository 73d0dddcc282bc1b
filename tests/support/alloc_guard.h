// Counts heap allocations made by the calling thread while a guard is alive, so tests can
// assert that audio-thread code allocates nothing.
#pragma once

namespace velmorant::test {

class AllocGuard {
public:
    AllocGuard();
    ~AllocGuard();
    AllocGuard(const AllocGuard&) = delete;
    AllocGuard& operator=(const AllocGuard&) = delete;

    // Allocations (operator new in every form, and malloc/calloc/realloc where they can be
    // intercepted) made by this thread since the guard was created.
    long count() const;

private:
    long start_;
};

// True when malloc-family calls are counted too (not under a sanitizer, which owns malloc).
bool counts_malloc();

} // namespace velmorant::test
