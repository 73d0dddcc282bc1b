// Memory straight from the system's zero pages, for large pre-built buffers most patches never
// use: the pages cost nothing until they are first written, and a buffer never written is known
// to read as zeros without clearing it. The first access to such a page faults, so a buffer the
// audio thread is about to use must first go through prefault() on another thread.
#pragma once

#include <cstddef>
#include <type_traits>

namespace velmorant::dsp {

// An anonymous private mapping of whole pages, unmapped on destruction. Throws std::bad_alloc
// when the system refuses it, as the allocation it replaces did.
class ZeroPages {
public:
    ZeroPages() = default;
    explicit ZeroPages(std::size_t bytes);
    ~ZeroPages();
    ZeroPages(ZeroPages const&) = delete;
    ZeroPages& operator=(ZeroPages const&) = delete;
    ZeroPages(ZeroPages&& other) noexcept;
    ZeroPages& operator=(ZeroPages&& other) noexcept;

    void* data() const { return data_; }
    std::size_t bytes() const { return bytes_; }

    // Makes every page resident and writable, changing no byte, so that no later read or write
    // of the block faults. Safe while another thread reads and writes the block; off the audio
    // thread only (it calls the system). False when the system could not do it.
    bool prefault() const noexcept;

private:
    void* data_ = nullptr;
    std::size_t bytes_ = 0; // the mapping's length, whole pages
};

// `count` values of T that read as T{} until written, over ZeroPages.
template <class T> class ZeroBuffer {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ZeroBuffer() = default;
    explicit ZeroBuffer(std::size_t count) : pages_(count * sizeof(T)), count_(count) {}

    T* get() const { return static_cast<T*>(pages_.data()); }
    T& operator[](std::size_t i) const { return get()[i]; }
    std::size_t size() const { return count_; }
    bool prefault() const noexcept { return pages_.prefault(); }

private:
    ZeroPages pages_;
    std::size_t count_ = 0;
};

} // namespace velmorant::dsp
