/*
 * Draws the rack's body and optional header around the scrolling strip, and turns a menu choice
 * into an edit that fills a free slot. The rack creates the strip, and when not compact the add
 * button, then gives both their rects in on_layout; painting reads those rects back, so layout has
 * to come first. Choosing a kind changes nothing here directly: it stores a scroll offset in the
 * editor and sends an edit. The count, the empty notice and the scroll hint are read from the
 * patch and the strip at each paint.
 */
#include "pages/oscillators/osc_rack.h"

#include <algorithm>
#include <cmath>

#include "pages/oscillators/osc_panel.h"
#include "pages/oscillators/osc_strip.h"
#include "render/color_alpha.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr int kEndOfList = 1048576; // a scroll offset past any end: the strip clamps it to its last

int listed(Patch const& patch) {
    return std::max(patch.osc_order.count, 0);
}

} // namespace

std::string oscillator_count_text(Patch const& patch) {
    int const count = listed(patch);
    std::string text = std::to_string(count) + " / " + std::to_string(kOscillatorSlots);
    if (count >= kOscillatorSlots) text += " MAX";
    return text;
}

AddOscillatorButton::AddOscillatorButton(EditorModel& editor) : Button("+ ADD OSCILLATOR"), model(editor) {
    id = "osc.add";
    action = [this] { open_menu(); };
}

AddOscillatorButton::~AddOscillatorButton() = default;

void AddOscillatorButton::open_menu() {
    Patch const& patch = model.preset();
    // Looks at the slots themselves, not at the length of the order list, because the actions
    // below search the same slots for an empty one.
    bool const full = std::all_of(patch.oscillators.begin(), patch.oscillators.end(),
                                  [](Oscillator const& o) { return o.kind != OscKind::Empty; });
    std::vector<MenuItem> items;
    if (full) {
        // This item gets no action; it just tells the user why nothing can be added.
        MenuItem limit;
        limit.label = "Limit of " + std::to_string(kOscillatorSlots) + " reached";
        items.push_back(std::move(limit));
    } else {
        // The actions capture the model pointer and the kind by value, so they don't depend on
        // this button when they run.
        EditorModel* const m = &model;
        // k is both the OscKind value and the index into kOscKindNames; starting at 1 leaves out
        // EMPTY.
        for (int k = 1; k <= 4; ++k) {
            MenuItem item;
            item.label = kOscKindNames[static_cast<std::size_t>(k)];
            item.separator = k == static_cast<int>(OscKind::Sampler);
            // The free slot is looked up when chosen: the patch may have filled up meanwhile.
            item.action = [m, k] {
                Patch const& now = m->preset();
                for (int slot = 0; slot < kOscillatorSlots; ++slot) {
                    if (now.oscillators[static_cast<std::size_t>(slot)].kind != OscKind::Empty) continue;
                    m->choice("scroll.oscillators") = kEndOfList;
                    Edit edit;
                    // The slot travels in index and the kind in sub. With slots 0 and 2 taken, the
                    // loop stops at slot 1; the return keeps one choice from filling several
                    // slots.
                    edit.kind = kind_of(EditKind::AddOscillator);
                    edit.index = slot;
                    edit.sub = k;
                    m->send(edit);
                    return;
                }
            };
            items.push_back(std::move(item));
        }
    }
    model.open_menu(std::move(items), "ADD OSCILLATOR", rect.x, rect.y + rect.h);
}

void AddOscillatorButton::paint(Painter const& painter) {
    // The opacity group is needed just while fading; a fully opaque button is painted directly.
    if (opacity >= 1.0) {
        Button::paint(painter);
        return;
    }
    painter.renderer.begin_opacity();
    Button::paint(painter);
    painter.renderer.end_opacity(opacity);
}

void AddOscillatorButton::hash(Hash& h) const {
    Button::hash(h);
    // Hashed in whole percent, so 0.501 and 0.509 both give 50 and count as the same look.
    h.i32(static_cast<std::int32_t>(100.0 * opacity));
}

OscRack::OscRack(EditorModel& editor, bool compact_rack) : model(editor), compact(compact_rack) {
    id = "oscillators.rack";
    if (!compact) add_button = &add<AddOscillatorButton>(editor);
    strip = &add<OscStrip>(editor, compact);
}

OscRack::~OscRack() = default;

void OscRack::on_layout() {
    double const t = top();
    if (add_button) {
        add_button->rect = {rect.x, rect.y, 140.0, 28.0};
        add_button->on_layout();
    }
    // Insets the strip in the body by 10 at the sides, 4 above and 8 below. With the 36-unit
    // header and a height of 300, the body spans 36 to 300 and the strip 40 to 292.
    strip->rect = {rect.x + 10.0, rect.y + t + 4.0, rect.w - 20.0, rect.h - t - 12.0};
    strip->on_layout();
}

void OscRack::paint(Painter const& painter) {
    Theme const& th = painter.theme;
    Renderer& out = painter.renderer;
    double const t = top();
    Rect const body{rect.x, rect.y + t, rect.w, rect.h - t};
    out.fill(body, 16.0, Color{0.0, 0.0, 0.0, th.light ? 0.07 : 0.3});
    out.stroke(body, 16.0, with_alpha(th.text, 0.08), 1.0);
    if (!compact) {
        Color const line = with_alpha(th.text, 0.38);
        // Each line drops from a visible panel's bottom centre to the body's lower edge, across
        // the 8 units left under the strip.
        for (Point const& p : strip->visible_outputs()) {
            Point const drop[2] = {p, {p.x, body.y + body.h}};
            out.polyline(drop, 2, line, 1.5);
        }
    }
    if (add_button) {
        Rect const& b = add_button->rect;
        TextStyle count;
        count.size = 10.0;
        count.weight = 1;
        count.color = th.text_dim;
        out.text(b.x + b.w + 12.0, b.y + 18.0, oscillator_count_text(model.preset()).c_str(), count);
        if (strip->max_offset() > 0) {
            TextStyle hint;
            hint.size = 9.0;
            hint.weight = 1;
            hint.align = 2;
            hint.color = th.text_faint;
            out.text(body.x + body.w - 4.0, b.y + 18.0, "WHEEL OR DRAG THE BAR TO SCROLL", hint);
        }
    }
    if (model.preset().osc_order.count <= 0) {
        TextStyle empty;
        empty.size = 12.0;
        empty.weight = 1;
        empty.align = 1;
        empty.color = th.text_dim;
        out.text(body.x + body.w / 2.0, body.y + body.h / 2.0, "NO OSCILLATORS", empty);
    }
}

void OscRack::hash(Hash& h) const {
    // These three values cover what paint takes from patch and strip: the count for the text and
    // the empty notice, the largest offset for the hint, and the current offset because the output
    // lines move with it.
    h.i32(model.preset().osc_order.count);
    h.i32(strip->max_offset());
    h.i32(model.choice(strip->key));
}

} // namespace velmorant::ui
