// Counts the minor page faults the calling thread takes while a guard is alive, so tests can
// assert that audio-thread code touches no page the system has yet to map (a first write to a
// zero page, a first read of untouched memory).
#pragma once

#include <sys/resource.h>

#include <cstddef>

namespace velmorant::test {

// False in a sanitizer build: the sanitizer's shadow memory is mapped lazily, so every first touch
// of an address faults there whatever the code under test does.
constexpr bool counts_page_faults() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

// Makes the calling thread's next 256 KiB of stack resident, as a real-time thread does before it
// runs: a deeper call than any before would otherwise fault on a fresh stack page.
[[gnu::noinline]] inline void touch_stack() {
    volatile unsigned char stack[256 * 1024];
    for (std::size_t i = 0; i < sizeof stack; i += 4096) stack[i] = 0;
}

class PageFaultGuard {
public:
    PageFaultGuard() {
        touch_stack();
        start_ = now();
    }
    PageFaultGuard(const PageFaultGuard&) = delete;
    PageFaultGuard& operator=(const PageFaultGuard&) = delete;

    long count() const { return now() - start_; }

private:
    static long now() {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    }
    long start_ = 0;
};

} // namespace velmorant::test
