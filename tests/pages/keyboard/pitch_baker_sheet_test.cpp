// Writes png/pitch_baker_sheet.png into the build folder: the pitch baker dialog with a draft, with
// a refused change and while baking, then the special-assignment popup over a bake key and over a
// freeze key, in the dark theme (left) and a light one (right). The probes check what a reviewer
// would look for first: the refusal in the error colour, and the popup's card and its shadow.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pages/keyboard/pitch_baker_dialog.h"
#include "pages/keyboard/special_assignment_popup.h"
#include "render/theme.h"
#include "tests/pages/keyboard/tool_rig.h"
#include "tests/pages/page_picture.h"

namespace velmorant::ui {
namespace {

using test::Picture;
using test::ToolRig;

constexpr double kCropTop = 440.0; // the baker's card and the keyboard below it
constexpr double kCropHeight = 360.0;
constexpr double kPopupCropWidth = 600.0;

const ThemeSpec* light_spec() {
    for (int i = 0; i < kBuiltinThemeCount; ++i)
        if (derive_theme(builtin_themes()[i].spec).light) return &builtin_themes()[i].spec;
    return nullptr;
}

void assign(Patch& patch) {
    patch.ideal_note = 60;
    patch.bake = {72, 5, 5};
    patch.freeze_keys[0] = {52, 2.5f};
}

struct Shot {
    std::string name;
    std::shared_ptr<Picture> picture;
    Rect crop;  // the part that goes on the sheet
    Rect popup; // the special-assignment popup's card, when one is open
};

// Which pictures to take: 0 a draft, 1 a refusal, 2 baking, 3 the bake popup, 4 the freeze popup,
// 5 the page alone (the popups' background).
void stage(ToolRig& rig, int which) {
    assign(rig.patch());
    if (which <= 2) {
        rig.patch().bake = {-1, 5, 5};
        rig.e().show_pitch_baker();
        if (which == 1)
            for (int i = 0; i < 7; ++i) rig.field("velm.baker.below").step(1);
        if (which == 2) {
            rig.live->bake_busy = 1;
            for (int s = 7; s <= 17; ++s) rig.live->bake_progress[std::size_t(s)] = s < 10 ? 1.0f : 0.45f;
        }
    } else if (which == 3) {
        rig.hover_key(74);
    } else if (which == 4) {
        rig.hover_key(52);
    }
    rig.settle();
}

std::shared_ptr<Picture> take(ToolRig& rig, Skin const& skin) {
    auto picture = std::make_shared<Picture>();
    test::draw_editor(rig.e(), skin, *picture);
    return picture;
}

struct Probes {
    Rect well; // the baker's status text
};

TEST(PitchBakerSheet, DrawsTheDialogAndThePopupsInBothThemes) {
    ThemeSpec const* const light = light_spec();
    ASSERT_NE(light, nullptr);
    std::vector<ThemeSpec> const specs{ThemeSpec{}, *light};
    double const column_w = 1200.0;
    double const sheet_h = 4 * kCropHeight;
    cairo_surface_t* const sheet =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(2 * column_w), int(sheet_h));
    cairo_t* const cr = cairo_create(sheet);

    for (std::size_t column = 0; column < specs.size(); ++column) {
        std::shared_ptr<Skin> skin = flat_skin(specs[column], 100, test::kPictureWindow);
        Theme const& theme = skin->theme;
        SCOPED_TRACE(theme.light ? "light" : "dark");
        std::vector<Shot> shots;
        Probes probes;
        for (int which = 0; which <= 5; ++which) {
            ToolRig rig;
            stage(rig, which);
            Shot shot;
            shot.picture = take(rig, *skin);
            if (auto const* baker = dynamic_cast<PitchBakeDialog const*>(rig.e().dialog())) {
                Rect const& p = baker->panel;
                probes.well = {p.x + 28.0, p.y + 118.0, 320.0, 18.0};
                shot.crop = {0, kCropTop, column_w, kCropHeight};
            }
            if (Component const* popup = EditorTestAccess::special_popup(rig.e()).get()) {
                shot.popup = popup->rect;
                double const x = std::clamp(popup->rect.x - 170.0, 0.0, column_w - kPopupCropWidth);
                shot.crop = {x, kCropTop, kPopupCropWidth, kCropHeight};
            }
            shots.push_back(shot);

            Picture const& pic = *shot.picture;
            if (which == 0) {
                EXPECT_TRUE(pic.holds(probes.well, theme.primary, 0.25)) << "the draft in the accent";
                // A theme whose accent is a red of its own cannot tell the two apart.
                if (test::distance(theme.primary, kBakerErrorColor) > 0.5) {
                    EXPECT_FALSE(pic.holds(probes.well, kBakerErrorColor, 0.25));
                }
            }
            if (which == 1) {
                EXPECT_TRUE(pic.holds(probes.well, kBakerErrorColor, 0.25)) << "the refusal";
            }
            if (which == 3 || which == 4) {
                Rect const& r = shot.popup;
                Color const card = mix(theme.panel, theme.text, 0.06);
                EXPECT_LT(test::distance(pic.at(r.x + r.w - 20.0, r.y + 3.0), card), 0.03) << "the card";
            }
        }
        // The shadow darkens the page just below the card, compared with the page alone.
        for (int which : {3, 4}) {
            Rect const& r = shots[std::size_t(which)].popup;
            Color const shaded = shots[std::size_t(which)].picture->at(r.x + r.w / 2.0, r.y + r.h + 6.0);
            Color const page = shots[5].picture->at(r.x + r.w / 2.0, r.y + r.h + 6.0);
            EXPECT_LT(shaded.r + shaded.g + shaded.b, page.r + page.g + page.b - 0.02) << which;
        }

        double const x0 = double(column) * column_w;
        for (int row = 0; row < 3; ++row) {
            Rect const crop = shots[std::size_t(row)].crop;
            cairo_set_source_surface(cr, shots[std::size_t(row)].picture->surface, x0 - crop.x,
                                     row * kCropHeight - crop.y);
            cairo_rectangle(cr, x0, row * kCropHeight, column_w, kCropHeight);
            cairo_fill(cr);
        }
        for (int i = 0; i < 2; ++i) {
            Shot const& shot = shots[std::size_t(3 + i)];
            double const x = x0 + i * kPopupCropWidth;
            cairo_set_source_surface(cr, shot.picture->surface, x - shot.crop.x,
                                     3 * kCropHeight - shot.crop.y);
            cairo_rectangle(cr, x, 3 * kCropHeight, kPopupCropWidth, kCropHeight);
            cairo_fill(cr);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(sheet);
    std::filesystem::path const dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(cairo_surface_write_to_png(sheet, (dir / "pitch_baker_sheet.png").c_str()),
              CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(sheet);
}

} // namespace
} // namespace velmorant::ui
