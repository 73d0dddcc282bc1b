// Flushes denormal floats to zero on the calling thread for the life of the guard, restoring the
// caller's floating-point mode afterwards. Long decays otherwise end in denormal numbers, which
// cost the CPU many times more than sound does. No allocation, no lock, no system call.
#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace velmorant {

class FlushDenormals {
public:
#if defined(__SSE__) || defined(__x86_64__)
    FlushDenormals() : saved_(_mm_getcsr()) {
        _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
    }
    ~FlushDenormals() {
        _mm_setcsr(saved_);
    }
#elif defined(__aarch64__)
    FlushDenormals() {
        asm volatile("mrs %0, fpcr" : "=r"(saved_));
        std::uint64_t const flushing = saved_ | kFlushToZero;
        asm volatile("msr fpcr, %0" : : "r"(flushing));
    }
    ~FlushDenormals() {
        asm volatile("msr fpcr, %0" : : "r"(saved_));
    }
#else
    FlushDenormals() = default;
#endif
    FlushDenormals(FlushDenormals const&) = delete;
    FlushDenormals& operator=(FlushDenormals const&) = delete;

private:
#if defined(__SSE__) || defined(__x86_64__)
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_;
#elif defined(__aarch64__)
    static constexpr std::uint64_t kFlushToZero = std::uint64_t{1} << 24;
    std::uint64_t saved_ = 0;
#endif
};

} // namespace velmorant
