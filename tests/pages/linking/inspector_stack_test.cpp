// The editor's stack of link inspectors: opening, replacing, raising and closing, and every refusal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/targets.h"
#include "tests/editor/pointer_rig.h"
#include "widgets/button.h"
#include "widgets/knob.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using Access = EditorTestAccess;
using test::PointerRig;

// Routes from source 1 to the ids 10..13, and the macros 4 and 5.
void prepare(PointerRig& rig) {
    Patch& patch = Access::patch(rig.e());
    // Appends at the table's count. An inspector needs a route to its target before it has
    // anything to show, so these four ids are the ones the tests can open.
    for (int target = 10; target <= 13; ++target)
        patch.routes.items[patch.routes.count++] = {1, target, 0.5f};
    patch.mod_is_macro[4] = 1;
    patch.mod_is_macro[5] = 1;
    // A count of -1 stands for the implied modulator list instead of a stored one.
    patch.mod_order.count = -1;
}

// A knob over (400, 400)..(460, 460) offering the targets.
void add_knob(PointerRig& rig, std::vector<LinkTarget> offered) {
    Knob& k = rig.root().add<Knob>();
    k.id = "knob";
    k.rect = {400, 400, 60, 60};
    k.value = [] { return 0.5; };
    k.text = [] { return std::string("50%"); };
    k.set = [](double) {};
    // The list is captured by value because the knob calls this long after add_knob has returned.
    // It appends to out and leaves what is already there.
    k.targets = [offered](std::vector<LinkTarget>& out) {
        out.insert(out.end(), offered.begin(), offered.end());
    };
}

struct StackTest : testing::Test {
    PointerRig rig;

    StackTest() { prepare(rig); }
    // This is the editor's own vector, with the topmost inspector at the back. Opening or closing
    // can destroy elements, so fetch them again after each such call.
    std::vector<std::unique_ptr<LinkInspector>>& stack() { return Access::inspectors(rig.e()); }
    // Titles from the bottom of the stack to the top, which lets one comparison check both
    // membership and order.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (auto const& inspector : stack()) out.push_back(inspector->title);
        return out;
    }
    // The title is free text that labels the inspector for titles(); only the target decides
    // whether it opens.
    bool open(std::string const& title, int target) {
        return rig.e().open_link_inspector(title, {target}, 100, 300);
    }
};

TEST_F(StackTest, UnpinnedAreReplacedAndPinnedStayBelow) {
    ASSERT_TRUE(open("A", 10));
    ASSERT_TRUE(open("B", 11));
    EXPECT_EQ(titles(), (std::vector<std::string>{"B"}));
    // Pinning B is what saves it from the next open. A was not pinned and went when B came.
    stack().back()->pinned = true;
    ASSERT_TRUE(open("C", 12));
    EXPECT_EQ(titles(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(stack().back()->id, "inspector");
}

TEST_F(StackTest, RaiseAndCloseKeepTheOthersInOrder) {
    for (char const* name : {"A", "B", "C"}) {
        ASSERT_TRUE(open(name, 10));
        // Each one is pinned before the next is opened, or the next open would replace it.
        stack().back()->pinned = true;
    }
    // Raising moves the inspector to the back and closes the gap, so A, B, C becomes B, C, A.
    rig.e().raise_inspector(stack().front().get());
    EXPECT_EQ(titles(), (std::vector<std::string>{"B", "C", "A"}));
    // Raising the one already on top, or a null pointer, must leave the order alone.
    rig.e().raise_inspector(stack().back().get());
    rig.e().raise_inspector(nullptr);
    EXPECT_EQ(titles(), (std::vector<std::string>{"B", "C", "A"}));

    stack()[0]->pinned = false; // B
    // Only B goes. The next two calls then close pinned inspectors, since pinning protects against
    // replacement and this call, not against an explicit close.
    rig.e().close_unpinned_inspectors();
    EXPECT_EQ(titles(), (std::vector<std::string>{"C", "A"}));
    rig.e().close_top_inspector();
    EXPECT_EQ(titles(), (std::vector<std::string>{"C"}));
    rig.e().close_inspector();
    EXPECT_TRUE(stack().empty());
    // Closing on an empty stack must do nothing.
    rig.e().close_top_inspector();
    EXPECT_TRUE(stack().empty());
}

TEST_F(StackTest, ClosingUnpinnedFromPinnedUnpinnedPinned) {
    for (char const* name : {"A", "B", "C"}) {
        ASSERT_TRUE(open(name, 10));
        stack().back()->pinned = true;
    }
    // The unpinned one sits between two pinned ones, so removal from the middle must neither skip
    // a neighbour nor disturb the order.
    stack()[1]->pinned = false;
    rig.e().close_unpinned_inspectors();
    EXPECT_EQ(titles(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(StackTest, AnInspectorWithNothingToShowIsNeverPushed) {
    ASSERT_TRUE(open("A", 10));
    // No route leads to 99. The unpinned inspectors are closed before the new one is found to be
    // empty, so a refused open still leaves the stack without A.
    EXPECT_FALSE(open("nothing", 99));
    EXPECT_TRUE(stack().empty()) << "the unpinned one still made way";
    EXPECT_FALSE(rig.e().open_link_inspector("none", {}, 0, 0));
    EXPECT_TRUE(stack().empty());
}

TEST_F(StackTest, MacroInspectorsOnlyForMacros) {
    rig.e().open_macro_inspector(1, 100, 300); // not a macro
    // Source 19 lies just past the last source and -1 before the first; both must be turned away
    // as quietly as an envelope.
    rig.e().open_macro_inspector(19, 100, 300);
    rig.e().open_macro_inspector(-1, 100, 300);
    EXPECT_TRUE(stack().empty());
    rig.e().open_macro_inspector(4, 100, 300);
    ASSERT_EQ(stack().size(), 1u);
    EXPECT_EQ(stack()[0]->source, 4);
    EXPECT_FALSE(stack()[0]->title.empty()) << "named after the source";
}

TEST(InspectorStack, RefusedWhileADialogTheBrowserOrARecording) {
    struct Row {
        const char* name;
        void (*set_up)(PointerRig&);
    };
    for (Row const& row : {
             Row{"a dialog", [](PointerRig& r) { r.e().open_pitch_settings(); }},
             Row{"the preset browser", [](PointerRig& r) { r.open_browser(); }},
             Row{"a recording", [](PointerRig& r) { r.e().record_macro(4); }},
         }) {
        SCOPED_TRACE(row.name);
        // A fresh rig for each row, because every set-up leaves its editor in a state that blocks
        // opening.
        PointerRig r;
        prepare(r);
        // Offers an active target that has a route, so the refusals below can come only from the
        // state that the row sets up.
        add_knob(r, {LinkTarget{430, 430, 30, "CUT", {10}, {true}, "", true}});
        row.set_up(r);
        EXPECT_FALSE(r.e().open_link_inspector("A", {10}, 0, 0));
        r.e().open_macro_inspector(5, 0, 0);
        EXPECT_FALSE(r.e().open_inspector(430, 430));
        EXPECT_TRUE(Access::inspectors(r.e()).empty());
    }
}

TEST_F(StackTest, OpenInspectorTakesTheActiveTargetsOfTheControlUnderThePoint) {
    // The last field says whether a target is active. The first entry is not, so 13 is left out.
    add_knob(rig, {LinkTarget{430, 430, 30, "", {13}, {true}, "", false},
                   LinkTarget{430, 430, 30, "", {10, 11}, {true, true}, "", true},
                   LinkTarget{430, 430, 30, "CUT", {12}, {true}, "", true},
                   LinkTarget{430, 430, 30, "RES", {11}, {true}, "", true}});
    ASSERT_TRUE(rig.e().open_inspector(430, 430));
    ASSERT_EQ(stack().size(), 1u);
    EXPECT_EQ(stack()[0]->title, "CUT") << "the first non-empty label of an active target";
    // The ids of the active targets are joined in the order offered and the repeated 11 is kept.
    // The lanes come to three, one for each of the routes to 10, 11 and 12.
    EXPECT_EQ(stack()[0]->targets, (std::vector<int>{10, 11, 12, 11}));
    EXPECT_EQ(stack()[0]->lanes.size(), 3u);
}

TEST_F(StackTest, OpenInspectorRefusesWhatIsNotAKnobOrSlider) {
    add_knob(rig, {LinkTarget{430, 430, 30, "OFF", {10}, {true}, "", false}});
    Button& button = rig.root().add<Button>();
    button.rect = {600, 100, 80, 30};
    button.action = [] {};
    // The point is inside the knob, so this refusal comes from the inactive target and not from a
    // miss.
    EXPECT_FALSE(rig.e().open_inspector(430, 430)) << "only inactive targets";
    EXPECT_FALSE(rig.e().open_inspector(620, 110)) << "a button";
    EXPECT_FALSE(rig.e().open_inspector(1000, 700)) << "empty page space";
    EXPECT_TRUE(stack().empty());
}

} // namespace
