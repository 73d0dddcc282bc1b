// The master pitch card on the signal page of an offscreen editor: its readouts, the pitch dial's
// idle and dragged values, the switches, the algorithm button and its menu through the host hook
// and the engine's echo, the settings button, and the card's geometry at two window sizes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "engine/live_state.h"
#include "model/host_parameters.h"
#include "pages/pitch_card.h"
#include "render/skin.h"
#include "tests/editor/editor_test_access.h"
#include "tests/pages/rack/rack_fixture.h"
#include "tests/support/recording_renderer.h"
#include "widgets/knob.h"
#include "widgets/painter.h"
#include "widgets/popup_menu.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// An editor with a hand-moved clock and a log of the parameter values it sends to the host. The
// editor holds a raw pointer to the live block and a callback that captures this rig, so `live`
// and `host` are declared before it and outlive it, and a rig must stay where it was constructed.
struct PitchRig {
    std::unique_ptr<LiveState> live = std::make_unique<LiveState>();
    std::vector<std::pair<std::uint32_t, double>> host;
    std::unique_ptr<Editor> editor;
    double clock = 1.0;

    explicit PitchRig(bool with_live = false, Size window = {1200, 800}) {
        EditorContext context;
        // The block exists either way, but the editor sees it only on request; without it, writes
        // to `live` have no effect on the editor.
        context.live = with_live ? live.get() : nullptr;
        context.set_parameter = [this](std::uint32_t id, double v) { host.emplace_back(id, v); };
        editor = std::make_unique<Editor>(std::move(context), nullptr);
        editor->set_size(window);
        tick();
    }
    void tick() {
        clock += 0.05;
        editor->tick(clock);
    }
    template <class T> T& get(std::string const& id) {
        auto* found = dynamic_cast<T*>(editor->find(id));
        if (!found) ADD_FAILURE() << "no " << id;
        return *found;
    }
    Point centre(std::string const& id) {
        Rect const r = test::rect_of(*editor, id);
        return {r.x + r.w / 2.0, r.y + r.h / 2.0};
    }
    // Presses and releases at the centre of the component through the editor's own pointer entry
    // points. The clock first moves by a whole unit, twenty ticks' worth, so successive clicks are
    // far apart in time. No tick follows, so a test waiting for deferred work must tick by itself.
    void click(std::string const& id, MouseButton button = MouseButton::primary) {
        Point const c = centre(id);
        clock += 1.0;
        editor->press(c.x, c.y, button, false, false, clock);
        editor->release(c.x, c.y, button);
    }
    PopupMenu* popup() { return EditorTestAccess::popup(*editor).get(); }
};

TEST(PitchCard, Readouts) {
    PitchRig rig;
    Knob& pitch = rig.get<Knob>("footer.master_pitch");
    Knob& glide = rig.get<Knob>("footer.key_glide");
    struct Case {
        double pitch;
        char const* text;
    };
    // The dial's 0 to 1 covers 48 semitones around 0.5: 0.75 gives (0.75 - 0.5) * 48 = +12. The
    // last case is about -0.005 semitones, which has to round to "+0 st" and not show a negative
    // zero.
    Case const cases[] = {
        {0.5, "+0 st"}, {0.0, "-24 st"}, {1.0, "+24 st"}, {0.75, "+12 st"}, {0.4999, "+0 st"}};
    for (Case const& c : cases) {
        rig.editor->set_master_pitch(c.pitch);
        EXPECT_EQ(pitch.text(), c.text) << c.pitch;
    }
    rig.editor->set_key_glide(0.25);
    EXPECT_EQ(glide.text(), "250 ms");
    EXPECT_EQ(pitch.label, "PITCH");
    EXPECT_EQ(glide.label, "GLIDE");
    EXPECT_TRUE(pitch.bipolar);
    EXPECT_FALSE(glide.bipolar);
    for (Knob* k : {&pitch, &glide}) {
        EXPECT_TRUE(k->readout_on_hover);
        EXPECT_EQ(k->readout_width, 56.0);
        EXPECT_EQ(k->key, -1);
        EXPECT_FALSE(static_cast<bool>(k->live));
        EXPECT_FALSE(static_cast<bool>(k->targets));
    }
}

TEST(PitchCard, TheDialShowsTheEffectivePitchUntilDragged) {
    PitchRig rig(true);
    rig.live->master_pitch_value = 0.75f;
    rig.live->effective_pitch_value = 0.625f; // a key-mapped note moves the pitch in effect
    // The shown value approaches its target over several ticks, so the comparison below allows
    // 1e-3. The pitch in effect, 0.625, reads (0.625 - 0.5) * 48 = +6 st, while the stored 0.75
    // would read +12.
    for (int i = 0; i < 100; ++i) rig.tick(); // the dial eases there
    Knob& pitch = rig.get<Knob>("footer.master_pitch");
    EXPECT_NEAR(pitch.shown, 0.625, 1e-3);
    EXPECT_EQ(pitch.text(), "+6 st");

    Point const c = rig.centre("footer.master_pitch");
    rig.clock += 1.0;
    rig.editor->press(c.x, c.y, MouseButton::primary, false, false, rig.clock);
    // The dial is checked after a tick with the button still down: it then leaves the eased 0.625
    // and shows the stored 0.75, the value the drag has to start from.
    rig.tick();
    EXPECT_TRUE(pitch.dragging);
    EXPECT_DOUBLE_EQ(pitch.shown, 0.75) << "the stored pitch under the pointer";
    EXPECT_EQ(pitch.text(), "+6 st") << "the readout stays on the pitch in effect";
    // Upward is negative y and raises the value: 15 px add 0.1, so the host receives 0.75 + 0.1 =
    // 0.85. Starting from the pitch in effect would have sent 0.725.
    rig.editor->drag(c.x, c.y - 15.0, false, false);
    ASSERT_FALSE(rig.host.empty());
    EXPECT_EQ(rig.host.back().first, kParamMasterPitch);
    EXPECT_NEAR(rig.host.back().second, 0.85, 1e-9);
    rig.editor->release(c.x, c.y - 15.0, MouseButton::primary);
}

TEST(PitchCard, SwitchesFlipOnAPrimaryPressOnly) {
    struct Case {
        char const* id;
        std::uint32_t param;
        double first;
    };
    // `first` is what the first primary click sends, the opposite of the default: key mapping
    // starts on and sends 0, legato starts off and sends 1.
    Case const cases[] = {{"master.pitch.mapping", kParamKeyMappedPitch, 0.0},
                          {"master.pitch.legato", kParamKeyTrackingLegato, 1.0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        PitchRig rig;
        bool const mapped = rig.editor->key_mapped_pitch();
        bool const legato = rig.editor->key_legato();
        // The component's hash taken before the clicks is the reference for the one taken after
        // the first primary click; it has to differ once the setting has changed.
        Hash before;
        rig.get<Component>(c.id).hash(before);
        rig.click(c.id, MouseButton::secondary);
        EXPECT_TRUE(rig.host.empty());
        EXPECT_EQ(rig.editor->key_mapped_pitch(), mapped);
        EXPECT_EQ(rig.editor->key_legato(), legato);

        rig.click(c.id);
        ASSERT_EQ(rig.host.size(), 1u);
        EXPECT_EQ(rig.host[0].first, c.param);
        EXPECT_EQ(rig.host[0].second, c.first);
        Hash h;
        rig.get<Component>(c.id).hash(h);
        EXPECT_NE(h.value, before.value) << "redrawn with the new setting";
        rig.click(c.id);
        ASSERT_EQ(rig.host.size(), 2u);
        EXPECT_EQ(rig.host[1].second, 1.0 - c.first) << "and back";
    }
}

TEST(PitchCard, AlgorithmMenuGoesThroughTheHostAndTheButtonFollowsTheEcho) {
    PitchRig rig(true);
    Button& button = rig.get<Button>("master.pitch.algorithm");
    struct Case {
        int algorithm;
        char const* label;
    };
    // The label is computed from the live block at each call, so no tick is needed between cases.
    // The value 5, beyond the three algorithms, gets the same label as 2.
    for (Case const c : {Case{0, "GRANULAR"}, Case{1, "VOCODER"}, Case{2, "ADVANCED"}, Case{5, "ADVANCED"}}) {
        rig.live->pitch_algorithm = c.algorithm;
        EXPECT_EQ(button.label_fn(), c.label) << c.algorithm;
    }
    // The loop left 5 in the block; the checks after the pick need the engine to be reporting
    // algorithm 0.
    rig.live->pitch_algorithm = 0;

    rig.click("master.pitch.algorithm");
    PopupMenu* const menu = rig.popup();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title, "PITCH ALGORITHM");
    ASSERT_EQ(menu->items.size(), 3u);
    // The menu's wording differs from the button's: "Phase vocoder" appears there as VOCODER and
    // "Signalsmith" as ADVANCED. No entry is marked current, although algorithm 0 is active.
    char const* const labels[3] = {"Granular", "Phase vocoder", "Signalsmith"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(menu->items[i].label, labels[i]);
        EXPECT_FALSE(menu->items[i].current);
    }
    Rect const b = button.rect;
    // The anchor lies 184 px left of the button's right edge and level with its top: in this
    // window the button spans 1000 to 1100, so the anchor's x is 916.
    EXPECT_DOUBLE_EQ(menu->anchor.x, b.x + b.w - 184.0);
    EXPECT_DOUBLE_EQ(menu->anchor.y, b.y);

    rig.tick();
    Rect const row = menu->item_rect(1);
    rig.clock += 1.0;
    rig.editor->press(row.x + row.w / 2.0, row.y + row.h / 2.0, MouseButton::primary, false, false,
                      rig.clock);
    rig.editor->release(row.x + row.w / 2.0, row.y + row.h / 2.0, MouseButton::primary);
    rig.tick(); // menu actions run at the start of the next tick
    ASSERT_EQ(rig.host.size(), 1u);
    EXPECT_EQ(rig.host[0].first, 18u);
    // The choice is sent as a fraction of the 0 to 1 range: entry 1 of three is 1 / 2 = 0.5.
    // Picking an entry only informs the host; the button keeps its old label until the live block
    // changes.
    EXPECT_DOUBLE_EQ(rig.host[0].second, 0.5);
    EXPECT_EQ(button.label_fn(), "GRANULAR") << "until the engine echoes it";
    rig.live->pitch_algorithm = 1;
    EXPECT_EQ(button.label_fn(), "VOCODER");
}

// The rig has no live block here, so the settings dialog must open without an engine. The tick
// after the click comes before the dialog is looked for.
TEST(PitchCard, TheGearOpensTheSettingsDialog) {
    PitchRig rig;
    ASSERT_EQ(EditorTestAccess::dialog(*rig.editor), nullptr);
    rig.click("master.pitch.settings");
    rig.tick();
    EXPECT_NE(EditorTestAccess::dialog(*rig.editor), nullptr);
}

TEST(PitchCard, GeometryAtTwoWindowSizes) {
    struct Case {
        Size window;
        double x;
    };
    // The card keeps to the right edge, so its x is the window width less 322: 1100 gives 778. Its
    // y is 800 - 99 = 701 in both cases because only the width changes.
    for (Case const c : {Case{{1100, 800}, 778.0}, Case{{1200, 800}, 878.0}}) {
        SCOPED_TRACE(c.window.width);
        PitchRig rig(false, c.window);
        double const x = c.x;
        double const y = 701.0;
        struct Place {
            char const* id;
            Rect at;
        };
        Place const places[] = {
            {"master.pitch.card", {x, y, 310, 78}},
            {"footer.master_pitch", {x + 16, y + 16, 32, 32}},
            {"footer.key_glide", {x + 72, y + 16, 32, 32}},
            {"master.pitch.mapping", {x + 122, y + 13, 100, 22}},
            {"master.pitch.algorithm", {x + 122, y + 43, 100, 24}},
            {"master.pitch.legato", {x + 236, y + 13, 70, 22}},
            {"master.pitch.settings", {x + 236, y + 43, 20, 20}},
        };
        for (Place const& p : places) {
            SCOPED_TRACE(p.id);
            test::expect_rect(test::rect_of(*rig.editor, p.id), p.at);
        }
        // The card is the page root's; its controls are its own, in this order.
        Component& card = rig.get<Component>("master.pitch.card");
        EXPECT_NE(dynamic_cast<PitchCard*>(&card), nullptr);
        // The child order is checked exactly, and it is not the order of the table above: legato
        // comes before the algorithm button.
        std::vector<std::string> ids;
        for (auto const& child : card.children) ids.push_back(child->id);
        EXPECT_EQ(ids, (std::vector<std::string>{"footer.master_pitch", "footer.key_glide",
                                                 "master.pitch.mapping", "master.pitch.legato",
                                                 "master.pitch.algorithm", "master.pitch.settings"}));
        // Finding the card by id does not tell where it sits in the tree, so the root's direct
        // children are searched for the same object.
        bool on_root = false;
        for (auto const& child : rig.editor->root()->children) on_root |= child.get() == &card;
        EXPECT_TRUE(on_root);
    }
}

TEST(PitchCard, DrawingTheCardTheSwitchesAndTheGear) {
    PitchRig rig;
    auto skin = flat_skin(ThemeSpec{}, 100, {1200, 800});
    Theme const& theme = skin->theme;
    test::RecordingRenderer out;
    Painter const painter(out, *skin, theme, true);

    Component& card = rig.get<Component>("master.pitch.card");
    card.paint(painter);
    ASSERT_EQ(out.calls.size(), 2u);
    // The second call is inset by 1 px on each side, which turns the 310 x 78 card into 308 x 76.
    test::expect_rect(out.calls[1].rect, {card.rect.x + 1, card.rect.y + 1, 308, 76});
    EXPECT_EQ(out.calls[1].value, 15.0);

    out.calls.clear();
    Component& mapping = rig.get<Component>("master.pitch.mapping"); // on by default
    mapping.paint(painter);
    // The polyline is drawn only while the switch is on; the legato switch below, which is off,
    // records just the fill and the text.
    EXPECT_EQ(out.ops(), (std::vector<std::string>{"fill", "polyline", "text"}));
    TextStyle label;
    label.size = 8.5;
    label.weight = 1;
    // The box and label are centred together: 17 is the 12 px box plus a 5 px gap, and the rest is
    // the label's width. That width comes from the recorder, so `label` must have the size and
    // weight the switch draws with.
    double const bx = mapping.rect.x + (mapping.rect.w - 17.0 - out.text_width("KEY TRACKING", label)) / 2.0;
    test::expect_rect(out.calls[0].rect, {bx, mapping.rect.y + 5.0, 12, 12});
    EXPECT_EQ(out.calls[2].text, "KEY TRACKING");

    out.calls.clear();
    Component& legato = rig.get<Component>("master.pitch.legato"); // off by default
    legato.paint(painter);
    EXPECT_EQ(out.ops(), (std::vector<std::string>{"fill", "text"}));
    test::expect_rect(out.calls[0].rect, {legato.rect.x + 4.0, legato.rect.y + 5.0, 12, 12});
    EXPECT_DOUBLE_EQ(out.calls[0].color.r, theme.text_dim.r);

    // The recorder keeps adding calls, so it is emptied before each component; otherwise the
    // polylines counted below could include earlier ones.
    out.calls.clear();
    rig.get<Component>("master.pitch.settings").paint(painter);
    int spokes = 0;
    for (auto const& call : out.calls) spokes += call.op == "polyline";
    EXPECT_EQ(spokes, 8);
}

} // namespace
