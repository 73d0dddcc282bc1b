// A fixed ring of N slots with one writer thread and one reader thread and no lock: the edit
// ring and the note ring. It holds at most N - 1 items (one slot tells full from empty).
// push and drain allocate, lock and call the system nowhere; both are safe on the audio thread.
// With `mapped`, the slots are zero pages the system maps on first write, for a ring of large
// items: a slot is read only after its writer wrote it, so the reader never takes that fault,
// and slots no burst ever reached cost no memory. Otherwise they are value-initialised items.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "dsp/zero_pages.h"

namespace velmorant::detail {

template <class Item, std::uint64_t N, bool mapped = false> struct SpscRing {
    static_assert(N >= 2, "a ring needs room for one item");

    using Slots = std::conditional_t<mapped, dsp::ZeroBuffer<Item>, std::array<Item, N>>;
    Slots slots = make_slots();
    // Each side publishes its own index with release order after touching the slots, and reads
    // the other side's index with acquire order before touching them.
    alignas(64) std::atomic<std::uint64_t> write{0};
    alignas(64) std::atomic<std::uint64_t> read{0};

    // Writer: copies the item in; false when the ring is full (the caller keeps or drops it).
    bool push(Item const& item) {
        std::uint64_t const w = write.load(std::memory_order_relaxed);
        std::uint64_t const next = (w + 1) % N;
        if (next == read.load(std::memory_order_acquire)) return false;
        slots[w] = item;
        write.store(next, std::memory_order_release);
        return true;
    }

    // Reader: hands every item written so far to use(item), in order, then frees their slots.
    // Items pushed while it runs wait for the next drain.
    template <class Use> void drain(Use&& use) {
        std::uint64_t const end = write.load(std::memory_order_acquire);
        std::uint64_t r = read.load(std::memory_order_relaxed);
        for (; r != end; r = (r + 1) % N) use(static_cast<Item const&>(slots[r]));
        read.store(end, std::memory_order_release);
    }

    // Reader: like drain, but stops at position `mark` (a write index seen earlier), so items
    // pushed after the mark wait. A mark the reader has already passed would read unwritten
    // slots; callers keep the reader at or before it.
    template <class Use> void drain_to(std::uint64_t mark, Use&& use) {
        std::uint64_t r = read.load(std::memory_order_relaxed);
        for (; r != mark; r = (r + 1) % N) use(static_cast<Item const&>(slots[r]));
        read.store(r, std::memory_order_release);
    }

    // Writer side: the position the next item goes to, a mark for drain_to.
    std::uint64_t write_mark() const { return write.load(std::memory_order_acquire); }

    // Reader side: whether nothing waits.
    bool empty() const {
        return read.load(std::memory_order_relaxed) == write.load(std::memory_order_acquire);
    }

private:
    static Slots make_slots() {
        if constexpr (mapped)
            return Slots(N);
        else
            return Slots{};
    }
};

} // namespace velmorant::detail
