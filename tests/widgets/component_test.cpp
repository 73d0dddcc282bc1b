/*
 * Checks the behaviour that widgets inherit from Component, then Modal and the easing helpers. A
 * component owns its children, so add, find and destruction all work on one tree, and the defaults
 * make a plain component inert until a subclass overrides them. Modal changes two of those
 * defaults to take input and keeps its own clock, which must be ticked before it counts as opened.
 * EaseClock turns absolute times into limited steps, and ease uses such a step to move a value
 * towards its target.
 */
#include "widgets/component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

// The left and top edges belong to the component, the right and bottom ones do not: x runs from 10
// to just under 40 and y from 20 to just under 60. Two components sharing an edge therefore never
// both claim a point on it.
TEST(Component, HitIsHalfOpen) {
    Component c;
    c.rect = {10, 20, 30, 40};
    const struct {
        double x, y;
        bool hit;
    } cases[] = {
        {10, 20, true}, {39.99, 59.99, true}, {40, 30, false}, {20, 60, false}, {9.99, 30, false},
    };
    for (const auto& k : cases) EXPECT_EQ(c.hit(k.x, k.y), k.hit) << k.x << "," << k.y;
}

TEST(Component, DefaultsDescribeAnInertComponent) {
    Component c;
    c.rect = {1, 2, 3, 4};
    EXPECT_EQ(c.layer, 0);
    EXPECT_TRUE(c.visible);
    EXPECT_FALSE(c.interactive());
    EXPECT_FALSE(c.pointer_cursor(2, 3));
    EXPECT_FALSE(c.press(MouseEvent{}));
    EXPECT_FALSE(c.wheel(WheelEvent{}));
    EXPECT_FALSE(c.usable_while_linking());
    EXPECT_FALSE(c.clips_children());
    EXPECT_FALSE(c.overlaying());
    EXPECT_FALSE(c.dragging());
    EXPECT_EQ(c.held_key(), -1);
    const Rect f = c.footprint();
    EXPECT_EQ(f.x, 1);
    EXPECT_EQ(f.h, 4);

    // Neither base hash feeds anything, so the value must still be the seed.
    Hash h;
    c.hash(h);
    c.live_hash(h);
    EXPECT_EQ(h.value, kHashSeed);

    c.hover(2, 3);
    EXPECT_TRUE(c.hovered);
    c.leave();
    EXPECT_FALSE(c.hovered);
    // Hovering again gives cancel a flag to clear; after leave it would already be false.
    c.hover(2, 3);
    c.cancel();
    EXPECT_FALSE(c.hovered);
}

// A component that answers the cursor question by interactivity alone.
struct Clickable : Component {
    bool interactive() const override { return true; }
};

TEST(Component, PointerCursorFollowsInteractive) {
    Clickable c;
    EXPECT_TRUE(c.pointer_cursor(0, 0));
}

// Two constructor parameters, one with a default, let the next check pass one or two arguments
// through add.
struct Labelled : Component {
    explicit Labelled(std::string label, int n = 0) : caption(std::move(label)), number(n) {}
    std::string caption;
    int number;
};

// The children are held through pointers, so the reference returned for the first child stays
// valid when the list grows for the second.
TEST(Component, AddAppendsAndReturnsTheChild) {
    Component root;
    Labelled& a = root.add<Labelled>("CANCEL");
    Labelled& b = root.add<Labelled>("OK", 3);
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].get(), &a);
    EXPECT_EQ(root.children[1].get(), &b);
    EXPECT_EQ(a.caption, "CANCEL");
    EXPECT_EQ(b.number, 3);
}

// A node is compared before its children, and each child's whole subtree is searched before the
// next child. The search starts at the component it is called on and does not look above it.
TEST(Component, FindSearchesInPreOrderWhateverIsVisible) {
    //   root
    //   ├── a ("x")            invisible
    //   │   └── a1 ("deep")
    //   └── b
    //       └── b1 ("x")
    Component root;
    root.id = "root";
    Component& a = root.add<Component>();
    a.id = "x";
    a.visible = false;
    Component& a1 = a.add<Component>();
    a1.id = "deep";
    Component& b = root.add<Component>();
    Component& b1 = b.add<Component>();
    b1.id = "x";

    EXPECT_EQ(root.find("root"), &root);
    EXPECT_EQ(root.find("x"), &a);     // met before b1
    EXPECT_EQ(root.find("deep"), &a1); // inside an invisible subtree
    EXPECT_EQ(b.find("x"), &b1);
    EXPECT_EQ(root.find("none"), nullptr);
    EXPECT_EQ(root.find(""), &b); // the first empty id after root, which has one
    const Component& constant = root;
    EXPECT_EQ(constant.find("deep"), &a1);
}

// Holds the log by reference, so the log must be declared before the tree and outlive it.
struct Noting : Component {
    Noting(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    ~Noting() override { log_.push_back(name_); }
    std::vector<std::string>& log_;
    std::string name_;
};

// The standard does not fix the order in which a vector destroys its elements, so first-to-last
// order should not be left to the library.
TEST(Component, DestroysChildrenFirstToLast) {
    std::vector<std::string> log;
    {
        Noting root(log, "root");
        Noting& a = root.add<Noting>(log, "a");
        a.add<Noting>(log, "a1");
        root.add<Noting>(log, "b");
        root.add<Noting>(log, "c");
    }
    // Each destructor body notes itself before its base destroys its own children.
    EXPECT_EQ(log, (std::vector<std::string>{"root", "a", "a1", "b", "c"}));
}

// Until the first tick, -1 stands for a time not yet set. That tick stores its time as opened_at,
// and later ticks leave it alone.
TEST(Modal, FirstTickOpensLaterTicksOnlyMoveTheClock) {
    Modal m;
    EXPECT_EQ(m.opened_at, -1.0);
    EXPECT_EQ(m.closing_at, -1.0);
    EXPECT_EQ(m.now, 0.0);
    m.tick(2.5);
    EXPECT_EQ(m.opened_at, 2.5);
    EXPECT_EQ(m.now, 2.5);
    m.tick(3.0);
    EXPECT_EQ(m.opened_at, 2.5);
    EXPECT_EQ(m.now, 3.0);
}

// Both calls return true, where a plain component returns false, so the modal consumes the input
// without acting on it.
TEST(Modal, SwallowsPressesAndWheelSteps) {
    Modal m;
    m.rect = {0, 0, 100, 100};
    EXPECT_TRUE(m.interactive());
    EXPECT_TRUE(m.press(MouseEvent{50, 50}));
    EXPECT_TRUE(m.wheel(WheelEvent{50, 50, 1}));
    EXPECT_EQ(m.opened_at, -1.0); // a press changes nothing
    EXPECT_FALSE(m.hovered);
}

TEST(Easing, FirstTickHoldsAndLongGapsMoveOneStep) {
    EaseClock clock;
    double value = 0.0;
    const double target = 1.0, rate = 10.0, tolerance = 1e-3;

    double dt = clock.step(5.0);
    EXPECT_EQ(dt, 0.0);
    ease(value, target, rate, dt, tolerance);
    EXPECT_EQ(value, 0.0); // the first tick does not move it

    dt = clock.step(105.0); // a gap of 100 s
    EXPECT_DOUBLE_EQ(dt, 0.1);
    ease(value, target, rate, dt, tolerance);
    // A step of 0.1 at rate 10 covers 1 - exp(-1) of the distance, about 0.632.
    EXPECT_NEAR(value, 1.0 - std::exp(-1.0), 1e-12);

    // The clock remembers the real time of 105 and not the shortened step, so this step is again
    // just the difference.
    dt = clock.step(105.05);
    EXPECT_NEAR(dt, 0.05, 1e-9);
    const double before = value;
    ease(value, target, rate, dt, tolerance);
    EXPECT_NEAR(value, before + (target - before) * (1.0 - std::exp(-rate * dt)), 1e-12);
}

TEST(Easing, SnapsWithinTheTolerance) {
    double value = 0.9995;
    // With dt 0 there is no easing movement, so reaching 1 from 0.9995 can come just from the
    // snap: the gap of 0.0005 is within 0.001.
    ease(value, 1.0, 10.0, 0.0, 1e-3); // even on a first tick
    EXPECT_EQ(value, 1.0);
    value = 0.5;
    ease(value, 1.0, 10.0, 0.0, 1e-3);
    EXPECT_EQ(value, 0.5);
}

} // namespace
} // namespace velmorant::ui
