// The on-screen keyboard on its own, over the page model: where keys are, what a press, a drag and
// a release play, the suggested-note dot and its sparks, and the pitch baker's progress display.
#include "pages/keyboard/piano.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pages/page_model.h"

namespace velmorant::ui {
namespace {

using test::PageModel;

// A model whose suggestion the test sets.
class SuggestingModel : public PageModel {
public:
    int note = -1;
    double confidence = 0.0;
    int suggested_note() const override { return note; }
    double suggested_confidence() const override { return confidence; }
};

// The piano is built from the model and calls it when destroyed, so the model is declared first
// and goes last. Keys 36 to 108 hold 43 white ones, six octaves of seven and the top C, which
// makes 430 / 43 = 10 wide.
struct Keyboard {
    SuggestingModel model;
    Piano piano{model};
    Keyboard() { piano.rect = {0.0, 100.0, 430.0, 80.0}; } // white keys 10 wide
    // Aims 2 above the key's own foot. For a white key that is y = 178, below the black keys; for
    // a black one it is 147.6, still inside its shorter rectangle.
    MouseEvent at(int key, bool ctrl = false, MouseButton button = MouseButton::primary) const {
        Rect const r = piano.key_rect(key);
        MouseEvent e;
        e.x = r.x + r.w / 2.0;
        e.y = r.y + r.h - 2.0;
        e.ctrl = ctrl;
        e.button = button;
        return e;
    }
};

TEST(PianoKeys, LayoutAndHits) {
    Keyboard k;
    Piano const& p = k.piano;
    EXPECT_EQ(p.key_at(0.5, 170.0), 36);
    EXPECT_EQ(p.key_at(429.9, 170.0), 108);
    EXPECT_EQ(p.key_at(430.0, 170.0), -1) << "the right edge belongs to nothing";
    EXPECT_EQ(p.key_at(200.0, 99.9), -1);
    // C#2 sits over the boundary between C2 and D2, over the upper 0.62 of the height.
    Rect const cs = p.key_rect(37);
    // The black key is 0.62 of a white one wide and centred on x = 10, so it runs from 6.9 to
    // 13.1.
    EXPECT_DOUBLE_EQ(cs.x, 10.0 - 3.1);
    EXPECT_DOUBLE_EQ(cs.w, 6.2);
    EXPECT_DOUBLE_EQ(cs.h, 0.62 * 80.0);
    EXPECT_EQ(p.key_at(10.0, 110.0), 37) << "black keys are tested first";
    EXPECT_EQ(p.key_at(10.0, 100.0 + 0.62 * 80.0 + 1.0), 38) << "below the black key: the white one";
    EXPECT_EQ(p.key_at(9.0, 170.0), 36);
}

TEST(PianoPlaying, PressGlideLeaveAndRelease) {
    Keyboard k;
    EXPECT_TRUE(k.piano.press(k.at(60)));
    // Dragging within the same key must not play it again; the expected list below has a single
    // start for 60.
    k.piano.drag(k.at(60));
    k.piano.drag(k.at(62));
    MouseEvent off = k.at(62);
    off.y = 300.0;
    k.piano.drag(off);
    k.piano.drag(k.at(64)); // coming back does not restart a note
    k.piano.release(k.at(64));
    // The old note ends before the next one starts, and leaving the keyboard ends the last one.
    EXPECT_EQ(k.model.hooks, (std::vector<std::string>{"play 60 on 0.900", "play 60 off 0.000",
                                                       "play 62 on 0.900", "play 62 off 0.000"}));
    EXPECT_EQ(k.piano.sounding, -1);
}

TEST(PianoPlaying, CancelAndDestructionEndTheNote) {
    Keyboard k;
    k.piano.press(k.at(48));
    k.piano.cancel();
    EXPECT_EQ(k.model.hooks.back(), "play 48 off 0.000");
    // The second model lives outside the block because the piano's destructor still sends the
    // note's end to it.
    SuggestingModel model;
    {
        Piano p(model);
        p.rect = k.piano.rect;
        p.press(k.at(50));
    }
    EXPECT_EQ(model.hooks, (std::vector<std::string>{"play 50 on 0.900", "play 50 off 0.000"}));
}

TEST(PianoPlaying, CtrlDragExportsABakedKeyOncePerPress) {
    Keyboard k;
    // Covers keys 58 to 62.
    k.model.patch.bake = {60, 2, 2};
    struct Case {
        int key;
        double dx;
        bool ctrl_held;
        bool exported;
    };
    // An export needs a key inside the block, enough travel and ctrl still held while dragging;
    // each refused case lacks one of these. The distance needed lies above 5.9 and is at most 10.
    for (Case c : {Case{61, 10.0, true, true}, Case{61, 5.9, true, false}, Case{61, 10.0, false, false},
                   Case{65, 10.0, true, false}}) {
        k.model.hooks.clear();
        MouseEvent e = k.at(c.key, true);
        EXPECT_TRUE(k.piano.press(e));
        MouseEvent moved = e;
        moved.x += c.dx;
        moved.ctrl = c.ctrl_held;
        k.piano.drag(moved);
        // The repeated drag would show up as a second export. As the hooks must match the list
        // exactly, this also proves that a ctrl press plays no note.
        k.piano.drag(moved);
        if (c.exported) { // once per press, however far it goes on
            moved.x += 20.0;
            k.piano.drag(moved);
        }
        std::vector<std::string> want;
        if (c.exported) want.push_back("drag_baked_key " + std::to_string(c.key));
        EXPECT_EQ(k.model.hooks, want) << c.key << " " << c.dx << " " << c.ctrl_held;
        k.piano.release(moved);
        EXPECT_EQ(k.piano.armed, -1);
    }
    // A draft is not what gets exported: only the patch's block.
    k.model.make_live().bake_draft = pack_bake_draft({40, 5, 5});
    // Key -1 means the patch has no block, while the draft above covers 35 to 45 and so includes
    // the pressed key 40.
    k.model.patch.bake = {-1, 5, 5};
    k.model.hooks.clear();
    MouseEvent e = k.at(40, true);
    k.piano.press(e);
    e.x += 10.0;
    k.piano.drag(e);
    EXPECT_TRUE(k.model.hooks.empty());
}

TEST(PianoMenu, SetsTheIdealNoteUnlessTheFreezerOwnsTheKeys) {
    Keyboard k;
    EXPECT_TRUE(k.piano.press(k.at(57, false, MouseButton::secondary)));
    ASSERT_EQ(k.model.menus.size(), 1u);
    PageModel::Menu const& menu = k.model.menus[0];
    EXPECT_EQ(menu.title, "NOTE");
    // The menu opens 66 above the keyboard's top edge at 100.
    EXPECT_DOUBLE_EQ(menu.y, 100.0 - 66.0);
    ASSERT_EQ(menu.items.size(), 1u);
    EXPECT_EQ(menu.items[0].label, "Set as Ideal Note");
    menu.items[0].action();
    EXPECT_EQ(k.model.patch.ideal_note, 57);
    EXPECT_EQ(k.model.last_edit().kind, kind_of(EditKind::IdealNote));
    EXPECT_TRUE(k.model.hooks.empty()) << "a right press plays nothing";

    // In this mode the press is still taken, but the menu count stays at one.
    k.model.make_live().tool_mode = 2;
    EXPECT_TRUE(k.piano.press(k.at(57, false, MouseButton::secondary)));
    EXPECT_EQ(k.model.menus.size(), 1u);
    MouseEvent off = k.at(57);
    off.y = 10.0;
    EXPECT_FALSE(k.piano.press(off));
}

TEST(PianoDot, JumpsThenGlidesAndFadesInPlace) {
    Keyboard k;
    k.model.note = 60;
    k.model.confidence = 1.0;
    // On the first tick there is no earlier place to glide from, so the dot lands on its key at
    // once.
    k.piano.tick(0.0);
    Rect const c4 = k.piano.key_rect(60);
    EXPECT_DOUBLE_EQ(k.piano.dot_x, c4.x + c4.w / 2.0);
    EXPECT_DOUBLE_EQ(k.piano.dot_y, 112.0);
    k.model.note = 72;
    k.piano.tick(0.05);
    Rect const c5 = k.piano.key_rect(72);
    double const target = c5.x + c5.w / 2.0;
    double const from = c4.x + c4.w / 2.0;
    // The second tick covers 1 - exp(-0.45), about 0.362 of the way. The octave is 70 wide, so the
    // dot moves about 25.4.
    EXPECT_NEAR(k.piano.dot_x, from + (target - from) * (1.0 - std::exp(-9.0 * 0.05)), 1e-9);
    // These are the keys just outside either end of the keyboard. The dot must stay where it was
    // and shrink in place.
    for (int off : {35, 109}) {
        Keyboard f;
        f.model.note = 60;
        f.model.confidence = 0.5;
        for (int i = 0; i <= 20; ++i) f.piano.tick(i * 0.1);
        double const x = f.piano.dot_x;
        f.model.note = off;
        for (int i = 21; i <= 80; ++i) f.piano.tick(i * 0.1);
        EXPECT_DOUBLE_EQ(f.piano.dot_x, x) << off;
        // Compared with exactly zero, so the fade has to finish and not merely come close.
        EXPECT_EQ(f.piano.dot_size, 0.0) << off;
    }
}

TEST(PianoDot, ConfidenceIsLimited) {
    struct Case {
        double given;
        double same_as;
    };
    for (Case c : {Case{2.0, 1.0}, Case{-1.0, 0.0}}) {
        // Two keyboards get the same ticks, so the out-of-range confidence must give the same size
        // as its limit.
        Keyboard a, b;
        a.model.note = b.model.note = 64;
        a.model.confidence = c.given;
        b.model.confidence = c.same_as;
        for (int i = 0; i < 10; ++i) {
            a.piano.tick(i * 0.05);
            b.piano.tick(i * 0.05);
        }
        EXPECT_DOUBLE_EQ(a.piano.dot_size, b.piano.dot_size) << c.given;
    }
}

// Every spark takes five draws of the generator and nothing else draws: replaying it from the
// start counts the sparks emitted so far.
std::size_t sparks_so_far(Piano const& piano) {
    // Starts from the generator's first state. Unsigned arithmetic wraps at 32 bits, as the
    // sequence requires.
    std::uint32_t s = 1;
    std::size_t count = 0;
    // The count limit ends the loop if the state is never met, for instance after a number of
    // draws that is not a multiple of five.
    while (s != piano.seed && count < 100000) {
        for (int d = 0; d < 5; ++d) s = s * 1664525u + 1013904223u;
        ++count;
    }
    return count;
}

TEST(PianoDot, SparkRateAndCap) {
    struct Case {
        int from, to; // the suggestion alternates between them every 10 ms
        double per_second;
    };
    // C2 to C8 and back every 10 ms moves the dot far faster than 300 px/s.
    for (Case c : {Case{60, 60, 30.0}, Case{36, 108, 60.0}}) {
        Keyboard k;
        k.model.confidence = 1.0;
        k.model.note = c.from;
        for (int i = 0; i < 100; ++i) k.piano.tick(i * 0.01); // the dot grows to its size
        std::size_t const before = sparks_so_far(k.piano);
        // One second of ticks. The tolerance of 1 allows for a part of a spark carried over either
        // end of it.
        for (int i = 100; i < 200; ++i) {
            k.model.note = i % 2 ? c.to : c.from;
            k.piano.tick(i * 0.01);
            ASSERT_LE(k.piano.particles.size(), kPianoMaxSparks);
        }
        EXPECT_NEAR(static_cast<double>(sparks_so_far(k.piano) - before), c.per_second, 1.0) << c.to;
    }
    // Sparks live up to 0.8 s, so 60 a second with a short life cap could pass 80: it never does.
    Keyboard k;
    k.model.confidence = 1.0;
    for (int i = 0; i < 1000; ++i) {
        k.model.note = i % 2 ? 36 : 108;
        k.piano.tick(i * 0.1);
        ASSERT_LE(k.piano.particles.size(), kPianoMaxSparks);
    }
}

TEST(PianoBake, ShownProgressRestartsOrEases) {
    struct Case {
        float fall_to;
        double expected;
    };
    double const dt = 0.05;
    double const e = 1.0 - std::exp(-12.0 * dt);
    // A fall from 0.9 to 0.5 restarts from zero and shows 0.5 * 0.451 = 0.226 after one tick. The
    // smaller fall to 0.7 eases down from 0.9 to about 0.810.
    for (Case c : {Case{0.5f, 0.5 * e}, Case{0.7f, 0.9 + (0.7 - 0.9) * e}}) {
        Keyboard k;
        LiveState& live = k.model.make_live();
        k.model.patch.bake = {60, 5, 5};
        live.bake_busy = 1;
        // Setting the state by hand skips the fade-in, and the last time of 1.0 makes the step
        // exactly dt.
        k.piano.bake_amount = 1.0;
        k.piano.bake_shown[12] = 0.9;
        live.bake_progress[12] = c.fall_to;
        k.piano.last_time = 1.0;
        k.piano.tick(1.0 + dt);
        EXPECT_NEAR(k.piano.bake_shown[12], c.expected, 1e-6) << c.fall_to;
    }
}

TEST(PianoBake, FlashesOncePerSlotAndNotWhileFaint) {
    for (double amount : {1.0, 0.1}) {
        Keyboard k;
        LiveState& live = k.model.make_live();
        k.model.patch.bake = {60, 5, 5};
        live.bake_busy = amount > 0.5 ? 1 : 0;
        k.piano.bake_amount = amount;
        k.piano.last_time = 0.0;
        // Slot 3 is key 51, outside the block's 55 to 65: flashes go by slot, whatever the range.
        live.bake_progress[3] = 1.0f;
        // No time passes in this call, so a new flash is still at its full 1.0.
        k.piano.tick_bake(0.0);
        double const first = k.piano.bake_flash[3];
        // Cleared by hand so that a second flash for the same finished slot would be seen.
        k.piano.bake_flash[3] = 0.0;
        k.piano.tick_bake(0.0);
        if (amount > 0.5) {
            EXPECT_EQ(first, 1.0);
        } else {
            EXPECT_EQ(first, 0.0) << "no flash at visibility 0.1";
        }
        EXPECT_EQ(k.piano.bake_flash[3], 0.0) << "only once";
    }
}

TEST(PianoBake, TheDraftsRangeWhileItExists) {
    Keyboard k;
    k.model.patch.bake = {60, 1, 1};
    EXPECT_EQ(k.piano.bake_block(), (BakeBlock{60, 1, 1}));
    EXPECT_EQ(k.piano.bake_draft().key, -1);
    LiveState& live = k.model.make_live();
    live.bake_draft = pack_bake_draft({48, 3, 4});
    // The draft wins over the patch's block while it has a key; ending it brings the patch's block
    // back.
    EXPECT_EQ(k.piano.bake_block(), (BakeBlock{48, 3, 4}));
    end_bake_draft(live);
    EXPECT_EQ(k.piano.bake_block(), (BakeBlock{60, 1, 1}));
}

} // namespace
} // namespace velmorant::ui
