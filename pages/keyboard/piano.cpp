/*
 * Draws a playable keyboard and turns the mouse into notes, an ideal-note menu and drags of baked
 * keys. tick advances the animation state (the suggestion dot, its sparks and the bake display),
 * and paint reads that state together with the model's patch and live block. The keys are first
 * gathered as a list of drawing steps, then drawn as cached runs with the moving steps in between;
 * the rail, the dot and the drag hint go on top. sounding holds the mouse's own note, and armed
 * the key of a Ctrl-press that may become an export.
 */
#include "pages/keyboard/piano.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "engine/live_state.h"
#include "pages/keyboard/special_assignment.h"
#include "widgets/hash.h"
#include "widgets/painter.h"
#include "widgets/sprite_needs.h"

namespace velmorant::ui {

namespace {

// Must equal the number of white keys between kPianoLowKey and kPianoHighKey, because key_rect
// divides the width by it; otherwise the keys would not end at the right edge.
constexpr int kWhiteKeys = 43;
constexpr float kPressVelocity = 0.9f;
// Applies to a black key's width, as a share of a white key's, and to its height.
constexpr double kBlackScale = 0.62;
constexpr double kArmDistance = 6.0; // units a Ctrl-drag travels before it becomes an export
constexpr double kMaxFrame = 0.1;    // seconds; a stalled frame must not throw the animation
constexpr Color kBakeColour{94.0 / 255.0, 214.0 / 255.0, 122.0 / 255.0, 1.0};
constexpr Color kDotColour{1.0, 138.0 / 255.0, 42.0 / 255.0, 1.0};
constexpr Color kWhite{1.0, 1.0, 1.0, 1.0};
constexpr Color kBlack{0.0, 0.0, 0.0, 1.0};

bool black_key(int key) {
    int const pc = key % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// White keys from 36 up to, not including, the key.
int whites_below(int key) {
    int n = 0;
    for (int k = kPianoLowKey; k < key; ++k)
        if (!black_key(k)) ++n;
    return n;
}

Color at_alpha(Color c, double a) {
    c.a = a;
    return c;
}

// The share of the remaining gap to close in dt seconds. It does not depend on the frame rate: two
// steps of 0.05 s move as far as one of 0.1 s. A dt of 0 moves nothing.
double ease(double dt, double rate) {
    return 1.0 - std::exp(-rate * dt);
}

// A block at key 60 with 5 below and 5 above covers 55 to 65; a negative block key means there is
// no block.
bool in_block(BakeBlock const& block, int key) {
    return block.key >= 0 && key >= block.key - block.below && key <= block.key + block.above;
}

} // namespace

Piano::Piano(EditorModel& editor) : model(editor) {
    // The editor finds the keyboard by this id when it puts the ideal-note spotlight on it.
    id = "piano";
}

// Without this, a note held while the component goes away would never get its note-off. The model
// must still exist at this point.
Piano::~Piano() {
    stop();
}

// A black key is centred on the border between its white neighbours. With white keys 20 wide, key
// 37 has one white key below it, so it is centred at 20 and spans 13.8 to 26.2.
Rect Piano::key_rect(int key) const {
    double const w = rect.w / kWhiteKeys;
    double const left = rect.x + whites_below(key) * w;
    if (!black_key(key)) return {left, rect.y, w, rect.h};
    return {left - 0.5 * kBlackScale * w, rect.y, kBlackScale * w, kBlackScale * rect.h};
}

// Black keys are tested first because they lie over the upper part of the white ones. Returns -1
// off the keys.
int Piano::key_at(double x, double y) const {
    for (int key = kPianoLowKey; key <= kPianoHighKey; ++key)
        if (black_key(key) && key_rect(key).contains(x, y)) return key;
    for (int key = kPianoLowKey; key <= kPianoHighKey; ++key)
        if (!black_key(key) && key_rect(key).contains(x, y)) return key;
    return -1;
}

// The mouse's own note counts at once, without waiting for the live block to show it.
bool Piano::down(int key) const {
    if (key == sounding) return true;
    LiveState const* const live = model.live();
    return live && key >= 0 && key < kLiveKeys && live->keys_down[key].load(std::memory_order_relaxed) != 0;
}

// Call stop first when another key sounds: sounding holds one key, and overwriting it would lose
// the earlier note's release.
void Piano::start(int key) {
    sounding = key;
    model.play(key, true, kPressVelocity);
}

// Can be called at any time; with nothing sounding it sends nothing.
void Piano::stop() {
    if (sounding >= 0) model.play(sounding, false, 0.0f);
    sounding = -1;
}

// A linear congruential step. The low 8 bits, which repeat soonest in such a generator, are
// dropped; with a 32-bit seed the result runs from 0 up to, not including, 1.
double Piano::random() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0;
}

BakeBlock Piano::bake_draft() const {
    if (LiveState const* const live = model.live()) {
        BakeBlock draft{live->bake_draft[0].load(std::memory_order_relaxed),
                        live->bake_draft[1].load(std::memory_order_relaxed),
                        live->bake_draft[2].load(std::memory_order_relaxed)};
        if (draft.key >= 0) return draft;
    }
    // The same answer as the editor gives for no draft. The negative key is what callers test.
    return BakeBlock{-1, 5, 5};
}

// An open draft takes precedence over the stored block, so the display follows the baker dialog
// before anything is stored.
BakeBlock Piano::bake_block() const {
    BakeBlock const draft = bake_draft();
    return draft.key >= 0 ? draft : model.preset().bake;
}

// ---- pointer ----

void Piano::hover(double x, double y) {
    hovered = true;
    int const key = key_at(x, y);
    // Also reported off the keys, as -1, so the editor learns that the pointer has left the key
    // whose popup may be showing.
    model.hover_special_assignment(key, key >= 0 ? key_rect(key) : Rect{});
}

bool Piano::press(MouseEvent const& event) {
    int const key = key_at(event.x, event.y);
    if (key < 0) return false;
    if (event.button == MouseButton::secondary) {
        LiveState const* const live = model.live();
        // Mode 2 is the envelope freezer: the press is taken but opens no menu.
        if (live && live->tool_mode.load(std::memory_order_relaxed) == 2) return true;
        MenuItem item;
        item.label = "Set as Ideal Note";
        // The action holds the model's address and the key, nothing of this component, so it does
        // not depend on the keyboard still existing when the item is chosen.
        EditorModel* const editor = &model;
        item.action = [editor, key] {
            Edit edit;
            edit.kind = kind_of(EditKind::IdealNote);
            edit.value = static_cast<float>(key);
            editor->send(edit);
        };
        model.open_menu({item}, "NOTE", event.x, rect.y - 66.0);
        return true;
    }
    if (event.button != MouseButton::primary) return false;
    // A Ctrl-press stays silent and arms any key, baked or not; paint then tells which of the two
    // it is, and drag makes the final test.
    if (event.ctrl) {
        armed = key;
        armed_x = event.x;
        armed_y = event.y;
        return true;
    }
    stop(); // a press that was never released must not leave its note behind
    start(key);
    return true;
}

void Piano::drag(MouseEvent const& event) {
    if (armed < 0) {
        // Dragging off the keys ends the note and leaves sounding at -1, so coming back onto them
        // stays silent until the next press.
        if (sounding < 0) return;
        int const key = key_at(event.x, event.y);
        if (key == sounding) return;
        stop();
        if (key >= 0) start(key);
        return;
    }
    // Ctrl must still be held. A move of (4, 4) is 5.7 units and too short, (4, 5) is 6.4 and goes
    // on.
    if (!event.ctrl || std::hypot(event.x - armed_x, event.y - armed_y) < kArmDistance) return;
    // Tests the stored block rather than the draft, as the editor does when it hands out the
    // sample.
    if (!in_block(model.preset().bake, armed)) return;
    int const key = armed;
    // Disarmed before the call, so further moves of the same press cannot start a second export.
    armed = -1;
    model.drag_baked_key(key);
}

void Piano::release(MouseEvent const&) {
    armed = -1;
    stop();
}

void Piano::cancel() {
    armed = -1;
    stop();
    hovered = false;
}

// ---- animation ----

void Piano::tick(double now) {
    // A negative last_time marks the first tick, which moves nothing. After a stall of 2 s the
    // step is still just 0.1 s.
    double const dt = last_time < 0.0 ? 0.0 : std::min(now - last_time, kMaxFrame);
    last_time = now;
    tick_bake(dt);

    int const note = model.suggested_note();
    double const confidence = std::clamp(model.suggested_confidence(), 0.0, 1.0);
    // Kept from before the move: the spark rate and dot_moving both need the distance covered in
    // this tick.
    double const old_x = dot_x;
    double target_size = 0.0;
    if (note >= kPianoLowKey && note <= kPianoHighKey) {
        Rect const key = key_rect(note);
        double const target = key.x + key.w / 2.0;
        // A negative dot_x means the dot has never been placed, so it appears on its first key at
        // once and glides from then on.
        dot_x = dot_x < 0.0 ? target : dot_x + (target - dot_x) * ease(dt, 9.0);
        dot_y = rect.y + 12.0;
        // The radius goes from 2 at no confidence to 6.5 at full confidence.
        target_size = 2.0 + 4.5 * confidence;
        dot_size += (target_size - dot_size) * ease(dt, 6.0);
    } else {
        dot_size += (0.0 - dot_size) * ease(dt, 6.0);
        // Easing alone would never quite reach 0, so the last remainder is cut off.
        if (dot_size < 0.05) dot_size = 0.0;
    }

    if (dot_x >= 0.0 && dot_size > 0.3) {
        double const speed = (dt > 0.0 && old_x >= 0.0) ? std::abs(dot_x - old_x) / dt : 0.0;
        // 30 sparks a second at rest, growing with speed to 60 at 300 units a second and held
        // there.
        double const rate = speed > 300.0 ? 60.0 : 30.0 + 0.1 * speed;
        // Carries fractions of a spark between ticks: at 30 a second and 60 ticks a second each
        // tick adds 0.5, so a spark appears on every second one.
        spawn_credit += rate * dt;
        while (spawn_credit >= 1.0 && particles.size() < kPianoMaxSparks) {
            Particle spark;
            double const r1 = random(), r2 = random(), r3 = random(), r4 = random(), r5 = random();
            spark.x = dot_x + dot_size * (r1 - 0.5) * 1.5;
            spark.y = dot_y + dot_size * (r2 - 0.5) * 1.5;
            spark.vx = (r3 - 0.5) * 18.0;
            spark.vy = 6.0 + 14.0 * r4;
            spark.life = 0.45 + 0.35 * r5;
            particles.push_back(spark);
            spawn_credit -= 1.0;
        }
    } else {
        spawn_credit = 0.0;
    }
    for (Particle& p : particles) {
        p.age += dt;
        p.x += p.vx * dt;
        p.y += p.vy * dt;
    }
    // Expired sparks go before painting, where 1 - age / life sets radius and opacity and must
    // stay above 0.
    std::erase_if(particles, [](Particle const& p) { return p.age >= p.life; });

    bool const moved = (old_x >= 0.0 || dot_x >= 0.0) && std::abs(dot_x - old_x) > 0.05;
    // Stays true until the sparks are gone and the dot has settled; live_hash follows the clock
    // for that long.
    dot_moving = !particles.empty() || moved || std::abs(dot_size - target_size) > 0.01;
}

void Piano::tick_bake(double dt) {
    LiveState const* const live = model.live();
    bool const active = live && bake_block().key >= 0 && live->bake_busy.load(std::memory_order_relaxed) != 0;
    // The display comes in quickly, at rate 14, and fades slowly, at rate 4. It is cut to exactly
    // 0 at the end because the slot loop tests for that value.
    if (active) {
        bake_amount += (1.0 - bake_amount) * ease(dt, 14.0);
    } else {
        bake_amount += (0.0 - bake_amount) * ease(dt, 4.0);
        if (bake_amount < 0.01) bake_amount = 0.0;
    }
    bool flashing = false;
    for (int s = 0; s < kPianoBakeSlots; ++s) {
        double const p =
            live ? std::clamp(static_cast<double>(live->bake_progress[s].load(std::memory_order_relaxed)),
                              0.0, 1.0)
                 : 0.0;
        // Shown 0.9 with new progress 0.1 restarts from 0 instead of sliding backwards; a drop of
        // 0.25 or less is eased.
        if (p < bake_shown[s] - 0.25) bake_shown[s] = 0.0; // a new bake began
        if (bake_amount == 0.0) {
            bake_shown[s] = 0.0;
        } else {
            bake_shown[s] += (p - bake_shown[s]) * ease(dt, 12.0);
            // Flashes once, on the tick in which a slot reaches 1. bake_done still holds the
            // previous tick's state here, so it must be updated after this test.
            if (p >= 1.0 && !bake_done[s] && bake_amount > 0.1) bake_flash[s] = 1.0;
        }
        bake_done[s] = p >= 1.0;
        // A flash fades from 1 to the 0.01 cut-off in about 0.9 s.
        bake_flash[s] *= std::exp(-5.0 * dt);
        if (bake_flash[s] < 0.01) bake_flash[s] = 0.0;
        flashing = flashing || bake_flash[s] > 0.0;
    }
    bake_moving = active || bake_amount > 0.0 || flashing;
}

// ---- drawing ----

namespace {

// Below this alpha cairo treats a colour as clear and draws nothing (it keeps alpha in 16 bits and
// skips sources of at most 0x00ff), so skipping such a fill leaves every pixel as it was.
constexpr double kInvisibleAlpha = 255.0 / 65535.0;
// Logical pixels a key layer reaches past its shapes, for a C label wider than its key.
constexpr double kLabelMargin = 4.0;
// Runs beyond this number are drawn directly, without a layer.
constexpr int kMaxKeyLayers = 256;

// One drawing step of the keys, in the order of a direct drawing. The steps that move every frame
// (the bake sweep and flash) are `live`; the runs between them are drawn into cached layers keyed
// by the exact values of their steps, so a layer can never show a stale picture.
struct KeyOp {
    enum class Kind : std::uint8_t { fill, gradient, label };
    Kind kind = Kind::fill;
    bool live = false;
    bool starts_run = false; // a new octave: a run stays within one octave
    Rect rect;
    double radius = 0.0;
    // The only colour of a fill or a label; a gradient goes from it to the next one.
    Color from;
    Color to;
    int key = 0;
};

void add_fill(std::vector<KeyOp>& ops, Rect const& rect, double radius, Color const& colour,
              bool live = false) {
    KeyOp op;
    op.live = live;
    op.rect = rect;
    op.radius = radius;
    op.from = colour;
    ops.push_back(op);
}

void draw_op(Renderer& r, KeyOp const& op) {
    switch (op.kind) {
    case KeyOp::Kind::fill:
        if (op.from.a >= kInvisibleAlpha) r.fill(op.rect, op.radius, op.from);
        return;
    case KeyOp::Kind::gradient:
        r.gradient(op.rect, op.radius, op.from, op.to);
        return;
    case KeyOp::Kind::label: {
        char label[16];
        // Key 60 gives C4 and key 36 gives C2.
        std::snprintf(label, sizeof label, "C%d", op.key / 12 - 1);
        TextStyle style;
        style.size = 9.0;
        style.weight = 1;
        style.align = 1;
        style.color = op.from;
        r.text(op.rect.x + op.rect.w / 2.0, op.rect.y + op.rect.h - 9.0, label, style);
        return;
    }
    }
}

void hash_colour(Hash& h, Color const& c) {
    h.exact(c.r);
    h.exact(c.g);
    h.exact(c.b);
    h.exact(c.a);
}

// Has to cover every value draw_op uses for the kind, or a changed step would keep its old layer.
// live and starts_run decide the grouping, not the picture, and are left out.
void hash_op(Hash& h, KeyOp const& op) {
    h.byte(static_cast<std::uint8_t>(op.kind));
    h.exact(op.rect.x);
    h.exact(op.rect.y);
    h.exact(op.rect.w);
    h.exact(op.rect.h);
    h.exact(op.radius);
    hash_colour(h, op.from);
    if (op.kind == KeyOp::Kind::gradient) hash_colour(h, op.to);
    if (op.kind == KeyOp::Kind::label) h.i32(op.key);
}

Rect op_bounds(KeyOp const& op) {
    Rect const& k = op.rect;
    if (op.kind != KeyOp::Kind::label) return k;
    return {k.x - kLabelMargin, k.y, k.w + 2.0 * kLabelMargin, k.h};
}

Rect united(Rect const& a, Rect const& b) {
    double const x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    double const x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The bake display of one key (what paint_bake_key draws), as steps.
void bake_key_ops(Piano const& piano, std::vector<KeyOp>& ops, int key, Rect const& k, bool black) {
    BakeBlock const block = piano.bake_block();
    if (!in_block(block, key)) return;
    // A draft or block wider than the 25 slots would index past them: such keys carry no display.
    int const s = key - block.key + 12;
    if (s < 0 || s >= kPianoBakeSlots) return;
    double const flash = piano.bake_flash[s];
    double const a = piano.bake_amount;
    if (a <= 0.0 && flash <= 0.0) return;
    // Black keys take a much whiter tint so that the highlight stands out on them.
    Color const light = mix(kBakeColour, kWhite, black ? 0.7 : 0.35);
    double const radius = black ? 2.0 : 3.0;
    if (a > 0.0) {
        add_fill(ops, k, radius, at_alpha(kBakeColour, 0.1 * a));
        // The fill rises from the bottom edge: at 0.5 on a key 100 high, f is 50 and the fill
        // starts halfway down.
        double const f = piano.bake_shown[s] * k.h;
        double const top = k.y + k.h - f;
        if (f > 1.0) {
            KeyOp op;
            op.kind = KeyOp::Kind::gradient;
            op.rect = {k.x, top, k.w, f};
            // A fill lower than two corner radii gets a smaller radius, so the corners never
            // exceed its height.
            op.radius = std::min(f / 2.0, radius);
            op.from = at_alpha(kBakeColour, 0.7 * a);
            op.to = at_alpha(kBakeColour, 0.28 * a);
            ops.push_back(op);
        }
        Rect const& area = piano.rect;
        double const unit = area.w / kWhiteKeys;
        // The sweep starts two white keys left of the block and ends two right of it, so it enters
        // and leaves smoothly. The ends are clamped to the keys this keyboard has.
        double const from = piano.key_rect(std::max(block.key - block.below, kPianoLowKey)).x - 2.0 * unit;
        Rect const last = piano.key_rect(std::min(block.key + block.above, kPianoHighKey));
        double const to = last.x + last.w + 2.0 * unit;
        // The fractional part repeats the sweep 1.15 times a second, one pass in about 0.87 s.
        double const phase = 1.15 * piano.last_time - std::floor(1.15 * piano.last_time);
        // Distance from the sweep's centre in units of 1.15 white keys. The bell curve below gives
        // 0.55 at the centre and about 0.2 at v = 1, both times the display's amount.
        double const v = (k.x + k.w / 2.0 - (from + phase * (to - from))) / (1.15 * unit);
        // The sweep is live even where it is too faint to draw, so the runs keep their places.
        add_fill(ops, k, radius, at_alpha(light, 0.55 * std::exp(-v * v) * a), true);
        // The bright leading edge is dropped once the key is practically full.
        if (f > 1.0 && piano.bake_shown[s] < 0.99) {
            add_fill(ops, {k.x, top - 2.0, k.w, 6.0}, 2.0, at_alpha(kBakeColour, 0.3 * a));
            add_fill(ops, {k.x + 1.0, top, k.w - 2.0, 2.0}, 1.0, at_alpha(light, 0.95 * a));
        }
    }
    // Outside the test on a, so a flash can finish after the display itself has faded out.
    if (flash > 0.0) add_fill(ops, k, radius, at_alpha(light, 0.8 * flash), true);
}

} // namespace

void Piano::paint(Painter const& painter) {
    Renderer& r = painter.renderer;
    Theme const& theme = painter.theme;
    Patch const& patch = model.preset();
    LiveState const* const live = model.live();

    int pending = -1;
    if (live && live->tool_mode.load(std::memory_order_relaxed) == 2) {
        std::uint64_t const word = live->freezer_choice.load(std::memory_order_relaxed);
        if (word != 0) pending = freezer_choice_key_plus_one(word) - 1;
        // A key that already has a stored freeze is not shown as pending.
        for (FreezeKey const& fk : patch.freeze_keys)
            if (pending >= 0 && fk.key == pending) pending = -1;
    }
    BakeBlock const shown = bake_draft();
    int const suggested = model.suggested_note();
    bool const mapped = model.key_mapped_pitch();

    Color const white = mix(theme.panel, theme.text, 0.85);
    Color const black = mix(theme.background, theme.text, 0.1);
    std::vector<KeyOp> ops;
    ops.reserve(512);
    auto strip = [&](int key, Rect const& k) {
        Color colour;
        if (note_annotation_color(patch, theme, key, pending, colour, shown))
            add_fill(ops, {k.x + 1.0, k.y + k.h - 4.0, std::max(k.w - 2.0, 0.0), 4.0}, 1.0, colour);
    };

    // Octave by octave, its white keys and then its black ones: a key's shapes touch no pixel of
    // another octave's keys, so this draws what all whites and then all blacks would, and an
    // octave's keys share one run.
    for (int first = kPianoLowKey; first <= kPianoHighKey; first += 12) {
        int const last = std::min(first + 11, kPianoHighKey);
        std::size_t const octave_start = ops.size();
        // White keys go first because the black ones overlap them. Within a key the order is body,
        // label, bake display and strip, so the strip stays visible on top.
        for (int key = first; key <= last; ++key) {
            if (black_key(key)) continue;
            Rect const k = key_rect(key);
            bool const pressed = down(key);
            // First match wins: pressed, then suggested, then the tint for keys from 84 up while
            // pitch is key-mapped.
            Color colour = white;
            if (pressed)
                colour = theme.primary;
            else if (key == suggested)
                colour = mix(white, theme.primary, 0.55);
            else if (mapped && key >= 84)
                colour = mix(white, theme.primary, 0.35);
            // One unit narrower than the key's share, which leaves a gap between neighbouring
            // white keys.
            Rect const body{k.x, k.y, k.w - 1.0, k.h};
            add_fill(ops, body, 3.0, colour);
            if (key % 12 == 0) {
                KeyOp label;
                label.kind = KeyOp::Kind::label;
                label.rect = k;
                label.from = pressed ? theme.on_primary : theme.text_dim;
                label.key = key;
                ops.push_back(label);
            }
            bake_key_ops(*this, ops, key, body, false);
            strip(key, body);
        }
        for (int key = first; key <= last; ++key) {
            if (!black_key(key)) continue;
            Rect const k = key_rect(key);
            Color colour = black;
            if (down(key))
                colour = lighten(theme.primary, -0.22);
            else if (key == suggested)
                colour = mix(black, theme.primary, 0.6);
            else if (mapped && key >= 84)
                colour = mix(black, theme.primary, 0.42);
            add_fill(ops, k, 2.0, colour);
            bake_key_ops(*this, ops, key, k, true);
            strip(key, k);
        }
        // Set after the octave is gathered; each octave adds at least one key body, so the index
        // exists.
        ops[octave_start].starts_run = true;
    }

    int runs = 0;
    for (std::size_t i = 0; i < ops.size();) {
        // Live steps are drawn in their place between the runs, which keeps the order of a direct
        // drawing.
        if (ops[i].live || runs >= kMaxKeyLayers) {
            draw_op(r, ops[i++]);
            continue;
        }
        std::size_t end = i;
        Hash h;
        // The scale is part of the key, since the same steps at another scale make a different
        // picture.
        h.exact(r.scale());
        Rect area = op_bounds(ops[i]);
        // The first step is taken without a test: it may carry starts_run itself, and testing it
        // first would leave an empty run and an endless loop.
        do {
            hash_op(h, ops[end]);
            area = united(area, op_bounds(ops[end]));
            ++end;
        } while (end < ops.size() && !ops[end].live && !ops[end].starts_run);
        r.cached(extra_layer_id(layer, runs++), area, h.value, [&ops, i, end](Renderer& target) {
            for (std::size_t j = i; j < end; ++j) draw_op(target, ops[j]);
        });
        i = end;
    }
    // Layers of runs this frame no longer has would only hold memory.
    for (int run = runs; run < key_layers; ++run) r.cached(extra_layer_id(layer, run), {}, 0, {});
    // Remembered so that the next frame can clear the layers it no longer uses.
    key_layers = runs;

    paint_bake_rail(painter);
    paint_dot(painter);

    if (armed >= 0) {
        bool const baked = in_block(patch.bake, armed);
        char const* const text = baked ? "Ctrl-drag to export sample" : "Not a baked key";
        double const w = baked ? 178.0 : 132.0;
        Rect const key = key_rect(armed);
        double x = key.x + key.w / 2.0 - w / 2.0;
        // Keeps the hint within the keyboard; if the keyboard were narrower than the hint, the
        // right edge would win.
        x = std::min(std::max(x, rect.x), rect.x + rect.w - w);
        Rect const box{x, rect.y + rect.h - 25.0, w, 21.0};
        r.fill(box, 4.0, at_alpha(theme.background, 0.94));
        TextStyle style;
        style.size = 10.0;
        style.weight = 1;
        style.align = 1;
        style.color = theme.text;
        r.text(box.x + w / 2.0, box.y + 14.0, text, style);
    }
}

// Draws the same steps as the cached path, but directly, so both give the same display for a key.
void Piano::paint_bake_key(Painter const& painter, int key, Rect const& k, bool black) const {
    std::vector<KeyOp> ops;
    bake_key_ops(*this, ops, key, k, black);
    for (KeyOp const& op : ops) draw_op(painter.renderer, op);
}

void Piano::paint_bake_rail(Painter const& painter) const {
    BakeBlock const block = bake_block();
    double const a = bake_amount;
    if (block.key < 0 || a <= 0.0) return;
    Renderer& r = painter.renderer;
    // Clamped to existing keys: a block that reaches past either end gets a rail up to the last
    // key there.
    double const left = key_rect(std::max(block.key - block.below, kPianoLowKey)).x + 1.0;
    Rect const last = key_rect(std::min(block.key + block.above, kPianoHighKey));
    double const right = last.x + last.w - 1.0;
    r.fill({left, rect.y, right - left, 3.0}, 1.5, at_alpha(kBlack, 0.55 * a));
    // Only the 25 slots exist, whatever the block claims.
    int const first = std::max(12 - block.below, 0);
    int const end = std::min(12 + block.above, kPianoBakeSlots - 1);
    double sum = 0.0;
    for (int s = first; s <= end; ++s) sum += bake_shown[s];
    // Five below and five above give slots 7 to 17, so the sum is divided by 11. The rail thus
    // shows the average progress of the block.
    double const mean = end >= first ? std::clamp(sum / (end - first + 1), 0.0, 1.0) : 0.0;
    double const length = (right - left) * mean;
    if (length < 1.0) return;
    r.fill({left, rect.y, length, 3.0}, 1.5, at_alpha(kBakeColour, a));
    r.circle(left + length, rect.y + 1.5, 4.5, at_alpha(kBakeColour, 0.3 * a));
    r.circle(left + length, rect.y + 1.5, 1.8, at_alpha(kWhite, 0.95 * a));
}

void Piano::paint_dot(Painter const& painter) const {
    Renderer& r = painter.renderer;
    for (Particle const& p : particles) {
        // Falls from 1 to 0 over a spark's life, shrinking and fading it together.
        double const left = 1.0 - p.age / p.life;
        r.circle(p.x, p.y, (0.3 * dot_size + 1.0) * left, at_alpha(kDotColour, 0.6 * left));
    }
    if (dot_x < 0.0 || dot_size < 0.2) return;
    // From the widest, faintest halo inwards to the bright core, each circle painted over the one
    // before.
    r.circle(dot_x, dot_y, 3.0 * dot_size, at_alpha(kDotColour, 0.07));
    r.circle(dot_x, dot_y, 2.0 * dot_size, at_alpha(kDotColour, 0.18));
    r.circle(dot_x, dot_y, dot_size, at_alpha(kDotColour, 0.85));
    r.circle(dot_x, dot_y, 0.45 * dot_size, at_alpha(mix(kDotColour, kWhite, 0.7), 0.95));
}

// ---- caching ----

void Piano::scene(StaticScene& static_scene) const {
    static_scene.cards.push_back(rect);
}

void Piano::live_rects(std::vector<Rect>& rects) const {
    rects.push_back(rect);
}

void Piano::hash(Hash& h) const {
    h.i32(sounding);
    h.flag(hovered);
    h.i32(armed);
}

// Gathers what paint shows and what can change without the mouse. The dot is rounded to quarter
// units and its size to twentieths, so tiny movements leave the hash alone.
void Piano::live_hash(Hash& h) const {
    h.i32(armed);
    h.flag(model.key_mapped_pitch());
    h.i32(model.suggested_note());
    h.i32(static_cast<std::int32_t>(4.0 * dot_x));
    h.i32(static_cast<std::int32_t>(20.0 * dot_size));
    h.u64(particles.size());
    // While the dot or sparks move, this value changes 30 times a second; at rest it stays 0.
    h.u64(dot_moving ? static_cast<std::uint64_t>(30.0 * std::max(last_time, 0.0)) : 0);
    Patch const& patch = model.preset();
    h.i32(patch.ideal_note);
    for (FreezeKey const& fk : patch.freeze_keys) {
        h.i32(fk.key);
        // Hashes the exact bits, so even the smallest change of position counts.
        h.i32(std::bit_cast<std::int32_t>(fk.position));
    }
    h.i32(patch.bake.key);
    BakeBlock const draft = bake_draft();
    h.i32(draft.key);
    h.i32(draft.below);
    h.i32(draft.above);
    // The bake animation steps at 60 a second. Its resting value has all bits set, so it differs
    // from the first step, which is 0.
    h.u64(bake_moving ? static_cast<std::uint64_t>(60.0 * std::max(last_time, 0.0)) : ~std::uint64_t{0});
    if (LiveState const* const live = model.live()) {
        h.i32(live->tool_mode.load(std::memory_order_relaxed));
        h.u64(live->freezer_choice.load(std::memory_order_relaxed));
        h.i32(live->bake_draft[0].load(std::memory_order_relaxed));
    }
    // Through down, so notes from the live block and the mouse's own note both count.
    for (int key = kPianoLowKey; key <= kPianoHighKey; ++key) h.flag(down(key));
}

} // namespace velmorant::ui
