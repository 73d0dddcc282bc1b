/*
 * An axis out of range moves alone to its nearest limit: 900 × 1400 becomes 1100 × 1300.
 */
#include "widgets/geometry.h"

#include <algorithm>

namespace velmorant::ui {

Size clamp_size(Size size) {
    return {std::clamp(size.width, kMinWindowSize.width, kMaxWindowSize.width),
            std::clamp(size.height, kMinWindowSize.height, kMaxWindowSize.height)};
}

} // namespace velmorant::ui
