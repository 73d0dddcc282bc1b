// The envelope override bar under the modulator column: its children's places, the fader's travel
// over 0 to 4 beats, the RESTART OSC box and what reaches the host parameters and the live block.
#include <gtest/gtest.h>

#include <string>

#include "model/host_parameters.h"
#include "pages/envelope_override_bar.h"
#include "tests/pages/expect_rect.h"
#include "tests/pages/signal_page.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::SignalPage;

using test::expect_rect;

// Every expected place is an offset from the bar's own rectangle, so the test holds wherever the
// page puts the bar. Only the fader depends on the width: it starts at 128 and is r.w - 136 wide,
// which leaves 8 free at the right edge, the same margin as at the left.
TEST(EnvelopeOverrideBar, ItsChildrenSitAtTheirPlaces) {
    SignalPage page;
    Rect const r = page.rect("env.override");
    ASSERT_GT(r.w, 0.0);
    EXPECT_DOUBLE_EQ(r.h, 60.0);
    expect_rect(page.rect("env.override.on"), {r.x + 8, r.y + 6, 104, 24}, "toggle");
    expect_rect(page.rect("env.override.restart"), {r.x + 8, r.y + 36, 104, 16}, "restart");
    expect_rect(page.rect("env.override.slider"), {r.x + 128, r.y + 12, r.w - 136, 34}, "fader");
    EXPECT_EQ(page.label("env.override.on"), "OVERRIDE");
}

// Each case is one whole gesture, followed from the pointer's x to the beats in the editor, the
// fader's position, its text, the live block and the last host value.
TEST(EnvelopeOverrideBar, TheFaderCoversZeroToFourBeats) {
    SignalPage page;
    auto& fader = page.widget<OverrideFader>("env.override.slider");
    Rect const f = fader.rect;
    double const cy = f.y + f.h / 2;
    struct Case {
        double x;
        double beats;
        char const* text;
    };
    // The first two cases leave the fader by 30 on either side and must stop at 0 and 4 beats. The
    // inner ones are linear in the width: 0.375 of it gives 0.375 * 4 = 1.5 beats.
    Case const cases[] = {
        {f.x - 30, 0.0, "0.00 BT"},       // pressed at the left end and dragged past it
        {f.x + f.w + 30, 4.0, "4.00 BT"}, // past the right end
        {f.x + f.w / 2, 2.0, "2.00 BT"},
        {f.x + f.w * 0.375, 1.5, "1.50 BT"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        // Emptied for each case, so that the last value checked below comes from this gesture and
        // not from the one before.
        page.host_values.clear();
        // The press lands just inside the left end because it has to hit the fader. The drag may
        // then leave the rectangle and must still move it.
        page.press(f.x + 1, cy);
        page.drag(c.x, cy);
        page.release(c.x, cy);
        EXPECT_NEAR(page.e().envelope_override_beats(), c.beats, 1e-6);
        EXPECT_NEAR(fader.value(), c.beats / 4.0, 1e-6) << "the fader's own position";
        EXPECT_EQ(fader.value_text(), c.text);
        EXPECT_NEAR(page.live->envelope_override_beats.load(), c.beats, 1e-6) << "the engine at once";
        ASSERT_FALSE(page.host_values.empty());
        EXPECT_EQ(page.host_values.back().id, kParamEnvelopeOverride);
        // The host gets beats / 4, so 1.5 beats arrive as 0.375, the same number as the fader's
        // own position.
        EXPECT_NEAR(page.host_values.back().normalised, c.beats * 0.25, 1e-9);
    }
    // Setting the editor's value without a pointer must move the fader too, which shows that it
    // keeps no position of its own from the last drag.
    page.e().set_envelope_override_beats(0.0);
    EXPECT_DOUBLE_EQ(fader.value(), 0.0) << "0 beats: the left end";
    page.e().set_envelope_override_beats(4.0);
    EXPECT_DOUBLE_EQ(fader.value(), 1.0) << "4 beats: the right end";
}

TEST(EnvelopeOverrideBar, TheSwitchAndTheBoxFlipTheirHostParameters) {
    SignalPage page;
    auto& toggle = page.widget<Button>("env.override.on");
    EXPECT_FALSE(toggle.toggle());
    page.click("env.override.on");
    EXPECT_TRUE(page.e().envelope_override());
    EXPECT_TRUE(toggle.toggle());
    EXPECT_EQ(page.live->envelope_override_on.load(), 1);
    // One click sends exactly one value, although it is made of a press and a release.
    ASSERT_EQ(page.host_values.size(), 1u);
    EXPECT_EQ(page.host_values[0].id, kParamEnvelopeOverrideOn);
    EXPECT_EQ(page.host_values[0].normalised, 1.0);
    page.click("env.override.on");
    EXPECT_FALSE(page.e().envelope_override());
    EXPECT_EQ(page.live->envelope_override_on.load(), 0);
    EXPECT_EQ(page.host_values.back().normalised, 0.0);

    page.host_values.clear();
    auto& box = page.widget<RestartCheckbox>("env.override.restart");
    // The hash is taken before and after the flip. If the box's state were left out of it, both
    // would be equal and the change could not be told from the hash.
    Hash off;
    box.hash(off);
    EXPECT_EQ(page.press("env.override.restart"), &box);
    // The button comes up at 0, 0 and not over the box, and the flip must still count.
    page.release(0, 0);
    EXPECT_TRUE(page.e().envelope_override_restart());
    EXPECT_EQ(page.live->envelope_override_restart.load(), 1);
    ASSERT_EQ(page.host_values.size(), 1u);
    EXPECT_EQ(page.host_values[0].id, kParamEnvelopeOverrideRestart);
    EXPECT_EQ(page.host_values[0].normalised, 1.0);
    Hash on;
    box.hash(on);
    EXPECT_NE(on.value, off.value);

    // A right press is not the box's: it passes on and changes nothing.
    EXPECT_FALSE(box.press(MouseEvent{0, 0, MouseButton::secondary}));
    EXPECT_NE(page.press("env.override.restart", MouseButton::secondary), &box);
    page.release(0, 0, MouseButton::secondary);
    EXPECT_TRUE(page.e().envelope_override_restart());
    EXPECT_EQ(page.host_values.size(), 1u);

    page.click("env.override.restart");
    EXPECT_FALSE(page.e().envelope_override_restart());
    EXPECT_EQ(page.live->envelope_override_restart.load(), 0);
    EXPECT_EQ(page.host_values.back().normalised, 0.0);
}

// Values set from outside (host automation through the live block) show without a rebuild.
TEST(EnvelopeOverrideBar, ReadsTheValuesWheneverItIsDrawn) {
    SignalPage page;
    auto& fader = page.widget<OverrideFader>("env.override.slider");
    // These stores bypass the editor's setters, and the tick is all that runs before the checks. 3
    // of 4 beats must read as 0.75.
    page.live->envelope_override_beats.store(3.0f);
    page.live->envelope_override_restart.store(1);
    page.live->envelope_override_on.store(1);
    page.e().tick(page.time + 0.5);
    // The same address also means that the reference taken before the tick still names the fader
    // in the tree, so the reads below are of the one on the page.
    EXPECT_EQ(page.find("env.override.slider"), &fader) << "no rebuild";
    EXPECT_DOUBLE_EQ(fader.value(), 0.75);
    EXPECT_EQ(fader.value_text(), "3.00 BT");
    EXPECT_TRUE(page.widget<Button>("env.override.on").toggle());
}

} // namespace
