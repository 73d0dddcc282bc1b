/*
 * Replaces the global allocation functions of the program it is linked into, so that heap requests
 * can be counted per thread. Every form of operator new ends in counted_new or
 * counted_new_aligned, which note the request and then allocate; outside sanitizer builds the
 * malloc family is replaced as well. AllocGuard switches the counting on for its thread and
 * reports the difference from its starting value.
 */
#include "tests/support/alloc_guard.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORANT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Nested inside the #elif because a compiler without __has_feature could not parse the call in a
// combined condition.
#define VELMORANT_SANITIZED 1
#endif
#endif

#ifndef VELMORANT_SANITIZED
extern "C" void* __libc_malloc(std::size_t);
#endif

namespace {

// The allocator behind operator new; bypasses the counting malloc so one allocation counts once.
inline void* raw_malloc(std::size_t size) {
#ifdef VELMORANT_SANITIZED
    // No counting malloc is defined in this build, so calling it directly cannot count twice.
    return std::malloc(size);
#else
    return __libc_malloc(size);
#endif
}

// Only grows and is never reset, so several guards can share it, each with its own starting value.
thread_local long t_allocations = 0;
// A count rather than a flag, so that the end of an inner guard does not stop the counting for an
// outer one.
thread_local int t_guards = 0;

inline void note_allocation() {
    if (t_guards > 0) ++t_allocations;
}

// Notes the request once, however often the loop retries. A size of 0 becomes 1 since new must
// return a usable, distinct pointer. On failure the installed handler may free memory, throw or
// replace itself before the next try; without a handler this throws bad_alloc.
void* counted_new(std::size_t size) {
    note_allocation();
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = raw_malloc(size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* counted_new_aligned(std::size_t size, std::align_val_t align) {
    note_allocation();
    if (size == 0) size = 1;
    auto alignment = static_cast<std::size_t>(align);
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64 * 64
    // = 128.
    std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    for (;;) {
        if (void* p = std::aligned_alloc(alignment, rounded)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

} // namespace

namespace velmorant::test {

// A guard has to end on the thread that created it, because both counters belong to the thread.
AllocGuard::AllocGuard() : start_(t_allocations) {
    ++t_guards;
}
AllocGuard::~AllocGuard() {
    --t_guards;
}
long AllocGuard::count() const {
    return t_allocations - start_;
}

bool counts_malloc() {
#ifdef VELMORANT_SANITIZED
    return false;
#else
    return true;
#endif
}

} // namespace velmorant::test

void* operator new(std::size_t size) {
    return counted_new(size);
}
void* operator new[](std::size_t size) {
    return counted_new(size);
}
// The nothrow forms catch everything, including what a new-handler throws, as an exception leaving
// a noexcept function would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) {
    return counted_new_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return counted_new_aligned(size, align);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return counted_new_aligned(size, align);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return counted_new_aligned(size, align);
    } catch (...) {
        return nullptr;
    }
}
// All the delete forms can use free, because memory from malloc and from aligned_alloc is released
// the same way. The size and alignment arguments are not needed.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

#ifndef VELMORANT_SANITIZED
// glibc's own entry points let the malloc family be counted without replacing the allocator.
extern "C" {
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t size) {
    note_allocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    note_allocation();
    return __libc_calloc(n, size);
}
// Counts each call, even one that shrinks the block or leaves it in place.
void* realloc(void* p, std::size_t size) {
    note_allocation();
    return __libc_realloc(p, size);
}
}
#endif
