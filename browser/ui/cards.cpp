/*
 * Paints the preset cards, the folder cards and the pulsing blank cards, and turns presses into
 * calls on the shared BrowserModel. A preset card's paint() lays the background, leaves the
 * content to the method for its mode, then adds the outline and the play button. The preview state
 * it shows is read back from the model, not kept in the card. A press on the play button sets
 * held, and release() or cancel() then stops the preview. tick() eases the hover value that the
 * painting and the hash use.
 */
#include "browser/ui/cards.h"

#include "browser/ui/browser_icons.h"
#include "browser/ui/browser_text.h"
#include "browser/ui/card_art.h"
#include "render/color_alpha.h"
#include "widgets/painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace velmorant::ui {

namespace {

constexpr double kCardRadius = 14.0;
constexpr double kHoverRate = 14.0;
constexpr double kSpinnerSweep = 4.2; // radians of the fetching spinner's arc
constexpr const char* kLoadedWord = "LOADED";
constexpr const char* kTrendingFirst = "#1 TRENDING";

Color black(double alpha) {
    return Color{0.0, 0.0, 0.0, alpha};
}

void draw_text(const Painter& p, double x, double baseline, const std::string& text, double size, bool bold,
               const Color& colour) {
    TextStyle style;
    style.size = size;
    style.weight = bold ? 1 : 0;
    style.color = colour;
    p.renderer.text(x, baseline, text.c_str(), style);
}

// Counts right to left from `edge`, downloads first, then likes; returns the edge left of both.
double paint_counts(const Painter& p, const CardFace& f, double edge, double baseline) {
    const Theme& theme = p.theme;
    // Both cursors refer to the local edge, so the likes start where the downloads ended. The
    // caller's own value is untouched and has to be updated from the result.
    paint_stat(StatCursor{edge, p, baseline}, f.downloads, "download", theme.text_dim, false);
    paint_stat(StatCursor{edge, p, baseline}, f.likes, "heart", f.liked ? theme.primary : theme.text_dim,
               f.liked);
    return edge;
}

} // namespace

PresetCard::PresetCard(BrowserModel& browser_model, BrowserEntry card_entry, CardFace card_face,
                       CardMode card_mode)
    : model(&browser_model), entry(std::move(card_entry)), face(std::move(card_face)), mode(card_mode) {}

// A preview is known by its id or by its file path. Zero and the empty path mean there is none of
// that kind and are ruled out first, or such a card would match a model value that is also zero or
// empty.
bool PresetCard::playing() const {
    return (face.preview_id != 0 && face.preview_id == model->playing_card) ||
           (!face.preview_path.empty() && face.preview_path == model->playing_file);
}

// Only a preview with an id can be pending; a card that has just a path never shows the spinner.
bool PresetCard::fetching() const {
    return face.preview_id != 0 && face.preview_id == model->preview_pending;
}

// Gives the left, top and radius of the button. paint_play() and press() both use it, so the disc
// and its hit area move together. In the list a radius of 16 set 44 px in from the right ends 12
// px before the card's edge.
PlayButton PresetCard::play_button() const {
    const Rect& r = rect;
    switch (mode) {
    case CardMode::list:
        return {r.x + r.w - 44.0, r.y + r.h / 2.0 - 16.0, 16.0};
    case CardMode::featured:
        return {r.x + r.w - 60.0, r.y + r.h - 60.0, 22.0};
    case CardMode::grid:
    default:
        return {r.x + r.w - 52.0, r.y + 60.0, 19.0};
    }
}

void PresetCard::paint(const Painter& p) {
    Renderer& renderer = p.renderer;
    const Theme& theme = p.theme;
    const Rect& r = rect;
    const bool playing_now = playing();
    const bool fetching_now = fetching();
    // The art takes -1 as no playhead and leaves its bars undimmed.
    const double progress = playing_now ? static_cast<double>(model->progress()) : -1.0;

    // Drawn before the card, so only a rim of 3 px stays visible around it; the radius of 17 is
    // the card's 14 plus that rim.
    if (face.selected)
        renderer.fill({r.x - 3.0, r.y - 3.0, r.w + 6.0, r.h + 6.0}, 17.0, with_alpha(theme.primary, 0.22));
    renderer.fill(r, kCardRadius, mix(theme.panel, theme.text, 0.045 + 0.05 * hover));

    switch (mode) {
    case CardMode::list:
        paint_list(p, progress);
        break;
    case CardMode::featured:
        paint_featured(p, progress);
        break;
    case CardMode::grid:
    default:
        paint_grid(p, progress);
        break;
    }

    // The outline follows the content so that the art cannot cover it.
    if (face.selected)
        renderer.stroke(r, kCardRadius, theme.primary, 2.0);
    else
        renderer.stroke(r, kCardRadius, with_alpha(theme.text, 0.09 + 0.22 * hover), 1.0);

    // The button goes on top of everything else. A featured card with a preview shows it all the
    // time, the other modes only while hovered, selected, playing or fetching.
    if (has_preview() &&
        (hovered || playing_now || fetching_now || face.selected || mode == CardMode::featured))
        paint_play(p, playing_now, fetching_now);
}

void PresetCard::paint_status(const Painter& p, double x, double baseline, double width) const {
    std::string status = face.subtitle;
    // A subtitle that begins with "by " is kept in front of the loaded word; any other one is
    // replaced by it.
    if (face.current)
        status = face.subtitle.rfind("by ", 0) == 0 ? face.subtitle + " · " + kLoadedWord : kLoadedWord;
    draw_text(p, x, baseline, fit_text(p, status, face.current, width, 10.0), 10.0, face.current,
              face.current ? p.theme.primary : p.theme.text_dim);
}

void PresetCard::paint_grid(const Painter& p, double progress) {
    const Theme& theme = p.theme;
    const Rect& r = rect;
    const Rect art{r.x + 6.0, r.y + 6.0, r.w - 12.0, 100.0};
    paint_card_art_layer(p, pooled_layer_id(layer), art, face.seed, face.peaks, 10.0, progress, hover);
    if (face.note >= 0)
        paint_tag_pill(p, browser_note_label(face.note), theme.primary, true, art.x + art.w - 6.0,
                       art.y + 6.0);
    if (!face.badge.empty()) {
        TextStyle badge_style;
        badge_style.size = 9.5;
        badge_style.weight = 1;
        // paint_tag_pill places a pill by its right edge, so the text is measured first to put the
        // left edge 6 px inside the art. Size and weight must match the pill's own, and the 14 is
        // its padding.
        const double tw = p.renderer.text_width(face.badge.c_str(), badge_style);
        paint_tag_pill(p, face.badge, theme.secondary, false, art.x + 6.0 + tw + 14.0, art.y + art.h - 24.0);
    }
    draw_text(p, r.x + 12.0, r.y + 128.0, fit_text(p, face.title, true, r.w - 24.0, 13.0), 13.0, true,
              theme.text);
    // The counts come first because the status gets what they leave, less a gap of 6 px.
    const double edge = paint_counts(p, face, r.x + r.w - 12.0, r.y + 148.0);
    paint_status(p, r.x + 12.0, r.y + 148.0, edge - r.x - 18.0);
}

void PresetCard::paint_list(const Painter& p, double progress) {
    const Theme& theme = p.theme;
    const Rect& r = rect;
    paint_card_art_layer(p, pooled_layer_id(layer), {r.x + 5.0, r.y + 5.0, 112.0, r.h - 10.0}, face.seed,
                         face.peaks, 9.0, progress, hover);
    // A card with a preview keeps its pills and counts clear of the play button, drawn or not.
    const double right = has_preview() ? r.x + r.w - 56.0 : r.x + r.w - 12.0;
    if (face.note >= 0)
        paint_tag_pill(p, browser_note_label(face.note), theme.primary, true, right, r.y + r.h / 2.0 - 9.0);
    // The 62 px for the note pill are kept free even without a note, so the counts do not shift
    // with it.
    double edge = paint_counts(p, face, right - 62.0, r.y + r.h / 2.0 + 4.0);
    if (!face.badge.empty()) {
        const double pw = paint_tag_pill(p, face.badge, theme.secondary, false, edge, r.y + r.h / 2.0 - 9.0);
        edge -= pw + 12.0;
    }
    // The text starts 130 px in and ends 6 px before the counts or the badge: an edge 300 px in
    // leaves 164. The width never falls below 40.
    const double tw = std::max(edge - r.x - 136.0, 40.0);
    draw_text(p, r.x + 130.0, r.y + 23.0, fit_text(p, face.title, true, tw, 13.0), 13.0, true, theme.text);
    paint_status(p, r.x + 130.0, r.y + 41.0, tw);
}

void PresetCard::paint_featured(const Painter& p, double progress) {
    const Theme& theme = p.theme;
    const Rect& r = rect;
    const Rect a{r.x + 6.0, r.y + 6.0, r.w - 12.0, r.h - 12.0};
    const auto [c1, c2] = card_colors(p, face.seed);
    p.renderer.gradient(a, 11.0, mix(theme.background, c1, 0.36), mix(theme.background, c2, 0.14));
    // The art takes the right 58 percent of the inner area, and the title, subtitle and counts
    // keep to the left of it.
    const Rect art{a.x + 0.42 * a.w, a.y + 10.0, 0.58 * a.w - 10.0, a.h - 20.0};
    paint_card_art_layer(p, pooled_layer_id(layer), art, face.seed, face.peaks, 9.0, progress, hover);
    draw_text(p, r.x + 22.0, r.y + 32.0, kTrendingFirst, 10.0, true, c1);
    // The text starts 22 px in, so this width leaves 18 px before the art.
    const double w1 = art.x - r.x - 40.0;
    draw_text(p, r.x + 22.0, r.y + 66.0, fit_text(p, face.title, true, w1, 24.0), 24.0, true, theme.text);
    draw_text(p, r.x + 22.0, r.y + 88.0, fit_text(p, face.subtitle, false, w1, 11.0), 11.0, false,
              theme.text_dim);
    paint_counts(p, face, art.x - 14.0, r.y + r.h - 37.0);
    if (face.note >= 0)
        paint_tag_pill(p, browser_note_label(face.note), theme.primary, true, r.x + r.w - 22.0, r.y + 22.0);
}

void PresetCard::paint_play(const Painter& p, bool playing_now, bool fetching_now) const {
    Renderer& renderer = p.renderer;
    const Theme& theme = p.theme;
    const PlayButton b = play_button();
    const double cx = b.left + b.radius;
    const double cy = b.top + b.radius;
    renderer.circle(cx, cy, b.radius + 3.0, black(0.4));
    const Color disc = playing_now ? theme.text : theme.primary;
    const Color glyph = playing_now ? theme.background : theme.on_primary;
    renderer.circle(cx, cy, b.radius, disc);
    if (fetching_now) {
        // The arc turns at 5 radians a second, about 1.26 s a turn. With motion off it stands
        // still at angle 0.
        const double start = model->motion ? std::fmod(5.0 * model->now, 2.0 * std::numbers::pi) : 0.0;
        renderer.arc(cx, cy, b.radius / 2.0, start, start + kSpinnerSweep, glyph, 2.2);
    } else if (playing_now) {
        paint_icon(p, "stop", glyph, false, cx, cy, 0.72 * b.radius);
    } else {
        paint_icon(p, "play", glyph, false, cx + 1.5, cy, 0.72 * b.radius);
    }
}

void PresetCard::hash(Hash& h) const {
    h.text(face.title);
    h.i32(face.likes);
    h.flag(face.liked);
    h.flag(face.selected);
    h.flag(face.current);
    h.text(face.badge);
    h.u64(face.peaks.size());
    h.flag(hovered);
    // Hover is cut to hundredths and progress to five-hundredths, so changes too small for a step
    // leave the hash alone.
    h.i32(static_cast<std::int32_t>(100.0 * hover));
    if (playing()) h.i32(static_cast<std::int32_t>(500.0 * static_cast<double>(model->progress())));
    // While fetching, the value steps 20 times a second: 2.04 s gives 40 and 2.06 s gives 41. The
    // signed cast comes first because converting a negative double straight to an unsigned type is
    // undefined.
    if (fetching()) h.u64(static_cast<std::uint64_t>(static_cast<std::int64_t>(20.0 * model->now)));
}

void PresetCard::tick(double now) {
    // A negative last_tick marks the first call, which moves nothing. The cap of 0.1 s keeps a
    // long pause from finishing the fade in one jump: it covers about 75 percent of the way at
    // most.
    const double dt = last_tick < 0.0 ? 0.0 : std::min(0.1, now - last_tick);
    last_tick = now;
    const double target = hovered ? 1.0 : 0.0;
    // Each step closes a share of the gap that depends on the elapsed time, about 21 percent at 60
    // ticks a second, so the fade lasts equally long at other rates. Within 0.01 it snaps to the
    // target, as the curve alone would not reach it. With motion off it jumps there at once.
    if (model->motion && std::abs(target - hover) >= 0.01)
        hover += (target - hover) * (1.0 - std::exp(-kHoverRate * dt));
    else
        hover = target;
}

// Returns true when the press was used; buttons other than the primary one are left alone.
bool PresetCard::press(const MouseEvent& event) {
    if (event.button != MouseButton::primary) return false;
    if (has_preview()) {
        // The play button is tested before the clicks are counted, so a quick second press on it
        // previews again and does not activate the entry. The hit area is the square around the
        // disc, and it answers whether or not the disc is drawn.
        const PlayButton b = play_button();
        if (event.x >= b.left && event.x < b.left + 2.0 * b.radius && event.y >= b.top &&
            event.y < b.top + 2.0 * b.radius) {
            model->select(entry);
            // Marks the preview as this card's own, to be stopped when the button comes up.
            held = true;
            if (face.preview_id != 0)
                model->hold_preview(face.preview_id);
            else
                model->hold_preview_file(face.preview_path);
            return true;
        }
    }
    // An entry of kind 1 is activated by a single click, and a double click also closes the
    // browser. Other kinds are selected by a single click and activated by a double one.
    if (event.clicks >= 2) {
        model->activate(entry);
        if (entry.kind == 1) model->host.browser_close();
    } else if (entry.kind == 1) {
        model->activate(entry);
    } else {
        model->select(entry);
    }
    return true;
}

void PresetCard::release(const MouseEvent&) {
    // Without this test, letting go after an ordinary click would stop a preview this card did not
    // start.
    if (!held) return;
    held = false;
    model->stop_preview();
}

// Ends a held press as release() does, and drops the hover as well, so the next ticks fade the
// highlight out.
void PresetCard::cancel() {
    hovered = false;
    if (!held) return;
    held = false;
    model->stop_preview();
}

FolderCard::FolderCard(BrowserModel& browser_model, BrowserEntry folder_entry, int files, bool is_selected)
    : model(&browser_model), entry(std::move(folder_entry)), count(files), selected(is_selected) {}

void FolderCard::paint(const Painter& p) {
    Renderer& renderer = p.renderer;
    const Theme& theme = p.theme;
    const Rect& r = rect;
    // Folder cards have no tick() here and switch between two fixed shades, without a fade.
    renderer.fill(r, kCardRadius, mix(theme.panel, theme.text, hovered ? 0.11 : 0.055));
    if (selected)
        renderer.stroke(r, kCardRadius, theme.primary, 2.0);
    else
        renderer.stroke(r, kCardRadius, with_alpha(theme.text, hovered ? 0.3 : 0.1), 1.0);
    paint_icon(p, "folder", theme.secondary, false, r.x + 26.0, r.y + r.h / 2.0, 20.0);
    draw_text(p, r.x + 48.0, r.y + r.h / 2.0 - 2.0, fit_text(p, entry.name, true, r.w - 60.0, 12.5), 12.5,
              true, theme.text);
    draw_text(p, r.x + 48.0, r.y + r.h / 2.0 + 14.0,
              std::to_string(count) + (count == 1 ? " preset" : " presets"), 9.5, false, theme.text_dim);
}

void FolderCard::hash(Hash& h) const {
    h.text(entry.name);
    h.flag(selected);
    h.flag(hovered);
}

// One primary click is enough to activate a folder; there is no separate selecting step.
bool FolderCard::press(const MouseEvent& event) {
    if (event.button != MouseButton::primary) return false;
    model->activate(entry);
    return true;
}

Skeleton::Skeleton(BrowserModel& browser_model) : model(&browser_model) {}

void Skeleton::paint(const Painter& p) {
    Renderer& renderer = p.renderer;
    const Color text = p.theme.text;
    const Rect& r = rect;
    // The x term lets the pulse travel across the columns.
    const double pulse = model->motion ? 0.5 * std::sin(4.0 * model->now - r.x / 140.0) + 0.5 : 0.4;
    renderer.fill(r, kCardRadius, with_alpha(text, 0.035));
    // The pulse runs from 0 to 1 about every 1.57 s, or rests at 0.4 with motion off. The block
    // keeps 64 px free for the two bars below: a card 160 px high gets one of 96, and a very low
    // card still gets 8.
    renderer.fill({r.x + 6.0, r.y + 6.0, r.w - 12.0, std::max(r.h - 64.0, 8.0)}, 10.0,
                  with_alpha(text, 0.035 + 0.055 * pulse));
    renderer.fill({r.x + 12.0, r.y + r.h - 40.0, 0.55 * r.w, 12.0}, 6.0,
                  with_alpha(text, 0.05 + 0.05 * pulse));
    renderer.fill({r.x + 12.0, r.y + r.h - 19.0, 0.35 * r.w, 9.0}, 4.0,
                  with_alpha(text, 0.04 + 0.04 * pulse));
}

void Skeleton::hash(Hash& h) const {
    // Steps 20 times a second while the pulse moves. With motion off nothing is added, so the hash
    // stays constant.
    if (model->motion) h.u64(static_cast<std::uint64_t>(static_cast<std::int64_t>(20.0 * model->now)));
}

} // namespace velmorant::ui
