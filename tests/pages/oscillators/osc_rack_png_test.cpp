// Writes png/osc-page-classic.png, png/osc-page-classic-end.png and png/osc-signal-page.png into
// the build folder: the showroom patch (its sampler given a real sample) at 1200 x 800, flat skin,
// dark theme, on the classic layout's oscillator page at both ends of the strip, and on the signal
// page with the oscillator block, its bus and the add row. Probes find the sampler's outline, end
// marker and status line, the output lines and the bus joining the first connector.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pages/oscillators/osc_block.h"
#include "pages/oscillators/osc_panel.h"
#include "pages/oscillators/osc_strip.h"
#include "pages/rack/showroom_patch.h"
#include "render/skin.h"
#include "render/theme.h"
#include "samples/sample_folder.h"
#include "tests/pages/page_picture.h"
#include "tests/pages/rack/rack_fixture.h"
#include "tests/support/files.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

constexpr char kPluck[] = "showroom/pluck.wav";

using test::distance;
using test::Picture;

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 255));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 255));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

// One second of a decaying 220 Hz tone, mono, 16-bit at 48 kHz.
std::vector<std::uint8_t> pluck_wav() {
    constexpr int kFrames = 48000;
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
    put_u32(out, 36 + kFrames * 2);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
    put_u32(out, 16);
    put_u16(out, 1);
    put_u16(out, 1);
    put_u32(out, 48000);
    put_u32(out, 96000);
    put_u16(out, 2);
    put_u16(out, 16);
    for (char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
    put_u32(out, kFrames * 2);
    for (int i = 0; i < kFrames; ++i) {
        double const t = i / 48000.0;
        double const v = 0.9 * std::exp(-4.0 * t) * std::sin(2.0 * M_PI * 220.0 * t);
        put_u16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0))));
    }
    return out;
}

struct OscPictures : testing::Test, test::PictureRig {
    void SetUp() override {
        ASSERT_FALSE(theme.light);
        test::write_bytes(samples_dir() / kPluck, pluck_wav());
        Patch patch = showroom_patch();
        std::memcpy(patch.oscillators[3].sample, kPluck, sizeof kPluck);
        patch.oscillators[3].sample_length = 0.8f;
        test::show(editor, patch);
    }

    void draw(Picture& picture, std::string const& name) {
        editor.tick(1.0);
        editor.tick(2.0); // eased knobs reach their values
        test::draw_editor(editor, *skin, picture);
        test::write_png(picture, name + ".png");
    }

    OscPanel& panel(int slot) { return static_cast<OscPanel&>(*editor.find("osc" + std::to_string(slot))); }

    // The sampler's outline in its accent, the veil's edge at the end marker and the status line.
    void expect_sampler(Picture const& picture) {
        OscPanel& sampler = panel(3);
        Rect const v = sampler.preview->rect;
        Color const accent = accent_color(theme, sampler.accent);
        EXPECT_TRUE(picture.holds({v.x + 8, v.y + 8, 60, v.h - 16}, accent, 0.12)) << "the outline";
        double const marker = v.x + 8 + 0.8 * (v.w - 16);
        EXPECT_TRUE(picture.holds({marker - 1, v.y + 4, 2, 4}, accent, 0.12)) << "the marker's handle";
        Rect const status{sampler.rect.x + sampler.rect.w / 2 - 40, sampler.rect.y + 185, 80, 11};
        EXPECT_TRUE(picture.holds(status, theme.text_dim, 0.25)) << "1.00 s  MONO";
        EXPECT_EQ(sampler.sample_status(), "1.00 s  MONO");
    }
};

TEST_F(OscPictures, TheClassicOscillatorPageAtBothEndsOfTheStrip) {
    editor.set_classic(true);
    editor.show_page(Page::oscillator);
    editor.finish_page_motion();
    ASSERT_NE(editor.find("oscillators.rack"), nullptr);
    Picture start;
    draw(start, "osc-page-classic");
    auto& strip = dynamic_cast<OscStrip&>(*editor.find("scroll.oscillators"));
    ASSERT_EQ(strip.panels.size(), 4u);
    // Each visible panel's output line runs down to the body's bottom edge.
    for (Point const& p : strip.visible_outputs())
        EXPECT_GT(distance(start.at(p.x, p.y + 4), theme.background), 0.05) << p.x;
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(start.holds(panel(slot).rect, accent_color(theme, panel(slot).accent), 0.12)) << slot;

    ASSERT_TRUE(strip.scroll_to(strip.max_offset()));
    Picture end;
    draw(end, "osc-page-classic-end");
    expect_sampler(end);
}

TEST_F(OscPictures, TheSignalPageWithTheBlockItsBusAndTheAddRow) {
    Picture picture;
    draw(picture, "osc-signal-page");
    Rect const block = test::rect_of(editor, "oscillators");
    double const bus = block.y + 393 + 7;
    EXPECT_GT(distance(picture.at(block.x + 72, bus + 10), theme.background), 0.1) << "down to the chain";
    EXPECT_GT(distance(picture.at(block.x + 100, bus), theme.background), 0.1) << "the bus";
    Rect const lead = test::rect_of(editor, "connector.0");
    EXPECT_GT(distance(picture.at(lead.x + 72, lead.y + 3), theme.background), 0.1) << "the signal line";
    EXPECT_TRUE(picture.holds(test::rect_of(editor, "osc.add"), theme.text, 0.2)) << "the add button";
    auto& strip = dynamic_cast<OscStrip&>(*editor.find("scroll.oscillators"));
    for (Point const& p : strip.visible_outputs())
        EXPECT_GT(distance(picture.at(p.x, block.y + 396), theme.background), 0.05) << p.x;
    // The sampler, partly beyond the strip's edge, is scrolled into view for its own shot.
    ASSERT_TRUE(strip.scroll_to(strip.max_offset()));
    Picture end;
    draw(end, "osc-signal-page-end");
    expect_sampler(end);
}

} // namespace
