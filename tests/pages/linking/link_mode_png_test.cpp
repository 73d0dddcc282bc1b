// Writes png/link-mode-*.png into the build folder: link mode for modulator 0 on the signal page
// with the showroom patch at 1200 x 800 (flat skin), dark and light. Probes, against the same page
// drawn without link mode: a ring around an active target, the hovered target's label pill in the
// source's colour, and the bar at its first place.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "pages/rack/showroom_patch.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/pages/page_picture.h"
#include "tests/pages/rack/rack_fixture.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

constexpr Size kWindow{1200, 800};

using test::distance;
using test::Picture;

void draw(Editor& editor, Skin const& skin, Picture& picture, std::string const& name = {}) {
    test::draw_editor(editor, skin, picture);
    if (name.empty()) return;
    test::write_png(picture, "link-mode-" + name + ".png");
}

TEST(LinkModePictures, RingsPillAndBarOnTheSignalPage) {
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        Editor editor{EditorContext{}, nullptr};
        std::shared_ptr<Skin> skin =
            flat_skin(light ? test::light_picture_spec() : ThemeSpec{}, 100, kWindow);
        test::show(editor, showroom_patch());
        // The top of the showroom rack holds no modulatable knob: scroll the FLANGER into view.
        test::rack_column(editor).scroll_to(900.0);
        editor.tick(0.5);
        Picture plain;
        draw(editor, *skin, plain);

        editor.toggle_linking(0);
        std::vector<LinkTarget> const targets = editor.link_targets();
        LinkTarget const* ring = nullptr;
        for (LinkTarget const& t : targets)
            if (t.active && t.y > 120 && t.x > 40 && t.x < 1160) {
                ring = &t;
                break;
            }
        ASSERT_NE(ring, nullptr) << "no active target on the page";
        Picture linking;
        draw(editor, *skin, linking, light ? "light" : "dark");
        Color const c = skin->theme.env(0);
        // The bar at (200, 46): its border in the source's colour changes the page there.
        EXPECT_GT(distance(linking.at(600, 46.5), plain.at(600, 46.5)), 0.05);

        // On the ring around the target the picture changed.
        double best = 0.0;
        for (int a = 0; a < 16; ++a) {
            double const angle = a * 2.0 * 3.14159265358979 / 16.0;
            for (double r = ring->radius + 3.0; r <= ring->radius + 8.0; r += 1.0) {
                double const x = ring->x + r * std::cos(angle);
                double const y = ring->y + r * std::sin(angle);
                best = std::max(best, distance(linking.at(x, y), plain.at(x, y)));
            }
        }
        EXPECT_GT(best, 0.1) << "no ring at " << ring->x << ", " << ring->y;

        // Hovering the target shows its label pill in the source's colour above the ring.
        editor.move(ring->x, ring->y);
        Picture hovered;
        draw(editor, *skin, hovered, light ? "light-hovered" : "dark-hovered");
        double const R = ring->radius + 9.0;
        double const U = 6.5 * double(ring->label.size()) + 16.0;
        double const px = std::min(1200 - 6.0 - U, std::max(6.0, ring->x - U / 2.0));
        EXPECT_LT(distance(hovered.at(px + 3, ring->y - R - 24 + 10), c), 0.1);
    }
}

} // namespace

namespace {

// MORE is offered only on the signal page, where folded cards are seen.
TEST(LinkModePictures, MoreIsOfferedOnlyOnTheSignalPage) {
    Editor editor{EditorContext{}, nullptr};
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, kWindow);
    Patch patch = showroom_patch();
    test::show(editor, patch);
    for (int i = 0; i < patch.rack.count; ++i)
        editor.choice("fold." + std::to_string(patch.rack.modules[std::size_t(i)].id)) = 1;
    editor.relayout();
    Picture picture;
    draw(editor, *skin, picture);
    editor.toggle_linking(0);
    draw(editor, *skin, picture);
    LinkBar* bar = EditorTestAccess::link_bar(editor);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->more_available);

    editor.set_classic(true);
    editor.show_page(Page::oscillator);
    editor.finish_page_motion();
    editor.tick(1.0);
    draw(editor, *skin, picture);
    bar = EditorTestAccess::link_bar(editor);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(editor.page(), Page::oscillator);
    EXPECT_FALSE(bar->more_available);
}

} // namespace
