/*
 * Tests the walks over a component tree and the pointer capture that follows a press. Probe
 * components append the calls they get to a log shared by the whole tree, so a test compares the
 * log with the expected visiting order. The scene walks take a clip pointer, where null means no
 * limit, and narrow it at components that clip their children; the plain walks ignore geometry.
 * The point queries look for the topmost component that qualifies, and PointerCapture counts
 * clicks and routes drags and releases to the held component.
 */
#include "widgets/tree_walk.h"

#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

// A component whose answers are set by the test and which notes every call it gets.
struct Probe : Component {
    // The log is kept by reference, so it must outlive the probe. Sharing one log across a tree
    // records the order of calls between components.
    Probe(std::vector<std::string>& log, std::string name, Rect r) : log_(log) {
        id = std::move(name);
        rect = r;
    }
    // Lets a test make the footprint larger than the rectangle; the rectangle pointed to stays
    // owned by the test.
    Rect footprint() const override { return reach ? *reach : rect; }
    bool clips_children() const override { return clips; }
    bool interactive() const override { return takes_input; }
    bool usable_while_linking() const override { return linkable; }
    bool overlaying() const override { return overlays; }
    // Logs before answering, so a refused press still shows in the log.
    bool press(const MouseEvent& e) override {
        log_.push_back("press " + id);
        last_press = e;
        return accepts;
    }
    void drag(const MouseEvent& e) override {
        log_.push_back("drag " + id);
        last_drag = e;
    }
    void release(const MouseEvent& e) override {
        log_.push_back("release " + id);
        last_release = e;
    }
    bool wheel(const WheelEvent&) override {
        log_.push_back("wheel " + id);
        return accepts;
    }
    // Logs the bare name without a verb, which lets a test read the log as the list of visited
    // components. Pushing from a const method works because log_ is a reference.
    void hash(Hash& h) const override {
        log_.push_back(id);
        h.text(id);
    }
    // Leaves the log alone, so live walks are checked through the hash value instead.
    void live_hash(Hash& h) const override { h.text(id); }
    void live_rects(std::vector<Rect>& out) const override { out.push_back(rect); }
    void link_targets(std::vector<LinkTarget>& out) const override {
        for (const auto& t : targets) out.push_back(t);
    }
    void cancel() override {
        log_.push_back("cancel " + id);
        Component::cancel();
    }
    void tick(double now) override { ticked_at = now; }

    // Hands its own log on to the child and returns the child, so calls can be chained to nest
    // components.
    Probe& child(std::string name, Rect r) { return add<Probe>(log_, std::move(name), r); }

    std::vector<std::string>& log_;
    // Null means the footprint is just rect.
    const Rect* reach = nullptr;
    bool clips = false;
    bool takes_input = false;
    bool accepts = true;
    bool linkable = false;
    bool overlays = false;
    std::vector<LinkTarget> targets;
    MouseEvent last_press, last_drag, last_release;
    // Starts at a time no test ticks with, so -1 shows that tick was not called.
    double ticked_at = -1;
};

// The log passed in must be the one the probes write to. It is cleared first, so the copy returned
// holds this walk alone; the hash value itself is dropped.
std::vector<std::string> hashed(const Component& root, const Rect* clip, std::vector<std::string>& log) {
    log.clear();
    Hash h;
    scene_hash(root, h, clip);
    return log;
}

TEST(RectsOverlap, OpenBoundsAndAClipWithArea) {
    // Touching edges do not overlap: a rectangle at x -10 with width 10 ends at 0 and misses the
    // clip, while width 11 reaches 1 unit into it.
    const Rect clip{0, 0, 100, 100};
    const struct {
        Rect a;
        bool overlap;
    } cases[] = {
        {{50, 50, 10, 10}, true},     {{100, 0, 10, 10}, false}, {{-10, 0, 10, 10}, false},
        {{-10, 0, 11, 10}, true},     {{0, 100, 5, 5}, false},   {{99.5, 99.5, 1, 1}, true},
        {{-50, -50, 300, 300}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(rects_overlap(c.a, clip), c.overlap) << c.a.x << "," << c.a.y;
    EXPECT_FALSE(rects_overlap({10, 10, 5, 5}, {0, 0, 0, 100}));
    EXPECT_FALSE(rects_overlap({10, 10, 5, 5}, {0, 0, 100, 0}));
    // Only the clip's size is tested: a zero-width rectangle inside the clip still overlaps.
    EXPECT_TRUE(rects_overlap({10, 10, 0, 5}, {0, 0, 100, 100}));
}

TEST(ChildClip, PassesNarrowsOrStarts) {
    std::vector<std::string> log;
    Probe plain(log, "plain", {10, 10, 50, 50});
    Probe clipping(log, "clip", {10, 10, 50, 50});
    clipping.clips = true;
    // Room for a computed clip, supplied by the caller. The result may point into it, so it has to
    // live as long as that pointer is used.
    Rect store;
    const Rect incoming{30, 0, 100, 40};

    EXPECT_EQ(child_clip(plain, nullptr, store), nullptr);
    // A component that does not clip hands on the very same pointer, not a copy.
    EXPECT_EQ(child_clip(plain, &incoming, store), &incoming);

    const Rect* own = child_clip(clipping, nullptr, store);
    ASSERT_EQ(own, &store);
    EXPECT_EQ(own->x, 10);
    EXPECT_EQ(own->w, 50);

    // The intersection runs in x from max(10, 30) = 30 to min(60, 130) = 60 and in y from max(10,
    // 0) = 10 to min(60, 40) = 40, hence 30 by 30.
    const Rect* narrowed = child_clip(clipping, &incoming, store);
    ASSERT_EQ(narrowed, &store);
    EXPECT_EQ(narrowed->x, 30);
    EXPECT_EQ(narrowed->y, 10);
    EXPECT_EQ(narrowed->w, 30);
    EXPECT_EQ(narrowed->h, 30);

    const Rect apart{200, 200, 10, 10};
    // Rectangles that do not meet give a clip of zero size, not a negative one and not null, since
    // null would mean no limit at all.
    const Rect* empty = child_clip(clipping, &apart, store);
    EXPECT_EQ(empty->w, 0);
    EXPECT_EQ(empty->h, 0);
}

// A page with a scroll view (0, 0, 100, 100) whose content lies partly outside it.
struct SceneTree : testing::Test {
    // Declared before root, which takes a reference to it on construction.
    std::vector<std::string> log;
    Probe root{log, "root", {0, 0, 400, 400}};
    Probe* scroll = nullptr;

    // The numbers in the names are distances from the nearest edge of the scroll view: out20
    // starts at 120, 20 past the right edge at 100, and above20 ends at -20. out30.child lies
    // inside the view although its parent does not.
    void SetUp() override {
        scroll = &root.child("scroll", {0, 0, 100, 100});
        scroll->clips = true;
        scroll->child("inside", {10, 10, 20, 20});
        scroll->child("out20", {120, 10, 10, 10}).child("out20.child", {120, 10, 5, 5});
        scroll->child("out24", {124, 10, 10, 10});
        scroll->child("out30", {130, 10, 10, 10}).child("out30.child", {50, 50, 5, 5});
        scroll->child("below24", {10, 124, 10, 10});
        scroll->child("above20", {10, -30, 10, 10});
        Probe& hidden = scroll->child("hidden", {10, 10, 10, 10});
        hidden.visible = false;
        hidden.child("hidden.child", {10, 10, 5, 5});
        Probe& empty = root.child("empty", {200, 200, 0, 50});
        // With no width and its own clipping, this component passes an empty clip to its child.
        empty.clips = true;
        empty.child("under.empty", {200, 200, 10, 10});
        root.child("far", {300, 300, 10, 10});
    }
};

TEST_F(SceneTree, CullsAtTheGrownFootprint) {
    // Within 24 units of the scroll view's area content is still visited; at 24 or more it is
    // skipped with its subtree, even a child that would lie inside.
    EXPECT_EQ(hashed(root, nullptr, log),
              (std::vector<std::string>{"root", "scroll", "inside", "out20", "out20.child", "above20",
                                        "empty", "far"}));
}

TEST_F(SceneTree, AnOuterClipCullsTheTopLevelToo) {
    const Rect window{0, 0, 150, 150};
    // "far" (300, 300) lies outside the window clip; "empty" has no area to admit its child.
    EXPECT_EQ(hashed(root, &window, log),
              (std::vector<std::string>{"root", "scroll", "inside", "out20", "out20.child", "above20"}));
    // A clip without area admits nothing, so even the root is not visited.
    const Rect none{0, 0, 0, 0};
    EXPECT_TRUE(hashed(root, &none, log).empty());
}

TEST_F(SceneTree, PlainWalksIgnoreGeometry) {
    log.clear();
    Hash h;
    // Components beyond the margin and under the empty clip now appear, but hidden and its child
    // are still missing: visibility counts even where geometry does not.
    hash_subtree(root, h);
    EXPECT_EQ(log,
              (std::vector<std::string>{"root", "scroll", "inside", "out20", "out20.child", "out24", "out30",
                                        "out30.child", "below24", "above20", "empty", "under.empty", "far"}));
}

TEST_F(SceneTree, HashesDependOnWhatIsVisited) {
    Hash all, culled;
    scene_hash(root, all, nullptr);
    const Rect window{0, 0, 150, 150};
    scene_hash(root, culled, &window);
    // The window drops "empty" and "far" from the walk, so their names are not mixed into the
    // second hash.
    EXPECT_NE(all.value, culled.value);
    Hash live_all, live_again;
    scene_live_hash(root, live_all, nullptr);
    scene_live_hash(root, live_again, nullptr);
    EXPECT_EQ(live_all.value, live_again.value);
    // Equal values alone could come from a walk that adds nothing; differing from the seed rules
    // that out.
    EXPECT_NE(live_all.value, kHashSeed);
}

TEST_F(SceneTree, LiveRectanglesAreClippedToTheirComponentsClip) {
    std::vector<Rect> rects;
    // The walk starts at the scroll view, so the five entries are scroll, inside, out20,
    // out20.child and above20. The margin lets the last three be visited, yet their rectangles are
    // cut to the view without the margin.
    scene_live_rects(*scroll, rects, nullptr);
    // scroll itself (no clip above it), then its visited children clipped to the scroll view.
    ASSERT_EQ(rects.size(), 5u);
    EXPECT_EQ(rects[0].w, 100); // the scroll view, unclipped
    EXPECT_EQ(rects[1].x, 10);  // inside
    EXPECT_EQ(rects[1].w, 20);
    EXPECT_EQ(rects[2].w, 0); // out20 lies beside the clip: nothing of it is repainted
    EXPECT_EQ(rects[4].h, 0); // above20
}

TEST_F(SceneTree, FootprintBeyondTheRectangleKeepsAComponentIn) {
    const Rect wide{120, 10, 60, 60}; // reaches past the 24-unit margin like a knob's readout
    // Index 3 follows the order of the calls in SetUp, so adding a child before "out30" there
    // would select another one. The new footprint starts at 120, only 20 units from the view's
    // edge.
    static_cast<Probe&>(*scroll->children[3]).reach = &wide; // "out30", now within reach
    const auto got = hashed(root, nullptr, log);
    EXPECT_NE(std::find(got.begin(), got.end(), "out30"), got.end());
    // The child's own rectangle lies inside the view; it was missing before only because its
    // parent was skipped.
    EXPECT_NE(std::find(got.begin(), got.end(), "out30.child"), got.end());
}

TEST(SceneWalks, OverlayCheckFindsAnyVisibleOverlay) {
    std::vector<std::string> log;
    Probe root(log, "root", {0, 0, 100, 100});
    Probe& a = root.child("a", {0, 0, 10, 10});
    bool none = true;
    scene_overlay_check(root, none, nullptr);
    EXPECT_TRUE(none);
    a.overlays = true;
    // The flag is passed in and cleared when an overlay is found, so it has to be true before the
    // call.
    scene_overlay_check(root, none, nullptr);
    EXPECT_FALSE(none);
    a.visible = false;
    // The previous check left the flag false, so it is set again before an overlay that is now
    // invisible is tested.
    none = true;
    scene_overlay_check(root, none, nullptr);
    EXPECT_TRUE(none);
}

TEST(SceneWalks, LinkTargetsOutsideTheClipAreDropped) {
    std::vector<std::string> log;
    Probe root(log, "root", {0, 0, 400, 400});
    Probe& scroll = root.child("scroll", {0, 0, 100, 100});
    scroll.clips = true;
    Probe& knob = scroll.child("knob", {90, 10, 20, 20});
    // Fills in position and label only; the active flag checked at the end is not set here.
    const auto target = [](double x, double y, std::string label) {
        LinkTarget t;
        t.x = x;
        t.y = y;
        t.label = std::move(label);
        return t;
    };
    // Measured against the view from 0 to 100, the far edge is outside: x 95 and y 99.5 are kept,
    // while x 100 and x 105 are dropped. The knob itself sticks out of the view and is still asked
    // for its targets.
    knob.targets = {target(95, 20, "a"), target(100, 20, "edge"), target(50, 99.5, "b"),
                    target(105, 5, "out")};
    root.targets = {target(300, 300, "page")};
    std::vector<LinkTarget> got;
    collect_link_targets(root, got, nullptr);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].label, "page"); // no clip above the root
    EXPECT_EQ(got[1].label, "a");
    EXPECT_EQ(got[2].label, "b");
    EXPECT_TRUE(got[1].active);
}

TEST(PlainWalks, NumberingTicksAndCancelling) {
    std::vector<std::string> log;
    // Empty rectangles are enough here, because these walks do not look at geometry.
    Probe root(log, "root", {});
    Probe& a = root.child("a", {});
    Probe& a1 = a.child("a1", {});
    Probe& hidden = root.child("hidden", {});
    hidden.visible = false;
    // A recognisable value that shows whether numbering touches an invisible component.
    hidden.layer = 77;
    Probe& hidden_child = hidden.child("hidden.child", {});
    Probe& b = root.child("b", {});
    b.linkable = true;

    int counter = 10000;
    // The counter is raised before each assignment, parent first, so 10000 gives the root 10001
    // and ends as the last number handed out. The hidden subtree uses up no number: b gets 10004
    // right after a1 with 10003.
    number_layers(root, counter);
    EXPECT_EQ(root.layer, 10001);
    EXPECT_EQ(a.layer, 10002);
    EXPECT_EQ(a1.layer, 10003);
    EXPECT_EQ(b.layer, 10004);
    EXPECT_EQ(hidden.layer, 77);
    EXPECT_EQ(hidden_child.layer, 0);
    EXPECT_EQ(counter, 10004);

    tick_subtree(root, 2.5);
    EXPECT_EQ(a1.ticked_at, 2.5);
    EXPECT_EQ(hidden_child.ticked_at, -1);

    log.clear();
    // Skips b, which stays usable while linking; cancel_subtree below includes it. Neither reaches
    // the invisible subtree.
    cancel_for_linking(root);
    EXPECT_EQ(log, (std::vector<std::string>{"cancel root", "cancel a", "cancel a1"}));
    log.clear();
    cancel_subtree(root);
    EXPECT_EQ(log, (std::vector<std::string>{"cancel root", "cancel a", "cancel a1", "cancel b"}));
}

// Point queries over a page with a clipping scroll view and a plain group, both holding a child
// that lies outside them.
struct PointTree : testing::Test {
    std::vector<std::string> log;
    Probe root{log, "root", {0, 0, 400, 400}};
    Probe* scroll = nullptr;
    Probe* group = nullptr;

    void SetUp() override {
        scroll = &root.child("scroll", {0, 0, 100, 100});
        scroll->clips = true;
        scroll->takes_input = true;
        Probe& stray = scroll->child("scroll.stray", {110, 10, 20, 20}); // drawn outside the view
        stray.takes_input = true;
        Probe& under = scroll->child("scroll.under", {10, 10, 40, 40});
        under.takes_input = true;
        Probe& over = scroll->child("scroll.over", {20, 20, 20, 20}); // on top of "under"
        over.takes_input = true;
        // Neither clips nor takes input, so it cannot be hit itself but does not stop its child
        // outside from being hit.
        group = &root.child("group", {200, 0, 100, 100});
        Probe& outside = group->child("group.outside", {310, 10, 20, 20});
        outside.takes_input = true;
    }
    // The cast holds because the whole tree is built from probes. The name must be one that SetUp
    // added, as the result of find is dereferenced unchecked.
    Probe& probe(const char* name) { return static_cast<Probe&>(*root.find(name)); }
};

TEST_F(PointTree, TheTopmostInteractiveComponentUnderThePoint) {
    const struct {
        double x, y;
        const char* found; // nullptr: none
    } cases[] = {
        {25, 25, "scroll.over"},    // the later child is on top
        {12, 12, "scroll.under"},   // only the earlier child is there
        {80, 80, "scroll"},         // the scroll view itself
        {115, 15, nullptr},         // a child outside its clipping parent cannot be hit
        {315, 15, "group.outside"}, // one outside a plain parent can
        {250, 50, nullptr},         // the group is not interactive
    };
    // The false argument turns link mode off, and the null clip leaves the root unrestricted.
    for (const auto& c : cases) {
        Component* got = component_at(root, c.x, c.y, false, nullptr);
        EXPECT_EQ(got, c.found ? root.find(c.found) : nullptr) << c.x << "," << c.y;
    }
}

TEST_F(PointTree, AClipSkipsComponentsWhoseRectangleMissesIt) {
    // Ends at x 150, so group.outside at 310 misses it, while the scroll view and its children
    // remain reachable.
    const Rect left{0, 0, 150, 400};
    EXPECT_EQ(component_at(root, 315, 15, false, &left), nullptr);
    EXPECT_EQ(component_at(root, 25, 25, false, &left), root.find("scroll.over"));
    const Rect none{0, 0, 0, 0};
    EXPECT_EQ(component_at(root, 25, 25, false, &none), nullptr);
}

TEST_F(PointTree, ARefusedPressFallsBackToEarlierSiblingsThenTheParent) {
    probe("scroll.over").accepts = false;
    // The point lies in all three candidates: over spans 20 to 40, under 10 to 50 and the scroll
    // view 0 to 100. The last value is the click count, which must reach the component unchanged.
    MouseEvent e{25, 25, MouseButton::primary, false, false, 2};
    EXPECT_EQ(press_at(root, e, false, nullptr), root.find("scroll.under"));
    EXPECT_EQ(log, (std::vector<std::string>{"press scroll.over", "press scroll.under"}));
    EXPECT_EQ(probe("scroll.under").last_press.clicks, 2);

    log.clear();
    probe("scroll.under").accepts = false;
    EXPECT_EQ(press_at(root, e, false, nullptr), scroll);
    EXPECT_EQ(log, (std::vector<std::string>{"press scroll.over", "press scroll.under", "press scroll"}));

    log.clear();
    scroll->accepts = false;
    // The root is not interactive, so nobody is left to ask once the scroll view refuses.
    EXPECT_EQ(press_at(root, e, false, nullptr), nullptr);
}

TEST_F(PointTree, LinkModeFiltersTheCandidates) {
    probe("scroll.under").linkable = true;
    // Hover: only components usable while linking.
    EXPECT_EQ(component_at(root, 25, 25, true, nullptr), root.find("scroll.under"));
    // The scroll view is not marked usable while linking, so hovering over its bare area finds
    // nothing.
    EXPECT_EQ(component_at(root, 80, 80, true, nullptr), nullptr);
    // Press: also components that clip their children (scroll views keep scrolling).
    EXPECT_EQ(press_at(root, MouseEvent{25, 25}, true, nullptr), root.find("scroll.under"));
    EXPECT_EQ(press_at(root, MouseEvent{80, 80}, true, nullptr), scroll);
    // Wheel: only components that clip their children.
    log.clear();
    EXPECT_EQ(wheel_at(root, WheelEvent{25, 25, 1}, true, nullptr), scroll);
    EXPECT_EQ(log, (std::vector<std::string>{"wheel scroll"}));
    // Outside link mode the wheel goes to the topmost component that accepts it, as a press does.
    EXPECT_EQ(wheel_at(root, WheelEvent{25, 25, 1}, false, nullptr), root.find("scroll.over"));
}

// Stands in for Probe where allocations are counted, since growing Probe's log would allocate as
// well.
struct Quiet : Component {
    bool clips = false;
    bool clips_children() const override { return clips; }
    bool interactive() const override { return true; }
    bool press(const MouseEvent&) override { return true; }
    void hash(Hash& h) const override { h.text(id); }
};

TEST(Walks, AllocateNothing) {
    Quiet root;
    root.rect = {0, 0, 800, 600};
    // Twenty columns 40 wide fill the 800 units across, and ten cells 60 high fill the 600 down.
    // Every second column clips, so walks meet both kinds of parent.
    for (int i = 0; i < 20; ++i) {
        Quiet& group = root.add<Quiet>();
        group.clips = i % 2 == 0;
        group.rect = {40.0 * i, 0, 40, 600};
        for (int j = 0; j < 10; ++j) group.add<Quiet>().rect = {40.0 * i, 60.0 * j, 40, 60};
    }
    const Rect window{0, 0, 800, 600};
    // Created after the tree is built, so that the components' own allocations stay out of the
    // count.
    test::AllocGuard guard;
    Hash h;
    scene_hash(root, h, &window);
    scene_live_hash(root, h, nullptr);
    hash_subtree(root, h);
    bool none = true;
    scene_overlay_check(root, none, &window);
    int counter = 0;
    number_layers(root, counter);
    tick_subtree(root, 1.0);
    // The point falls in column 10 (400 to 440), which clips, and there in cell 5 (300 to 360).
    const Component* hovered = component_at(root, 410, 310, false, &window);
    const Component* pressed = press_at(root, MouseEvent{410, 310}, false, &window);
    // Read before the checks below, which might allocate themselves.
    const long allocations = guard.count();
    EXPECT_EQ(allocations, 0);
    EXPECT_NE(hovered, nullptr);
    EXPECT_NE(pressed, nullptr);
}

TEST(PointerCapture, DoubleClicks) {
    const struct {
        const char* what;
        // Time and x of the first and second press; y stays at 20. In floating point 10.4 - 10.0
        // comes out slightly above 0.4, so the row late in a session fails if the limit is
        // compared without any tolerance.
        double t0, x0, t1, x1;
        MouseButton second;
        int clicks;
    } cases[] = {
        {"0.4 s apart at one point", 1.0, 50, 1.4, 50, MouseButton::primary, 2},
        {"0.4 s apart late in a session", 10.0, 50, 10.4, 50, MouseButton::primary, 2},
        {"too slow", 1.0, 50, 1.41, 50, MouseButton::primary, 1},
        {"6 units apart", 1.0, 50, 1.1, 56, MouseButton::primary, 2},
        {"6.5 units apart", 1.0, 50, 1.1, 56.5, MouseButton::primary, 1},
        {"a secondary press never pairs", 1.0, 50, 1.1, 50, MouseButton::secondary, 1},
    };
    for (const auto& c : cases) {
        // A new capture for each row keeps the last press of one case from pairing with the first
        // of the next.
        PointerCapture capture;
        EXPECT_EQ(capture.press_event(c.x0, 20, MouseButton::primary, false, false, c.t0).clicks, 1)
            << c.what;
        EXPECT_EQ(capture.press_event(c.x1, 20, c.second, false, false, c.t1).clicks, c.clicks) << c.what;
    }
}

TEST(PointerCapture, AThirdPressStartsAgainAndSecondaryPressesReset) {
    PointerCapture capture;
    EXPECT_EQ(capture.press_event(5, 5, MouseButton::primary, false, false, 0.0).clicks, 1);
    EXPECT_EQ(capture.press_event(5, 5, MouseButton::primary, false, false, 0.1).clicks, 2);
    // The second press used up the pair, so this one counts as a first press although only 0.1 s
    // has passed, and the fourth can pair with it.
    EXPECT_EQ(capture.press_event(5, 5, MouseButton::primary, false, false, 0.2).clicks, 1);
    EXPECT_EQ(capture.press_event(5, 5, MouseButton::primary, false, false, 0.3).clicks, 2);

    EXPECT_EQ(capture.press_event(5, 5, MouseButton::primary, false, false, 1.0).clicks, 1);
    const MouseEvent right = capture.press_event(5, 5, MouseButton::secondary, true, false, 1.1);
    EXPECT_EQ(right.clicks, 1);
    EXPECT_TRUE(right.shift);
    // Only 0.2 s after the primary press at 1.0, which would be a double click had the secondary
    // press not come between.
    EXPECT_EQ(capture.press_event(5, 5, MouseButton::primary, false, false, 1.2).clicks, 1);
}

TEST(PointerCapture, DragsCarryThePressButtonAndOnlyItsReleaseEnds) {
    std::vector<std::string> log;
    Probe knob(log, "knob", {0, 0, 10, 10});
    PointerCapture capture;
    // With nothing held, drags and releases have no receiver and return null.
    EXPECT_EQ(capture.drag(1, 1, false, false), nullptr);
    EXPECT_EQ(capture.release(1, 1, MouseButton::primary), nullptr);

    capture.hold(&knob, MouseButton::secondary);
    EXPECT_EQ(capture.drag(40, 50, true, true), &knob);
    // drag takes no button argument, so the event's button comes from the one given to hold.
    EXPECT_EQ(knob.last_drag.button, MouseButton::secondary);
    EXPECT_TRUE(knob.last_drag.shift);
    EXPECT_TRUE(knob.last_drag.ctrl);
    EXPECT_EQ(knob.last_drag.clicks, 1);
    EXPECT_EQ(knob.last_drag.x, 40);

    EXPECT_EQ(capture.release(40, 50, MouseButton::primary), nullptr); // not the held button
    EXPECT_EQ(capture.holder(), &knob);
    // The matching button delivers the release and clears the holder. The event carries no
    // modifiers, even though the drag before it had both.
    EXPECT_EQ(capture.release(41, 51, MouseButton::secondary), &knob);
    EXPECT_EQ(capture.holder(), nullptr);
    EXPECT_EQ(knob.last_release.button, MouseButton::secondary);
    EXPECT_FALSE(knob.last_release.shift);
    EXPECT_FALSE(knob.last_release.ctrl);
    EXPECT_EQ(knob.last_release.clicks, 1);
    // One release entry shows that the primary release above never reached the knob.
    EXPECT_EQ(log, (std::vector<std::string>{"drag knob", "release knob"}));
}

TEST(PointerCapture, ReleaseWithinASubtreeBeforeItGoes) {
    std::vector<std::string> log;
    Probe root(log, "root", {});
    Probe& dialog = root.child("dialog", {});
    dialog.visible = false;
    Probe& button = dialog.child("button", {});
    Probe& other = root.child("other", {});
    PointerCapture capture;
    capture.hold(&other, MouseButton::primary);
    // The holder lies outside the dialog, so nothing changes and the capture stays.
    EXPECT_FALSE(capture.release_within(dialog));
    EXPECT_EQ(capture.holder(), &other);
    // Replaces the current holder directly; the empty log at the end shows that "other" is not
    // told either.
    capture.hold(&button, MouseButton::primary);
    EXPECT_TRUE(capture.release_within(dialog)); // invisible subtrees count too
    EXPECT_EQ(capture.holder(), nullptr);
    EXPECT_TRUE(log.empty()); // no release is sent to a component about to go
}

} // namespace
} // namespace velmorant::ui
