// The browser's cards on the recording renderer and a real preview player: presses as one table
// (the play button's square, single and double clicks on local and community cards, other buttons,
// folders), what each mode draws (counts, status line, pills, the list view's reserve, the featured
// card's play button, the spinner), hover easing with motion on and off, and the hashes.
#include "browser/ui/cards.h"

#include "browser/ui/browser_text.h"
#include "samples/preview_player.h"
#include "tests/browser/ui/ui_fixture.h"
#include "tests/samples/mpeg_fixture.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmorant;
using test::at;
using test::clicks_at;
using test::hash_of;

// The fixture puts a real PreviewPlayer behind the host and supplies ready-made faces. A test
// builds a face, wraps it with card(), calls press, tick or paint on the component directly, then
// reads the outcome from the model, the host or the recording renderer r.
class Cards : public test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        host.player = &player;
        make();
        clip =
            ui::BrowserModel::clip_from_bytes(test::pcm16_wav(48000, 1, test::sine(48000, 1, 24000, 440.0)));
        ASSERT_TRUE(clip);
    }

    // Peaks and preview_id are set together or not at all, which is how a test switches a preview
    // on and off. The counts 12 and 340 differ from each other so that their texts can be told
    // apart in the recording.
    ui::CardFace community_face(std::int64_t id, bool with_preview) const {
        ui::CardFace f;
        f.title = "Card " + std::to_string(id);
        f.seed = f.title + "maker";
        f.subtitle = "by maker";
        f.likes = 12;
        f.downloads = 340;
        if (with_preview) {
            f.peaks.assign(160, 128);
            f.preview_id = id;
        }
        return f;
    }

    ui::CardFace local_face(const std::filesystem::path& path, bool with_preview) const {
        ui::CardFace f;
        f.title = "Local";
        f.seed = "Local";
        f.subtitle = "Installed";
        if (with_preview) {
            f.peaks.assign(160, 90);
            f.preview_path = path;
        }
        return f;
    }

    // The rect is assigned by hand because no page lays the card out here. All three modes share
    // the corner (100, 100), so a screen position is the offset in the card plus 100. The card
    // works on *model, so a test that calls make() does it before this.
    std::unique_ptr<ui::PresetCard> card(ui::BrowserEntry entry, ui::CardFace face,
                                         ui::CardMode mode = ui::CardMode::grid) {
        auto c = std::make_unique<ui::PresetCard>(*model, std::move(entry), std::move(face), mode);
        c->rect = mode == ui::CardMode::grid   ? ui::Rect{100, 100, 220, 164}
                  : mode == ui::CardMode::list ? ui::Rect{100, 100, 800, 54}
                                               : ui::Rect{100, 100, 880, 190};
        return c;
    }

    ui::PreviewPlayer player;
    std::shared_ptr<const dsp::SampleWav> clip;
};

// Each row sends a single press to a fresh model, checks the outcome, then releases. A double
// click is one event with clicks set to 2 and no first press before it; on a local card that event
// alone has to give both the load and the close.
TEST_F(Cards, PressesAsOneTable) {
    const std::filesystem::path file = presets() / "Local.vlmrt";
    struct Case {
        const char* name;
        bool local;
        bool preview;
        // The hit area is the full square, not the disc drawn in it: (170, 62) lies about 24 px
        // from the centre (187, 79), beyond the radius of 19, and still counts. The right and
        // bottom edges are excluded, so x = 168 + 38 = 206 with y = 98 selects the card without
        // playing.
        double x, y; // relative to the card's top-left corner (grid tile 220 × 164)
        int clicks;
        ui::MouseButton button;
        bool taken;
        bool held;
        bool selected;
        std::size_t loads; // files or community loads started
        int closes;
        bool plays;
    };
    // The grid tile's play square: left 220 - 52 = 168, top 60, 38 px wide and high.
    const Case cases[] = {
        {"community play square", false, true, 170, 62, 1, ui::MouseButton::primary, true, true, true, 0, 0,
         true},
        {"its far corner is outside", false, true, 206, 98, 1, ui::MouseButton::primary, true, false, true, 0,
         0, false},
        {"community single click", false, true, 20, 130, 1, ui::MouseButton::primary, true, false, true, 0, 0,
         false},
        {"community double click", false, true, 20, 130, 2, ui::MouseButton::primary, true, false, true, 1, 0,
         false},
        {"square of a card without preview", false, false, 170, 62, 1, ui::MouseButton::primary, true, false,
         true, 0, 0, false},
        {"local play square", true, true, 180, 80, 1, ui::MouseButton::primary, true, true, true, 0, 0, true},
        {"local single click loads", true, true, 20, 130, 1, ui::MouseButton::primary, true, false, true, 1,
         0, false},
        {"local double click closes", true, false, 20, 130, 2, ui::MouseButton::primary, true, false, true, 1,
         1, false},
        {"right button", false, true, 170, 62, 1, ui::MouseButton::secondary, false, false, false, 0, 0,
         false},
        {"right button on a local card", true, true, 20, 130, 1, ui::MouseButton::secondary, false, false,
         false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        // Both caches get the clip in each row, so a press on the square can play at once for
        // either kind of card. The square of a card without preview then shows that a cached clip
        // alone is not enough.
        model->card_clips[7] = clip;
        model->file_clips[file] = clip;
        host.loaded_files.clear();
        host.closes = 0;
        const ui::BrowserEntry entry =
            c.local ? ui::BrowserEntry{1, "Local", file, 0} : ui::BrowserEntry{2, "Card 7", {}, 7};
        auto k = card(entry, c.local ? local_face(file, c.preview) : community_face(7, c.preview));
        EXPECT_FALSE(k->hovered) << "the square works whether or not the button is drawn";
        ui::MouseEvent e = clicks_at(100 + c.x, 100 + c.y, c.clicks);
        e.button = c.button;
        EXPECT_EQ(k->press(e), c.taken);
        EXPECT_EQ(k->held, c.held);
        EXPECT_EQ(k->dragging(), c.held);
        EXPECT_EQ(model->has_selection, c.selected);
        if (c.selected) {
            EXPECT_EQ(model->selection.kind, entry.kind);
            EXPECT_EQ(model->selection.id, entry.id);
        }
        // Loads are observed differently by kind: a local file is logged by the host, while a
        // community load counts as started once loading_card holds the card's id.
        const std::size_t loads = c.local ? host.loaded_files.size() : (model->loading_card == 7 ? 1u : 0u);
        EXPECT_EQ(loads, c.loads);
        EXPECT_EQ(host.closes, c.closes);
        const bool playing = model->playing_card == 7 || model->playing_file == file;
        EXPECT_EQ(playing, c.plays);
        // The release lands at (0, 0), outside the card, and must still end the hold. Rows that
        // held nothing get the same call and must end up just as idle.
        k->release(at(0, 0));
        EXPECT_FALSE(k->held);
        EXPECT_EQ(model->playing_card, 0) << "the preview plays only while held";
        EXPECT_TRUE(model->playing_file.empty());
    }

    // An abandoned hold stops the preview too and clears the hover.
    model->card_clips[7] = clip;
    auto k = card({2, "Card 7", {}, 7}, community_face(7, true));
    k->hovered = true;
    ASSERT_TRUE(k->press(at(270, 162)));
    EXPECT_EQ(model->playing_card, 7);
    k->cancel();
    EXPECT_FALSE(k->hovered);
    EXPECT_FALSE(k->held);
    EXPECT_EQ(model->playing_card, 0);
}

// Each expected square follows from the card's rect. Grid: 100 + 220 - 52 = 268. List: 32 px wide,
// 12 px from the right edge, 900 - 12 - 32 = 856, and centred in height, 100 + (54 - 32) / 2 =
// 111. Featured: 44 px wide, 16 px from the right and bottom edges, 980 - 16 - 44 = 920 and 290 -
// 16 - 44 = 230.
TEST_F(Cards, PlaySquaresPerMode) {
    struct Case {
        ui::CardMode mode;
        double left, top, radius;
    };
    // Cards at (100, 100): grid 220 × 164, list 800 × 54, featured 880 × 190.
    for (const Case c : {Case{ui::CardMode::grid, 268, 160, 19}, Case{ui::CardMode::list, 856, 111, 16},
                         Case{ui::CardMode::featured, 920, 230, 22}}) {
        make();
        model->card_clips[7] = clip;
        auto k = card({2, "Card 7", {}, 7}, community_face(7, true), c.mode);
        const ui::PlayButton b = k->play_button();
        EXPECT_DOUBLE_EQ(b.left, c.left);
        EXPECT_DOUBLE_EQ(b.top, c.top);
        EXPECT_DOUBLE_EQ(b.radius, c.radius);
        EXPECT_FALSE(k->press(at(c.left + 1, c.top + 1, ui::MouseButton::secondary)));
        // Half a pixel inside the far corner is outside the disc but inside the square, so the
        // press must hold in each mode.
        EXPECT_TRUE(k->press(at(c.left + 2 * c.radius - 0.5, c.top + 2 * c.radius - 0.5)));
        EXPECT_TRUE(k->held);
        k->release(at(0, 0));
    }
}

TEST_F(Cards, FolderCardsOpenAndDraw) {
    write_preset(presets() / "Bass" / "A.vlmrt");
    model->open();
    ui::FolderCard folder(*model, {0, "Bass", presets() / "Bass", 0}, 1, false);
    folder.rect = {10, 10, 220, 62};
    EXPECT_TRUE(folder.interactive());
    EXPECT_FALSE(folder.press(at(20, 20, ui::MouseButton::secondary)));
    EXPECT_TRUE(folder.press(at(20, 20)));
    EXPECT_EQ(model->folder, presets() / "Bass");

    paint(folder);
    EXPECT_EQ(r.texts_of("Bass").size(), 1u);
    EXPECT_EQ(r.texts_of("1 preset").size(), 1u);
    folder.count = 3;
    r.clear_all();
    paint(folder);
    EXPECT_EQ(r.texts_of("3 presets").size(), 1u);

    const std::uint64_t plain = hash_of(folder);
    // Each flag is put back before the next change, so a different hash can be traced to one
    // field. The count is left out of the hash, so code that starts changing it on a live card
    // would have to add it.
    folder.hovered = true;
    EXPECT_NE(hash_of(folder), plain);
    folder.hovered = false;
    folder.selected = true;
    EXPECT_NE(hash_of(folder), plain);
    folder.selected = false;
    folder.count = 9;
    EXPECT_EQ(hash_of(folder), plain) << "the count never changes after construction";
}

// A current card shows LOADED in the primary colour. An author's subtitle stays in front of it,
// but "Factory" is replaced outright. The likes and downloads appear on the community card and not
// on the local ones.
TEST_F(Cards, StatusLinesAndCounts) {
    struct Case {
        const char* name;
        bool local;
        std::string subtitle;
        bool current;
        const char* status;
        bool counts;
    };
    const Case cases[] = {
        {"local by an author, loaded", true, "by Ann", true, "by Ann · LOADED", false},
        {"factory preset, loaded", true, "Factory", true, "LOADED", false},
        {"local, not loaded", true, "by Ann", false, "by Ann", false},
        {"community", false, "by maker", false, "by maker", true},
    };
    for (const ui::CardMode mode : {ui::CardMode::grid, ui::CardMode::list}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ui::CardFace face = c.local ? local_face(presets() / "x.vlmrt", false) : community_face(3, false);
            face.subtitle = c.subtitle;
            face.current = c.current;
            auto k = card(c.local ? ui::BrowserEntry{1, "x", presets() / "x.vlmrt", 0}
                                  : ui::BrowserEntry{2, "c", {}, 3},
                          face, mode);
            r.clear_all();
            paint(*k);
            const auto status = r.texts_of(c.status);
            ASSERT_EQ(status.size(), 1u);
            EXPECT_TRUE(test::same_colour(status[0].color, c.current ? theme().primary : theme().text_dim));
            EXPECT_EQ(r.texts_of("12").size(), c.counts ? 1u : 0u);
            EXPECT_EQ(r.texts_of("340").size(), c.counts ? 1u : 0u);
        }
    }
}

TEST_F(Cards, TheListRowReservesRoomForThePlayButton) {
    const std::string note = ui::browser_note_label(60);
    ui::TextStyle bold;
    bold.size = 9.5;
    bold.weight = 1;
    const double pill = r.text_width(note.c_str(), bold) + 26;
    struct Case {
        const char* name;
        bool local;
        bool preview;
        // With a preview the pill ends at 900 - 56 = 844, 12 px left of the play button at 856.
        // Without one it ends at 888, 12 px from the card's edge.
        double right; // from the card's right edge
    };
    for (const Case c :
         {Case{"community with preview", false, true, 56}, Case{"local with preview", true, true, 56},
          Case{"community without", false, false, 12}, Case{"local without", true, false, 12}}) {
        SCOPED_TRACE(c.name);
        ui::CardFace face =
            c.local ? local_face(presets() / "x.vlmrt", c.preview) : community_face(4, c.preview);
        face.note = 60;
        auto k = card(c.local ? ui::BrowserEntry{1, "x", presets() / "x.vlmrt", 0}
                              : ui::BrowserEntry{2, "c", {}, 4},
                      face, ui::CardMode::list);
        r.clear_all();
        paint(*k);
        // The pill has no name in the recording, so it is recognised by its height of 18 and
        // radius of 9. The flag makes the test fail if no fill matches, as the checks inside the
        // loop would then not run.
        bool found = false;
        for (const auto& call : r.calls)
            if (call.op == "fill" && call.rect.h == 18 && call.value == 9) {
                EXPECT_DOUBLE_EQ(call.rect.x + call.rect.w, 900 - c.right);
                EXPECT_DOUBLE_EQ(call.rect.w, pill);
                found = true;
            }
        EXPECT_TRUE(found);
        for (const auto& disc : r.discs) EXPECT_NE(disc.radius, 16.0) << "no play button at rest";
    }
}

TEST_F(Cards, WhenThePlayButtonShows) {
    struct Case {
        const char* name;
        ui::CardMode mode;
        bool preview, hovered, selected, playing;
        bool shown;
    };
    const Case cases[] = {
        {"grid at rest", ui::CardMode::grid, true, false, false, false, false},
        {"grid hovered", ui::CardMode::grid, true, true, false, false, true},
        {"grid selected", ui::CardMode::grid, true, false, true, false, true},
        {"grid playing", ui::CardMode::grid, true, false, false, true, true},
        {"featured at rest", ui::CardMode::featured, true, false, false, false, true},
        {"hovered without preview", ui::CardMode::grid, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        ui::CardFace face = community_face(5, c.preview);
        face.selected = c.selected;
        auto k = card({2, "c", {}, 5}, face, c.mode);
        // No tick runs, so the button must appear from the flag itself and not wait for the eased
        // hover value.
        k->hovered = c.hovered;
        if (c.playing) model->playing_card = 5;
        r.clear_all();
        paint(*k);
        ASSERT_EQ(r.discs.size(), c.shown ? 2u : 0u);
        if (!c.shown) continue;
        const ui::PlayButton b = k->play_button();
        EXPECT_DOUBLE_EQ(r.discs[0].radius, b.radius + 3) << "the shadow first";
        EXPECT_DOUBLE_EQ(r.discs[1].cx, b.left + b.radius);
        EXPECT_TRUE(test::same_colour(r.discs[1].colour, c.playing ? theme().text : theme().primary));
    }
}

TEST_F(Cards, SelectedHaloAndFeaturedLayout) {
    ui::CardFace face = community_face(6, true);
    face.selected = true;
    face.note = 48;
    auto k = card({2, "c", {}, 6}, face, ui::CardMode::featured);
    paint(*k);
    // The halo must be the first call, so that the card painted after it covers all but a 3 px
    // rim: x = 100 - 3 = 97 and width = 880 + 6 = 886.
    const auto& halo = r.calls[0];
    EXPECT_EQ(halo.op, "fill");
    EXPECT_DOUBLE_EQ(halo.rect.x, 97);
    EXPECT_DOUBLE_EQ(halo.rect.w, 886);
    EXPECT_DOUBLE_EQ(halo.color.a, 0.22);
    const auto trend = r.texts_of("#1 TRENDING");
    ASSERT_EQ(trend.size(), 1u);
    EXPECT_DOUBLE_EQ(trend[0].rect.x, 122);
    EXPECT_DOUBLE_EQ(trend[0].rect.y, 132);
    ASSERT_EQ(r.texts_of("Card 6").size(), 1u);
    EXPECT_DOUBLE_EQ(r.texts_of("Card 6")[0].rect.h, 24) << "the featured title is large";
    EXPECT_EQ(r.texts_of("by maker").size(), 1u);
    EXPECT_TRUE(r.texts_of("by maker")[0].rect.y == 188) << "the subtitle, not a status line";
}

TEST_F(Cards, FetchingShowsASpinnerThatStandsStillWithoutMotion) {
    ui::CardFace face = community_face(8, true);
    auto k = card({2, "c", {}, 8}, face);
    model->preview_pending = 8;
    model->now = 1.0;
    for (const bool motion : {true, false}) {
        model->motion = motion;
        r.clear_all();
        paint(*k);
        ASSERT_EQ(r.arcs.size(), 1u);
        // The arc turns at 5 radians a second, so at now = 1.0 it starts at 5.0, still below one
        // turn of about 6.283. Without motion the start stays at 0, while the sweep of 4.2 radians
        // is the same.
        const double start = motion ? std::fmod(5.0, 2 * 3.141592653589793) : 0.0;
        EXPECT_NEAR(r.arcs[0].start, start, 1e-9);
        EXPECT_NEAR(r.arcs[0].end - r.arcs[0].start, 4.2, 1e-9);
        EXPECT_DOUBLE_EQ(r.arcs[0].radius, 19.0 / 2);
    }
    // The hash follows the clock at 20 steps a second only while fetching.
    const std::uint64_t a = hash_of(*k);
    // The clock is cut to steps of 1/20 s: 1.0 gives step 20 and 1.02 gives 20.4, the same step,
    // while 1.06 gives 21.2 and moves to step 21. The loop above leaves motion off, so the steps
    // count in the hash even then.
    model->now = 1.02;
    EXPECT_EQ(hash_of(*k), a);
    model->now = 1.06;
    EXPECT_NE(hash_of(*k), a);
    model->preview_pending = 0;
    const std::uint64_t still = hash_of(*k);
    model->now = 9.0;
    EXPECT_EQ(hash_of(*k), still);
}

TEST_F(Cards, HashesFollowThePlayheadInSteps) {
    auto k = card({2, "c", {}, 9}, community_face(9, true));
    const std::uint64_t still = hash_of(*k);
    player.progress.store(0.5f);
    EXPECT_EQ(hash_of(*k), still) << "progress only counts while this card plays";
    model->playing_card = 9;
    const std::uint64_t at_half = hash_of(*k);
    EXPECT_NE(at_half, still);
    // Progress is cut to whole steps, not rounded: 0.5 × 500 = 250 and 0.5015 × 500 = 250.75 both
    // give 250, while 0.5021 × 500 = 251.05 gives 251.
    player.progress.store(0.5f + 0.0015f);
    EXPECT_EQ(hash_of(*k), at_half) << "below one step of 1/500";
    player.progress.store(0.5f + 0.0021f);
    EXPECT_NE(hash_of(*k), at_half);

    model->playing_card = 0;
    for (double t = 0; t < 2; t += 0.25) {
        k->tick(t);
        EXPECT_EQ(hash_of(*k), still) << "a still card stays still over ticks";
    }
    k->face.likes = 13;
    EXPECT_NE(hash_of(*k), still);
}

TEST_F(Cards, HoverEasesWithMotionAndSwitchesWithout) {
    auto k = card({2, "c", {}, 1}, community_face(1, false));
    k->hovered = true;
    k->tick(0.0);
    EXPECT_DOUBLE_EQ(k->hover, 0.0) << "the first tick has no time step";
    k->tick(0.05);
    // Hover closes the gap to its target by 1 - exp(-14 dt): a 0.05 s step gives 1 - exp(-0.7),
    // about 0.5034.
    EXPECT_NEAR(k->hover, 1 - std::exp(-14 * 0.05), 1e-9);
    k->tick(5.0);
    // The gap of 4.95 s is limited to 0.1 s, so hover goes from 0.5034 to about 0.878 instead of
    // landing next to 1.
    EXPECT_NEAR(k->hover, 0.5034 + (1 - 0.5034) * (1 - std::exp(-1.4)), 1e-3) << "a long gap counts 0.1 s";

    model->motion = false;
    auto still = card({2, "c", {}, 1}, community_face(1, false));
    still->hovered = true;
    still->tick(0.0);
    EXPECT_DOUBLE_EQ(still->hover, 1.0);
    still->hovered = false;
    still->tick(0.01);
    EXPECT_DOUBLE_EQ(still->hover, 0.0);
}

TEST_F(Cards, SkeletonsPulseOnlyWithMotion) {
    ui::Skeleton s(*model);
    s.rect = {280, 100, 220, 164};
    EXPECT_FALSE(s.interactive());
    EXPECT_FALSE(s.press(at(300, 120)));
    model->now = 1.0;
    paint(s);
    ASSERT_EQ(r.calls.size(), 4u);
    // The phase is 4 × now minus x / 140, here 4 - 2 = 2 radians, so a skeleton's x shifts its
    // pulse. The sine of 2 is about 0.909, which makes the pulse 0.955 and the alpha about 0.0875.
    const double pulse = 0.5 * std::sin(4.0 - 280.0 / 140.0) + 0.5;
    EXPECT_NEAR(r.calls[1].color.a, 0.035 + 0.055 * pulse, 1e-9);
    EXPECT_DOUBLE_EQ(r.calls[1].rect.h, 100);
    const std::uint64_t a = hash_of(s);
    model->now = 1.1;
    EXPECT_NE(hash_of(s), a);

    model->motion = false;
    r.clear_all();
    paint(s);
    // Without motion the pulse is fixed at 0.4, an alpha of 0.057, and the hash stops following
    // the clock.
    EXPECT_NEAR(r.calls[1].color.a, 0.035 + 0.055 * 0.4, 1e-9);
    const std::uint64_t still = hash_of(s);
    model->now = 7.0;
    EXPECT_EQ(hash_of(s), still);
}

} // namespace
