// What the routing and overlay tests share: an editor on real rings and a live block with a host
// that records its resize requests, a page of probes put in place of the built page, and a probe
// component that records what reaches it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "tests/editor/editor_test_access.h"
#include "user/user_paths.h"
#include "widgets/popup_menu.h"

namespace velmorant::test {

using ui::Component;
using ui::MouseButton;
using ui::Rect;

// Takes presses (and, as a scroll view, wheel steps) inside its rectangle and records them.
struct Probe : Component {
    explicit Probe(std::string name, Rect area, bool scrolls = false) : scroll_view(scrolls) {
        id = std::move(name);
        rect = area;
    }
    bool interactive() const override { return true; }
    bool clips_children() const override { return scroll_view; }
    bool press(ui::MouseEvent const& event) override {
        presses.push_back(event);
        return takes_press;
    }
    void drag(ui::MouseEvent const&) override { ++drags; }
    void release(ui::MouseEvent const& event) override { releases.push_back(event); }
    bool wheel(ui::WheelEvent const&) override {
        ++wheels;
        return takes_wheel;
    }
    void hover(double, double) override {
        hovered = true;
        ++hovers;
    }
    void leave() override {
        hovered = false;
        ++leaves;
    }
    void cancel() override { ++cancels; }
    bool dragging() const override { return drags > 0 && releases.empty(); }

    bool scroll_view;
    bool takes_press = true;
    bool takes_wheel = true;
    std::vector<ui::MouseEvent> presses;
    std::vector<ui::MouseEvent> releases;
    int drags = 0;
    int wheels = 0;
    int hovers = 0;
    int leaves = 0;
    int cancels = 0;
};

struct RecordingHost : ui::EditorHost {
    std::vector<ui::Size> asked;
    int finished = 0;
    void settings_changed(bool) override {}
    void scale_chosen() override {}
    void resize_to(ui::Size size) override { asked.push_back(size); }
    void resize_finished() override { ++finished; }
};

// An editor at 1200 x 800 whose page is one probe over the whole window, with room for more.
struct PointerRig {
    std::unique_ptr<EditRing> edits = std::make_unique<EditRing>();
    std::unique_ptr<NoteRing> notes = std::make_unique<NoteRing>();
    std::unique_ptr<ui::LiveState> live = std::make_unique<ui::LiveState>();
    RecordingHost host;
    std::unique_ptr<ui::Editor> editor;
    Probe* page = nullptr;

    PointerRig() {
        ui::EditorContext context;
        context.edits = edits.get();
        context.notes = notes.get();
        context.live = live.get();
        editor = std::make_unique<ui::Editor>(std::move(context), &host);
        editor->tick(1.0);
        auto root = std::make_unique<Component>();
        root->id = "page";
        root->rect = {0, 0, 1200, 800};
        page = &root->add<Probe>("page.probe", Rect{0, 0, 1200, 800});
        ui::EditorTestAccess::root(*editor) = std::move(root);
    }

    ui::Editor& e() { return *editor; }
    Component& root() { return *ui::EditorTestAccess::root(*editor); }
    // A probe added on top of the page.
    Probe& add(std::string name, Rect area, bool scrolls = false) {
        return root().add<Probe>(std::move(name), area, scrolls);
    }
    void click(double x, double y, double time, MouseButton button = MouseButton::primary) {
        editor->press(x, y, button, false, false, time);
        editor->release(x, y, button);
    }
    void open_browser() {
        auto& model = ui::EditorTestAccess::browser_model(*editor);
        if (!model)
            model = std::make_unique<ui::BrowserModel>(*editor, nullptr, std::string(), ui::config_dir());
        ui::EditorTestAccess::browser(*editor) =
            std::make_unique<ui::PresetBrowser>(*editor, *model, editor->window());
    }
};

} // namespace velmorant::test
