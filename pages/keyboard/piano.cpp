#include "pages/keyboard/piano.h"

namespace velmorant::ui {

namespace {
constexpr int kStandInKey = 60;
constexpr float kPressVelocity = 0.9f;
} // namespace

Piano::Piano(EditorModel& model) : model_(model) {
    id = "piano";
}

bool Piano::press(const MouseEvent&) {
    held_ = kStandInKey;
    model_.play(held_, true, kPressVelocity);
    return true;
}

void Piano::release(const MouseEvent&) {
    if (held_ >= 0) model_.play(held_, false, 0.0f);
    held_ = -1;
}

} // namespace velmorant::ui
