#include "engine/block_events.h"

namespace velmorant {

bool BlockEvents::add(BlockEvent const& event) {
    if (full()) return false;
    items_[count_++] = event;
    return true;
}

// Bottom-up merge sort into a fixed scratch list: stable, O(n log n), and it never asks for memory
// the way a library stable sort may.
void BlockEvents::sort_by_offset() {
    BlockEvent* from = items_.data();
    BlockEvent* to = scratch_.data();
    for (int width = 1; width < count_; width *= 2) {
        for (int lo = 0; lo < count_; lo += 2 * width) {
            int const mid = lo + width < count_ ? lo + width : count_;
            int const hi = lo + 2 * width < count_ ? lo + 2 * width : count_;
            int a = lo, b = mid, out = lo;
            while (a < mid && b < hi) to[out++] = from[b].offset < from[a].offset ? from[b++] : from[a++];
            while (a < mid) to[out++] = from[a++];
            while (b < hi) to[out++] = from[b++];
        }
        BlockEvent* const swap = from;
        from = to;
        to = swap;
    }
    if (from != items_.data())
        for (int i = 0; i < count_; ++i) items_[i] = from[i];
}

} // namespace velmorant
