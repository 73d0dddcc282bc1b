/*
 * Builds, drives and draws a floating panel that edits one link of a modulation source while the
 * sound follows along. The constructor snapshots the source's links, and edits collect as drafts
 * keyed by target id; neither is written back into the other. `working` merges the two, and
 * previews, DONE and REMOVE send that merged set through the model, while CANCEL sends the
 * snapshot. The range text, the note and the lit buttons are computed from the same drafts and the
 * model's patch when asked for. Controls do nothing until `refresh` has bound them, which the
 * constructor, `begin`, `select` and each tick of an open popover do. The first of DONE, REMOVE or
 * CANCEL sets `outcome`, and later ones send nothing.
 */
#include "pages/linking/link_popover.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

#include "model/edit.h"
#include "model/envelope.h"
#include "model/rack_edit.h"
#include "pages/linking/destination.h"
#include "pages/linking/source_links.h"
#include "render/color_alpha.h"
#include "widgets/decimal_text.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr double kWidth = 260.0;
constexpr double kHeight = 188.0;           // one target id
constexpr double kHeightWithParams = 220.0; // an EQ band: a row of parameter buttons more
constexpr double kMargin = 6.0;             // kept clear of the window's edges
constexpr double kBeside = 18.0;            // from the clicked point to the panel's near edge
constexpr double kAbove = 40.0;             // the panel's top above the clicked point
// A button plus a gap of 5. Three columns take 2 * 79 + 74 = 232, which leaves 14 on either side
// of a panel 260 wide.
constexpr double kColumn = 79.0;
constexpr double kButtonW = 74.0;
constexpr double kRadius = 14.0;
constexpr double kAppearSeconds = 0.12;
constexpr double kRise = 8.0; // the panel rises this far while it appears
// The largest strength a band gain link can be given here; links of other kinds stop at 1.
constexpr float kBandGainScale = 4.0f;
constexpr char const* kRangeJoin = "   to   ";

// Destination kinds, as `destination_of` reports them.
constexpr std::uint8_t kBandGain = 0;
constexpr std::uint8_t kBandFreq = 1;
constexpr std::uint8_t kBandQ = 2;
constexpr std::uint8_t kOscLevel = 4;

// Finds the first route to `id`, or -1. The count is clamped first, so a value out of range cannot
// run the loop past the set.
int route_index(EnvLinks const& links, int id) {
    int const count = std::clamp(links.count, 0, kLinksPerSet);
    for (int i = 0; i < count; ++i)
        if (links.routes[std::size_t(i)].target == id) return i;
    return -1;
}

// A draft rewrites its route whole: the offset, curve and range mode the link inspector may have
// set are reset.
RouteData draft_route(int source, int id, LinkPopover::Draft const& d) {
    RouteData r;
    r.source = source;
    r.target = id;
    // Only DOWN is stored as a negative depth. CENTER keeps a positive one and is told from UP by
    // the bipolar flag: strength 0.25 gives 0.25, -0.25, and 0.25 with bipolar 1. `draft` reads a
    // route back by the same rule.
    r.depth = d.mode == LinkMode::DOWN ? -d.strength : d.strength;
    r.bipolar = d.mode == LinkMode::CENTER ? 1 : 0;
    return r;
}

// Replaces the link to `id` in place, else adds it while fewer than four are held.
void place(EnvLinks& links, RouteData const& route) {
    // When the set is full and holds no link to this target, the route is dropped without a sign.
    // `full` relies on that to find out that the target has no room.
    int const at = route_index(links, route.target);
    if (at >= 0)
        links.routes[std::size_t(at)] = route;
    else if (links.count < kLinksPerSet)
        links.routes[std::size_t(links.count++)] = route;
}

// Starting strength of a link that does not exist yet. By the formulas in `band_end_text`, 0.5 is
// 12 dB of gain, 0.2 is one octave of frequency and the default 0.25 doubles Q; for an oscillator
// level, 1 spans 0 to 100 %.
float default_strength(std::uint8_t kind) {
    switch (kind) {
    case kOscLevel:
        return 1.0f;
    case kBandGain:
        return 0.5f;
    case kBandFreq:
        return 0.2f;
    default:
        return 0.25f;
    }
}

std::string percent_text(double fraction) {
    return decimal_text(100.0 * fraction, 0) + " %";
}

// Formats the value a band parameter reaches when the link contributes `v`. Gain moves 24 dB per
// unit, frequency five octaves and Q four doublings, each clamped to its limits. `gain_range` must
// not be negative, or the bounds of the gain clamp would be reversed.
std::string band_end_text(std::uint8_t kind, BandData const& band, double gain_range, double v) {
    if (kind == kBandGain) {
        std::string const text =
            decimal_text(std::clamp(double{band.gain} + 24.0 * v, -gain_range, gain_range), 1);
        // The sign is judged from the formatted text, not from the number, so a plus is added just
        // when the text has no minus of its own.
        std::string out = text[0] == '-' ? "" : "+";
        out += text;
        out += " dB";
        return out;
    }
    if (kind == kBandFreq) {
        // The inner clamp bounds the exponent so that `exp2` stays finite for an extreme strength;
        // the outer one keeps the result audible. A band at 1000 Hz with v = 0.2 gives 1000 * 2^1
        // = 2000 Hz, shown in kHz.
        double const hz =
            std::clamp(double{band.freq} * std::exp2(std::clamp(5.0 * v, -20.0, 20.0)), 20.0, 20000.0);
        return hz < 1000.0 ? decimal_text(hz, 0) + " Hz" : decimal_text(hz / 1000.0, 2) + " kHz";
    }
    // Reached for Q alone, since `range_text` passes only the three band kinds.
    return "Q " +
           decimal_text(std::clamp(double{band.q} * std::exp2(std::clamp(4.0 * v, -16.0, 16.0)), 0.05, 64.0),
                        2);
}

std::string signed_strength_text(Destination const& d, double v) {
    // The sign is written here and `strength_text` gets the magnitude. Zero takes a plus, and so
    // does the negative zero that a DOWN link of strength 0 produces.
    std::string text(1, v >= 0.0 ? '+' : '-');
    text += strength_text(d, static_cast<float>(std::abs(v)));
    return text;
}

} // namespace

// A mode button draws a sketch of its direction over its label.
class ModeButton : public Button {
public:
    ModeButton(std::string caption, int link_mode) : Button(std::move(caption)), mode(link_mode) {}

    void paint(Painter const& painter) override;

    int mode; // a LinkMode
};

void ModeButton::paint(Painter const& painter) {
    ButtonState const s = state();
    painter.button_body(rect, s, 0, 1.0);
    Theme const& theme = painter.theme;
    Color const c = s == ButtonState::on    ? theme.on_primary
                    : s == ButtonState::off ? theme.text_faint
                                            : theme.text;
    double const cx = rect.x + rect.w / 2.0;
    auto const m = static_cast<LinkMode>(mode);
    // Screen y grows downwards, so the baseline shifts with the direction to keep the curve clear
    // of the label. UP bows from 12.5 up to 6, DOWN from 6.5 down to 13, and CENTER swings 4.5
    // either side of 9.5.
    double const by = rect.y + (m == LinkMode::UP ? 12.5 : m == LinkMode::DOWN ? 6.5 : 9.5);
    painter.renderer.fill({cx - 15.0, by - 0.5, 30.0, 1.0}, 0.0, with_alpha(c, c.a * 0.45));
    std::array<Point, 25> sketch;
    for (int i = 0; i < 25; ++i) {
        // Dividing 25 points by 24.0 puts the first at t = 0 and the last at t = 1, so the curve
        // starts and ends on the baseline. UP and DOWN are half a sine, CENTER a full one.
        double const t = i / 24.0;
        double const d = m == LinkMode::UP     ? -6.5 * std::sin(std::numbers::pi * t)
                         : m == LinkMode::DOWN ? 6.5 * std::sin(std::numbers::pi * t)
                                               : -4.5 * std::sin(2.0 * std::numbers::pi * t);
        sketch[std::size_t(i)] = {cx - 15.0 + 30.0 * t, by + d};
    }
    painter.renderer.polyline(sketch.data(), sketch.size(), c, 1.6);
    TextStyle style;
    style.size = 8.5;
    style.weight = 1;
    style.align = 1;
    style.color = c;
    painter.renderer.text(cx, rect.y + rect.h - 5.0, label.c_str(), style);
}

// Takes the snapshot of the source's links before anything is sent, lays out the panel and creates
// its children. The callbacks hold `this`, so the popover must stay at its address while its
// children live.
LinkPopover::LinkPopover(EditorModel& editor_model, int linked_source, LinkChoice link_choice,
                         int link_target, double x, double y, Size window, double now)
    : model(editor_model), source(linked_source), choice(std::move(link_choice)), target(link_target),
      initial_links(source_links(editor_model.preset(), linked_source)), last_tick(now) {
    id = "popover";
    bool const with_params = choice.targets.size() >= 2;
    double const height = with_params ? kHeightWithParams : kHeight;
    double left = x + kBeside;
    // Flips to the left of the click when the right side lacks room. In a window 800 wide, a click
    // at 600 would end at 878, past 794, so the panel starts at 600 - 18 - 260 = 322.
    if (left + kWidth > window.width - kMargin) left = x - kBeside - kWidth;
    // The inner `max` keeps the clamp's bounds in order when the window is narrower than the
    // panel, which then sits at the margin. The top edge is handled the same way.
    left = std::floor(std::clamp(left, kMargin, std::max(kMargin, window.width - kMargin - kWidth)));
    double const top =
        std::floor(std::clamp(y - kAbove, kMargin, std::max(kMargin, window.height - kMargin - height)));
    rect = {left, top, kWidth, height};

    double const cx = left + 14.0;
    double cy = top + 32.0;
    if (with_params) {
        Patch const& patch = model.preset();
        // The row has space for three columns, so further targets get no button.
        std::size_t const shown = std::min<std::size_t>(choice.targets.size(), 3);
        for (std::size_t k = 0; k < shown; ++k) {
            int const param_id = choice.targets[k];
            std::uint8_t const kind = destination_of(patch, param_id).kind;
            Button& button = add<Button>(kind == kBandGain ? "GAIN" : kind == kBandFreq ? "FREQ" : "Q");
            button.id = "popover.param" + std::to_string(k);
            button.rect = {cx + kColumn * double(k), cy, kButtonW, 24.0};
            button.toggle = [this, param_id] { return param_id == target; };
            button.label_fn = [this, &button, param_id] {
                // Asks the model's patch rather than `working`, so the dot marks links the patch
                // really holds.
                bool const linked = route_index(source_links(model.preset(), source), param_id) >= 0;
                return linked ? button.label + " \u2022" : button.label;
            };
            param_buttons.push_back(&button);
        }
        // Matches the 32 by which `kHeightWithParams` exceeds `kHeight`, so the rows below keep
        // their distance from the bottom edge.
        cy += 32.0;
    }

    struct ModeRow {
        LinkMode mode;
        char const* label;
        char const* id;
    };
    constexpr ModeRow kModes[] = {{LinkMode::UP, "UP", "popover.up"},
                                  {LinkMode::DOWN, "DOWN", "popover.down"},
                                  {LinkMode::CENTER, "CENTER", "popover.center"}};
    for (int k = 0; k < 3; ++k) {
        LinkMode const m = kModes[k].mode;
        ModeButton& button = add<ModeButton>(kModes[k].label, static_cast<int>(m));
        button.id = kModes[k].id;
        button.rect = {cx + kColumn * k, cy, kButtonW, 34.0};
        // Without the `full` test, a target that has no room would light UP, because `draft` falls
        // back to the default of a new link.
        button.toggle = [this, m] { return !full() && draft(target).mode == m; };
        mode_buttons[std::size_t(k)] = &button;
    }

    Slider& slider = add<Slider>();
    slider.id = "popover.strength";
    slider.label = "STRENGTH";
    slider.rect = {cx, cy + 54.0, 232.0, 16.0};
    slider.value = [this] {
        // The slider position is the square root of the strength's share of its scale, which gives
        // finer control near zero; `refresh` binds the inverse. A gain strength of 1 on a scale of
        // 4 sits at 0.5. The clamp covers a link whose stored depth exceeds the scale.
        return std::clamp(std::sqrt(draft(target).strength / scale(target)), 0.0f, 1.0f);
    };
    slider.text = [this] {
        return strength_text(destination_of(model.preset(), target), draft(target).strength);
    };
    strength_slider = &slider;

    struct ActionRow {
        char const* label;
        char const* id;
        // Points at the member to fill, so that one loop can create the buttons and still leave
        // each reachable by name.
        Button** slot;
    };
    ActionRow const actions[] = {{"REMOVE", "popover.remove", &remove_button},
                                 {"CANCEL", "popover.cancel", &cancel_button},
                                 {"DONE", "popover.done", &done_button}};
    for (int k = 0; k < 3; ++k) {
        Button& button = add<Button>(actions[k].label);
        button.id = actions[k].id;
        button.rect = {cx + kColumn * k, cy + 108.0, kButtonW, 26.0};
        *actions[k].slot = &button;
    }
    done_button->toggle = [] { return true; }; // drawn as the highlighted button
    // Must come last: it dereferences the slider and button pointers set above.
    refresh();
}

float LinkPopover::scale(int target_id) const {
    return destination_of(model.preset(), target_id).kind == kBandGain ? kBandGainScale : 1.0f;
}

bool LinkPopover::source_off() const {
    // The range test guards the array access. A source outside the envelopes has no switch to read
    // and counts as on.
    return source >= 0 && source < kModulators && model.preset().envelopes[std::size_t(source)].on == 0;
}

bool LinkPopover::beyond_link_set() const {
    Patch const& patch = model.preset();
    int const count = std::clamp(patch.routes.count, 0, kMaxRoutes);
    int links = 0;
    for (int i = 0; i < count; ++i) {
        RouteData const& r = patch.routes.items[std::size_t(i)];
        // Exactly four links still fit a link set, so only the fifth changes the answer. The count
        // comes from the patch as it is now, so edits already sent can alter it.
        if (r.source == source && r.target > 0) ++links;
    }
    return links > kLinksPerSet;
}

LinkPopover::Draft LinkPopover::draft(int target_id) const {
    auto const found = drafts.find(target_id);
    if (found != drafts.end()) return found->second;
    int const at = route_index(initial_links, target_id);
    if (at >= 0) {
        RouteData const& r = initial_links.routes[std::size_t(at)];
        // Bipolar is tested before the sign, so a bipolar link with a negative depth shows as
        // CENTER and a later draft of it is written with a positive depth.
        LinkMode const mode = r.bipolar != 0   ? LinkMode::CENTER
                              : r.depth < 0.0f ? LinkMode::DOWN
                                               : LinkMode::UP;
        return {mode, std::abs(r.depth)};
    }
    return {LinkMode::UP, default_strength(destination_of(model.preset(), target_id).kind)};
}

EnvLinks LinkPopover::working() const {
    EnvLinks links = initial_links;
    // The map yields drafts in ascending target id, so if free places run short the lower ids get
    // them.
    for (auto const& [draft_id, d] : drafts) place(links, draft_route(source, draft_id, d));
    // An existing link that was merely selected is not rewritten, which preserves its offset,
    // curve and range mode. A new target's default is added here without becoming a draft, so it
    // disappears again if another target is selected before it is changed.
    if (!drafts.contains(target) && route_index(initial_links, target) < 0)
        place(links, draft_route(source, target, draft(target)));
    return links;
}

bool LinkPopover::full() const {
    // New links drafted for other targets use up places too: with three links at opening and one
    // drafted since, a further new target finds no room.
    return route_index(working(), target) < 0;
}

void LinkPopover::set_strength(float s) {
    float const limit = scale(target);
    s = s > 0.0f ? std::min(s, limit) : 0.0f; // NaN counts as 0
    // Read before `drafts[target]` makes an entry, which `draft` would then return.
    Draft const next{draft(target).mode, s};
    drafts[target] = next;
    preview();
}

void LinkPopover::set_mode(LinkMode m) {
    // The strength carries over, so going from UP to DOWN at 0.25 turns a depth of 0.25 into
    // -0.25.
    Draft const next{m, draft(target).strength};
    drafts[target] = next;
    preview();
}

void LinkPopover::select(int target_id) {
    // Set first, because both calls below work from the current target: one binds the controls for
    // it, the other sends its default if it has no link.
    target = target_id;
    refresh();
    preview();
}

void LinkPopover::begin() {
    // The preview that follows makes a new link audible at its default before any control is
    // touched.
    refresh();
    preview();
}

void LinkPopover::refresh() {
    for (std::size_t i = 0; i < param_buttons.size(); ++i) {
        // Targets past the end of `enabled` count as usable, so a short or empty list disables
        // nothing.
        bool const usable = i >= choice.enabled.size() || choice.enabled[i];
        int const param_id = choice.targets[i];
        param_buttons[i]->action =
            usable ? std::function<void()>([this, param_id] { select(param_id); }) : nullptr;
    }
    // When the target has no room, the mode buttons, the slider and DONE lose their actions, while
    // CANCEL and the parameter buttons keep theirs so the user can still leave or pick another
    // target.
    bool const inert = full();
    for (ModeButton* button : mode_buttons) {
        auto const m = static_cast<LinkMode>(button->mode);
        button->action = inert ? std::function<void()>() : [this, m] { set_mode(m); };
    }
    strength_slider->set = inert ? std::function<void(double)>() : [this](double v) {
        // Squares the position, the inverse of the slider's `value`: 0.5 on a gain target gives
        // 0.25 * 4 = 1. The scale is looked up when the slider moves, not when it is bound.
        set_strength(static_cast<float>(v * v * double{scale(target)}));
    };
    done_button->action = inert ? std::function<void()>() : [this] { commit(); };
    // Goes by the links held at opening, so a link added in this popover is undone with CANCEL
    // instead.
    remove_button->action =
        route_index(initial_links, target) >= 0 ? std::function<void()>([this] { remove(); }) : nullptr;
    cancel_button->action = [this] { cancel(); };
}

void LinkPopover::preview() {
    send_links(working());
}

// A link set replaces every route of its source but carries only four. For a source that holds
// more (a recorded macro may hold 64) sending one would drop the rest, so such a source gets one
// route edit for each of the four shown that differs from the patch; its set never grows, since
// `working` adds nothing to four links.
void LinkPopover::send_links(EnvLinks const& links) {
    if (beyond_link_set())
        send_route_changes(links);
    else
        send_set(links);
}

void LinkPopover::send_set(EnvLinks const& links) {
    Edit edit;
    edit.kind = kind_of(EditKind::EnvelopeLinks);
    edit.index = source;
    edit.links = links;
    model.send(edit);
}

void LinkPopover::send_route_changes(EnvLinks const& links) {
    Patch const& patch = model.preset();
    int const count = std::clamp(links.count, 0, kLinksPerSet);
    int const routes = std::clamp(patch.routes.count, 0, kMaxRoutes);
    for (int i = 0; i < count; ++i) {
        RouteData want = links.routes[std::size_t(i)];
        // The whole route is compared with the patch's below, so the source has to agree or an
        // unchanged link would look changed.
        want.source = source;
        // A route edit reaches the first route of its source and target only.
        if (route_index(links, want.target) != i) continue;
        RouteData const* held = nullptr;
        for (int r = 0; r < routes && !held; ++r) {
            RouteData const& route = patch.routes.items[std::size_t(r)];
            if (route.source == source && route.target == want.target) held = &route;
        }
        // A target the patch holds no route for is passed over, so this path changes links but
        // does not create them.
        if (!held || *held == want) continue;
        Edit edit;
        edit.kind = kind_of(EditKind::Route);
        edit.index = source;
        edit.sub = want.target;
        edit.links.count = 1;
        edit.links.routes[0] = want;
        model.send(edit);
    }
}

void LinkPopover::commit() {
    // A popover that has already been closed sends nothing more.
    if (outcome != Outcome::open) return;
    EnvLinks const links = working();
    send_links(links);
    if (source_off() && route_index(links, target) >= 0) {
        Edit edit;
        edit.kind = kind_of(EditKind::EnvelopeShape);
        edit.index = source;
        // The edit carries a complete shape, so the current one is read and only its switch is
        // changed; a blank shape would overwrite the envelope.
        edit.shape = read_env(model.preset(), source);
        edit.shape.on = 1;
        model.send(edit);
    }
    outcome = Outcome::done;
}

void LinkPopover::remove() {
    if (outcome != Outcome::open) return;
    // Starts from the merged set, so drafts made for other targets are kept when this link goes.
    EnvLinks links = working();
    int const at = route_index(links, target);
    if (at >= 0) {
        // Closes the gap so the used entries stay contiguous: removing the second of three moves
        // the third into its place, blanks the last entry and leaves a count of 2.
        std::copy(links.routes.begin() + at + 1, links.routes.begin() + links.count,
                  links.routes.begin() + at);
        links.routes[std::size_t(--links.count)] = RouteData{};
    }
    // Decided before the deletion: a source of five links that loses one would otherwise be sent a
    // set of the three shown, dropping the fifth.
    if (beyond_link_set()) {
        if (at >= 0) {
            Edit edit;
            edit.kind = kind_of(EditKind::Route);
            edit.index = source;
            edit.sub = target;
            edit.value = 1.0f; // deletes
            model.send(edit);
        }
        send_route_changes(links);
    } else {
        send_set(links);
    }
    outcome = Outcome::remove;
}

void LinkPopover::cancel() {
    // Done ahead of the check, so the hover state is cleared even if the popover was already
    // closed.
    hovered = false;
    if (outcome != Outcome::open) return;
    send_links(initial_links);
    outcome = Outcome::cancel;
}

void LinkPopover::tick(double now) {
    // A clock that steps back counts as no time, and a long stall as 0.1 s at most. That is less
    // than the 0.12 s of the animation, so it takes at least two ticks.
    double const dt = std::clamp(now - last_tick, 0.0, 0.1);
    appear = std::min(1.0, appear + dt / kAppearSeconds);
    last_tick = now;
    if (outcome == Outcome::open) refresh();
}

bool LinkPopover::wheel(WheelEvent const& event) {
    // The event is still consumed, so scrolling over a full popover changes nothing.
    if (full()) return true;
    double const c = scale(target);
    // Steps in slider position, not in strength, so the wheel feels the same as the slider. On a
    // gain target at strength 1 the position is 0.5; a delta of 1 makes it 0.525 and the strength
    // 4 * 0.525^2 = 1.1025. With ctrl held the step is a fifth.
    double p = std::clamp(std::sqrt(double{draft(target).strength} / c), 0.0, 1.0);
    p += event.delta * (event.ctrl ? 0.005 : 0.025);
    double const s = p < 0.0 ? 0.0 : p > 1.0 ? c : c * p * p;
    set_strength(static_cast<float>(s));
    return true;
}

void LinkPopover::hash(Hash& h) const {
    Draft const d = draft(target);
    h.i32(source);
    h.i32(target);
    h.exact(appear);
    h.i32(std::bit_cast<std::int32_t>(d.strength));
    h.byte(static_cast<std::uint8_t>(d.mode));
    h.flag(full());
    // Both texts also depend on the patch, such as the band's own gain or the envelope's switch,
    // and can change while the draft stays the same.
    h.text(range_text());
    h.text(note());
}

std::string LinkPopover::range_text() const {
    Patch const& patch = model.preset();
    Destination const d = destination_of(patch, target);
    Draft const dr = draft(target);
    double const s = dr.strength;
    // `lo` is where the sweep starts, not the smaller end: DOWN runs from 0 to -s. CENTER spreads
    // half to each side, so strength 0.5 on a band at 3 dB reads -3 dB to +9 dB if the module's
    // limit allows it.
    double const lo = dr.mode == LinkMode::CENTER ? -0.5 * s : 0.0;
    double const hi = dr.mode == LinkMode::UP ? s : dr.mode == LinkMode::DOWN ? -s : 0.5 * s;

    if (d.kind == kBandGain || d.kind == kBandFreq || d.kind == kBandQ) {
        int const at = find_module(patch.rack, d.slot);
        if (at < 0) return {};
        ModuleData const& module = patch.rack.modules[std::size_t(at)];
        BandData const& band = module.bands[std::size_t(d.band)];
        return band_end_text(d.kind, band, double{module.gain_limit}, lo) + kRangeJoin +
               band_end_text(d.kind, band, double{module.gain_limit}, hi);
    }
    if (d.kind == kOscLevel) {
        // Uses the route rather than the draft, because an untouched link may still have an offset
        // and a range mode. A target with no room is absent from the set, hence the fallback.
        EnvLinks const links = working();
        int const at = route_index(links, target);
        RouteData const route = at >= 0 ? links.routes[std::size_t(at)] : draft_route(source, target, dr);
        double const depth = route.depth;
        double const offset = route.offset;
        double const l = std::min(std::abs(depth), 1.0);
        // The level rests at 1 - l, so a deeper link starts lower. Depth 0.25 sweeps 75 to 100 %,
        // depth -0.25 runs 100 to 75 %, and bipolar 0.25 gives 87.5 to 112.5 %. With a range mode
        // set, offset and depth are the ends themselves, without the cap.
        double const v = 1.0 - l;
        double from = v;
        double to = v + l;
        if (route.range != 0) {
            from = offset;
            to = depth + offset;
        } else if (route.bipolar != 0) {
            from = v + 0.5 * l;
            to = v + 1.5 * l;
        } else if (depth < 0.0) {
            from = v + l;
            to = v;
        }
        return "level " + percent_text(from) + kRangeJoin + percent_text(to);
    }
    return signed_strength_text(d, lo) + kRangeJoin + signed_strength_text(d, hi);
}

std::string LinkPopover::note() const {
    std::string const name = "ENV " + std::to_string(source + 1);
    // Tested before the switch, since DONE has no action while the set is full and could not turn
    // the source on.
    if (full()) return name + " has " + std::to_string(kLinksPerSet) + " links: remove one first";
    if (source_off()) return name + " is off: Done switches it on";
    return choice.note;
}

void LinkPopover::paint(Painter const& painter) {
    Theme const& theme = painter.theme;
    Renderer& out = painter.renderer;
    // Eases out: halfway through the animation b is already 1 - 0.5^3 = 0.875, and the panel has 1
    // of its 8 units left to rise.
    double const b = 1.0 - std::pow(1.0 - appear, 3.0);
    double const x = rect.x;
    double const y = rect.y + kRise * (1.0 - b);
    double const w = rect.w;
    double const h = rect.h;
    Color const env = theme.env(source);

    // Five translucent layers, the widest first, add up to a soft shadow that is densest near the
    // panel and shifted 5 down.
    for (int n = 5; n >= 1; --n)
        out.fill({x - 2.0 * n, y - 2.0 * n + 5.0, w + 4.0 * n, h + 4.0 * n}, kRadius + 2.0 * n,
                 Color{0.0, 0.0, 0.0, b * (theme.light ? 0.02 : 0.06)});
    if (!painter.direct) {
        // Its own seed: the key names this popover's backdrop and nothing the widgets hash.
        constexpr std::uint64_t kBlurKeySeed = 0x9091;
        Hash key;
        key.value = kBlurKeySeed;
        key.i32(source);
        key.i32(target);
        key.exact(x);
        key.exact(y);
        out.blur_region({x, y, w, h}, 14.0, 14.0, key.value);
    }
    out.fill({x, y, w, h}, kRadius,
             with_alpha(mix(theme.panel, theme.text, 0.03), b * (painter.direct ? 0.98 : 0.92)));
    out.stroke({x, y, w, h}, kRadius, with_alpha(env, b * 0.75), 1.2);
    out.circle(x + 18.0, y + 17.0, 4.0, with_alpha(env, b));

    TextStyle style;
    style.size = 11.0;
    style.weight = 1;
    style.color = with_alpha(theme.text, b);
    std::string const title = "ENV " + std::to_string(source + 1) + "  >  " + choice.title;
    out.text(x + 28.0, y + 21.0, title.c_str(), style);

    // Holds the lower texts back until b reaches one half, about 25 ms after opening.
    if (b < 0.5) return;
    // Placed from the slider, which does not rise with the panel.
    double const sy = strength_slider->rect.y;
    bool const inert = full();
    style.weight = 0;
    style.align = 1;
    if (!inert) {
        style.size = 10.5;
        style.color = theme.text;
        out.text(x + w / 2.0, sy + 30.0, range_text().c_str(), style);
    }
    style.size = 9.0;
    style.color = inert ? theme.tertiary : theme.text_dim;
    out.text(x + w / 2.0, sy + 45.0, note().c_str(), style);
}

} // namespace velmorant::ui
