// The tests' door into the editor's overlay slots and pointer references, so a test can set up a
// state (a popup, a held drag, an open browser) that only later layers create.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "editor/editor.h"

namespace velmorant::ui {

struct EditorTestAccess {
    // An overlay slot as a test fills and reads it: assigning replaces the occupant.
    template <class Slot, class T> struct SlotRef {
        Slot& slot;
        SlotRef& operator=(std::unique_ptr<T> next) {
            slot.replace(std::move(next));
            slot.collect();
            return *this;
        }
        T* get() const { return slot.get(); }
        T* operator->() const { return slot.get(); }
        bool operator==(std::nullptr_t) const { return slot.get() == nullptr; }
    };
    // The capture holder; assigning one holds it with the primary button.
    struct CapturedRef {
        PointerCapture& capture;
        CapturedRef& operator=(Component* holder) {
            capture.hold(holder, MouseButton::primary);
            return *this;
        }
        operator Component*() const { return capture.holder(); }
        bool operator==(std::nullptr_t) const { return capture.holder() == nullptr; }
    };

    static Patch& patch(Editor& e) { return e.patch_; }
    static Modal* dialog(Editor& e) { return dynamic_cast<Modal*>(e.dialog_.get()); }
    static CapturedRef captured(Editor& e) { return {e.capture_}; }
    static Component*& hovered(Editor& e) { return e.hovered_; }
    static SlotRef<PopupSlot, PopupMenu> popup(Editor& e) { return {e.popup_}; }
    static std::size_t parked_popups(Editor& e) { return e.popup_.parked(); }
    static std::size_t parked_dialogs(Editor& e) { return e.dialog_.parked(); }
    static SlotRef<OverlaySlot<Component>, Component> special_popup(Editor& e) { return {e.special_popup_}; }
    static Rect& special_key_rect(Editor& e) { return e.special_key_rect_; }
    static std::unique_ptr<Component>& root(Editor& e) { return e.root_; }
    static std::unique_ptr<PresetBrowser>& browser(Editor& e) { return e.preset_browser_; }
    static std::unique_ptr<BrowserModel>& browser_model(Editor& e) { return e.browser_model_; }
    static bool& browser_closing(Editor& e) { return e.browser_closing_; }
    static void build_browser(Editor& e) { e.build_browser(); }
    static std::vector<std::unique_ptr<LinkInspector>>& inspectors(Editor& e) { return e.inspectors_; }
    // Opens an inspector that has something to show: the patch gains a route to one target first.
    static bool open_inspector(Editor& e, std::string const& title) {
        int const target = 1000;
        RouteTable& routes = e.patch_.routes;
        bool routed = false;
        for (int i = 0; i < routes.count; ++i) routed = routed || routes.items[i].target == target;
        if (!routed && routes.count < kMaxRoutes) routes.items[routes.count++] = RouteData{0, target, 0.5f};
        return e.open_link_inspector(title, {target}, 0, 0);
    }
    static LinkPopover* popover(Editor& e) { return e.link_popover_.get(); }
    static LinkBar* link_bar(Editor& e) { return e.link_bar_.get(); }
    static std::map<std::string, int> const& choices(Editor& e) { return e.choices_; }
    static bool& capture_armed(Editor& e) { return e.capture_armed_; }
    static int& recording_source(Editor& e) { return e.recording_source_; }
};

} // namespace velmorant::ui
