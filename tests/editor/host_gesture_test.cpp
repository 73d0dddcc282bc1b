// One gesture per drag of a host-bound control: the host's beginEdit at the press (or the first
// change), a perform for each change and one endEdit however the drag ends, so no gesture is ever
// left open; a click, a wheel step and a menu choice each stay one begin, perform and end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "model/host_parameters.h"
#include "tests/editor/editor_test_access.h"
#include "tests/editor/host_rig.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// What reaches the plug-in's hooks, in order: "begin 1", "set 1", "end 1". A set outside a gesture
// is a whole begin, perform and end at the host.
struct GestureRig : test::HostRig {
    std::vector<std::string> heard;
    std::unique_ptr<Editor> editor;

    GestureRig() {
        EditorContext c = context();
        c.set_parameter = [this](std::uint32_t id, double) { heard.push_back("set " + std::to_string(id)); };
        c.begin_gesture = [this](std::uint32_t id) { heard.push_back("begin " + std::to_string(id)); };
        c.end_gesture = [this](std::uint32_t id) { heard.push_back("end " + std::to_string(id)); };
        editor = std::make_unique<Editor>(std::move(c), nullptr);
        editor->tick(1.0);
    }
    Point centre(std::string const& id) {
        Component* const c = editor->find(id);
        EXPECT_NE(c, nullptr) << id;
        return c ? Point{c->rect.x + c->rect.w / 2.0, c->rect.y + c->rect.h / 2.0} : Point{};
    }
    // Presses the master knob and drags it up three times.
    void drag_master() {
        Point const at = centre("header.master");
        editor->press(at.x, at.y, MouseButton::primary, false, false, 2.0);
        for (int step = 1; step <= 3; ++step) editor->drag(at.x, at.y - 10.0 * step, false, false);
    }
};

std::string const kMaster = std::to_string(kParamMaster);

std::vector<std::string> one_drag(int performs, std::string const& id = kMaster) {
    std::vector<std::string> heard{"begin " + id};
    for (int i = 0; i < performs; ++i) heard.push_back("set " + id);
    heard.push_back("end " + id);
    return heard;
}

// A component that sends the master level while it is dragged, and says it drags, as the
// controls do that Escape may cancel.
struct DraggedLevel : Component {
    explicit DraggedLevel(Editor& owner) : editor(owner) {
        id = "dragged.level";
        rect = {10, 10, 50, 50};
    }
    bool interactive() const override { return true; }
    bool press(MouseEvent const&) override {
        held = true;
        return true;
    }
    void drag(MouseEvent const& event) override { editor.set_master(event.y / 100.0); }
    void release(MouseEvent const&) override { held = false; }
    void cancel() override { held = false; }
    bool dragging() const override { return held; }
    Editor& editor;
    bool held = false;
};

// Every way a drag ends closes its gesture, once, after the performs.
TEST(HostGesture, EveryWayADragEndsClosesItsGesture) {
    struct Case {
        char const* name;
        std::function<void(GestureRig&)> end;
    };
    std::vector<Case> const cases = {
        {"release", [](GestureRig& r) { r.editor->release(0, 0, MouseButton::primary); }},
        {"pointer taken away", [](GestureRig& r) { r.editor->cancel_pointer(); }},
        {"page rebuild", [](GestureRig& r) { r.editor->rebuild(); }},
        {"editor closing", [](GestureRig& r) { r.editor.reset(); }},
        {"view letting go", [](GestureRig& r) { r.editor->let_go(); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        GestureRig rig;
        rig.drag_master();
        c.end(rig);
        EXPECT_EQ(rig.heard, one_drag(3));
        if (rig.editor) {
            // Nothing stays open: the next change is a gesture of its own.
            rig.heard.clear();
            rig.editor->set_master(0.5);
            EXPECT_EQ(rig.heard, std::vector<std::string>{"set " + kMaster});
        }
    }
}

TEST(HostGesture, EscapeCancelsADragAndClosesItsGesture) {
    GestureRig rig;
    auto& level = EditorTestAccess::root(*rig.editor)->add<DraggedLevel>(*rig.editor);
    rig.editor->press(20, 20, MouseButton::primary, false, false, 2.0);
    rig.editor->drag(20, 30, false, false);
    rig.editor->drag(20, 40, false, false);
    EXPECT_TRUE(rig.editor->escape());
    EXPECT_FALSE(level.held);
    EXPECT_EQ(rig.heard, one_drag(2));
    rig.heard.clear();
    rig.editor->release(20, 40, MouseButton::primary);
    EXPECT_TRUE(rig.heard.empty()) << "the release after a cancel sends nothing";
}

// Outside a drag each change is a gesture of its own; a press that changes nothing opens none, and
// a click that changes a value on its release (a toggle) is a single change.
TEST(HostGesture, ChangesOutsideADragAreGesturesOfTheirOwn) {
    GestureRig rig;
    Point const at = rig.centre("header.master");
    rig.editor->press(at.x, at.y, MouseButton::primary, false, false, 2.0);
    rig.editor->release(at.x, at.y, MouseButton::primary);
    EXPECT_TRUE(rig.heard.empty()) << "a click on a knob changes nothing";

    rig.editor->set_key_legato(true);
    EXPECT_EQ(rig.heard, std::vector<std::string>{"set " + std::to_string(kParamKeyTrackingLegato)});

    rig.heard.clear();
    Point const toggle = rig.centre("env.override.on");
    rig.editor->press(toggle.x, toggle.y, MouseButton::primary, false, false, 4.0);
    rig.editor->release(toggle.x, toggle.y, MouseButton::primary);
    std::string const on = std::to_string(kParamEnvelopeOverrideOn);
    EXPECT_EQ(rig.heard, one_drag(1, on)) << "the click's one change, in the click's one gesture";
}

// Two drags one after the other are two gestures, each opened once.
TEST(HostGesture, EachDragIsOneGesture) {
    GestureRig rig;
    rig.drag_master();
    rig.editor->release(0, 0, MouseButton::primary);
    rig.drag_master();
    rig.editor->release(0, 0, MouseButton::primary);
    std::vector<std::string> twice = one_drag(3);
    std::vector<std::string> const once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(rig.heard, twice);
}

} // namespace
