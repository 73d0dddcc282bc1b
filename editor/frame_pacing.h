// The pace of the editor's frames: one per 16,666,666 ns at most, with no catch-up after a late one.
#pragma once

#include <algorithm>
#include <cstdint>

namespace velmorant::ui {

constexpr std::int64_t kFramePeriodNs = 16'666'666;

// The deadline of the frame after one whose deadline was `previous`, at `now`: a late pass moves
// the deadline to its own time, so frames never run faster than the pace and a late frame is not
// made up by a burst.
constexpr std::int64_t next_frame_deadline(std::int64_t previous, std::int64_t now) {
    return std::max(now, previous + kFramePeriodNs);
}

} // namespace velmorant::ui
