// The fade of an overlay layer: in over 0.2 s from its opening, out over 0.16 s from its closing,
// on a smooth step. The signature and the drawing read the same value, so a frame is redrawn
// exactly while the picture fades.
#pragma once

#include "widgets/component.h"

namespace velmorant::ui {

inline double layer_smoothstep(double t) {
    if (t < 0.0) return 0.0;
    if (t > 1.0) return 1.0;
    return t * t * (3.0 - 2.0 * t);
}

// 0 while nothing has opened the layer yet (a negative open time).
inline double layer_fade(bool closing, double opened_at, double closed_at, double now) {
    if (closing) return 1.0 - layer_smoothstep((now - closed_at) / 0.16);
    if (opened_at < 0.0) return 0.0;
    return layer_smoothstep((now - opened_at) / 0.2);
}

// A dialog's fade by its own clock.
inline double modal_fade(Modal const& modal) {
    return layer_fade(modal.closing_at >= 0.0, modal.opened_at, modal.closing_at, modal.now);
}

} // namespace velmorant::ui
