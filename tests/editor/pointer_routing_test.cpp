// Pointer and wheel routing: what a press reaches with each overlay present, double clicks, a
// menu opened from a button taking over the pointer, the capture through `leave` and a stray
// release, the resize grip, and the wheel latch over nested scroll views.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/editor/pointer_rig.h"
#include "widgets/button.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::PointerRig;
using test::Probe;
using Access = EditorTestAccess;

// The row's label is the only field set, so all else in it keeps its default. With the menu opened
// at (100, 100), the tests use (150, 145) as a point over this row.
std::vector<MenuItem> one_row() {
    MenuItem row;
    row.label = "Row";
    return {row};
}

// A modal dialog with one probe child in its middle.
std::unique_ptr<Modal> probe_dialog() {
    // The dialog's rectangle is the rig's whole 1200 x 800 window, while the probe covers only x
    // 500 to 700 and y 300 to 500. So (600, 400) hits the probe, and (50, 50) is inside the dialog
    // but beside its only control.
    auto dialog = std::make_unique<Modal>();
    dialog->id = "dialog";
    dialog->rect = {0, 0, 1200, 800};
    dialog->add<Probe>("dialog.probe", Rect{500, 300, 200, 200});
    return dialog;
}

// The probe is looked up by id on each call because the editor owns the dialog once it is shown.
// The cast holds only while the id "dialog.probe" is given to nothing but a Probe; with no dialog
// open the result is null.
Probe* dialog_probe(Editor& e) {
    return e.dialog() ? static_cast<Probe*>(e.dialog()->find("dialog.probe")) : nullptr;
}

// Each case opens one overlay, sends a single press and checks two things: whether the page's
// probe recorded it, and what the overlay did. The probe fills the window, so a press it does not
// see was stopped by a layer above it.
TEST(EditorPress, EachOverlayDecidesWhatAPressReaches) {
    struct Case {
        const char* name;
        std::function<void(PointerRig&)> open;
        MouseButton button;
        double x, y;
        bool page_pressed;
        // Both callbacks take the rig as an argument instead of capturing one, because the table
        // is built before any rig exists and each case gets its own.
        std::function<bool(PointerRig&)> after; // what the layer did
    };
    auto const primary = MouseButton::primary;
    auto const secondary = MouseButton::secondary;
    std::vector<Case> const cases = {
        {"nothing open: the page takes it and the capture", [](PointerRig&) {}, primary, 600, 400, true,
         [](PointerRig& r) { return r.e().captured() == r.page; }},
        {"primary outside a menu only closes it",
         [](PointerRig& r) { r.e().open_menu(one_row(), "M", 100, 100); }, primary, 900, 600, false,
         [](PointerRig& r) { return r.e().popup()->closing; }},
        {"secondary outside a menu closes it and acts below",
         [](PointerRig& r) { r.e().open_menu(one_row(), "M", 100, 100); }, secondary, 900, 600, true,
         [](PointerRig& r) { return r.e().popup()->closing && r.e().captured() == r.page; }},
        {"a press on a menu row chooses it without a capture",
         [](PointerRig& r) { r.e().open_menu(one_row(), "M", 100, 100); }, primary, 150, 145, false,
         [](PointerRig& r) { return r.e().popup()->closing && r.e().captured() == nullptr; }},
        {"outside a confirmation nothing happens",
         [](PointerRig& r) { r.e().open_confirmation("Sure?", "Cancel", "Go", [] {}); }, secondary, 20, 20,
         false, [](PointerRig& r) { return !r.e().popup()->closing && r.e().captured() == nullptr; }},
        {"the browser takes every press, outside what it draws too", [](PointerRig& r) { r.open_browser(); },
         primary, 600, 400, false,
         [](PointerRig& r) { return r.e().captured() == Access::browser(r.e()).get(); }},
        {"a closing browser ignores presses",
         [](PointerRig& r) {
             // The `after` check of this case always holds, so the page's press count alone
             // decides it: a browser on its way out must still shield the page.
             r.open_browser();
             r.e().drop_browser();
         },
         secondary, 600, 400, false, [](PointerRig&) { return true; }},
        {"an outside press closes the drawer and does nothing else",
         [](PointerRig& r) { r.e().set_settings_open(true); }, primary, 100, 400, false,
         [](PointerRig& r) { return !r.e().settings_drawer()->open; }},
        {"a press in the drawer stays in the drawer",
         [](PointerRig& r) {
             // The rig ticked at 1.0, so this tick gives the slide half a second. A new drawer
             // starts off the right edge; open, it begins 372 units in from that edge, at x = 1200
             // - 372 = 828, and the press at x = 1000 then lands on it.
             r.e().set_settings_open(true);
             r.e().tick(1.5); // the slide has ended
         },
         primary, 1000, 400, false, [](PointerRig& r) { return r.e().settings_drawer()->open; }},
        {"a dialog takes the press and the capture", [](PointerRig& r) { r.e().show_dialog(probe_dialog()); },
         primary, 600, 400, false,
         [](PointerRig& r) {
             return r.e().captured() == dialog_probe(r.e()) && dialog_probe(r.e())->presses.size() == 1;
         }},
        {"a dialog swallows a press beside its controls",
         [](PointerRig& r) { r.e().show_dialog(probe_dialog()); }, primary, 50, 50, false,
         [](PointerRig& r) {
             // The dialog itself holds the capture here, so the drags and the release that follow
             // such a press cannot reach the page either.
             return r.e().captured() == r.e().dialog() && dialog_probe(r.e())->presses.empty();
         }},
        {"a closing modal ignores presses",
         [](PointerRig& r) {
             r.e().show_dialog(probe_dialog());
             // Setting the closing time by hand puts the dialog in its closing state while it
             // still exists. No tick follows before the check, so its probe can still be asked
             // what it received.
             Access::dialog(r.e())->closing_at = r.e().now();
         },
         primary, 600, 400, false,
         [](PointerRig& r) { return r.e().captured() == nullptr && dialog_probe(r.e())->presses.empty(); }},
        {"a primary press closes the unpinned inspectors and ends",
         [](PointerRig& r) { Access::open_inspector(r.e(), "A"); }, primary, 600, 400, false,
         [](PointerRig& r) { return Access::inspectors(r.e()).empty(); }},
        {"a secondary press closes them and goes on",
         [](PointerRig& r) { Access::open_inspector(r.e(), "A"); }, secondary, 600, 400, true,
         [](PointerRig& r) { return Access::inspectors(r.e()).empty(); }},
        {"a pinned inspector stays and the press goes on",
         [](PointerRig& r) {
             Access::open_inspector(r.e(), "A");
             // The pin is all that differs from the earlier primary case, where the same press
             // closes the inspector and goes no further.
             Access::inspectors(r.e()).back()->pinned = true;
         },
         primary, 600, 400, true, [](PointerRig& r) { return Access::inspectors(r.e()).size() == 1; }},
        {"outside its zone the special-assignment popup goes and the press goes on",
         [](PointerRig& r) {
             // A bare component is enough here, as only its rectangle matters. The popup covers x
             // 100 to 300 and y 500 to 600, the key x 180 to 200 and y 640 to 720; the press at
             // (900, 100) is far from both.
             auto popup = std::make_unique<Component>();
             popup->rect = {100, 500, 200, 100};
             Access::special_popup(r.e()) = std::move(popup);
             Access::special_key_rect(r.e()) = {180, 640, 20, 80};
         },
         primary, 900, 100, true, [](PointerRig& r) { return Access::special_popup(r.e()) == nullptr; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps captures, menus and recorded presses from leaking into the
        // next one.
        PointerRig rig;
        c.open(rig);
        // The time must not run backwards: the rig has ticked at 1.0 and the drawer case at 1.5,
        // so 2.0 is later than both.
        rig.e().press(c.x, c.y, c.button, false, false, 2.0);
        EXPECT_EQ(rig.page->presses.size(), c.page_pressed ? 1u : 0u);
        EXPECT_TRUE(c.after(rig));
    }
}

// One point, (300, 400), is asked about under each overlay. The page's probe lies beneath it every
// time, so the answer shows whether the layer is hovered itself, hides the page without being
// hovered, or lets the page through.
TEST(EditorHover, TheUpperLayersHideEverythingBelowThem) {
    struct Case {
        const char* name;
        std::function<void(PointerRig&)> open;
        std::function<Component*(PointerRig&)> expected;
    };
    // A null target is a real answer, not a miss: the overlay is elsewhere, yet the page under the
    // pointer must not light up.
    auto nothing = [](PointerRig&) -> Component* { return nullptr; };
    std::vector<Case> const cases = {
        {"nothing open: the page", [](PointerRig&) {}, [](PointerRig& r) -> Component* { return r.page; }},
        {"a dialog, beside its controls", [](PointerRig& r) { r.e().show_dialog(probe_dialog()); },
         [](PointerRig& r) { return r.e().dialog(); }},
        {"a menu elsewhere", [](PointerRig& r) { r.e().open_menu(one_row(), "M", 600, 100); }, nothing},
        {"a closing menu lets the page through",
         [](PointerRig& r) {
             r.e().open_menu(one_row(), "M", 600, 100);
             // The flag is set directly and no tick follows, so the menu is still the editor's
             // popup when the target is asked for. Its mere presence must not block the page; only
             // an open menu does.
             r.e().popup()->closing = true;
         },
         [](PointerRig& r) -> Component* { return r.page; }},
        {"the browser, over its grid", [](PointerRig& r) { r.open_browser(); },
         [](PointerRig& r) -> Component* { return Access::browser(r.e())->find("browser.grid"); }},
        {"a link popover elsewhere",
         [](PointerRig& r) {
             r.e().toggle_linking(3);
             // The popover opens at (900, 700), well away from the tested point. The next case
             // shows that link mode alone already hides the page's probe.
             r.e().open_popover(LinkChoice{}, 5, 900, 700);
         },
         nothing},
        {"link mode: only what works while linking", [](PointerRig& r) { r.e().toggle_linking(3); }, nothing},
        {"the open drawer stands in for the page", [](PointerRig& r) { r.e().set_settings_open(true); },
         nothing},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PointerRig rig;
        c.open(rig);
        EXPECT_EQ(rig.e().hover_target(300, 400), c.expected(rig));
    }

    {
        // This needs a point of its own: (300, 400) falls on the browser's grid, while (200, 75)
        // is on the browser but on none of its parts that take a hover.
        PointerRig over_card;
        over_card.open_browser();
        EXPECT_EQ(over_card.e().hover_target(200, 75), Access::browser(over_card.e()).get())
            << "over the browser's background: the browser itself, not the page below";
    }

    PointerRig rig;
    rig.e().open_menu(one_row(), "M", 100, 100);
    // Rows are not components. The menu is the target, and the row under the pointer is kept as an
    // index in `hovered_item`, which the button test below reads.
    EXPECT_EQ(rig.e().hover_target(150, 145), rig.e().popup()) << "over the menu: the menu itself";
    Access::open_inspector(rig.e(), "LOW");
    Access::inspectors(rig.e()).back()->pinned = true;
    Access::open_inspector(rig.e(), "TOP");
    // With identical rectangles only the order in the list can decide, and TOP, opened last, is at
    // the back. At (100, 100) the open menu is present but no inspector is, so `inspector_at`
    // gives null.
    for (auto& inspector : Access::inspectors(rig.e())) inspector->rect = {400, 400, 200, 200};
    EXPECT_EQ(rig.e().inspector_at(450, 450), Access::inspectors(rig.e()).back().get()) << "the topmost";
    EXPECT_EQ(rig.e().inspector_at(100, 100), nullptr);
}

// The editor sets `clicks` from the time, distance and button of the press before. The cases close
// in on the limits from both sides: 0.4 s pairs and 0.45 s does not, 6 units pair and 6.5 do not.
TEST(EditorPress, DoubleClicksPairTwoNearPressesOnly) {
    using Press = std::tuple<double, double, double, MouseButton>; // x, y, time, button
    auto const primary = MouseButton::primary;
    struct Case {
        const char* name;
        std::vector<Press> presses;
        std::vector<int> clicks;
    };
    // After a pair the count starts again, so three quick presses give 1, 2, 1 and never 3. In the
    // last case the two primary presses are only 0.2 s apart and would pair, so it is the
    // secondary press between them that breaks the pair.
    std::vector<Case> const cases = {
        {"0.4 s apart", {{100, 100, 2.0, primary}, {100, 100, 2.4, primary}}, {1, 2}},
        {"a third quick press counts again",
         {{100, 100, 2.0, primary}, {100, 100, 2.1, primary}, {100, 100, 2.2, primary}},
         {1, 2, 1}},
        {"6 units apart", {{100, 100, 2.0, primary}, {106, 100, 2.1, primary}}, {1, 2}},
        {"6.5 units apart never", {{100, 100, 2.0, primary}, {106.5, 100, 2.1, primary}}, {1, 1}},
        {"0.45 s apart", {{100, 100, 2.0, primary}, {100, 100, 2.45, primary}}, {1, 1}},
        {"a secondary press in between",
         {{100, 100, 2.0, primary}, {100, 100, 2.1, MouseButton::secondary}, {100, 100, 2.2, primary}},
         {1, 1, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PointerRig rig;
        // `click` releases after every press. Without that the first press would keep the capture
        // and the page would never see the second.
        for (auto const& [x, y, time, button] : c.presses) rig.click(x, y, time, button);
        std::vector<int> clicks;
        for (MouseEvent const& event : rig.page->presses) clicks.push_back(event.clicks);
        EXPECT_EQ(clicks, c.clicks);
        // A release reports one click even when it ends the second press of a pair, so code that
        // looks for double clicks has to do so in `press`.
        for (MouseEvent const& event : rig.page->releases) EXPECT_EQ(event.clicks, 1);
    }
}

// The button's action runs inside the press and opens a menu before the press has ended. The
// editor must then move both hover and capture from the button to the menu, or the button would
// stay lit and pressed under it.
TEST(EditorPress, AMenuOpenedFromAButtonTakesOverThePointer) {
    PointerRig rig;
    Editor& e = rig.e();
    Button& button = rig.root().add<Button>("MODE");
    button.rect = {50, 50, 100, 30};
    // The menu opens 4 units below the button, at (50, 50 + 30 + 4) = (50, 84). The drag to (120,
    // 130) is therefore 46 units below its top, over the first row.
    button.action = [&] { e.open_menu(one_row(), "MODE", button.rect.x, button.rect.y + button.rect.h + 4); };
    // The hover has to be on the button first; otherwise the later check that it was cleared would
    // prove nothing.
    e.move(60, 60);
    ASSERT_EQ(e.hovered(), &button);

    e.press(60, 60, MouseButton::primary, false, false, 2.0);
    PopupMenu* const menu = e.popup();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(button.pressed) << "the button is released at once";
    EXPECT_FALSE(button.hovered);
    EXPECT_EQ(e.hovered(), menu);
    EXPECT_EQ(e.captured(), menu);

    e.drag(120, 130, false, false);
    EXPECT_TRUE(menu->hovered) << "the drag also hovers the menu";
    // Index 0 is the only row. During a drag no separate move arrives, so the drag itself has to
    // update the highlighted row.
    EXPECT_EQ(menu->hovered_item, 0);
    e.release(120, 130, MouseButton::primary);
    EXPECT_EQ(e.captured(), nullptr);
    EXPECT_EQ(e.hovered(), menu);
    EXPECT_TRUE(rig.page->presses.empty());
}

// A held button binds the pointer to one component until that same button is released. Leaving the
// window, another button's press and another button's release must all change nothing in between.
TEST(EditorPress, TheCaptureOutlastsLeaveAndAStrayRelease) {
    PointerRig rig;
    Editor& e = rig.e();
    e.move(600, 400);
    e.press(600, 400, MouseButton::primary, false, false, 2.0);
    e.drag(650, 420, false, false);
    e.leave();
    EXPECT_EQ(e.captured(), rig.page) << "leave during a drag keeps the capture";
    EXPECT_EQ(e.hovered(), rig.page) << "and the hover";
    e.press(10, 10, MouseButton::secondary, false, false, 2.1);
    e.release(10, 10, MouseButton::secondary);
    EXPECT_EQ(rig.page->presses.size(), 1u) << "no second press while one is held";
    EXPECT_TRUE(rig.page->releases.empty()) << "a release of another button is ignored";
    // The point (1300, 900) is outside the 1200 x 800 window. The captured probe still gets the
    // drag and the release, and the release position arrives as it was sent, not clamped to the
    // window.
    e.drag(1300, 900, false, false);
    e.release(1300, 900, MouseButton::primary);
    ASSERT_EQ(rig.page->releases.size(), 1u);
    EXPECT_EQ(rig.page->releases[0].x, 1300);
    // The two drags are the one before `leave` and the one outside the window.
    EXPECT_EQ(rig.page->drags, 2);
    EXPECT_EQ(e.captured(), nullptr);
}

TEST(EditorGrip, TheCornerResizesOnlyWhileTheGripIsAvailableAndNoDialogIsOpen) {
    struct Case {
        const char* name;
        bool grip;
        bool dialog;
        bool resizes;
    };
    for (Case const c : {Case{"grip available", true, false, true}, Case{"no grip", false, false, false},
                         Case{"a dialog owns the corner", true, true, false}}) {
        SCOPED_TRACE(c.name);
        PointerRig rig;
        Editor& e = rig.e();
        e.set_grip_available(c.grip);
        // This raw pointer stays valid after the dialog is moved into the editor, since moving a
        // unique_ptr does not move the object it owns.
        Probe* corner = nullptr;
        if (c.dialog) {
            auto dialog = probe_dialog();
            corner = &dialog->add<Probe>("dialog.corner", Rect{1100, 700, 100, 100});
            e.show_dialog(std::move(dialog));
        }
        e.press(1199, 799, MouseButton::primary, false, false, 2.0);
        EXPECT_EQ(e.resizing(), c.resizes);
        // The page sees the press only when neither the grip nor a dialog takes it, which of the
        // three cases is just the one without a grip.
        EXPECT_EQ(rig.page->presses.size(), !c.resizes && !c.dialog ? 1u : 0u);
        if (corner) {
            EXPECT_EQ(corner->presses.size(), 1u);
        }
        if (!c.resizes) continue;

        // From the press at (1199, 799) the pointer moves by 5 and 7, which would make 1205 x 807.
        // The host is asked for 1204 x 808, the nearest multiples of 4.
        e.drag(1204, 806, false, false);
        ASSERT_EQ(rig.host.asked.size(), 1u);
        EXPECT_EQ(rig.host.asked[0].width, 1204);
        EXPECT_EQ(rig.host.asked[0].height, 808);
        // Drags far past either end show the limits of the size asked for: 1100 x 800 at least and
        // 2000 x 1300 at most.
        e.drag(-4000, -4000, false, false);
        EXPECT_EQ(rig.host.asked.back().width, 1100);
        EXPECT_EQ(rig.host.asked.back().height, 800);
        e.drag(4000, 4000, false, false);
        EXPECT_EQ(rig.host.asked.back().width, 2000);
        EXPECT_EQ(rig.host.asked.back().height, 1300);
        EXPECT_EQ(rig.page->drags, 0);

        e.release(1199, 799, MouseButton::secondary);
        EXPECT_TRUE(e.resizing()) << "a secondary release is ignored";
        e.release(1199, 799, MouseButton::primary);
        EXPECT_FALSE(e.resizing());
        EXPECT_EQ(rig.host.finished, 1);
        // The recording host only notes the sizes and never applies them, so the window is still
        // 1200 x 800 and (1199, 799) is still its corner.
        EXPECT_TRUE(e.grip_hovered()) << "released over the grip";
    }
}

TEST(EditorGrip, HoveringTheCornerLightsTheGripAndClearsTheHover) {
    PointerRig rig;
    Editor& e = rig.e();
    e.set_grip_available(true);
    e.move(600, 400);
    EXPECT_EQ(e.hovered(), rig.page);
    // The grip reaches at least 10 units in from the right edge but less than 30, as the move to x
    // = 1170 shows. Entering it sends the page one `leave`, so no component stays lit under the
    // grip.
    e.move(1190, 790);
    EXPECT_TRUE(e.grip_hovered());
    EXPECT_EQ(e.hovered(), nullptr);
    EXPECT_EQ(rig.page->leaves, 1);
    e.move(1170, 790);
    EXPECT_FALSE(e.grip_hovered());
    EXPECT_EQ(e.hovered(), rig.page);
}

// Once a scroll view has taken a step, quick further steps stay with it even when another scroll
// view comes under the pointer. The point (150, 150) lies in both views and (50, 50) only in the
// outer one, so the taker shows whether the latch or the walk decided.
TEST(EditorWheel, TheLatchKeepsStepsOnTheFirstScrollViewUntilBroken) {
    PointerRig rig;
    Editor& e = rig.e();
    Probe& outer = rig.add("scroll.outer", Rect{0, 0, 600, 800}, true);
    Probe& inner = outer.add<Probe>("scroll.inner", Rect{100, 100, 200, 200}, true);
    struct Step {
        const char* name;
        double x, y, time;
        bool shift, ctrl;
        Probe* takes;
    };
    // The times matter. The third step comes 0.5 s after the first but 0.3 s after the second, so
    // each step renews the latch. The last one comes 0.2 s after the outer view's latest step, so
    // only the step over the page in between can have ended that latch.
    std::vector<Step> const steps = {
        {"outside the inner view: the outer latches", 50, 50, 2.0, false, false, &outer},
        {"over the inner view within 0.35 s: still the outer", 150, 150, 2.2, false, false, &outer},
        {"0.3 s after the last step: still the outer", 150, 150, 2.5, false, false, &outer},
        {"shift breaks the latch", 150, 150, 2.6, true, false, &inner},
        {"outside the latched view: the walk decides", 50, 50, 2.7, false, false, &outer},
        {"ctrl breaks the latch", 150, 150, 2.8, false, true, &inner},
        {"past 0.35 s the walk decides", 50, 50, 3.2, false, false, &outer},
        {"outside every scroll view: the latch ends", 900, 50, 3.3, false, false, rig.page},
        {"so the next step is the walk's", 150, 150, 3.4, false, false, &inner},
    };
    for (Step const& s : steps) {
        SCOPED_TRACE(s.name);
        int const before[] = {outer.wheels, inner.wheels, rig.page->wheels};
        e.wheel(s.x, s.y, 1.0, s.shift, s.ctrl, s.time);
        int const after[] = {outer.wheels, inner.wheels, rig.page->wheels};
        Probe* const probes[] = {&outer, &inner, rig.page};
        // Exactly one of the three counters may grow, and by one; a step that also reached a
        // second probe would fail here.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(after[i] - before[i], probes[i] == s.takes ? 1 : 0) << i;
    }

    e.wheel(150, 150, 0.0, false, false, 9.0);
    EXPECT_EQ(e.now(), 9.0) << "a zero step only sets the time";
    // Nine steps were sent above and each was taken once, so a sum of 9 shows that the zero step
    // reached nobody.
    EXPECT_EQ(inner.wheels + outer.wheels + rig.page->wheels, 9);
}

TEST(EditorWheel, OverlaysAndTheSidewaysWheel) {
    PointerRig rig;
    Editor& e = rig.e();
    Probe& scroll = rig.add("scroll.list", Rect{0, 0, 300, 300}, true);

    e.wheel_across(100, 100, 1.0);
    // The page's probe would accept an ordinary wheel step at this point, but it is not a scroll
    // view, so the sideways step is dropped.
    e.wheel_across(900, 100, 1.0);
    EXPECT_EQ(scroll.wheels, 1);
    EXPECT_EQ(rig.page->wheels, 0) << "only scroll views take sideways steps";

    rig.open_browser();
    e.wheel(100, 100, 1.0, false, false, 2.0);
    e.wheel_across(100, 100, 1.0);
    EXPECT_EQ(scroll.wheels, 1) << "nothing reaches the page under the browser";
    // Gone as the tick lets a faded browser go: its pointers released first.
    e.release_pointers(*Access::browser(e));
    // Destroying the browser while the editor still had it as hovered or captured would leave a
    // dangling pointer for the next event, so the reset must stay after `release_pointers`.
    Access::browser(e).reset();

    e.open_menu(one_row(), "M", 500, 500);
    // The step is at (100, 100), far from the menu at (500, 500), and is swallowed all the same.
    e.wheel(100, 100, 1.0, false, false, 2.1);
    EXPECT_EQ(scroll.wheels, 1) << "an open menu takes every step";
    e.popup()->closing = true;
    e.wheel(100, 100, 1.0, false, false, 2.2);
    EXPECT_EQ(scroll.wheels, 2) << "a closing one none";
}

} // namespace
