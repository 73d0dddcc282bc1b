// Writes png/special_assignment_details.png into the build folder: the details and the EDIT button
// of both providers (a freeze key, a bake key below its root) on a card as the popup shows them, in
// a dark (top) and a light (bottom) theme at 125 %. Compared with nothing; the probe only checks
// that the texts drew.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "pages/keyboard/special_assignment.h"
#include "render/assets.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "widgets/button.h"
#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

constexpr double kScale = 1.25;
constexpr double kCardW = 300;
constexpr double kCardH = 128;
constexpr double kGap = 16;
constexpr double kSheetW = 2 * kCardW + 3 * kGap;
constexpr double kRowH = kCardH + 2 * kGap;

Patch sheet_patch() {
    Patch patch;
    patch.freeze_keys[0] = {52, 2.5f};
    patch.bake = {60, 5, 5};
    patch.ideal_note = 57;
    return patch;
}

const ThemeSpec* light_spec() {
    for (int i = 0; i < kBuiltinThemeCount; ++i)
        if (derive_theme(builtin_themes()[i].spec).light) return &builtin_themes()[i].spec;
    return nullptr;
}

// One provider's popup body: the card, the details inside its padding, the controls beneath.
void draw_card(Painter const& painter, Rect const& card, SpecialAssignment const& assignment,
               Patch const& patch) {
    painter.card(card);
    Rect const area{card.x + 16, card.y + 12, card.w - 32, card.h - 24};
    SpecialAssignmentProvider const& provider = special_assignment_provider(assignment.kind);
    // The accent strip the keyboard marks the key with.
    painter.renderer.fill({card.x + 16, card.y + card.h - 8, card.w - 32, 3}, 1.5,
                          provider.accent_color(painter.theme));
    provider.paint_details(painter, area, assignment, patch);
    // The real controls need a model for their action; this button only looks like them.
    Component controls;
    Button& edit = controls.add<Button>("EDIT", [] {});
    edit.rect = {area.x, area.y + 62, 72, 28};
    edit.paint(painter);
}

TEST(SpecialAssignmentSheet, BothProvidersDarkAndLight) {
    ThemeSpec const dark{};
    ThemeSpec const* light = light_spec();
    ASSERT_NE(light, nullptr);
    Patch const patch = sheet_patch();

    int const width = device_pixels(kSheetW, kScale);
    int const height = device_pixels(2 * kRowH, kScale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    {
        CairoRenderer renderer(surface, kScale);
        int row = 0;
        for (ThemeSpec const* spec : {&dark, light}) {
            auto skin = flat_skin(*spec, 125, Size{});
            Painter const painter(renderer, *skin, true);
            Rect const band{0, row * kRowH, kSheetW, kRowH};
            renderer.push_clip(&band, 1);
            renderer.clear(skin->theme.background);
            renderer.pop_clip();
            double const y = row * kRowH + kGap;
            draw_card(painter, {kGap, y, kCardW, kCardH}, {SpecialAssignmentKind::ENVELOPE_FREEZE, 52},
                      patch);
            draw_card(painter, {2 * kGap + kCardW, y, kCardW, kCardH},
                      {SpecialAssignmentKind::PITCH_BAKE, 58}, patch);
            ++row;
        }
    }
    cairo_surface_flush(surface);

    // Some pixel of each card's accent line differs from the card's plain middle.
    unsigned char const* data = cairo_image_surface_get_data(surface);
    int const stride = cairo_image_surface_get_stride(surface);
    auto const at = [&](double x, double y) {
        return *reinterpret_cast<std::uint32_t const*>(data + static_cast<int>(y * kScale) * stride +
                                                       static_cast<int>(x * kScale) * 4);
    };
    for (int row = 0; row < 2; ++row) {
        for (double left : {kGap, 2 * kGap + kCardW}) {
            double const line = row * kRowH + kGap + 12 + 50;
            std::uint32_t const plain = at(left + kCardW - 24, line + 20);
            bool inked = false;
            for (double x = left + 16; x < left + 140; x += 0.8)
                for (double y = line - 8; y < line + 1; y += 0.8) inked = inked || at(x, y) != plain;
            EXPECT_TRUE(inked) << "row " << row << ", card at " << left;
        }
    }

    std::filesystem::path const dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(cairo_surface_write_to_png(surface, (dir / "special_assignment_details.png").c_str()),
              CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
}

} // namespace
} // namespace velmorant::ui
