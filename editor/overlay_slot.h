// One of the editor's single-occupant overlay slots (the dialog, the special-assignment popup), with
// the popup slot's parking: a dialog's button runs its action inside the dialog's own press, and an
// action that shows the next dialog or drops this one would otherwise destroy the component still
// on the stack. A replaced occupant is parked while an event call is under way and destroyed when
// the outermost one returns; outside event calls it goes at once. Editor thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace velmorant::ui {

template <class T> class OverlaySlot {
public:
    // One event call into the editor. Scopes nest; parked occupants go when the outermost ends.
    class Dispatch {
    public:
        explicit Dispatch(OverlaySlot& slot) : slot_(slot) { ++slot_.depth_; }
        ~Dispatch() {
            if (--slot_.depth_ == 0) slot_.collect();
        }
        Dispatch(Dispatch const&) = delete;
        Dispatch& operator=(Dispatch const&) = delete;

    private:
        OverlaySlot& slot_;
    };

    OverlaySlot() = default;
    OverlaySlot(OverlaySlot const&) = delete;
    OverlaySlot& operator=(OverlaySlot const&) = delete;

    T* get() const { return current_.get(); }
    T* operator->() const { return current_.get(); }
    T& operator*() const { return *current_; }
    explicit operator bool() const { return current_ != nullptr; }

    // Puts `next` into the slot (null empties it). The old occupant is parked during an event call
    // and destroyed at once otherwise; the caller releases its pointer references to it first.
    void replace(std::unique_ptr<T> next) {
        if (current_) parked_.push_back(std::move(current_));
        current_ = std::move(next);
        collect();
    }
    void clear() { replace(nullptr); }

    // Destroys the parked occupants unless an event call is under way.
    void collect() {
        if (depth_ > 0) return;
        // A destructor may reach back into the editor: take the list first.
        std::vector<std::unique_ptr<T>> gone;
        gone.swap(parked_);
        gone.clear();
    }
    std::size_t parked() const { return parked_.size(); }
    bool dispatching() const { return depth_ > 0; }

private:
    std::unique_ptr<T> current_;
    std::vector<std::unique_ptr<T>> parked_;
    int depth_ = 0;
};

} // namespace velmorant::ui
