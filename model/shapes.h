// The names of a drawn shape's segment kinds (`ShapePt::kind`) and of a modulator's timing modes
// (`Patch::mod_mode`), as the point editor and the modulator header show them.
#pragma once

#include <cstdint>

namespace velmorant::ui {

// The kind of the segment that starts at a point.
enum class Segment : int32_t { Curve = 0, Linear = 1, SCurve = 2, Hold = 3, Stairs = 4 };
inline constexpr int32_t kSegmentKinds = 5;

// How a modulator runs: once from the note, restarted on every beat, or looping.
enum class Timing : int32_t { Once = 1, Beat = 2, Loop = 3 };

} // namespace velmorant::ui
