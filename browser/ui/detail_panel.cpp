// The detail panel of a selected community card: a scrolling stack of its art, texts and every
// action that applies to it, each only calling the model.
#include "browser/ui/detail_panel.h"

#include "browser/ui/browser_icons.h"
#include "browser/ui/browser_text.h"
#include "browser/ui/card_art.h"
#include "browser/ui/grid.h"
#include "browser/ui/label.h"
#include "browser/ui/preset_browser.h"
#include "render/color_alpha.h"
#include "widgets/painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace velmorant::ui {

namespace {

// Semitones above C of the seven white keys, C to B. NoteKeys indexes it with the key's place in
// its octave and derives a black key as the white key on its left plus one.
constexpr int kWhiteSteps[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr double kSpinnerSweep = 4.2;
constexpr double kTextSize = 11.0;
constexpr double kLineHeight = 17.0;

// Explains to the owner why a card is not public. build_detail calls it for the user's own cards
// that are not published, so there is no text for that state; a state without a case of its own
// falls through to the unpublished wording.
std::string status_text(const community::Card& card) {
    if (card.state == "processing") return "The preview is being rendered. This list updates by itself.";
    if (card.state == "failed") return "Not published: " + card.failure;
    if (card.state == "hidden") return "A moderator hid this preset.";
    if (card.state == "private") {
        if (card.folder.empty()) return "Private: kept in your library.";
        return "Private: kept in your library, in \"" + card.folder + "\".";
    }
    return "Unpublished: only you can see it.";
}

// The owner's state action: UNPUBLISH, REPUBLISH or RETRY; null for states without one.
const char* state_route(const std::string& state) {
    if (state == "published") return "unpublish";
    if (state == "unpublished") return "republish";
    if (state == "failed") return "retry";
    return nullptr;
}

// Shifts ASCII lower-case letters and copies other bytes as they are, which is enough for the
// routes of state_route: "retry" becomes "RETRY". The route must not be null.
std::string upper(const char* route) {
    std::string out = route;
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

} // namespace

DetailArt::DetailArt(BrowserModel& browser_model, community::Card shown)
    : model(browser_model), card(std::move(shown)) {}

DetailArt::~DetailArt() = default;

void DetailArt::paint(const Painter& p) {
    const Theme& theme = p.theme;
    const Rect& r = rect;
    const bool playing = card.id == model.playing_card;
    // Minus one tells the art that this card is not playing, as distinct from 0.0, a preview at
    // its very start.
    const double progress = playing ? static_cast<double>(model.progress()) : -1.0;
    paint_card_art(p, r, card.title + card.creator, card.peaks, 14.0, progress, hovered ? 1.0 : 0.0);
    // The same test guards press() and interactive(), so the disc appears exactly when a press can
    // play something.
    if (!card.peaks.empty()) {
        const double cx = r.x + r.w - 40.0;
        const double cy = r.y + r.h - 34.0;
        p.renderer.circle(cx, cy, 25.0, Color{0.0, 0.0, 0.0, 0.45});
        p.renderer.circle(cx, cy, 22.0, playing ? theme.text : theme.primary);
        const Color symbol = playing ? theme.background : theme.on_primary;
        // Tested before the playing state, so a card that is both pending and playing shows the
        // spinner.
        if (card.id == model.preview_pending) {
            // The angle grows by 5 radians a second, one turn in about 1.26 seconds. With motion
            // off the arc is drawn at a fixed angle.
            const double a = model.motion ? std::fmod(5.0 * model.now, 2.0 * std::numbers::pi) : 0.0;
            p.renderer.arc(cx, cy, 7.0, a, a + kSpinnerSweep, symbol, 2.2);
        } else if (playing) {
            paint_icon(p, "stop", symbol, false, cx, cy, 16.0);
        } else {
            paint_icon(p, "play", symbol, false, cx + 2.0, cy, 16.0);
        }
    }
    p.renderer.stroke(r, 14.0, with_alpha(theme.text, 0.14), 1.0);
}

void DetailArt::hash(Hash& h) const {
    h.flag(hovered);
    // Fed in just while this card plays, so other cards' playback does not redraw the art. A
    // progress of 0.25 hashes as 125.
    if (card.id == model.playing_card) h.i32(static_cast<std::int32_t>(model.progress() * 500.0f));
    if (card.id == model.preview_pending)
        h.u64(static_cast<std::uint64_t>(static_cast<std::int64_t>(20.0 * model.now)));
}

bool DetailArt::press(const MouseEvent& event) {
    if (event.button != MouseButton::primary || card.peaks.empty()) return false;
    held = true;
    // The preview lasts as long as the press: held records that this widget started it, and
    // release() or cancel() stops it.
    model.hold_preview(card.id);
    return true;
}

void DetailArt::release(const MouseEvent&) {
    // Without the flag, a release that did not follow a press here would stop a preview started
    // elsewhere, such as by the HOLD TO PLAY chip.
    if (!held) return;
    held = false;
    model.stop_preview();
}

void DetailArt::cancel() {
    // An abandoned press has to stop the sound too, as no release may follow. Clearing the flag
    // keeps the stop from being sent twice.
    if (held) {
        held = false;
        model.stop_preview();
    }
    hovered = false;
}

int note_keys_start(int note) {
    const int base = 12 * (note / 12);
    // Keeps the note near the middle of the 24 semitones shown: 60 gives a start of 48 and sits 12
    // above it, 66 gives 60 and sits 6 above it. At the edges the clamps win: 3 starts at 0, and
    // 127 starts at 96, whose last key is 119, so it is not marked.
    if (note % 12 > 5) return std::min(base, 96);
    return std::min(std::max(base - 12, 0), 96);
}

NoteKeys::~NoteKeys() = default;

void NoteKeys::paint(const Painter& p) {
    const Theme& theme = p.theme;
    const Rect& r = rect;
    const int start = note_keys_start(note);
    const double k = r.w / 14.0;
    for (int i = 0; i < 14; ++i) {
        // With a start of 48, i = 9 is the third white key of the second octave: 48 + 12 + 4 = 64.
        const int key = start + 12 * (i / 7) + kWhiteSteps[i % 7];
        p.renderer.fill({r.x + i * k, r.y, k - 1.5, r.h}, 3.0,
                        key == note ? theme.primary : mix(theme.panel, theme.text, 0.82));
    }
    // The black keys come in a second pass because they overlap the white keys on both sides and
    // must lie on top of them.
    for (int j = 0; j < 14; ++j) {
        // No black key follows the third and seventh white keys, E and B.
        if (j % 7 == 2 || j % 7 == 6) continue;
        const int key = start + 12 * (j / 7) + kWhiteSteps[j % 7] + 1;
        // Places the key across the border between two white keys. With k = 20 the first one runs
        // from 13.6 to 26, around the border at 20.
        const double x = r.x + (j + 1) * k - 0.32 * k;
        const double h = 0.6 * r.h;
        // A margin of one pixel in the panel colour, painted first, separates the black key from
        // the white ones.
        p.renderer.fill({x - 1.0, r.y - 1.0, 0.62 * k + 2.0, h + 2.0}, 3.0, theme.panel);
        p.renderer.fill({x, r.y, 0.62 * k, h}, 2.0,
                        key == note ? theme.primary : mix(theme.background, theme.text, 0.12));
    }
}

// Builds the panel's rows from top to bottom; the order of the row() calls is the order on screen.
// The chips' functions outlive this call, so they capture the model pointer, the id and the
// strings by value and never the card reference. The local helpers capture the stack by reference
// and must not be stored in a chip.
void PresetBrowser::build_detail(const Rect& area, const community::Card& card) {
    BrowserModel* const m = &model;
    const long long card_id = card.id;
    const double wrap_width = area.w - 14.0;
    const bool published = card.state == "published";

    Stack& stack = add<Stack>(editor, "browser.detail." + std::to_string(card.id));
    using Cells = std::vector<std::pair<Component*, double>>;
    // The pairs hold a component and its weight in the row. The stack creates the components
    // through add, so the cells carry plain pointers to them.
    auto row = [&stack](double height, double gap, Cells cells) {
        stack.rows.push_back(StackRow{height, gap, std::move(cells)});
    };
    auto add_label = [&stack](std::string text, double size, bool bold, int tone) -> Component* {
        return &stack.add<Label>(std::move(text), size, bold, tone, std::uint8_t{0});
    };
    auto add_chip = [&stack](std::string label, std::function<void()> action, Look look, std::string icon,
                             bool on) -> Chip& {
        return stack.add<Chip>(std::move(label), std::move(action), look, std::move(icon), on);
    };
    auto add_detail_chip = [&add_chip](const std::string& name, std::string label,
                                       std::function<void()> action, Look look,
                                       std::string icon) -> Component* {
        Chip& chip = add_chip(std::move(label), std::move(action), look, std::move(icon), false);
        chip.id = "browser.detail." + name;
        return &chip;
    };
    // Wraps the text here rather than while painting, because the row's height must be known when
    // it is pushed: three lines take 3 * 17 + 4 = 55.
    auto add_paragraph = [&stack, &row, wrap_width](const std::string& text, int tone, double gap) {
        std::vector<std::string> lines = wrap_text(text, wrap_width, kTextSize);
        const double height = kLineHeight * static_cast<double>(lines.size()) + 4.0;
        row(height, gap, {{&stack.add<Paragraph>(std::move(lines), tone), 1.0}});
    };

    DetailArt& art = stack.add<DetailArt>(model, card);
    art.id = "browser.detail.art";
    row(150.0, 12.0, {{&art, 1.0}});

    row(28.0, 2.0,
        {{add_label(card.title, 18.0, true, 0), 7.5},
         {add_detail_chip(
              "close", "", [m] { m->clear_selection(); }, Look::quiet, "close"),
          1.0}});

    // Copied for the function below, which runs long after this call has returned.
    const std::string creator = card.creator;
    row(26.0, 4.0,
        {{add_detail_chip(
              "creator", "by " + card.creator, [m, creator] { m->show_creator(creator); }, Look::quiet,
              "user"),
          1.0}});

    std::string counts =
        std::to_string(card.likes) + " likes    " + std::to_string(card.downloads) + " downloads";
    if (!card.published.empty()) counts += "    " + card.published;
    row(18.0, 10.0, {{add_label(std::move(counts), 10.0, false, 1), 1.0}});

    // Created without an action, which leaves it disabled. The cast is valid because
    // add_detail_chip makes a Chip and returns it as its base.
    Chip& hold = static_cast<Chip&>(*add_detail_chip("preview", "HOLD TO PLAY", {}, Look::outline, "play"));
    // Both functions are set together: the press starts the preview and the end of the press stops
    // it. A card without peaks keeps the chip greyed out, in line with the art, which then ignores
    // presses.
    if (!card.peaks.empty()) {
        hold.action = [m, card_id] { m->hold_preview(card_id); };
        hold.on_release = [m] { m->stop_preview(); };
    }
    row(36.0, 8.0,
        {{&hold, 1.0},
         {add_detail_chip(
              "load", "LOAD", [m, card_id] { m->load(card_id); }, Look::primary, ""),
          1.0}});

    row(34.0, 8.0,
        {{add_detail_chip(
              "save", "SAVE LOCALLY", [m, card_id] { m->save_locally(card_id); }, Look::outline, "download"),
          1.0}});

    // Likes and favorites are offered for published cards, whoever owns them.
    if (published) {
        Chip& like = add_chip(
            card.liked ? "LIKED" : "LIKE", [m, card_id] { m->like(card_id); }, Look::outline, "heart",
            card.liked);
        like.id = "browser.detail.like";
        Chip& favorite = add_chip(
            card.favorited ? "FAVORITED" : "FAVORITE", [m, card_id] { m->favorite(card_id); }, Look::outline,
            "star", card.favorited);
        favorite.id = "browser.detail.favorite";
        row(34.0, 12.0, {{&like, 1.0}, {&favorite, 1.0}});
    }

    if (!published && card.mine) add_paragraph(status_text(card), 2, 8.0);

    const std::string tempo =
        card.bpm > 0 ? "RECOMMENDED    " + std::to_string(card.bpm) + " BPM" : std::string();
    // Without an ideal note the tempo gets a row of its own; otherwise it shares the note's row
    // below. With neither, no row is added.
    if (card.ideal_note < 0 && !tempo.empty()) row(18.0, 10.0, {{add_label(tempo, 10.0, true, 2), 1.0}});
    if (card.ideal_note >= 0) {
        // The tempo label is added even when its text is empty, so the note label keeps the same
        // half of the row with or without a tempo.
        row(18.0, 4.0,
            {{add_label("IDEAL NOTE    " + browser_note_label(card.ideal_note), 10.0, true, 2), 1.0},
             {add_label(tempo, 10.0, true, 2), 1.0}});
        NoteKeys& keys = stack.add<NoteKeys>(card.ideal_note);
        keys.id = "browser.detail.keys";
        row(46.0, 12.0, {{&keys, 1.0}});
    }

    if (!card.description.empty()) add_paragraph(card.description, 0, 10.0);

    Cells group;
    for (std::size_t i = 0; i < card.tags.size(); ++i) {
        // A copy for the function, which first switches to the newest feed and then sets the tag
        // filter on it.
        const std::string tag = card.tags[i];
        group.emplace_back(add_detail_chip(
                               "tag." + std::to_string(i), "#" + tag,
                               [m, tag] {
                                   m->show_feed(community::Feed::newest);
                                   m->set_tag(tag);
                               },
                               Look::outline, ""),
                           1.0);
        // Three tags fill a row. The vector was moved from, so it is cleared to give it a known
        // empty state before the next tag.
        if (group.size() == 3) row(24.0, 6.0, std::move(group)), group.clear();
    }
    // Pads the last row with blank components to three cells, so its chips match those above. Four
    // tags give one full row, then one chip and two blanks.
    if (!group.empty()) {
        while (group.size() < 3) group.emplace_back(&stack.add<Component>(), 1.0);
        row(24.0, 6.0, std::move(group));
    }

    if (card.mine) {
        Cells owner;
        owner.emplace_back(
            add_detail_chip(
                "edit", "EDIT", [m, card_id] { m->open_form(Form::edit, card_id); }, Look::outline, ""),
            1.0);
        // state_route has no entry for a private card, so this case and the state chip below
        // exclude each other and the row holds at most four chips.
        if (card.state == "private") {
            owner.emplace_back(
                add_detail_chip(
                    "move", "MOVE", [m, card_id] { m->move_to_folder(card_id); }, Look::outline, "folder"),
                1.0);
            owner.emplace_back(
                add_detail_chip(
                    "sharecopy", "SHARE", [m, card_id] { m->share_copy(card_id); }, Look::outline, ""),
                1.0);
        }
        // Null means that the state offers no action, as for processing, hidden and private cards;
        // the chip is then left out. The route serves twice, in capitals as the caption and
        // unchanged as the argument of the call.
        if (const char* route = state_route(card.state)) {
            const std::string how = route;
            owner.emplace_back(
                add_detail_chip(
                    "state", upper(route), [m, card_id, how] { m->change(card_id, how); }, Look::outline, ""),
                1.3);
        }
        owner.emplace_back(add_detail_chip(
                               "delete", "DELETE", [m, card_id] { m->remove(card_id); }, Look::accent, ""),
                           1.0);
        row(32.0, 8.0, std::move(owner));
    }

    // The web page and the link are offered for published cards alone, and REPORT for those of
    // other users.
    if (published) {
        row(30.0, 6.0,
            {{add_detail_chip(
                  "web", "WEB PAGE", [m, card_id] { m->open_web(card_id); }, Look::quiet, ""),
              1.0},
             {add_detail_chip(
                  "copy", "COPY LINK", [m, card_id] { m->copy_link(card_id); }, Look::quiet, ""),
              1.0}});
        if (!card.mine)
            row(28.0, 8.0,
                {{add_detail_chip(
                      "report", "REPORT", [m, card_id] { m->report(card_id); }, Look::quiet, ""),
                  1.0}});
    }

    // Placed last, once the rows are complete, as the area and the rows are what the layout works
    // from.
    stack.rect = area;
    stack.place();
    stack.id = "browser.detail";
}

} // namespace velmorant::ui
