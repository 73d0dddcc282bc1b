#include "dsp/zero_pages.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace velmorant::dsp {

namespace {

std::size_t page_size() {
    static std::size_t const size = [] {
        long const n = sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<std::size_t>(n) : std::size_t{4096};
    }();
    return size;
}

} // namespace

ZeroPages::ZeroPages(std::size_t bytes) {
    if (bytes == 0) return;
    std::size_t const page = page_size();
    std::size_t const length = (bytes + page - 1) / page * page;
    void* const p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
        // A huge page would make the first touch of one line resident for its whole 2 MiB, and the
        // kernel's collapsing of sparse neighbours would do the same later.
#ifdef MADV_NOHUGEPAGE
    madvise(p, length, MADV_NOHUGEPAGE);
#endif
    data_ = p;
    bytes_ = length;
}

ZeroPages::~ZeroPages() {
    if (data_ != nullptr) munmap(data_, bytes_);
}

ZeroPages::ZeroPages(ZeroPages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

ZeroPages& ZeroPages::operator=(ZeroPages&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) munmap(data_, bytes_);
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

bool ZeroPages::prefault() const noexcept {
    if (data_ == nullptr) return true;
#ifdef MADV_POPULATE_WRITE
    if (madvise(data_, bytes_, MADV_POPULATE_WRITE) == 0) return true;
    if (errno != EINVAL) return false;
#endif
    // Kernels before 5.14: an atomic add of zero to a word of each page writes it without
    // changing it, whatever another thread does with the page meanwhile.
    auto* const bytes = static_cast<unsigned char*>(data_);
    for (std::size_t at = 0; at < bytes_; at += page_size())
        __atomic_fetch_add(reinterpret_cast<std::uint64_t*>(bytes + at), std::uint64_t{0}, __ATOMIC_RELAXED);
    return true;
}

} // namespace velmorant::dsp
