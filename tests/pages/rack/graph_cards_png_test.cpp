// Writes png/graphs-*.png into the build folder: the signal page with the showroom patch at
// 1200 x 800 (flat skin, dark theme), scrolled to the TAIL GATE, DISTORTION and CHORD RESONATOR
// cards, with gate entries, a chord's spectrum and a followed note fed into the live block, and
// the master pitch card beside the keyboard. The flat skin draws directly, which leaves the
// chord plot's spectrum out; one more picture uses a skin that counts as baked, to show it.
// Probes check the curve, the scope's traces, the chord's peaks and the pitch card.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "pages/rack/chord_plot.h"
#include "pages/rack/distortion_plot.h"
#include "pages/rack/gate_scope.h"
#include "pages/rack/showroom_patch.h"
#include "render/skin.h"
#include "tests/pages/page_picture.h"
#include "tests/pages/rack/graph_rig.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

constexpr Size kWindow{1200, 800};
constexpr int kGate = 11; // the showroom's module ids are type + 1
constexpr int kDistortion = 13;
constexpr int kChordResonator = 14;

using test::Picture;

void draw(Editor& editor, Skin const& skin, Picture& picture, std::string const& name) {
    test::draw_editor(editor, skin, picture);
    test::write_png(picture, "graphs-" + name + ".png");
}

// Plucks every 250 ms into the gate: the detector and input fall away, the gate holds, then
// closes; the output follows the gain.
void feed_gate(rack::GateDisplay& display, int id) {
    for (int n = 0; n < 200; ++n) {
        double const t = (n % 50) / 50.0;
        double const input = 0.7 * std::exp(-5.0 * t) + 0.002;
        double const gain = t < 0.45 ? 1.0 : std::max(0.0, 1.0 - (t - 0.45) / 0.2);
        rack::GateDisplayEntry& e = display.entries[static_cast<std::size_t>(n) % rack::kGateDisplayEntries];
        e.id = id;
        e.key_min = static_cast<float>(-0.9 * input);
        e.key_max = static_cast<float>(0.8 * input);
        e.input_peak = static_cast<float>(input);
        e.output_peak = static_cast<float>(input * gain);
        e.mean_gain = static_cast<float>(gain);
        display.written = static_cast<std::uint32_t>(n + 1);
    }
}

// An E major chord over two octaves into the tap labelled with the module's id.
void feed_chord(rack::ScopeTap& tap, int id) {
    double const notes[] = {64, 68, 71, 76, 80, 83};
    tap.id = id;
    for (int i = 0; i < rack::kScopeTapLength; ++i) {
        double s = 0.0;
        for (double note : notes)
            s += 0.08 *
                 std::sin(2.0 * std::numbers::pi * 440.0 * std::exp2((note - 69.0) / 12.0) * i / 48000.0);
        tap.left[i] = static_cast<float>(s);
        tap.right[i] = static_cast<float>(0.9 * s);
    }
    tap.left_written = rack::kScopeTapLength;
    tap.right_written = rack::kScopeTapLength;
}

struct GraphPictures : testing::Test {
    test::GraphRig rig{showroom_patch(), true};
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, kWindow);
    Theme const& theme = skin->theme;

    void SetUp() override {
        ASSERT_FALSE(theme.light);
        LiveState& live = *rig.live;
        feed_gate(live.gate_displays[0], kGate);
        feed_chord(live.scope_taps[0], kChordResonator);
        live.voice_key = 64; // E, followed by the resonator (FOLLOW is on by default)
        live.master_pitch_value = 0.625f;
        live.effective_pitch_value = 0.625f;
        live.key_glide_seconds = 0.12f;
        live.pitch_algorithm = 1;
        for (int i = 0; i < 40; ++i) rig.editor->tick(rig.editor->now() + 0.02);
    }
    template <class T> T& graph(int id, char const* suffix) {
        return rig.get<T>("module." + std::to_string(id) + suffix);
    }
    void expect_pitch_card(Picture const& picture) {
        Rect const card = test::rect_of(*rig.editor, "master.pitch.card");
        test::expect_rect(card, {878, 701, 310, 78});
        EXPECT_TRUE(picture.holds({card.x + 20, card.y + 2, 60, 3}, theme.panel, 0.05))
            << "the card's surface";
        Rect const mapping = test::rect_of(*rig.editor, "master.pitch.mapping");
        EXPECT_TRUE(picture.holds(mapping, theme.primary, 0.1)) << "key tracking is on";
    }
};

TEST_F(GraphPictures, TheGateScopeWithItsTraces) {
    rig.reveal(kGate);
    Picture picture;
    draw(*rig.editor, *skin, picture, "tail-gate");
    Rect const scope = graph<GateScope>(kGate, ".scope").rect;
    ASSERT_GT(scope.y + scope.h, 0.0);
    ASSERT_LT(scope.y + scope.h, 692.0) << "the scope is in view";
    EXPECT_TRUE(picture.holds({scope.x + 6, scope.y + 86, scope.w - 12, scope.h - 92}, theme.primary, 0.15))
        << "the gain trace";
    EXPECT_TRUE(picture.holds({scope.x + 6, scope.y + 86, scope.w - 12, scope.h - 92}, theme.secondary, 0.15))
        << "the output trace";
    EXPECT_TRUE(picture.holds({scope.x + 6, scope.y + 22, scope.w - 12, 54}, theme.primary, 0.3))
        << "the detector";
    expect_pitch_card(picture);
}

TEST_F(GraphPictures, TheDistortionCurve) {
    rig.reveal(kDistortion);
    Picture picture;
    draw(*rig.editor, *skin, picture, "distortion");
    Rect const plot = graph<DistortionPlot>(kDistortion, ".graph").rect;
    ASSERT_LT(plot.y + plot.h, 692.0);
    double const cx = plot.x + plot.w / 2.0;
    double const cy = plot.y + plot.h / 2.0;
    EXPECT_TRUE(picture.holds({cx - 2, cy - 2, 4, 4}, theme.primary, 0.15)) << "the curve through the centre";
    EXPECT_TRUE(picture.holds({plot.x + 2, plot.y + 30, 6, 4}, theme.well, 0.05)) << "the plot's ground";
}

TEST_F(GraphPictures, TheChordResonatorFollowingE) {
    rig.reveal(kChordResonator);
    ChordPlot& plot = graph<ChordPlot>(kChordResonator, ".graph");
    Rect const r = plot.rect;
    ASSERT_LT(r.y + r.h, 692.0);
    ChordNotes const notes = chord_notes(rig.patch().rack.modules[kChordResonator - 1], rig.live.get());
    EXPECT_EQ(notes.root, 4);

    Picture direct;
    draw(*rig.editor, *skin, direct, "chord-resonator");
    Color const e = from_hsv({4 / 12.0, 0.55, 1.0});
    EXPECT_TRUE(direct.holds({r.x, r.y + 20, r.w, r.h - 50}, mix(theme.panel, e, 0.9), 0.25)) << "E's peaks";
    EXPECT_TRUE(direct.holds({r.x, r.y + r.h - 24, r.w, 24}, mix(theme.panel, e, 0.9), 0.1)) << "the E key";
    expect_pitch_card(direct);

    // A skin whose pictures count as fitting this window: the plot draws its spectrum too.
    auto fitted = std::make_shared<Skin>(*skin);
    fitted->sprites.emplace("unused", sprite_canvas(1.0, 1, 1));
    Picture with_spectrum;
    draw(*rig.editor, *fitted, with_spectrum, "chord-resonator-spectrum");
    Color const line = mix(theme.well, theme.secondary, 0.6);
    EXPECT_TRUE(with_spectrum.holds({r.x, r.y + 20, r.w, r.h - 54}, line, 0.12)) << "the spectrum line";
}

} // namespace
