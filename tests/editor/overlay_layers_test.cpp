// The overlay layers: which operation ends which overlay, the announcement that waits for a quiet
// editor, the about box, the dialog slot's clean-up and fade, the sample picker following its
// choice, the browser's close and rebuild, the special-assignment bridge, the drawer's slide, the
// ideal-note prompt, and the handlers that replace or drop their own layer (run under ASan too).
#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "community/service.h"
#include "pages/build_stamp.h"
#include "pages/keyboard/tool_dialogs.h"
#include "samples/sample_dialog.h"
#include "tests/editor/pointer_rig.h"
#include "widgets/tree_walk.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::PointerRig;
using test::Probe;
using Access = EditorTestAccess;

// Builds a menu of exactly one row, so a test can press item 0 without looking for it. Without an
// argument the action is an empty std::function, which suits menus that only have to be open.
std::vector<MenuItem> rows(std::function<void()> action = {}) {
    MenuItem row;
    row.label = "Row";
    row.action = std::move(action);
    return {row};
}

Point centre(Rect const& r) {
    return {r.x + r.w / 2, r.y + r.h / 2};
}

// Presses the primary button with both flags off at an explicit time. The tests pass 2.0, later
// than the rig's starting clock of 1.0 and the notice's opening ticks up to 1.3, so time never
// runs backwards.
void press_at(Editor& e, Point p, double time) {
    e.press(p.x, p.y, MouseButton::primary, false, false, time);
}

// ---- which operation ends which overlay ----

enum class Fate { kept, replaced, closing, gone };

// One row of the table below, filled by position, so a new field must be added to every row in the
// same place. The three fates tell what became of each layer; the flags tell what else survived
// the operation.
struct EndingRow {
    const char* operation;
    std::function<void(Editor&)> run;
    Fate special, popup, dialog;
    bool browser_cancelled;
    bool popover, linking, inspectors; // each still there afterwards
    bool capture, hover;               // still on the old popup afterwards
};

// GoogleTest finds this by its name and the argument's type, and prints the operation's name when
// a row fails; without it the parameter would be printed as raw bytes.
void PrintTo(EndingRow const& row, std::ostream* out) {
    *out << row.operation;
}

class EditorOverlayEnding : public testing::TestWithParam<EndingRow> {};

// Compares addresses only, since `before` may already be destroyed and must not be dereferenced.
// The order of the checks matters: an empty slot is gone and another object is replaced whatever
// `closing` says, so `closing` only splits the case where the same object is still there.
Fate fate_of(Component const* before, Component const* after, bool closing) {
    if (!after) return Fate::gone;
    if (after != before) return Fate::replaced;
    return closing ? Fate::closing : Fate::kept;
}

// Opens every overlay at once, runs one operation and then reads what is left of each. The set-up
// order counts, because some of the calls that open one layer end another.
TEST_P(EditorOverlayEnding, EachOperationEndsItsOverlays) {
    EndingRow const& row = GetParam();
    PointerRig rig;
    Editor& e = rig.e();
    e.toggle_linking(3);
    e.open_popover(LinkChoice{}, 5, 100, 100);
    Access::open_inspector(e, "A");
    Access::inspectors(e).back()->pinned = true;
    rig.open_browser();
    // A child of the browser that counts cancels: it tells whether the operation cancelled input
    // inside the browser, although the browser itself stays.
    Probe& in_browser = Access::browser(e)->add<Probe>("browser.probe", Rect{10, 10, 10, 10});
    e.show_dialog(std::make_unique<Modal>());
    e.open_menu(rows(), "OLD", 10, 10);
    // Placed after the dialog and the menu because both of them end this popup, as the show_dialog
    // and open_menu rows state. Opened earlier, it would be gone before the operation under test
    // ran.
    Access::special_popup(e) = std::make_unique<Component>();
    Component* const special = Access::special_popup(e).get();
    Component* const popup = e.popup();
    Component* const dialog = e.dialog();
    Component* const browser = Access::browser(e).get();
    // Capture and hover are put on the popup directly, without a pointer event, so each row starts
    // from the same state and the last two columns show whether the operation let go of them.
    Access::captured(e) = popup;
    Access::hovered(e) = popup;

    row.run(e);

    EXPECT_EQ(fate_of(special, Access::special_popup(e).get(), false), row.special);
    // The popup is the only layer here whose closing state is read, and only after the null check.
    // The special popup and the dialog pass false, so they can come out as kept, replaced or gone.
    EXPECT_EQ(fate_of(popup, e.popup(), e.popup() && e.popup()->closing), row.popup);
    EXPECT_EQ(fate_of(dialog, e.dialog(), false), row.dialog);
    EXPECT_EQ(Access::browser(e).get(), browser) << "the browser is never ended here";
    EXPECT_EQ(in_browser.cancels > 0, row.browser_cancelled);
    EXPECT_EQ(Access::popover(e) != nullptr, row.popover);
    EXPECT_EQ(e.linking() == 3, row.linking);
    EXPECT_EQ(!Access::inspectors(e).empty(), row.inspectors);
    // The null check keeps a cleared capture from counting as still held; the hover line below
    // does the same.
    EXPECT_EQ(e.captured() == popup && e.captured() != nullptr, row.capture);
    EXPECT_EQ(e.hovered() == popup && e.hovered() != nullptr, row.hover);
}

// The values after each lambda follow EndingRow: special, popup, dialog, browser_cancelled,
// popover, linking, inspectors, capture, hover. In the set_settings_open row, for example, the
// popup is closing but still captured and no longer hovered, and link mode ends with its popover,
// while rebuild ends the popover and keeps link mode. The last lambda turns the operation into the
// test's name, so operations must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Operations, EditorOverlayEnding,
    testing::Values(EndingRow{"open_menu", [](Editor& e) { e.open_menu(rows(), "NEW", 50, 50); }, Fate::gone,
                              Fate::replaced, Fate::kept, false, true, true, true, false, false},
                    EndingRow{"open_confirmation",
                              [](Editor& e) { e.open_confirmation("Sure?", "Cancel", "Go", [] {}); },
                              Fate::kept, Fate::replaced, Fate::kept, false, true, true, true, false, false},
                    EndingRow{"open_notice", [](Editor& e) { e.open_notice("NOTE", "Text"); }, Fate::kept,
                              Fate::replaced, Fate::kept, false, true, true, true, false, false},
                    EndingRow{"show_dialog", [](Editor& e) { e.show_dialog(std::make_unique<Modal>()); },
                              Fate::gone, Fate::kept, Fate::replaced, false, true, true, true, true, true},
                    EndingRow{"set_settings_open", [](Editor& e) { e.set_settings_open(true); }, Fate::gone,
                              Fate::closing, Fate::kept, false, false, false, true, true, false},
                    EndingRow{"drop_input", [](Editor& e) { e.drop_input(); }, Fate::gone, Fate::gone,
                              Fate::gone, true, true, true, true, false, false},
                    EndingRow{"rebuild", [](Editor& e) { e.rebuild(); }, Fate::gone, Fate::gone, Fate::gone,
                              true, false, true, false, false, false}),
    [](testing::TestParamInfo<EndingRow> const& row) { return std::string(row.param.operation); });

TEST(EditorAnnouncement, WaitsUntilNoOverlayIsOpen) {
    // `open` brings up one overlay on a fresh rig; `shown` tells whether an announcement made
    // right after it takes the popup slot at once.
    struct Case {
        const char* name;
        std::function<void(PointerRig&)> open;
        bool shown;
    };
    std::vector<Case> const cases = {
        {"nothing open", [](PointerRig&) {}, true},
        {"a menu", [](PointerRig& r) { r.e().open_menu(rows(), "M", 10, 10); }, false},
        {"a closing menu",
         [](PointerRig& r) {
             // A popup that is closing still fills the slot, so it holds the announcement back
             // even though menu_open() no longer counts it.
             r.e().open_menu(rows(), "M", 10, 10);
             r.e().popup()->closing = true;
         },
         false},
        {"a dialog", [](PointerRig& r) { r.e().show_dialog(std::make_unique<Modal>()); }, false},
        {"a link popover",
         [](PointerRig& r) {
             // Link mode is needed for a link popover, but the case after this one shows that link
             // mode alone does not block. It is the popover that does.
             r.e().toggle_linking(2);
             r.e().open_popover(LinkChoice{}, 5, 100, 100);
         },
         false},
        {"link mode alone", [](PointerRig& r) { r.e().toggle_linking(2); }, true},
        {"an inspector", [](PointerRig& r) { Access::open_inspector(r.e(), "A"); }, false},
        {"the browser", [](PointerRig& r) { r.open_browser(); }, false},
        {"the special-assignment popup",
         [](PointerRig& r) { Access::special_popup(r.e()) = std::make_unique<Component>(); }, false},
        {"the settings drawer", [](PointerRig& r) { r.e().set_settings_open(true); }, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PointerRig rig;
        c.open(rig);
        // Kept to tell a new popup from the one the case opened. With no popup before or after,
        // both pointers are null and the check below correctly reads as not shown.
        PopupMenu const* const before = rig.e().popup();
        rig.e().show_announcement("NEWS", "Text", rows(), {});
        PopupMenu const* const after = rig.e().popup();
        EXPECT_EQ(after != before && after && after->is_announcement, c.shown);
    }
}

TEST(EditorAbout, NamesTheMakerTheSiteAndTheBuild) {
    PointerRig rig;
    rig.e().open_about();
    PopupMenu const* const box = rig.e().popup();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->box);
    EXPECT_EQ(box->title, "VELMORANT");
    // The build stamp carries the same identifier, fixed when the module is built.
    std::string const stamp = build_stamp_text();
    // Takes what follows the stamp's last space. If there were no space, rfind would return npos,
    // adding 1 would wrap to 0, and the whole stamp would be used.
    std::string const build = stamp.substr(stamp.rfind(' ') + 1);
    EXPECT_EQ(box->message, "by orlenmark\n" + community::service_setting().origin +
                                "\nVersion 0.4.1 (build " + build + ")");
    // An ASSERT, because the next line reads items[0] and must not run on an empty list.
    ASSERT_EQ(box->items.size(), 1u);
    EXPECT_EQ(box->items[0].label, "OK");
    EXPECT_TRUE(rig.e().menu_open());
    // The popup object is still in its slot here; only its flag changes, and that alone is enough
    // for menu_open() to turn false.
    rig.e().popup()->closing = true;
    EXPECT_FALSE(rig.e().menu_open()) << "a closing popup is no open menu";
}

// ---- the dialog slot ----

std::unique_ptr<Modal> dialog_with_id(const char* id) {
    // A bare Modal that carries nothing but an id. That is enough for these tests, since the
    // editor tells the freezer and the baker from other dialogs by the id.
    auto dialog = std::make_unique<Modal>();
    dialog->id = id;
    return dialog;
}

TEST(EditorDialog, DroppingOrReplacingAToolDialogResetsItsEngineSide) {
    struct Case {
        const char* name;
        const char* id;
        std::function<void(PointerRig&)> end;
        bool tool_reset, draft_reset;
    };
    auto drop = [](PointerRig& r) { r.e().drop_dialog(); };
    // Lets the dialog fade out instead of dropping it. Whether the fade counts from the rig's 1.0
    // or from the tick at 2.0, more than the 0.16 s it takes have passed by 2.2, so the dialog is
    // gone when the values are read.
    auto fade = [](PointerRig& r) {
        r.e().close_pitch_settings(); // any close request
        r.e().tick(2.0);
        r.e().tick(2.2);
    };
    // A replaced tool dialog leaves nothing that could end its engine side later, unless the
    // new dialog is the same tool.
    auto replace_by = [](const char* id) {
        // The outer lambda takes the id of the new dialog and returns the function that shows it,
        // so one helper serves all the replacement rows.
        return [id](PointerRig& r) { r.e().show_dialog(dialog_with_id(id)); };
    };
    std::vector<Case> const cases = {
        {"freezer dropped", kFreezerDialogId, drop, true, false},
        {"freezer faded out", kFreezerDialogId, fade, true, false},
        {"freezer replaced by the tools", kFreezerDialogId, replace_by(kToolsDialogId), true, false},
        {"freezer replaced by a freezer", kFreezerDialogId, replace_by(kFreezerDialogId), false, false},
        {"freezer replaced by the baker", kFreezerDialogId, replace_by(kBakerDialogId), true, false},
        {"baker dropped", kBakerDialogId, drop, false, true},
        {"baker faded out", kBakerDialogId, fade, false, true},
        {"baker replaced by the tools", kBakerDialogId, replace_by(kToolsDialogId), false, true},
        {"baker replaced by a baker", kBakerDialogId, replace_by(kBakerDialogId), false, false},
        {"another dialog dropped", kToolsDialogId, drop, false, false},
        {"tools replaced by the tools", kToolsDialogId, replace_by(kToolsDialogId), false, false},
        {"tools replaced by the freezer", kToolsDialogId, replace_by(kFreezerDialogId), false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PointerRig rig;
        // Both engine values are set in every case, whichever dialog is open. A freezer that also
        // cleared the bake draft, or a baker that also reset the tool mode, would therefore fail.
        rig.live->tool_mode = 3;
        rig.live->bake_draft = pack_bake_draft({60, 5, 5});
        rig.e().show_dialog(dialog_with_id(c.id));
        c.end(rig);
        // A reset shows as tool mode 0 and as draft key -1; untouched values stay 3 and 60.
        // Dropping the freezer must give 0 and 60, dropping the baker 3 and -1, and replacing a
        // freezer by a freezer leaves 3 and 60.
        EXPECT_EQ(rig.live->tool_mode.load(), c.tool_reset ? 0 : 3);
        EXPECT_EQ(bake_draft_of(*rig.live).key, c.draft_reset ? -1 : 60);
    }
}

TEST(EditorDialog, CloseRequestsFadeAModalAndDropAnyOtherAtOnce) {
    PointerRig rig;
    Editor& e = rig.e();
    e.show_dialog(std::make_unique<Modal>());
    // The clock has not moved since the rig was built, so the fade is stamped with the rig's
    // starting time, 1.0.
    e.close_sample_picker();
    e.follow_dialog();
    EXPECT_EQ(Access::dialog(e)->closing_at, 1.0);
    e.tick(1.1);
    e.close_sample_picker();
    e.follow_dialog();
    EXPECT_EQ(Access::dialog(e)->closing_at, 1.0) << "a second request changes nothing";
    // This time tells the two requests apart: 0.2 s have passed since the first, longer than the
    // fade, but only 0.1 s since the second. Had the second restarted the fade, the dialog would
    // still be here.
    e.tick(1.2);
    EXPECT_EQ(e.dialog(), nullptr) << "gone 0.16 s after the first";

    // A plain Component rather than a Modal, so it has no fade to run. It shows too that
    // show_dialog sets the layer itself, whatever the component came with.
    auto plain = std::make_unique<Component>();
    plain->rect = {0, 0, 100, 100};
    e.show_dialog(std::move(plain));
    EXPECT_EQ(e.dialog()->layer, 10001);
    e.close_sample_picker();
    e.follow_dialog();
    EXPECT_EQ(e.dialog(), nullptr) << "a dialog that cannot fade goes at once";
}

TEST(EditorDialog, TheSamplePickerFollowsItsChoiceUnlessClosing) {
    PointerRig rig;
    Editor& e = rig.e();
    e.show_dialog(std::make_unique<SampleDialog>(e, 2, e.window(), "Can't read that file."));
    Component const* const first = e.dialog();
    // Reports a new choice; the tick that follows builds a new picker from the old one's
    // oscillator and message.
    e.sample_picker_changed();
    e.tick(2.0);
    // The slot holds a Component, so the cast checks that the new dialog really is a sample
    // picker. The ASSERT guards the reads through it below.
    auto const* const rebuilt = dynamic_cast<SampleDialog const*>(e.dialog());
    ASSERT_NE(rebuilt, nullptr);
    // `first` may be destroyed by now, so only its address is compared.
    EXPECT_NE(rebuilt, first);
    EXPECT_EQ(rebuilt->oscillator, 2);
    EXPECT_EQ(rebuilt->message, "Can't read that file.") << "the error line survives the rebuild";
    EXPECT_EQ(Access::parked_dialogs(e), 0u) << "outside an event the old picker goes at once";

    e.close_sample_picker();
    e.follow_dialog();
    e.sample_picker_changed();
    // Only 0.05 s after the close request, within the 0.16 s fade, so the picker must still be in
    // the slot. A later tick would find it gone and prove nothing about the rebuild.
    e.tick(2.05);
    EXPECT_EQ(e.dialog(), rebuilt) << "a closing picker is not built again";
}

// ---- the preset browser layer ----

int close_lines() {
    // Counts the close lines in all files of the log folder. The newline in the search text makes
    // the words match only at the end of a line. A folder that does not exist sets `ec` and gives
    // an empty loop, so the result is 0.
    int lines = 0;
    std::error_code ec;
    for (auto const& entry : std::filesystem::directory_iterator(config_dir() / "logs", ec)) {
        std::ifstream in(entry.path());
        std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t at = text.find(" preset browser close\n"); at != std::string::npos;
             at = text.find(" preset browser close\n", at + 1))
            ++lines;
    }
    return lines;
}

TEST(EditorBrowser, DroppingTwiceLogsAndFadesOnce) {
    EditorContext context;
    // This test builds its own editor because it needs a real log to count lines in.
    context.log = std::make_shared<DiagnosticLog>();
    Editor e(std::move(context), nullptr);
    auto& model = Access::browser_model(e);
    // The model is stored before the browser is made, since the browser is built on a reference to
    // it.
    model = std::make_unique<BrowserModel>(e, nullptr, std::string(), config_dir());
    Access::browser(e) = std::make_unique<PresetBrowser>(e, *model, e.window());
    e.tick(1.0);
    // Lines from earlier tests or runs may already be in the folder, so only the difference
    // counts.
    int const before = close_lines();
    e.drop_browser();
    e.tick(1.1);
    double const halfway = e.browser_opacity();
    e.drop_browser();
    // An exact comparison is fine here: no tick lies between the two reads, so the opacity can
    // differ only if the second drop restarted the fade.
    EXPECT_EQ(e.browser_opacity(), halfway) << "the fade does not start again";
    EXPECT_EQ(close_lines() - before, 1);
    e.tick(1.3);
    EXPECT_EQ(Access::browser(e), nullptr) << "gone once faded out";
}

TEST(EditorBrowser, ARebuildWaitsForADragInTheBrowserToEnd) {
    PointerRig rig;
    Editor& e = rig.e();
    rig.open_browser();
    Probe& knob = Access::browser(e)->add<Probe>("browser.knob", Rect{100, 100, 50, 50});
    PresetBrowser const* const shown = Access::browser(e).get();
    e.press(120, 120, MouseButton::primary, false, false, 2.0);
    ASSERT_EQ(e.captured(), &knob);
    // Raising the model's change count is what makes a tick rebuild the browser. The press above
    // put the capture on the knob, and that holds the rebuild back.
    ++Access::browser_model(e)->changes;
    e.tick(2.1);
    EXPECT_EQ(Access::browser(e).get(), shown) << "not while the drag is on";
    e.release(120, 120, MouseButton::primary);
    // The knob still gets its release, which it could not if the browser had been rebuilt under
    // the drag. After the next tick it is gone with the old browser and `knob` must not be used.
    EXPECT_EQ(knob.releases.size(), 1u);
    e.tick(2.2);
    EXPECT_NE(Access::browser(e).get(), shown);
    EXPECT_EQ(Access::browser(e)->layer, 20001);
}

TEST(EditorBrowser, CloseIsDeferredToTheNextTick) {
    PointerRig rig;
    Editor& e = rig.e();
    rig.open_browser();
    // The call only leaves a request, so the browser is not closing yet when it returns; the tick
    // below starts the close.
    e.browser_close();
    EXPECT_FALSE(Access::browser_closing(e));
    e.tick(2.0);
    EXPECT_TRUE(Access::browser_closing(e));
}

// ---- the special-assignment popup ----

TEST(EditorSpecialAssignment, TheBridgeKeepsThePopupLeavingSidewaysDropsIt) {
    // `path` lists the pointer moves in order, and `kept` tells whether the popup is still there
    // after the last one.
    struct Case {
        const char* name;
        std::vector<Point> path;
        bool kept;
    };
    // Popup (100, 500, 200, 100) above its key (180, 640, 20, 80): the bridge is x 88..312, y 600..640.
    std::vector<Case> const cases = {
        {"down through the bridge to the key", {{190, 560}, {190, 620}, {190, 660}}, true},
        {"along the bridge's widened edge", {{150, 590}, {90, 620}}, true},
        {"out of the bridge sideways", {{190, 620}, {80, 620}}, false},
        {"below the bridge beside the key", {{190, 620}, {250, 660}}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PointerRig rig;
        Editor& e = rig.e();
        auto popup = std::make_unique<Component>();
        popup->rect = {100, 500, 200, 100};
        Access::special_popup(e) = std::move(popup);
        // The bridge follows from the two rectangles: the popup's x range 100..300 widened by 12
        // on each side, and y from its bottom edge at 600 to the key's top at 640. So (90, 620) is
        // still inside and (80, 620) is not. (250, 660) lies below the bridge and right of the
        // key, which spans x 180..200.
        Access::special_key_rect(e) = {180, 640, 20, 80};
        for (Point const p : c.path) e.move(p.x, p.y);
        EXPECT_EQ(Access::special_popup(e) != nullptr, c.kept);
    }

    PointerRig rig;
    Access::special_popup(rig.e()) = std::make_unique<Component>();
    rig.e().leave();
    EXPECT_EQ(Access::special_popup(rig.e()), nullptr) << "leaving the window drops it";
}

TEST(EditorSpecialAssignment, RemovingAnAssignmentDropsThePopupNextTick) {
    PointerRig rig;
    Editor& e = rig.e();
    Access::special_popup(e) = std::make_unique<Component>();
    // Gives the removal an entry to work on: a freeze on key 60, the same key that the assignment
    // below names.
    Access::patch(e).freeze_keys[0] = {60, 1.0f};
    e.remove_special_assignment(SpecialAssignment{SpecialAssignmentKind::ENVELOPE_FREEZE, 60});
    EXPECT_NE(Access::special_popup(e), nullptr);
    e.tick(2.0);
    EXPECT_EQ(Access::special_popup(e), nullptr);
}

// ---- the settings drawer ----

TEST(EditorDrawer, OpeningAndClosingFollowTheSlide) {
    PointerRig rig;
    Editor& e = rig.e();
    // The reference is held through the whole test, because opening and closing only change the
    // drawer's state and never replace the object.
    SettingsDrawer& drawer = *e.settings_drawer();
    e.set_settings_open(true);
    EXPECT_TRUE(drawer.open);
    EXPECT_EQ(drawer.start, 1.0);
    EXPECT_EQ(e.overlay_root(), &drawer);

    e.tick(1.5);
    // Asked again 0.5 s later: the start time stays 1.0, so a repeated request cannot restart the
    // slide.
    e.set_settings_open(true);
    EXPECT_EQ(drawer.start, 1.0) << "already heading open: nothing";
    e.set_settings_open(false);
    EXPECT_FALSE(drawer.open);
    EXPECT_EQ(drawer.start, 1.5);
    // At 0.1 s after the close the drawer is still the overlay root; by the tick at 1.8, 0.3 s
    // after it, the root is the page again.
    e.tick(1.6);
    EXPECT_EQ(e.overlay_root(), &drawer) << "still sliding out: the settings stay open";
    e.tick(1.8); // the slide has ended: the tick sees it closed
    e.set_settings_open(false);
    EXPECT_EQ(drawer.start, 1.5) << "sliding out already: nothing";
    EXPECT_EQ(e.overlay_root(), Access::root(e).get());
}

TEST(EditorDrawer, OpeningWhileItSlidesOutTurnsItBack) {
    PointerRig rig;
    Editor& e = rig.e();
    SettingsDrawer& drawer = *e.settings_drawer();
    // All three calls happen at the same clock time, so the second open meets a drawer that has
    // only just been told to close, with no tick between.
    e.set_settings_open(true);
    e.set_settings_open(false);
    e.set_settings_open(true);
    EXPECT_TRUE(drawer.open);
}

// ---- the ideal-note prompt ----

struct IdealNoteRig : PointerRig {
    // The order matters: rebuild makes the piano that the notice is placed above, and the ticks
    // let the notice finish opening before a test presses or resizes.
    IdealNoteRig() {
        e().rebuild();                                // the real page, with its keyboard
        e().set_ideal_note_mode();                    // shows the notice above the keyboard
        for (double t : {1.1, 1.2, 1.3}) e().tick(t); // the notice opens fully
    }
    int ideal_note() { return Access::patch(e()).ideal_note; }
};

TEST(EditorIdealNote, AHostNoteBecomesTheIdealNoteAndClosesTheNotice) {
    IdealNoteRig rig;
    // The slot's value carries its state: -1 while it is armed and waiting, a note number once one
    // has arrived, and -2 when it is disarmed. The tick takes the note, stores it in the patch and
    // sets -2.
    rig.live->captured_note = 60; // the engine took a host note while the slot was armed
    rig.e().tick(2.0);
    EXPECT_EQ(rig.ideal_note(), 60);
    EXPECT_EQ(rig.live->captured_note.load(), -2);
    ASSERT_NE(rig.e().popup(), nullptr);
    EXPECT_TRUE(rig.e().popup()->closing);
    std::vector<Edit> sent;
    // Draining gives the edits the editor has sent. Exactly one is expected, so a single note must
    // not be sent twice.
    rig.edits->drain([&](Edit const& edit) { sent.push_back(edit); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, kind_of(EditKind::IdealNote));
    EXPECT_EQ(sent[0].value, 60.0f);
}

TEST(EditorIdealNote, TheKeyboardStaysPlayableUnderTheNotice) {
    IdealNoteRig rig;
    Component* const piano = rig.e().find("piano");
    ASSERT_NE(piano, nullptr);
    // The notice is still the open popup, yet the press goes through it to the piano, which takes
    // the capture.
    press_at(rig.e(), centre(piano->rect), 2.0);
    EXPECT_EQ(rig.e().captured(), piano);
    rig.e().release(centre(piano->rect).x, centre(piano->rect).y, MouseButton::primary);
    rig.e().tick(2.1);
    EXPECT_EQ(rig.ideal_note(), 72) << "C5 sits under the keyboard's middle";

    // A new rig, because the note above has already used up the first one's armed slot.
    IdealNoteRig other;
    other.e().press(10, 10, MouseButton::primary, false, false, 2.0);
    EXPECT_EQ(other.e().captured(), nullptr) << "elsewhere the box swallows the press";
    EXPECT_FALSE(other.e().popup()->closing);
}

TEST(EditorIdealNote, DismissingTheNoticeDisarmsTheSlot) {
    IdealNoteRig rig;
    PopupMenu* const notice = rig.e().popup();
    press_at(rig.e(), centre(notice->button_rect(0)), 2.0);
    EXPECT_TRUE(notice->closing);
    EXPECT_EQ(rig.e().captured(), notice) << "the box took the press";
    // Released far from the button on purpose: the press alone has already dismissed the notice.
    rig.e().release(0, 0, MouseButton::primary);
    rig.e().tick(2.1);
    EXPECT_EQ(rig.live->captured_note.load(), -2);
    // A note written after the dismissal must be ignored, so the patch keeps -1, its value for no
    // ideal note.
    rig.live->captured_note = 64; // too late: nothing is armed
    rig.e().tick(2.2);
    EXPECT_EQ(rig.ideal_note(), -1);
}

// A resize rebuilds the page, which closes every other popup; the notice stays, its spotlight
// moves onto the new keyboard and the next note is still taken.
TEST(EditorIdealNote, ResizingKeepsCaptureAndMovesTheSpotlight) {
    struct Case {
        char const* name;
        ui::Size size;
    };
    for (Case const& c : {Case{"taller and wider", {1600, 1100}}, Case{"to the smallest", {1100, 800}},
                          Case{"to the largest", {2000, 1300}}}) {
        SCOPED_TRACE(c.name);
        IdealNoteRig rig;
        PopupMenu* const notice = rig.e().popup();
        // A copy, not a reference, since set_size overwrites the notice's spotlight.
        Rect const old_spotlight = notice->spotlight;
        rig.e().set_size(c.size);
        // The pointer must match before it is used again below: a rebuild that made a new notice
        // would leave `notice` dangling.
        ASSERT_EQ(rig.e().popup(), notice) << "the same notice, still open";
        EXPECT_FALSE(notice->closing);
        Component* const piano = rig.e().find("piano");
        ASSERT_NE(piano, nullptr);
        EXPECT_EQ(notice->spotlight.x, piano->rect.x);
        EXPECT_EQ(notice->spotlight.y, piano->rect.y);
        EXPECT_EQ(notice->spotlight.w, piano->rect.w);
        EXPECT_EQ(notice->spotlight.h, piano->rect.h);
        EXPECT_NE(notice->spotlight.w, old_spotlight.w) << "the keyboard changed with the window";
        EXPECT_EQ(notice->backdrop.w, double(c.size.width));
        EXPECT_EQ(notice->backdrop.h, double(c.size.height));
        EXPECT_LT(notice->rect.y + notice->rect.h, piano->rect.y) << "the prompt sits above the keys";
        EXPECT_EQ(rig.live->captured_note.load(), -1) << "still armed";

        // A tick with no note yet shows that the slot stays armed after the resize; the note then
        // arrives and the next tick takes it.
        rig.e().tick(2.0);
        rig.live->captured_note = 57;
        rig.e().tick(2.1);
        EXPECT_EQ(rig.ideal_note(), 57);
        EXPECT_TRUE(notice->closing);
    }
}

TEST(EditorIdealNote, ResizingWithTheBrowserOpenCentresTheNoticeInTheNewWindow) {
    PointerRig rig;
    rig.e().rebuild();
    // The browser is opened before the mode is set, so the notice starts without a keyboard to
    // point at and has to stay that way through the resize.
    rig.open_browser();
    rig.e().set_ideal_note_mode();
    PopupMenu* const notice = rig.e().popup();
    ASSERT_NE(notice, nullptr);
    ASSERT_EQ(notice->message, "Play the ideal note on your MIDI keyboard.");
    rig.e().set_size({1600, 1100});
    ASSERT_EQ(rig.e().popup(), notice);
    EXPECT_FALSE(notice->closing);
    EXPECT_EQ(notice->spotlight.w, 0.0) << "the browser covers the keyboard";
    EXPECT_EQ(notice->rect.x + notice->rect.w / 2, 800.0);
    // The height is rounded down to a whole pixel: a notice 181 high would sit at y 459, not
    // 459.5.
    EXPECT_EQ(notice->rect.y, std::floor((1100 - notice->rect.h) / 2));
    EXPECT_EQ(notice->backdrop.w, 1600.0);
    EXPECT_EQ(notice->bounds.height, 1100);
    rig.e().tick(2.0);
    EXPECT_EQ(rig.live->captured_note.load(), -1) << "still armed";
}

TEST(EditorIdealNote, ResizingDropsOtherPopupsAndAClosingNotice) {
    PointerRig menu_rig;
    menu_rig.e().open_menu(rows([] {}), "M", 100, 100);
    menu_rig.e().set_size({1500, 1000});
    EXPECT_EQ(menu_rig.e().popup(), nullptr) << "a plain menu closes on a resize";

    IdealNoteRig rig;
    // Set by hand to stand between the dismissal and the tick that acts on it. The resize then
    // removes the popup first, and the tick must still disarm the slot.
    rig.e().popup()->closing = true; // dismissed, not yet ticked
    rig.e().set_size({1500, 1000});
    EXPECT_EQ(rig.e().popup(), nullptr);
    rig.e().tick(2.0);
    EXPECT_EQ(rig.live->captured_note.load(), -2) << "the dismissal still disarms";
}

// ---- handlers that replace or drop their own layer ----

struct SelfCase {
    const char* name;
    // Opens the layer whose control is pressed and returns where to press.
    std::function<Point(PointerRig&)> open;
    // Checked right after the press and before the rest of the gesture, so it sees the state the
    // handler left.
    std::function<bool(PointerRig&)> after;
};

// A control that, like a menu reading its sub-menu, still touches itself after its action ran.
struct Reentrant : Component {
    // The rectangle is fixed, so its centre, and thus the press, is at (550, 320) in every case
    // that uses this control.
    explicit Reentrant(std::function<void()> run) : action(std::move(run)) { rect = {500, 300, 100, 40}; }
    bool interactive() const override { return true; }
    bool press(MouseEvent const&) override {
        action();
        // Writes to the control's own memory after the action may have dropped its layer. If the
        // layer were destroyed during the action, ASan would report this line.
        ++handled;
        return true;
    }
    std::function<void()> action;
    int handled = 0;
};

// Adds the control and returns where to press it. It may be called before the layer is handed to
// the editor, since moving the unique_ptr leaves the layer and its children where they are.
Point control_in(Component& layer, std::function<void()> action) {
    return centre(layer.add<Reentrant>(std::move(action)).rect);
}

// Each handler ends the layer it is running in. The editor must park that layer until the press
// returns, then free it and keep no capture or hover on it.
TEST(EditorSelfReplacingHandlers, NothingDestroyedIsTouchedOrHeld) {
    std::vector<SelfCase> const cases = {
        {"a menu row opens a confirmation",
         [](PointerRig& r) {
             Editor& e = r.e();
             // The chosen row belongs to the menu that the confirmation replaces, so the action
             // runs while its own menu is taken out of the slot.
             e.open_menu(rows([&e] { e.open_confirmation("Sure?", "Cancel", "Go", [] {}); }), "M", 100, 100);
             return centre(e.popup()->item_rect(0));
         },
         [](PointerRig& r) { return r.e().popup()->box && !r.e().popup()->closing; }},
        {"a sub-menu row opens a notice",
         [](PointerRig& r) {
             Editor& e = r.e();
             MenuItem parent;
             parent.label = "More";
             parent.submenu = true;
             parent.children = rows([&e] { e.open_notice("NOTE", "Text"); });
             e.open_menu({parent}, "M", 100, 100);
             // Opens the sub-menu without a pointer event, so the press in the loop lands on the
             // child's row. The notice then replaces the parent and its child together.
             e.popup()->choose(0);
             return centre(e.popup()->child->item_rect(0));
         },
         [](PointerRig& r) { return r.e().popup()->title == "NOTE"; }},
        {"a confirmation's button drops all input",
         [](PointerRig& r) {
             Editor& e = r.e();
             e.open_confirmation("Sure?", "Cancel", "Load", [&e] { e.drop_input(); });
             return centre(e.popup()->button_rect(1));
         },
         [](PointerRig& r) { return r.e().popup() == nullptr && r.e().captured() == nullptr; }},
        {"a confirmation's button opens a notice",
         [](PointerRig& r) {
             Editor& e = r.e();
             e.open_confirmation("Sure?", "Cancel", "Go", [&e] { e.open_notice("DONE", "Text"); });
             return centre(e.popup()->button_rect(1));
         },
         [](PointerRig& r) {
             // The new notice takes over the capture and the hover from the confirmation it
             // replaced. In the dialog cases below the capture ends up empty instead.
             return r.e().popup()->title == "DONE" && r.e().captured() == r.e().popup() &&
                    r.e().hovered() == r.e().popup();
         }},
        {"a dialog's button drops its dialog",
         [](PointerRig& r) {
             Editor& e = r.e();
             auto dialog = std::make_unique<Modal>();
             Point const at = control_in(*dialog, [&e] { e.drop_dialog(); });
             e.show_dialog(std::move(dialog));
             return at;
         },
         [](PointerRig& r) { return r.e().dialog() == nullptr && r.e().captured() == nullptr; }},
        {"a dialog's button shows the next dialog",
         [](PointerRig& r) {
             Editor& e = r.e();
             auto dialog = std::make_unique<Modal>();
             Point const at = control_in(*dialog, [&e] { e.show_dialog(dialog_with_id(kFreezerDialogId)); });
             e.show_dialog(std::move(dialog));
             return at;
         },
         [](PointerRig& r) { return r.e().dialog()->id == kFreezerDialogId && r.e().captured() == nullptr; }},
        {"the special-assignment popup's button opens its tool",
         [](PointerRig& r) {
             Editor& e = r.e();
             auto popup = std::make_unique<Component>();
             // Large enough to hold the control: x 450..650 and y 250..390 contain the press point
             // (550, 320).
             popup->rect = {450, 250, 200, 140};
             Point const at = control_in(*popup, [&e] { e.show_dialog(dialog_with_id(kBakerDialogId)); });
             Access::special_popup(e) = std::move(popup);
             return at;
         },
         [](PointerRig& r) {
             return Access::special_popup(r.e()) == nullptr && r.e().dialog() && r.e().captured() == nullptr;
         }},
        {"a page button drops all input",
         [](PointerRig& r) {
             Editor& e = r.e();
             // The control sits on the page itself, which drop_input cancels but does not destroy.
             // The page must be cancelled exactly once.
             return control_in(r.root(), [&e] { e.drop_input(); });
         },
         [](PointerRig& r) { return r.page->cancels == 1; }},
    };
    for (SelfCase const& c : cases) {
        SCOPED_TRACE(c.name);
        PointerRig rig;
        Editor& e = rig.e();
        Point const at = c.open(rig);
        press_at(e, at, 2.0);
        // Parked layers must be freed as soon as the outermost event returns, not at some later
        // tick, so the count is read before anything else runs.
        EXPECT_EQ(Access::parked_popups(e), 0u) << "what the press replaced went when it returned";
        EXPECT_EQ(Access::parked_dialogs(e), 0u);
        EXPECT_TRUE(c.after(rig));
        // The rest of the gesture reaches only what is still there.
        e.drag(at.x + 5, at.y + 5, false, false);
        // The drag, release, move and escape would reach a destroyed layer if a pointer to it had
        // stayed behind. The last tick, at 3.0, lets any fade that escape started run on.
        e.release(at.x + 5, at.y + 5, MouseButton::primary);
        e.move(at.x, at.y);
        e.tick(2.1);
        e.escape();
        e.tick(3.0);
    }
}

} // namespace
