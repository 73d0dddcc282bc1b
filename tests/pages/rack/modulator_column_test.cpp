// The modulator column on the signal page: its rows for every shape of the modulator list, their
// geometry, the add and delete menus, the grip's reorder drag, the macro buttons while a macro
// records and the preview while the play button is held.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "pages/envelope_view.h"
#include "pages/rack/modulator_column.h"
#include "tests/pages/expect_rect.h"
#include "tests/pages/signal_page.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::SignalPage;

using test::expect_rect;

// Looks the column up on each call. After an edit that rebuilds the page, call it again instead of
// using an earlier reference.
ModulatorColumn& column(SignalPage& page) {
    return page.widget<ModulatorColumn>("scroll.mods");
}

// Titles from top to bottom. An ordinary envelope's title counts from one while its id counts from
// zero: env.3 is titled ENV 4.
std::vector<std::string> row_titles(ModulatorColumn& c) {
    std::vector<std::string> titles;
    for (ModulatorRow const& row : c.rows) titles.push_back(row.view->title);
    return titles;
}

// Envelopes 4, 5 and 3 with 4 and 5 macros, both in view.
Patch two_macros() {
    // The list holds envelope indexes in display order. The macro flags below are set by envelope
    // index, not by position in the list.
    Patch patch = test::listing({4, 5, 3});
    patch.mod_is_macro[4] = 1;
    patch.mod_is_macro[5] = 1;
    return patch;
}

TEST(ModulatorColumn, AnEmptyListShowsOnlyTheAddButton) {
    SignalPage page;
    page.show(test::listing({}));
    ModulatorColumn& c = column(page);
    ASSERT_EQ(c.children.size(), 1u);
    EXPECT_EQ(c.children[0]->id, "mod.add");
    EXPECT_EQ(page.label("mod.add"), "+ ADD MODULATOR");
    // With rows the length is 188 per row plus 20: 32 above the first row, less the gap of 12
    // after the last. Without rows there is no such gap to take off, so 32 remains and not 20.
    EXPECT_DOUBLE_EQ(c.content_length(), 32.0);
    // Indexes 0 to 2 are not offered although nothing uses them: an empty explicit list starts at
    // 3.
    EXPECT_EQ(c.free_envelope(), 3);
}

TEST(ModulatorColumn, AnImpliedListShowsElevenEnvelopesAndAddsTheTwelfthAtTheEnd) {
    SignalPage page;
    page.show(Patch{});
    ModulatorColumn& c = column(page);
    std::vector<std::string> expected;
    for (int i = 1; i <= 11; ++i) expected.push_back("ENV " + std::to_string(i));
    EXPECT_EQ(row_titles(c), expected);
    // 32 above the rows plus 11 times 188, less the last gap of 12, makes 2088.
    EXPECT_DOUBLE_EQ(c.content_length(), 188.0 * 11 + 20);
    EXPECT_EQ(c.children.size(), 1u + 11 * 3) << "an envelope view, a trash button and a grip per row";

    Rect const add = page.rect("mod.add");
    page.press("mod.add");
    ASSERT_NE(page.menu(), nullptr);
    EXPECT_EQ(page.menu()->title, "ADD MODULATOR");
    EXPECT_EQ(page.menu_labels(), (std::vector<std::string>{"Envelope", "Macro envelope"}));
    EXPECT_DOUBLE_EQ(page.menu()->anchor.x, add.x);
    EXPECT_DOUBLE_EQ(page.menu()->anchor.y, add.y + add.h);
    // Empties the queue, so that the count below covers the menu choice alone.
    page.edits();
    page.choose("Envelope");
    // The offset is set far past any real length here. The rebuild then clamps it to the new
    // maximum, which can't be known before the new row exists.
    EXPECT_EQ(page.e().choice("scroll.mods"), 1 << 20) << "set before the edit, so the end shows";
    std::vector<Edit> const sent = page.edits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, kind_of(EditKind::AddModulator));
    // The implied list uses 0 to 10, so 11 is the first free index. The sub value tells the two
    // menu items apart: 0 for a plain envelope, 1 for a macro.
    EXPECT_EQ(sent[0].index, 11);
    EXPECT_EQ(sent[0].sub, 0);

    page.e().tick(page.time + 0.5); // the structural edit rebuilds the page
    ModulatorColumn& after = column(page);
    expected.push_back("ENV 12");
    EXPECT_EQ(row_titles(after), expected);
    // Adding to an implied list writes it out: the patch now holds all twelve entries, not just
    // the new one.
    EXPECT_EQ(page.patch().mod_order.count, 12);
    EXPECT_EQ(page.e().choice("scroll.mods"), after.max_offset()) << "clamped to the end of the list";
    EXPECT_GT(after.max_offset(), 0);
}

TEST(ModulatorColumn, AMacroEnvelopeGetsItsButtons) {
    SignalPage page;
    page.show(test::listing({3}));
    page.press("mod.add");
    page.choose("Macro envelope");
    std::vector<Edit> const sent = page.edits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].index, 4);
    EXPECT_EQ(sent[0].sub, 1);
    page.e().tick(page.time + 0.5);
    EXPECT_EQ(row_titles(column(page)), (std::vector<std::string>{"ENV 4", "MACRO"}));
    // The same four ids are looked for on both rows, so a plain envelope that gained macro buttons
    // would fail too.
    for (char const* suffix : {".play", ".record", ".cancel", ".tune"}) {
        EXPECT_NE(page.find(std::string("env.4") + suffix), nullptr) << suffix;
        EXPECT_EQ(page.find(std::string("env.3") + suffix), nullptr) << suffix;
    }
    EXPECT_EQ(page.find("env.4.link"), nullptr) << "a macro links through its inspector";
    // The button exists from the start and is only hidden, so looking it up by id works in either
    // state.
    EXPECT_FALSE(page.find("env.4.cancel")->visible) << "nothing records";
}

TEST(ModulatorColumn, WithEveryIndexInUseTheMenuIsFullAndInert) {
    // Fills the list with 3 to 18, the sixteen indexes a new modulator can take.
    std::vector<int> all(16);
    std::iota(all.begin(), all.end(), 3);
    SignalPage page;
    page.show(test::listing(all));
    EXPECT_EQ(column(page).free_envelope(), -1);
    page.press("mod.add");
    ASSERT_NE(page.menu(), nullptr);
    EXPECT_EQ(page.menu()->title, "MODULATORS FULL");
    // The items stay in the menu but carry no action. Choosing one therefore sends no edit and, as
    // checked at the end, leaves the scroll offset at 0.
    for (MenuItem const& item : page.menu()->items) EXPECT_FALSE(item.action) << item.label;
    page.edits();
    page.choose("Envelope");
    EXPECT_TRUE(page.edits().empty());
    EXPECT_EQ(page.e().choice("scroll.mods"), 0);
}

TEST(ModulatorColumn, TheRowsGeometry) {
    SignalPage page;
    page.show(two_macros());
    ModulatorColumn& c = column(page);
    Rect const col = c.rect;
    // The box the rows are laid out in: it starts 16 below the column's top and is 10 narrower.
    // The offsets below count from its corner.
    Rect const R{col.x, col.y + 16, col.w - 10, c.content_length()};
    expect_rect(page.rect("mod.add"), {R.x, R.y, 138, 24}, "add button");
    int const order[] = {4, 5, 3};
    for (int i = 0; i < 3; ++i) {
        std::string const base = "env." + std::to_string(order[i]);
        // Row 0 starts at 32, row 1 at 220 and row 2 at 408 below the top of the content.
        double const y = R.y + 32 + 188.0 * i;
        expect_rect(page.rect(base), {R.x, y, R.w, 176}, base + " view");
        expect_rect(page.rect(base + ".grip"), {R.x + 8, y + 6, 10, 16}, base + " grip");
        expect_rect(page.rect(base + ".trash"), {R.x + R.w - 36, y + 150, 28, 20}, base + " trash");
        // The footer takes the lowest 52 of the view's 176, so it starts at 124. The macro buttons
        // at 126 and the trash button at 150 both lie inside it.
        EXPECT_DOUBLE_EQ(page.widget<EnvelopeView>(base).footer, 52.0);
        // Envelope 3 comes last and is no macro, so it has none of the buttons below.
        if (i == 2) continue;
        expect_rect(page.rect(base + ".play"), {R.x + 10, y + 126, 28, 20}, base + " play");
        expect_rect(page.rect(base + ".record"), {R.x + 44, y + 126, 56, 20}, base + " record");
        expect_rect(page.rect(base + ".cancel"), {R.x + 104, y + 126, 48, 20}, base + " cancel");
        expect_rect(page.rect(base + ".tune"), {R.x + 156, y + 126, 48, 20}, base + " tune");
    }
    EXPECT_DOUBLE_EQ(c.content_length(), 188.0 * 3 + 20);

    // Scrolled, the rows move with the offset.
    page.show(Patch{});
    ModulatorColumn& scrolled = column(page);
    ASSERT_TRUE(scrolled.scroll_to(400));
    // Rows scrolled out of view keep their computed place: this one lies 352 above the column's
    // top.
    EXPECT_DOUBLE_EQ(page.rect("env.0").y, scrolled.rect.y + 16 - 400 + 32);
    EXPECT_DOUBLE_EQ(page.rect("env.2.grip").y, scrolled.rect.y + 16 - 400 + 32 + 2 * 188 + 6);
}

TEST(ModulatorColumn, AGripDragMovesByWholeRowsClampedToTheList) {
    // The target is the position expected after the drag, counted from 0, while the envelope is
    // the index that the edit must name.
    struct Case {
        char const* grip;
        double dy;
        int target; // -1: nothing sent
        int envelope;
    };
    // The distance is divided by 188, rounded and added to the starting position. 93 gives 0.49
    // and stays, 94 gives 0.5 and moves. Halves round away from zero, so -94 moves up by one.
    // Envelope 7 starts at position 2: -2.4 rows round to -2 and end at 0, while 10000 is clamped
    // to 3, the last position.
    Case const cases[] = {
        {"env.3.grip", 93.0, -1, 3},      // under half a row
        {"env.3.grip", 94.0, 1, 3},       // half a row rounds up
        {"env.0.grip", -93.0, -1, 0},     //
        {"env.0.grip", -94.0, 0, 0},      // up by one
        {"env.3.grip", -5000.0, -1, 3},   // clamped to the first row, where it is
        {"env.7.grip", 10000.0, 3, 7},    // clamped to the last row
        {"env.7.grip", -2.4 * 188, 0, 7}, // two rows up
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.grip) + " by " + std::to_string(c.dy));
        // Each case gets its own page, because a move changes the list that the next case would
        // start from.
        SignalPage page;
        page.show(test::listing({3, 0, 7, 5}));
        page.edits();
        ModulatorColumn& col = column(page);
        auto& grip = page.widget<ModGrip>(c.grip);
        ui::Point const p = page.centre(c.grip);
        EXPECT_EQ(page.press(p.x, p.y), &grip);
        EXPECT_TRUE(grip.held);
        EXPECT_EQ(col.drag_from, grip.position);
        page.drag(p.x, p.y + c.dy);
        // During the drag the target is a position even when nothing would move: it is then the
        // grip's own.
        EXPECT_EQ(col.drag_target, c.target < 0 ? grip.position : c.target);
        page.release(p.x, p.y + c.dy);
        std::vector<Edit> const sent = page.edits();
        // A drag back to the starting position ends without an edit. The grip and the column are
        // therefore still the same objects and can be read directly.
        if (c.target < 0) {
            EXPECT_TRUE(sent.empty());
            EXPECT_FALSE(grip.held);
            EXPECT_EQ(col.drag_from, -1);
            EXPECT_EQ(col.drag_target, -1);
            EXPECT_EQ(page.find(c.grip), &grip) << "nothing changed, nothing rebuilt";
            continue;
        }
        // The move rebuilt the page at the end of the event; the new column starts idle.
        EXPECT_EQ(column(page).drag_from, -1);
        EXPECT_EQ(page.patch().mod_order.items[std::size_t(c.target)], c.envelope);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].kind, kind_of(EditKind::MoveModulator));
        EXPECT_EQ(sent[0].index, c.envelope) << "the envelope index, not the position";
        EXPECT_EQ(sent[0].sub, c.target);
    }
}

TEST(ModulatorColumn, AnImpliedListMovesByPosition) {
    SignalPage page;
    page.show(Patch{});
    page.edits();
    // In an implied list position and envelope index are the same number, so env.2 sits at
    // position 2 and one row down is 3.
    ui::Point const p = page.centre("env.2.grip");
    page.press(p.x, p.y);
    page.drag(p.x, p.y + 188);
    page.release(p.x, p.y + 188);
    std::vector<Edit> const sent = page.edits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].index, 2);
    EXPECT_EQ(sent[0].sub, 3);
    // The implied list has to be written out by the move, since only a stored order can hold
    // envelope 2 at position 3.
    EXPECT_EQ(page.patch().mod_order.items[3], 2);
}

TEST(ModulatorColumn, EscapeDuringAGripDragSendsNothing) {
    SignalPage page;
    page.show(test::listing({3, 4}));
    page.edits();
    auto& grip = page.widget<ModGrip>("env.3.grip");
    ui::Point const p = page.centre("env.3.grip");
    page.press(p.x, p.y);
    page.drag(p.x, p.y + 188);
    // Called on the grip itself while the button is still down. The release that follows must find
    // no drag to finish.
    grip.cancel();
    page.release(p.x, p.y + 188);
    EXPECT_TRUE(page.edits().empty());
    EXPECT_EQ(column(page).drag_from, -1);
}

TEST(ModulatorColumn, TheDeleteMenuSendsTheRemoval) {
    SignalPage page;
    page.show(test::listing({3, 6}));
    page.edits();
    Rect const trash = page.rect("env.6.trash");
    page.press("env.6.trash");
    ASSERT_NE(page.menu(), nullptr);
    EXPECT_EQ(page.menu()->title, "DELETE MODULATOR");
    EXPECT_EQ(page.menu_labels(), (std::vector<std::string>{"Delete modulator", "Keep it"}));
    EXPECT_TRUE(page.menu()->items[0].destructive);
    // An item without an action only closes the menu, which is why the next step sends nothing.
    EXPECT_FALSE(page.menu()->items[1].action);
    EXPECT_DOUBLE_EQ(page.menu()->anchor.x, trash.x);
    EXPECT_DOUBLE_EQ(page.menu()->anchor.y, trash.y + trash.h + 4);
    page.choose("Keep it");
    EXPECT_TRUE(page.edits().empty());
    // The first choice closed the menu, so it has to be opened again.
    page.press("env.6.trash");
    page.choose("Delete modulator");
    std::vector<Edit> const sent = page.edits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, kind_of(EditKind::RemoveModulator));
    // The edit names the envelope index 6, not its position 1 in the list.
    EXPECT_EQ(sent[0].index, 6);
    page.e().tick(page.time + 0.5);
    EXPECT_EQ(row_titles(column(page)), (std::vector<std::string>{"ENV 4"}));
}

TEST(ModulatorColumn, WhileAMacroRecordsTrashAndTuneDoNothing) {
    SignalPage page;
    page.show(two_macros());
    EXPECT_EQ(page.label("env.4.record"), "RECORD");
    EXPECT_EQ(page.label("env.5.record"), "RECORD");
    // Starting and stopping a recording both rebuild the page, so a tick has to follow before
    // labels or visibility are read.
    page.click("env.4.record");
    EXPECT_EQ(page.e().recording_macro(), 4);
    page.e().tick(page.time + 0.5); // recording rebuilds the page
    EXPECT_EQ(page.label("env.4.record"), "END");
    EXPECT_EQ(page.widget<Button>("env.4.record").state(), ButtonState::on);
    EXPECT_EQ(page.label("env.5.record"), "RECORD");
    EXPECT_TRUE(page.find("env.4.cancel")->visible);
    EXPECT_FALSE(page.find("env.5.cancel")->visible);

    // Both rows are tried: a recording blocks these buttons on the other macro too, not just on
    // the one being recorded.
    for (char const* trash : {"env.4.trash", "env.5.trash"}) {
        page.click(trash);
        EXPECT_EQ(page.menu(), nullptr) << trash;
    }
    for (char const* tune : {"env.4.tune", "env.5.tune"}) {
        page.click(tune);
        EXPECT_TRUE(EditorTestAccess::inspectors(page.e()).empty()) << tune;
    }
    page.click("env.5.cancel"); // hidden, and not the recorded macro's
    EXPECT_EQ(page.e().recording_macro(), 4);

    page.click("env.4.cancel");
    EXPECT_EQ(page.e().recording_macro(), -1);
    page.e().tick(page.time + 0.5);
    // The same button starts and ends a recording, depending on whether its own macro is the one
    // being recorded.
    page.click("env.5.record");
    EXPECT_EQ(page.e().recording_macro(), 5);
    page.e().tick(page.time + 0.5);
    page.click("env.5.record"); // END keeps the recording
    EXPECT_EQ(page.e().recording_macro(), -1);
    page.e().tick(page.time + 0.5);

    // The same click did nothing during the recording above. That it works now shows the recording
    // was what held it back.
    page.click("env.5.tune");
    auto const& inspectors = EditorTestAccess::inspectors(page.e());
    ASSERT_EQ(inspectors.size(), 1u) << "TUNE opens the macro's inspector once nothing records";
    EXPECT_EQ(inspectors[0]->source, 5);
}

TEST(ModulatorColumn, PlayPreviewsTheMacroWhileHeld) {
    SignalPage page;
    page.show(two_macros());
    auto& play = page.widget<PreviewButton>("env.5.play");
    // The preview holds an envelope index, or -1 when nothing is previewed.
    EXPECT_EQ(page.live->preview_modulator.load(), -1);
    ui::Point const p = page.centre("env.5.play");
    EXPECT_EQ(page.press(p.x, p.y), &play);
    EXPECT_TRUE(play.previewing);
    EXPECT_TRUE(play.dragging());
    EXPECT_EQ(page.live->preview_modulator.load(), 5);
    page.release(p.x, p.y);
    EXPECT_FALSE(play.previewing);
    EXPECT_EQ(page.live->preview_modulator.load(), -1);

    // A second hold, this time ended by Escape instead of a release. Both ways have to set the
    // preview back to -1, or the macro would go on being previewed.
    page.press(p.x, p.y);
    EXPECT_EQ(page.live->preview_modulator.load(), 5);
    EXPECT_TRUE(page.e().escape()) << "Escape abandons a held preview";
    EXPECT_FALSE(play.previewing);
    EXPECT_EQ(page.live->preview_modulator.load(), -1);

    // Calls the button directly, past the page's routing: it must refuse a secondary press itself
    // and leave the preview alone.
    EXPECT_FALSE(play.press(MouseEvent{p.x, p.y, MouseButton::secondary}));
    EXPECT_EQ(page.live->preview_modulator.load(), -1);
}

} // namespace
