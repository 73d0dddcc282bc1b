// The end cards: the master gain and the oscillator list of their summaries, where the summary
// stands on narrow and wide cards, the source card's EDIT button and the cards' frames.
#include <gtest/gtest.h>

#include <string>

#include "model/apply_edit.h"
#include "pages/linking/modulation_targets.h"
#include "pages/rack/end_card.h"
#include "render/skin.h"
#include "tests/pages/rack/rack_fixture.h"
#include "tests/support/recording_renderer.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// The second constructor argument picks the card: true for the output, false for the source. The
// texts fit 30 * master - 24 dB: 0.5 gives 15 - 24 = -9.0. At 0.7999 the gain is -0.003 dB, which
// must read +0.0 and not -0.0.
TEST(EndCardSummary, TheOutputCardShowsTheMasterGain) {
    Editor editor(EditorContext{}, nullptr);
    EndCard card(editor, true);
    EXPECT_EQ(card.id, "output");
    EXPECT_EQ(card.edit_button, nullptr);
    struct Case {
        double master;
        const char* text;
    };
    for (Case const c :
         {Case{0.8, "MASTER +0.0 dB"}, Case{0.0, "MASTER -24.0 dB"}, Case{1.0, "MASTER +6.0 dB"},
          Case{0.5, "MASTER -9.0 dB"}, Case{0.7999, "MASTER +0.0 dB"}}) {
        SCOPED_TRACE(c.master);
        editor.set_master(c.master);
        EXPECT_EQ(card.summary(), c.text);
    }
}

// Adds the oscillators through apply_edit with sub running 1, 2, 3, 4 and then 1 again, and sets
// the on flag afterwards so that it does not depend on what the edit left.
Patch with_oscillators(int count, bool on) {
    Patch patch;
    for (int slot = 0; slot < count; ++slot) {
        Edit add;
        add.kind = kind_of(EditKind::AddOscillator);
        add.index = slot;
        add.sub = 1 + slot % 4;
        apply_edit(patch, add);
        patch.oscillators[slot].on = on ? 1 : 0;
    }
    return patch;
}

TEST(EndCardSummary, TheSourceCardListsTheOscillatorsInUse) {
    Editor editor(EditorContext{}, nullptr);
    EndCard card(editor, false);
    EXPECT_EQ(card.id, "source");

    EditorTestAccess::patch(editor) = Patch{};
    EXPECT_EQ(card.summary(), "no oscillators");
    EditorTestAccess::patch(editor) = with_oscillators(3, false);
    EXPECT_EQ(card.summary(), "all oscillators are off");

    Patch two = with_oscillators(3, true);
    two.oscillators[1].on = 0;
    EditorTestAccess::patch(editor) = two;
    EXPECT_EQ(card.summary(), osc_name(two, 0) + "  +  " + osc_name(two, 2)) << "an off slot is skipped";

    Patch const eight = with_oscillators(8, true);
    EditorTestAccess::patch(editor) = eight;
    std::string const text = card.summary();
    std::string const tail = "  + ...";
    // Keeps the subtraction below from wrapping round, as sizes are unsigned.
    ASSERT_GT(text.size(), tail.size());
    ASSERT_EQ(text.substr(text.size() - tail.size()), tail);
    std::string const listed = text.substr(0, text.size() - tail.size());
    EXPECT_GT(listed.size(), 48u) << "cut only once past 48 bytes";
    // The last separator's position is the length of the text before the last name was joined on.
    // At most 48 there and more than 48 after it means the list stops at the first name that
    // passes the limit.
    std::size_t const last = listed.rfind("  +  ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_LE(last, 48u) << "the last name was added while the text was 48 bytes or shorter";
    EXPECT_EQ(listed.substr(0, osc_name(eight, 0).size()), osc_name(eight, 0));
}

TEST(EndCardLook, TheSummaryMovesUnderTheTitleOnNarrowCards) {
    Editor editor(EditorContext{}, nullptr);
    auto skin = flat_skin(ThemeSpec{}, 100, Size{});
    struct Case {
        double width;
        double x, baseline;
    };
    // The switch is at a width of 380. With the card at (10, 20) the text stands at (38, 66) below
    // that and at (150, 50) from there on.
    for (Case const c : {Case{379, 28, 46}, Case{380, 140, 30}, Case{700, 140, 30}}) {
        SCOPED_TRACE(c.width);
        EndCard card(editor, true);
        card.rect = {10, 20, c.width, 52};
        card.on_layout();
        test::RecordingRenderer recorder;
        card.paint(Painter(recorder, *skin, true));
        // paint() draws the summary and nothing else; the frame goes into the scene and the title
        // is drawn by decorate(), as checked below on the source card.
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].text, card.summary());
        EXPECT_DOUBLE_EQ(recorder.calls[0].rect.x, 10 + c.x);
        EXPECT_DOUBLE_EQ(recorder.calls[0].rect.y, 20 + c.baseline);
    }

    EndCard source(editor, false);
    source.rect = {10, 20, 500, 52};
    source.on_layout();
    StaticScene scene;
    source.scene(scene);
    ASSERT_EQ(scene.cards.size(), 1u);
    test::expect_rect(scene.cards[0], source.rect);
    test::RecordingRenderer recorder;
    source.decorate(Painter(recorder, *skin, true));
    ASSERT_EQ(recorder.calls.size(), 2u);
    // The bar is 14 in from the card's left and centred in its height: 17 + 18 + 17 = 52.
    test::expect_rect(recorder.calls[0].rect, {24, 37, 4, 18});
    EXPECT_EQ(recorder.calls[1].text, "OSCILLATORS");

    ASSERT_NE(source.edit_button, nullptr);
    EXPECT_EQ(source.edit_button->label, "EDIT");
    editor.set_classic(true);
    // Starts from the signal page with its motion finished, so the oscillator page seen after the
    // press is the button's doing.
    editor.show_page(Page::signal);
    editor.finish_page_motion();
    source.edit_button->press(MouseEvent{});
    EXPECT_EQ(editor.page(), Page::oscillator);
}

} // namespace
