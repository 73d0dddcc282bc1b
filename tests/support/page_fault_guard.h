// Counts the minor page faults the calling thread takes while a guard is alive, so tests can
// assert that audio-thread code touches no page the system has yet to map (a first write to a
// zero page, a first read of untouched memory).
#pragma once

#include <sys/resource.h>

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

class PageFaultGuard {
public:
    PageFaultGuard() : start_(now()) {}
    PageFaultGuard(const PageFaultGuard&) = delete;
    PageFaultGuard& operator=(const PageFaultGuard&) = delete;

    long count() const { return now() - start_; }

private:
    static long now() {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    }
    long start_;
};

} // namespace velmorant::test
