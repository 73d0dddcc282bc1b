// The pace of the editor's frames: one per 16,666,666 ns at most, with no catch-up after a late one.
#pragma once

#include <algorithm>
#include <cstdint>

namespace velmorant::ui {

constexpr std::int64_t kFramePeriodNs = 16'666'666;

// The deadline of the next frame, for a frame that started at `frame_start` (after its wait)
// and whose own deadline was `previous`: one period after the later of the two. A frame woken
// late, or one that ran long, moves the pace to its own time, so frames never start less than one
// period apart and a late frame is not made up by a burst; an on-time one keeps the phase.
constexpr std::int64_t next_frame_deadline(std::int64_t previous, std::int64_t frame_start) {
    return std::max(previous, frame_start) + kFramePeriodNs;
}

} // namespace velmorant::ui
