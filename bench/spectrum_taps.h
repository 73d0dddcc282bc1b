// Spectrum taps as the effect chain leaves them while sound plays: for the editor's tick
// benchmarks, whose analysis cost grows with the taps registered.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/live_state.h"

// Registers taps 0..count-1 (ids 1..count), each holding a full ring of a sine, 200 Hz plus 50 Hz
// per tap at 48 kHz, on both channels.
inline void fill_spectrum_taps(velmorant::ui::LiveState& live, int count) {
    namespace rack = velmorant::rack;
    for (int t = 0; t < count; ++t) {
        rack::ScopeTap& tap = live.scope_taps[t];
        tap.id = t + 1;
        for (int n = 0; n < rack::kScopeTapLength; ++n) {
            auto const v =
                static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * (200.0 + 50 * t) * n / 48000.0));
            tap.left[n] = v;
            tap.right[n] = v;
        }
        tap.left_written = rack::kScopeTapLength;
        tap.right_written = rack::kScopeTapLength;
    }
}

// Moves the write counts of taps 0..count-1 on by 800 samples, as a frame's worth of blocks at
// 48 kHz does, so the tick sees every tap moved; `written` is the count they all reach.
inline void advance_spectrum_taps(velmorant::ui::LiveState& live, int count, std::uint64_t& written) {
    written += 800;
    for (int t = 0; t < count; ++t) {
        live.scope_taps[t].left_written = written;
        live.scope_taps[t].right_written = written;
    }
}
