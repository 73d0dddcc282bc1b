#include "widgets/popup_slot.h"

#include <utility>

namespace velmorant::ui {

PopupSlot::Dispatch::~Dispatch() {
    if (--slot_.depth_ == 0) slot_.collect();
}

void PopupSlot::replace(std::unique_ptr<PopupMenu> next) {
    if (current_) parked_.push_back(std::move(current_));
    current_ = std::move(next);
}

void PopupSlot::collect() {
    if (depth_ > 0) return;
    // Destroying a popup runs its rows' destructors, which may capture anything; take the list
    // first so a destructor that touches the slot sees it consistent.
    std::vector<std::unique_ptr<PopupMenu>> gone;
    gone.swap(parked_);
    gone.clear();
}

bool PopupSlot::press(const MouseEvent& event) {
    const Dispatch scope(*this);
    PopupMenu* popup = get();
    return popup && popup->press(event);
}

bool PopupSlot::release(const MouseEvent& event) {
    const Dispatch scope(*this);
    PopupMenu* popup = get();
    if (!popup) return false;
    popup->release(event);
    return true;
}

bool PopupSlot::wheel(const WheelEvent& event) {
    const Dispatch scope(*this);
    PopupMenu* popup = get();
    return popup && popup->wheel(event);
}

bool PopupSlot::choose(int item) {
    const Dispatch scope(*this);
    PopupMenu* popup = get();
    if (!popup) return false;
    popup->choose(item);
    return true;
}

} // namespace velmorant::ui
