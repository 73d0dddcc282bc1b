// Contact sheets of the main area on the cairo renderer at 1200 × 800, the dark theme above a light
// one, written as PNGs under the build folder: the community grid (featured card, tiles with badge,
// note pill and counts, a selected halo, a playing card with its playhead, a fetching spinner), the
// same in list view, local folder cards, loading skeletons and a message block. Pixel probes check
// the halo's accent, the play disc and the bars on either side of the playhead.
#include "browser/ui/card_art.h"
#include "browser/ui/cards.h"
#include "browser/ui/grid.h"
#include "browser/ui/preset_browser.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "samples/preview_player.h"
#include "tests/browser/ui/cairo_sheet.h"
#include "tests/browser/ui/ui_fixture.h"
#include "tests/widgets/skin_sheet.h"
#include "widgets/tree_walk.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace velmorant;
using community::Feed;
using test::distance;
using test::light_spec;
using test::paint_clipped;
using test::pixel;
using test::Surface;

// Fixture for the sheets: community_cards() fills the model and the player, and sheet() builds a
// page from that state for each theme, paints it and hands the frame to the probes. The page is
// built inside sheet(), so a test has to finish changing the model before that call.
class MainAreaSheet : public test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The player is attached before make(), and motion is switched off after it because that
        // setting lives in the model. LoadingAndMessage switches motion back on.
        host.player = &player;
        make();
        model->motion = false;
    }

    // Card i gets id 10 + i, and the states set at the end refer to those ids: 12 is the selected
    // browser.card.2, 13 the playing browser.card.3 and 14 the fetching browser.card.4. A change
    // to the id base has to be carried into all three.
    void community_cards() {
        model->community_view = true;
        model->feed = Feed::trending;
        model->community.session_token = "token";
        model->community.guest = false;
        community::List list;
        const char* titles[] = {"Glass Horizon", "Sub Pressure", "Velvet Keys", "Night Drive",
                                "Tape Choir",    "Iron Pluck",   "Soft Static"};
        for (int i = 0; i < 7; ++i) {
            community::Card c;
            c.id = 10 + i;
            c.title = titles[i];
            c.creator = "maker" + std::to_string(i);
            c.state = i == 1 ? "processing" : "published";
            // Odd cards get the notes 49, 51 and 53; even ones get -1 in place of a note.
            c.ideal_note = i % 2 ? 48 + i : -1;
            c.likes = 120 * i + 3;
            c.downloads = 1530 * i + 9;
            c.liked = i == 5;
            // Card 6 keeps an empty peaks list, so the sheet also holds a card with no waveform to
            // draw.
            if (i != 6) {
                c.peaks.resize(160);
                // Values lie between 111 and 200, for example 163 at k = 1 and 126 at k = 2. Card
                // 3 multiplies the drop by 0 and stays at 200 throughout, so the bars sampled by
                // the grid test are equally tall.
                for (int k = 0; k < 160; ++k)
                    c.peaks[static_cast<std::size_t>(k)] =
                        static_cast<std::uint8_t>(200 - (k * 37 % 90) * (i == 3 ? 0 : 1));
            }
            list.cards.push_back(c);
        }
        list.loaded = true;
        list.more = true;
        model->community.list = list;
        model->community.tags = {"bass", "pad", "lead", "dark"};
        model->select({2, titles[2], {}, 12});
        model->playing_card = 13;
        // Half way, so that bars a quarter and three quarters along lie on either side of the
        // playhead.
        player.progress.store(0.5f);
        model->preview_pending = 14;
    }

    // One 1200 × 800 frame per theme, dark on top; `probe` looks at each frame.
    void sheet(const char* name, const std::function<void(ui::PresetBrowser&)>& adjust,
               const std::function<void(cairo_surface_t*, const ui::Theme&, ui::PresetBrowser&)>& probe) {
        test::write_theme_sheet(name, 1200, 800, [&](const ui::ThemeSpec& spec, cairo_surface_t* frame) {
            // The page is built anew for each theme, which is why adjust runs inside this callback
            // and not once before it.
            ui::PresetBrowser page(editor, *model, ui::Size{1200, 800});
            if (adjust) adjust(page);
            // The tick comes after adjust, so a flag such as hovered is already set when the
            // components advance, and before painting.
            ui::tick_subtree(page, 1.0);
            const auto look = ui::flat_skin(spec, 100, ui::Size{});
            {
                // The inner scope ends the renderer's life before probe reads pixels from the same
                // surface.
                ui::CairoRenderer renderer(frame, 1.0);
                renderer.clear(look->theme.background);
                const ui::Painter painter(renderer, *look);
                paint_clipped(page, painter);
            }
            if (probe) probe(frame, look->theme, page);
        });
    }

    ui::PreviewPlayer player;
};

TEST_F(MainAreaSheet, CommunityGrid) {
    community_cards();
    sheet(
        "browser_main_grid.png", [](ui::PresetBrowser& page) { page.find("browser.card.4")->hovered = true; },
        [this](cairo_surface_t* s, const ui::Theme& theme, ui::PresetBrowser& page) {
            // Casting to a reference throws std::bad_cast if the component is of another type, so
            // a wrong kind of card fails here and not at a later pixel.
            const auto& featured = dynamic_cast<const ui::PresetCard&>(*page.find("browser.card.0"));
            EXPECT_EQ(featured.mode, ui::CardMode::featured);

            // The selected card's halo, 2 px outside its body, is tinted toward the accent.
            const ui::Rect selected = page.find("browser.card.2")->rect;
            const ui::Color halo = pixel(s, selected.x - 2, selected.y + selected.h / 2);
            // A point 6 px out on the same row is the baseline. Comparing the two distances, with
            // a margin of 0.02, works in both themes without a fixed halo colour.
            const ui::Color outside = pixel(s, selected.x - 6, selected.y + selected.h / 2);
            EXPECT_LT(distance(halo, theme.primary), distance(outside, theme.primary) - 0.02);

            // The featured card's play disc at rest, below its glyph.
            const ui::PlayButton b = featured.play_button();
            // The sample is on the disc's vertical centre line, 3 px above its lower edge, where
            // the glyph does not cover it.
            EXPECT_LT(distance(pixel(s, b.left + b.radius, b.top + 2 * b.radius - 3), theme.primary), 0.06);

            // The playing card: its disc in the text colour, the bars at full strength before the
            // playhead and at 0.28 after it.
            const auto& playing = dynamic_cast<const ui::PresetCard&>(*page.find("browser.card.3"));
            ASSERT_TRUE(playing.playing());
            const ui::PlayButton pb = playing.play_button();
            EXPECT_LT(distance(pixel(s, pb.left + pb.radius, pb.top + 2 * pb.radius - 3), theme.text), 0.06);
            const ui::Rect art{playing.rect.x + 6, playing.rect.y + 6, playing.rect.w - 12, 100};
            // One bar for about 4 px, kept between 12 and 160. An art width of 248 would give 228
            // / 4 = 57 bars at a pitch of 4, and the loop below would sample bars 14 and 42. This
            // arithmetic and the insets above must match how the card draws its bars.
            const int n = std::clamp(static_cast<int>((art.w - 20) / 4), 12, 160);
            const double pitch = (art.w - 20) / n;
            // card_colors() takes a Painter, and a Painter needs a target. The recorder fills that
            // place, so asking for the colours cannot touch the frame being probed.
            test::UiRecorder unused;
            const auto [c1, c2] = ui::card_colors(ui::Painter(unused, skin, theme, true), playing.face.seed);
            for (const int i : {n / 4, 3 * n / 4}) {
                // Position along the colour blend, 0 at the first bar and 1 at the last; with 57
                // bars, bar 14 gives 14 / 56 = 0.25.
                const double t = static_cast<double>(i) / (n - 1);
                const ui::Color bar = ui::mix(c1, c2, t);
                // The x is the middle of a bar that is pitch - 1.4 wide: at a pitch of 4 the bar
                // is 2.6 px and its centre 1.3 px from its start.
                const ui::Color seen =
                    pixel(s, art.x + 10 + i * pitch + (pitch - 1.4) / 2, art.y + art.h / 2);
                if (t < 0.5)
                    EXPECT_LT(distance(seen, bar), 0.06) << "alpha 1 before the playhead";
                else
                    EXPECT_GT(distance(seen, bar), 0.15) << "alpha 0.28 after it";
            }
            // The fetching card's spinner is drawn on the accent disc.
            EXPECT_TRUE(dynamic_cast<const ui::PresetCard&>(*page.find("browser.card.4")).fetching());
        });
}

// The same cards and states as in the grid, so the playing card's disc can be checked in the list
// layout too.
TEST_F(MainAreaSheet, CommunityList) {
    community_cards();
    model->list_view = true;
    sheet("browser_main_list.png", nullptr,
          [](cairo_surface_t* s, const ui::Theme& theme, ui::PresetBrowser& page) {
              const auto& playing = dynamic_cast<const ui::PresetCard&>(*page.find("browser.card.3"));
              EXPECT_EQ(playing.mode, ui::CardMode::list);
              const ui::PlayButton b = playing.play_button();
              EXPECT_LT(distance(pixel(s, b.left + b.radius, b.top + 2 * b.radius - 3), theme.text), 0.06);
          });
}

TEST_F(MainAreaSheet, LocalFolders) {
    write_preset(presets() / "Bass" / "Deep.vlmrt");
    write_preset(presets() / "Keys" / "Rhodes.vlmrt");
    write_preset(presets() / "Keys" / "Wurli.vlmrt");
    write_preset(presets() / "Leads" / "Saw.vlmrt");
    write_preset(presets() / "Alpha.vlmrt", 60, "Ann");
    write_preset(presets() / "Beta.vlmrt");
    host.file = presets() / "Alpha.vlmrt";
    // open() comes after the files are written and host.file is set, because it selects the loaded
    // file, here Alpha.
    model->open();
    sheet("browser_main_local.png", nullptr, [](cairo_surface_t*, const ui::Theme&, ui::PresetBrowser& page) {
        EXPECT_NE(dynamic_cast<const ui::FolderCard*>(page.find("browser.card.0")), nullptr);
    });
}

TEST_F(MainAreaSheet, LoadingAndMessage) {
    model->community_view = true;
    model->feed = Feed::newest;
    model->community.session_token = "token";
    model->community.guest = false;
    model->community.list.loading = true;
    model->motion = true;
    // The model's time is set by hand, so the skeletons are drawn at a chosen moment of their
    // motion.
    model->now = 0.7;
    sheet("browser_main_loading.png", nullptr,
          [](cairo_surface_t*, const ui::Theme&, ui::PresetBrowser& page) {
              EXPECT_NE(dynamic_cast<const ui::Skeleton*>(page.find("browser.grid")->children[0].get()),
                        nullptr);
          });
    // With loading off, still no cards and a message set, the same model now yields the message
    // block with its button in place of the skeletons.
    model->community.list.loading = false;
    model->community.list.message = "The service is down. See https://status.invalid/now.";
    sheet("browser_main_message.png", nullptr,
          [](cairo_surface_t*, const ui::Theme&, ui::PresetBrowser& page) {
              EXPECT_NE(page.find("browser.message_action"), nullptr);
          });
}

} // namespace
