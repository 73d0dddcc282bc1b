// The editor's single popup slot. A popup runs its chosen row's or button's action inside its own
// press, release or choose, and an action that opens a menu, a confirmation, a notice or an
// announcement replaces the popup that is still running (and, after a sub-menu row, the parent
// still reads its child afterwards). So a replaced popup is parked, not destroyed: it goes only
// once the outermost event call has returned, or at the next collect (the editor's tick). The new
// popup is in the slot at once. Editor thread only.
#pragma once

#include "widgets/popup_menu.h"

#include <memory>
#include <vector>

namespace velmorant::ui {

class PopupSlot {
public:
    // One event call into the popup (or into anything whose actions may replace it). Scopes nest;
    // parked popups are destroyed when the outermost one ends.
    class Dispatch {
    public:
        explicit Dispatch(PopupSlot& slot) : slot_(slot) { ++slot_.depth_; }
        ~Dispatch();
        Dispatch(const Dispatch&) = delete;
        Dispatch& operator=(const Dispatch&) = delete;

    private:
        PopupSlot& slot_;
    };

    PopupSlot() = default;
    PopupSlot(const PopupSlot&) = delete;
    PopupSlot& operator=(const PopupSlot&) = delete;

    // The popup in the slot, null when none.
    PopupMenu* get() const { return current_.get(); }
    PopupMenu* operator->() const { return current_.get(); }
    PopupMenu& operator*() const { return *current_; }
    explicit operator bool() const { return current_ != nullptr; }

    // Puts `next` into the slot (null empties it) and parks the popup it replaces. The caller drops
    // its hover and capture references to the old popup first.
    void replace(std::unique_ptr<PopupMenu> next);
    void clear() { replace(nullptr); }
    // Empties the slot and hands its popup to the caller instead of parking it (null when none), so
    // the popup can outlive what would destroy it and be put back with `replace`.
    std::unique_ptr<PopupMenu> take() { return std::move(current_); }

    // The event calls, each in its own dispatch scope, sent to the popup in the slot at the time of
    // the call. False (and nothing sent) without one.
    bool press(const MouseEvent& event);
    bool release(const MouseEvent& event);
    bool wheel(const WheelEvent& event);
    bool choose(int item);

    // Destroys the parked popups unless an event call is under way.
    void collect();
    std::size_t parked() const { return parked_.size(); }
    bool dispatching() const { return depth_ > 0; }

private:
    std::unique_ptr<PopupMenu> current_;
    std::vector<std::unique_ptr<PopupMenu>> parked_;
    int depth_ = 0;
};

} // namespace velmorant::ui
