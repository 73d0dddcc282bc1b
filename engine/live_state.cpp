/*
 * Allocates the scope taps and marks all sample positions idle.
 */
#include "engine/live_state.h"

namespace velmorant::ui {

LiveState::LiveState() : scope_taps(std::make_unique<rack::ScopeTap[]>(rack::kScopeTapCount)) {
    // The default 0 would read as playing.
    for (auto& position : sample_positions) position.store(-1.0f, std::memory_order_relaxed);
}

} // namespace velmorant::ui
