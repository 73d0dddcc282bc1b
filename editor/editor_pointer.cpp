// Pointer and wheel routing: which layer and which component gets each press, drag, release,
// motion and wheel step, the capture between a press and its release, the hover, the wheel latch
// and the window's resize grip. Editor thread.
#include <algorithm>
#include <cmath>

#include "editor/editor.h"
#include "pages/linking/source_links.h"
#include "widgets/button.h"
#include "widgets/popup_menu.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {

namespace {

constexpr double kGripSize = 18.0;
constexpr double kWheelLatchSeconds = 0.35;
constexpr int kGripStep = 4; // the grip sizes the window in steps of this many units

} // namespace

bool Editor::in_grip(double x, double y) const {
    // Both ranges are half-open: in a window of 800 by 600 the grip covers x from 782 and y from
    // 582, while a point at x = 800 is already outside.
    double const w = window_.width;
    double const h = window_.height;
    return w - kGripSize <= x && x < w && h - kGripSize <= y && y < h;
}

// While this is true, press() and wheel() swallow their input instead of passing it on. It covers
// the browser's fade-out and the wipe of a form that closed with no other form open; a form opened
// during the wipe takes input at once.
bool Editor::browser_busy() const {
    if (browser_closing_) return true;
    return browser_model_ && browser_model_->form == Form::none &&
           browser_model_->closing_form != Form::none &&
           now_ - browser_model_->form_closed_at < kFormWipeSeconds;
}

// settings_open_ stays set while the drawer slides shut, until the tick clears it, so the page
// gets no input through a drawer that is still moving. The result is null when there is no page,
// and callers check for that.
Component* Editor::overlay_root() const {
    return settings_open_ && settings_drawer_ ? settings_drawer_.get() : root_.get();
}

// The list is searched from its end, as key() does, so where two inspectors overlap the later one
// wins.
LinkInspector* Editor::inspector_at(double x, double y) const {
    for (auto it = inspectors_.rbegin(); it != inspectors_.rend(); ++it)
        if ((*it)->hit(x, y)) return it->get();
    return nullptr;
}

// An open dialog or browser ends the search even where nothing in it is hit, so nothing below
// lights up. The special-assignment popup, the inspectors and the link bar let a miss fall
// through. A closing popup is skipped, so what lies under it can be hovered during its fade.
Component* Editor::hover_target(double x, double y) const {
    if (dialog_) return component_at(*dialog_, x, y, false, nullptr);
    if (popup_ && !popup_->closing) return popup_->hit(x, y) ? popup_.get() : nullptr;
    if (preset_browser_) return component_at(*preset_browser_, x, y, false, nullptr);
    if (special_popup_ && special_popup_->hit(x, y))
        return component_at(*special_popup_, x, y, false, nullptr);
    if (LinkInspector* const inspector = inspector_at(x, y)) return inspector;
    if (link_popover_)
        return link_popover_->hit(x, y) ? component_at(*link_popover_, x, y, false, nullptr) : nullptr;
    if (link_bar_ && link_bar_->hit(x, y)) return component_at(*link_bar_, x, y, false, nullptr);
    Component* const root = overlay_root();
    return root ? component_at(*root, x, y, linking_source_ >= 0 && !settings_open_, nullptr) : nullptr;
}

void Editor::set_hovered(Component* target, double x, double y) {
    if (target != hovered_) {
        if (hovered_) hovered_->leave();
        hovered_ = target;
    }
    // Called for an unchanged target too, so a component can follow the pointer inside itself.
    if (hovered_) hovered_->hover(x, y);
}

// Must run while the subtree still exists, as show_dialog() and drop_dialog() do before they
// replace or clear their slot. It forgets the raw pointers into the subtree, and the hovered
// component gets no leave() call.
void Editor::release_pointers(Component const& subtree) {
    // The drag ends with the component that held it.
    if (capture_.release_within(subtree)) end_gestures();
    if (in_subtree(subtree, hovered_)) hovered_ = nullptr;
    // Not named by the capture rules, but a latch into a destroyed tree would be followed.
    if (in_subtree(subtree, wheel_latch_)) wheel_latch_ = nullptr;
}

// Compares addresses only and never reads through the pointer, so it can be asked about a layer
// that its own press has just removed from its slot. A parked layer counts as not alive.
bool Editor::layer_alive(Component const* layer) const {
    if (!layer) return false;
    if (layer == root_.get() || layer == settings_drawer_.get() || layer == dialog_.get() ||
        layer == popup_.get() || layer == preset_browser_.get() || layer == special_popup_.get() ||
        layer == link_popover_.get() || layer == link_bar_.get())
        return true;
    return std::any_of(
        inspectors_.begin(), inspectors_.end(),
        [&](std::unique_ptr<LinkInspector> const& inspector) { return inspector.get() == layer; });
}

// popup_opened_ must be cleared before the press is delivered. install_popup() sets it, so here it
// tells a popup opened by this very press from one that was there before.
void Editor::take_press(Component const* layer, Component* taker, MouseEvent const& event) {
    // A taker whose layer went during its own press is parked or gone: it holds nothing.
    bool const alive = layer_alive(layer);
    capture_.hold(alive ? taker : nullptr, event.button);
    if (!popup_opened_ || !popup_) return;
    // The widget that opened the popup hands the pointer over: the drag and the release go to the
    // popup, and the button does not stay drawn pressed.
    if (alive)
        if (auto* const button = dynamic_cast<Button*>(taker)) button->release(event);
    if (hovered_) hovered_->leave();
    hovered_ = popup_.get();
    capture_.hold(popup_.get(), event.button);
}

void Editor::finish_press() {
    finish_popover();
    // During a press send() only raises the flag for a structural edit; the rebuild waits until
    // the widget's handler has returned.
    if (rebuild_requested_) rebuild();
}

bool Editor::open_link_popover_at(double x, double y) {
    std::vector<LinkTarget> const targets = link_targets();
    LinkTarget const* const target = target_at(targets, x, y);
    if (!target) return false;
    EnvLinks const links = source_links(patch_, linking_source_);
    int chosen = -1;
    // The preselected target is the first one this source already has a route to, otherwise the
    // first flagged one, otherwise -1. With targets 10, 11, 12 and only the last two flagged, the
    // choice is 11, but an existing route to 12 makes it 12.
    for (int const id : target->targets)
        if (std::any_of(links.routes.begin(), links.routes.begin() + links.count,
                        [id](RouteData const& route) { return route.target == id; })) {
            chosen = id;
            break;
        }
    for (std::size_t i = 0; chosen < 0 && i < target->targets.size(); ++i)
        if (i < target->flags.size() && target->flags[i]) chosen = target->targets[i];
    open_popover(LinkChoice{target->label, target->targets, target->flags, target->note}, chosen, x, y);
    return true;
}

void Editor::press(double x, double y, MouseButton button, bool shift, bool ctrl, double time) {
    EventScope const scope(*this);
    // Locals are destroyed in reverse order, so the gesture span ends while the event scope is
    // still in force.
    GestureSpan const gesture(*this);
    now_ = time;
    // A second button pressed during a hold or a resize is ignored, so release() has just one
    // button to match.
    if (capture_.holder() || resizing_) return;
    MouseEvent const event = capture_.press_event(x, y, button, shift, ctrl, time);
    bool const primary = button == MouseButton::primary;

    // A dialog takes every press, the grip square's included.
    if (dialog_) {
        auto const* const modal = dynamic_cast<Modal const*>(dialog_.get());
        // A dialog that is fading out still swallows the press, so a quick second click does not
        // land on the page behind it.
        if (modal && modal->closing_at >= 0.0) return;
        // Read before the press, because the handler may replace or drop the dialog; the old
        // address then shows whether the taker may still hold the pointer.
        Component* const layer = dialog_.get();
        Component* const taker = press_at(*layer, event, false, nullptr);
        capture_.hold(layer_alive(layer) ? taker : nullptr, button);
        return;
    }

    if (grip_available_ && in_grip(x, y)) {
        if (primary) {
            if (popup_) popup_->closing = true;
            resizing_ = true;
            // Keeps the distance from the pointer to the window's far corner, so the window does
            // not jump when the drag begins.
            resize_origin_ = {window_.width - x, window_.height - y};
        }
        return;
    }

    if (PopupMenu* const popup = popup_.get()) {
        if (popup->box) {
            // A box is modal; only the keyboard stays playable under the ideal-note prompt.
            if (popup->closing) return;
            if (popup->hit(x, y)) {
                popup_opened_ = false;
                popup->press(event);
                // If the box's own press put another popup in the slot, the old box is no longer
                // alive and holds nothing; the new popup takes the capture.
                take_press(popup, popup, event);
                return;
            }
            if (primary && capture_armed_ && !preset_browser_ && root_) {
                Component* const piano = root_->find("piano");
                if (piano && piano->visible && piano->hit(x, y))
                    capture_.hold(press_at(*piano, event, false, nullptr), MouseButton::primary);
            }
            return;
        }
        if (!popup->closing) {
            if (popup->hit(x, y)) {
                // No hold is set here, so the release that follows stops at the holder check in
                // release().
                popup->press(event);
                return;
            }
            // A right click outside a menu closes it and still acts where it landed.
            popup->closing = true;
            if (primary) return;
        }
    }

    pointer_ = {x, y};

    // The browser takes every press, also outside what it draws.
    if (preset_browser_) {
        if (browser_busy()) return;
        popup_opened_ = false;
        Component* const layer = preset_browser_.get();
        take_press(layer, press_at(*layer, event, false, nullptr), event);
        return;
    }

    if (special_popup_) {
        if (special_popup_->hit(x, y)) {
            popup_opened_ = false;
            Component* const layer = special_popup_.get();
            take_press(layer, press_at(*layer, event, false, nullptr), event);
            finish_press();
            return;
        }
        // Unlike a miss on the drawer, this press is not used up: it goes on to the layers below.
        if (!over_special_assignment_zone(x, y)) drop_special_assignment_popup();
    }

    // The press is spent on closing the drawer. If the drawer is already sliding shut, the call
    // changes nothing, but the press is still swallowed.
    if (settings_open_ && settings_drawer_ && !settings_drawer_->hit(x, y)) {
        set_settings_open(false);
        return;
    }

    if (LinkInspector* const inspector = inspector_at(x, y)) {
        // key() serves the first inspector it finds with an open text entry, so entries left open
        // in the others could take the keys meant for this one.
        for (auto& other : inspectors_)
            if (other.get() != inspector) other->cancel_edit();
        raise_inspector(inspector);
        popup_opened_ = false;
        take_press(inspector, press_at(*inspector, event, false, nullptr), event);
        finish_press();
        return;
    }
    std::size_t const open_inspectors = inspectors_.size();
    close_unpinned_inspectors();
    // A primary press that closed an inspector has done its work. Any other button goes on, so one
    // right click can close an inspector and open the next.
    if (inspectors_.size() != open_inspectors && primary) return;

    popup_opened_ = false;
    bool const linking = linking_source_ >= 0;
    Component* layer = nullptr;
    Component* taker = nullptr;
    if (link_popover_) {
        if (!link_popover_->hit(x, y)) {
            close_popover();
            return;
        }
        layer = link_popover_.get();
        taker = press_at(*layer, event, false, nullptr);
    } else if (!primary && !linking && !settings_open_ && open_inspector(x, y)) {
        return;
    } else if (!linking) {
        layer = overlay_root();
        if (layer) taker = press_at(*layer, event, false, nullptr);
    } else if (link_bar_ && link_bar_->hit(x, y)) {
        layer = link_bar_.get();
        taker = press_at(*layer, event, false, nullptr);
    } else {
        // The link bar is tested first, so a target lying under it cannot be picked through it.
        if (primary && open_link_popover_at(x, y)) return;
        layer = root_.get();
        if (layer) taker = press_at(*layer, event, true, nullptr);
    }
    take_press(layer, taker, event);
    finish_press();
}

void Editor::drag(double x, double y, bool shift, bool ctrl) {
    EventScope const scope(*this);
    if (resizing_) {
        // Halves round away from zero, as std::round does.
        auto step = [](double length) {
            return static_cast<std::int32_t>(kGripStep * std::round(length / kGripStep));
        };
        // A press at (990, 695) in a window of 1000 by 700 stores the offset (10, 5). Dragging to
        // (1050, 722) asks for 1060 by 727, which the steps turn into 1060 by 728 before the
        // clamp.
        Size const wanted = clamp_size({step(x + resize_origin_.x), step(y + resize_origin_.y)});
        if (host_) host_->resize_to(wanted);
        return;
    }
    Component* const holder = capture_.drag(x, y, shift, ctrl);
    // move() leaves the hover alone during a hold, so a menu opened by a press has to follow the
    // pointer from here.
    if (holder && holder == popup_.get()) holder->hover(x, y);
}

void Editor::release(double x, double y, MouseButton button) {
    EventScope const scope(*this);
    GestureSpan const gesture(*this);
    pointer_ = {x, y};
    if (resizing_) {
        // Letting go of another button does not end the resize.
        if (button != MouseButton::primary) return;
        resizing_ = false;
        grip_hovered_ = grip_available_ && in_grip(x, y);
        if (host_) host_->resize_finished();
        return;
    }
    if (!capture_.holder() || button != capture_.held_button()) return;
    capture_.release(x, y, button);
    if (special_popup_ && !over_special_assignment_zone(x, y)) drop_special_assignment_popup();
    follow_dialog();
    finish_popover();
    if (rebuild_requested_) rebuild();
    // Looked up last, since the steps above may have replaced the dialog or rebuilt the page, and
    // hovered_ must point into what is there now.
    set_hovered(hover_target(x, y), x, y);
}

void Editor::move(double x, double y) {
    EventScope const scope(*this);
    // Kept current even during a hold, because build_browser() takes the hover from this position.
    pointer_ = {x, y};
    if (capture_.holder() || resizing_) return;
    if (special_popup_ && !over_special_assignment_zone(x, y)) drop_special_assignment_popup();
    if (!dialog_ && grip_available_ && in_grip(x, y)) {
        grip_hovered_ = true;
        set_hovered(nullptr, x, y);
        return;
    }
    grip_hovered_ = false;
    set_hovered(hover_target(x, y), x, y);
}

void Editor::wheel(double x, double y, double delta, bool shift, bool ctrl, double time) {
    EventScope const scope(*this);
    now_ = time;
    if (delta == 0.0 || resizing_) return;
    WheelEvent const event{x, y, delta, shift, ctrl, false};

    if (popup_ && !popup_->closing) {
        popup_->wheel(event);
        return;
    }
    if (dialog_ || preset_browser_) {
        Component* layer = nullptr;
        if (dialog_) {
            auto const* const modal = dynamic_cast<Modal const*>(dialog_.get());
            if (modal && modal->closing_at >= 0.0) return;
            layer = dialog_.get();
        } else {
            if (browser_busy()) return;
            layer = preset_browser_.get();
        }
        // Scrolling moves the content under a still pointer, so the hover is looked up again at
        // the same point.
        if (wheel_at(*layer, event, false, nullptr)) set_hovered(hover_target(x, y), x, y);
        return;
    }
    if (LinkInspector* const inspector = inspector_at(x, y)) {
        inspector->wheel(event);
        return;
    }
    if (link_popover_) {
        link_popover_->wheel(event);
        return;
    }
    if (Component* const held = capture_.holder()) {
        // During a drag only scroll views take the step, so the content can move under it.
        if (held->dragging()) {
            if (root_) wheel_at(*root_, event, true, nullptr);
        } else {
            held->wheel(event);
        }
        return;
    }

    // Steps in quick succession stay with the scroll view that took the first, even over a nested
    // one, while the pointer stays inside it.
    if (wheel_latch_ && !settings_open_ && now_ - wheel_latch_time_ < kWheelLatchSeconds &&
        wheel_latch_->rect.contains(x, y) && !shift && !ctrl && wheel_latch_->wheel(event)) {
        // Each latched step renews the time: steps at 0.0, 0.3 and 0.6 seconds stay together,
        // while one at 1.0 is routed afresh. A view that refuses the step also lets it fall
        // through to the search below.
        wheel_latch_time_ = now_;
        set_hovered(hover_target(x, y), x, y);
        return;
    }
    Component* const root = overlay_root();
    Component* const taker =
        root ? wheel_at(*root, event, linking_source_ >= 0 && !settings_open_, nullptr) : nullptr;
    wheel_latch_time_ = now_;
    // Only a taker that clips its children is latched; a step taken by anything else, or by
    // nothing, clears the latch.
    if (taker && taker->clips_children()) {
        wheel_latch_ = taker;
        set_hovered(hover_target(x, y), x, y);
    } else {
        wheel_latch_ = nullptr;
    }
}

// Has no time argument and leaves now_ and the wheel latch as they are.
void Editor::wheel_across(double x, double y, double delta) {
    EventScope const scope(*this);
    if (delta == 0.0 || resizing_ || (popup_ && !popup_->closing) || dialog_ || preset_browser_ ||
        link_popover_ || capture_.holder())
        return;
    Component* const root = overlay_root();
    if (root && wheel_at(*root, WheelEvent{x, y, delta, false, false, true}, true, nullptr))
        set_hovered(hover_target(x, y), x, y);
}

void Editor::leave() {
    EventScope const scope(*this);
    // A drag or resize goes on outside the window until its button is released.
    if (capture_.holder() || resizing_) return;
    grip_hovered_ = false;
    drop_special_assignment_popup();
    // A point outside the window, since (0, 0) would lie on its top left corner and could hit
    // something there.
    pointer_ = {-100.0, -100.0};
    if (hovered_) hovered_->leave();
    hovered_ = nullptr;
}

} // namespace velmorant::ui
