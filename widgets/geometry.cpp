#include "widgets/geometry.h"

#include <algorithm>

namespace velmorant::ui {

Size clamp_size(Size size) {
    return {std::max(std::min(size.width, std::int32_t{2000}), std::int32_t{1100}),
            std::max(std::min(size.height, std::int32_t{1300}), std::int32_t{800})};
}

} // namespace velmorant::ui
