// Contact sheets of the sidebar, the detail panel and the form sheets on the cairo renderer at
// 1200 × 800, the dark theme above a light one, written as PNGs under the build folder: the sidebar
// with an expanded tree, the panel of the user's own published card, and the sign-in, share (tags
// on two rows) and report sheets. Pixel probes check the selected row's bar, the marked key, the
// sheet's dimming and its accent bar.
#include "browser/ui/detail_panel.h"
#include "browser/ui/form_sheet.h"
#include "browser/ui/preset_browser.h"
#include "browser/ui/sidebar.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/browser/ui/cairo_sheet.h"
#include "tests/browser/ui/ui_fixture.h"
#include "tests/widgets/skin_sheet.h"
#include "widgets/tree_walk.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace velmorant;
using test::distance;
using test::light_spec;
using test::paint_clipped;
using test::pixel;
using test::Surface;
using ui::Form;

// The fixture paints whole browser pages from one model and lets a probe read the pixels back. A
// test first puts the model in the state it wants to show, then calls sheet(), which builds a new
// PresetBrowser from that model for each theme, ticks it, paints it and hands surface, theme and
// page to the probe. State set before sheet() therefore shows in both blocks and stays in the
// model for the next sheet() of the same test. The probes take their points from component rects,
// so they follow the layout.
class PartsSheet : public test::UiFixture {
protected:
    // The files and the player come first, since make() and open() work with what the folders and
    // host hold at that moment. BASS gets both a preset and a subfolder, so its expanded row has
    // two kinds of children to show.
    void SetUp() override {
        UiFixture::SetUp();
        write_preset(factory() / "BASS" / "Wobble.vlmrt");
        write_preset(factory() / "BASS" / "DEEP" / "Abyss.vlmrt");
        write_preset(factory() / "PADS" / "Air.vlmrt");
        write_preset(user() / "Drafts" / "Draft One.vlmrt");
        host.player = &player;
        make();
        model->open();
        model->motion = false;
    }

    std::filesystem::path factory() const { return presets() / "Factory Presets"; }

    using Probe = std::function<void(cairo_surface_t*, const ui::Theme&, ui::PresetBrowser&)>;

    // The probe runs once per theme, so its limits must hold in the dark and the light block
    // alike. A fatal assertion in it leaves only the probe: the other block is still painted and
    // the PNG still written.
    void sheet(const char* name, const Probe& probe) {
        test::write_theme_sheet(name, 1200, 800, [&](const ui::ThemeSpec& spec, cairo_surface_t* frame) {
            ui::PresetBrowser page(editor, *model, ui::Size{1200, 800});
            ui::tick_subtree(page, 1.0);
            const auto look = ui::flat_skin(spec, 100, ui::Size{});
            {
                // The inner block ends the renderer's life before the probe reads the surface.
                ui::CairoRenderer renderer(frame, 1.0);
                renderer.clear(look->theme.background);
                const ui::Painter painter(renderer, *look);
                paint_clipped(page, painter);
            }
            if (probe) probe(frame, look->theme, page);
        });
    }

    // Returns void because ASSERT_NE needs a plain return. It looks only at the page's direct
    // children, and stops before the card is read when none of them is a FormSheet.
    static void probe_sheet(cairo_surface_t* s, const ui::Theme& theme, ui::PresetBrowser& page) {
        const ui::FormSheet* sheet = nullptr;
        for (const auto& c : page.children)
            if (auto* f = dynamic_cast<const ui::FormSheet*>(c.get())) sheet = f;
        ASSERT_NE(sheet, nullptr);
        const ui::Rect card = sheet->card;
        EXPECT_LT(distance(pixel(s, card.x + 26, card.y + 1), theme.primary), 0.08) << "the accent bar";
        // The point lies 40 px left of the card at half its height, so it shows the page and not
        // the sheet. Even the brightest channel must stay under 0.4, which tells most in the light
        // theme, where the bare page would be far brighter.
        const ui::Color dimmed = pixel(s, card.x - 40, card.y + card.h / 2);
        EXPECT_LT(std::max({dimmed.r, dimmed.g, dimmed.b}), 0.4) << "the page under the sheet is dimmed";
    }

    community::Card own_card() const {
        community::Card c;
        c.id = 77;
        c.title = "Glass Horizon";
        c.creator = "ada";
        c.description = "A glassy pad that opens slowly; good under a sparse piano or as a bed for vocals.";
        c.tags = {"pad", "glass", "ambient", "slow"};
        c.state = "published";
        c.published = "2026-12-01";
        c.mine = true;
        c.liked = true;
        c.likes = 1234;
        c.downloads = 56789;
        c.ideal_note = 60;
        c.bpm = 96;
        c.peaks.resize(160);
        // The product is reduced first and 60 added after, so the values run from 60 to 219 and
        // fit a byte: k = 4 gives 148 + 60 = 208, k = 5 gives 185 % 160 + 60 = 85. As 37 and 160
        // share no factor, no height repeats within the 160 peaks.
        for (int k = 0; k < 160; ++k)
            c.peaks[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(60 + k * 37 % 160);
        return c;
    }

    // SetUp() gives host the address of this player, so it is a member that lasts through the test
    // and not a local of SetUp().
    ui::PreviewPlayer player;
};

TEST_F(PartsSheet, SidebarWithAnExpandedTree) {
    model->toggle_folder(factory());
    model->toggle_folder(factory() / "BASS");
    model->toggle_folder(user());
    model->show_folder(factory() / "BASS");
    model->sidebar_focus = true;
    sheet("browser_sidebar.png", [](cairo_surface_t* s, const ui::Theme& theme, ui::PresetBrowser& page) {
        const ui::SideRow* bass = nullptr;
        // The rows are numbered from 0 without gaps; the first index that finds no SideRow makes
        // the condition null and ends the loop.
        for (int i = 0;
             auto* row = dynamic_cast<const ui::SideRow*>(page.find("browser.folder." + std::to_string(i)));
             ++i)
            if (row->label == "BASS") bass = row;
        ASSERT_NE(bass, nullptr);
        ASSERT_TRUE(bass->selected);
        EXPECT_LT(distance(pixel(s, bass->rect.x + 1, bass->rect.y + 14), theme.primary), 0.08)
            << "the selection bar";
    });
}

TEST_F(PartsSheet, DetailPanelOfAnOwnPublishedCard) {
    model->community_view = true;
    model->community.session_token = "token";
    model->community.guest = false;
    model->community.user = "ada";
    community::List list;
    list.cards.push_back(own_card());
    list.loaded = true;
    model->community.list = list;
    // The last value is the id of own_card(), which ties the selection to the card in the list.
    model->select({2, "Glass Horizon", {}, 77});
    sheet("browser_detail.png", [](cairo_surface_t* s, const ui::Theme& theme, ui::PresetBrowser& page) {
        const ui::Component* keys = page.find("browser.detail.keys");
        ASSERT_NE(keys, nullptr);
        const double k = keys->rect.w / 14;
        // C4 from C3 is the eighth white key; below the black keys its colour is the accent.
        EXPECT_LT(distance(pixel(s, keys->rect.x + 7 * k + k / 2, keys->rect.y + keys->rect.h * 0.85),
                           theme.primary),
                  0.08)
            << "the marked key";
        // Index 2 is the third white key, E3, probed at the same height as C4. This check fails if
        // the accent were spread over the whole keyboard, which the first check alone would let
        // pass.
        EXPECT_GT(distance(pixel(s, keys->rect.x + 2 * k + k / 2, keys->rect.y + keys->rect.h * 0.85),
                           theme.primary),
                  0.2)
            << "an unmarked key";
    });
}

TEST_F(PartsSheet, SignInShareAndReportSheets) {
    model->open_form(Form::sign_in, 0);
    model->form_fields[0].insert("ada_l");
    sheet("browser_sheet_sign_in.png", probe_sheet);

    // The note is set before the share form opens, so that the form can take it from the patch; 57
    // is A3, three semitones below C4 at 60.
    host.patch.ideal_note = 57;
    model->open_form(Form::share, 0);
    // The field is emptied first, so the title stands alone whatever the field held after the form
    // opened.
    model->form_fields[0] = ui::TextInput{};
    model->form_fields[0].insert("Glass Horizon");
    // Ten words are more than one row of the tag field holds; a shorter list would lose the second
    // row that the height of 62 checks.
    model->form_fields[2].insert("ambient bass cinematic dark evolving glassy lead mellow pluck wide ");
    sheet("browser_sheet_share.png", [](cairo_surface_t* s, const ui::Theme& theme, ui::PresetBrowser& page) {
        EXPECT_EQ(page.find("browser.field.2")->rect.h, 62.0) << "the tags take two rows";
        probe_sheet(s, theme, page);
    });

    model->open_form(Form::report, 77);
    model->form_fields[0].insert("Offensive: the name");
    sheet("browser_sheet_report.png", probe_sheet);
}

} // namespace
