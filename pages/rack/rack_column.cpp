/*
 * Lays out the rack's cards in wrapped rows, reorders them by dragging and slides them to new
 * places. pack() decides the rows, and both content_length() and place_content() build on it, so
 * the scroll length and the layout agree. A drag runs through begin_drag(), drag_to() and drop(),
 * which sends an edit and leaves the cards as they are. After a layout, animate_move_from() takes
 * the former card rects, and tick() moves the cards on from there. The same tick() scrolls the
 * column while a drag is near its edge.
 */
#include "pages/rack/rack_column.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/rack_edit.h"
#include "pages/oscillators/osc_block.h"
#include "pages/rack/connector.h"
#include "pages/rack/end_card.h"
#include "pages/rack/module_card.h"
#include "pages/rack/module_names.h"
#include "pages/rack/row_return.h"
#include "render/color_alpha.h"
#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

constexpr double kCardMargin = 22.0; // a card is at most the column's width less this
constexpr double kPackMargin = 12.0; // the packing's inner width is this less than it is given
constexpr double kRowGap = 76.0;     // the in-row connector between two cards
// A card joins a row only while the row, with these two added, still fits: rows keep clear of the
// column's right edge, where the return lines run.
constexpr double kRowLead = 56.0;
constexpr double kRowSlack = 20.0;
constexpr double kStrip = 32.0;        // a full-width connector
constexpr double kEndCard = 52.0;      // output and source cards
constexpr double kBarStrip = 10.0;     // the ScrollView's bar strip at the right
constexpr double kButtonRight = 90.0;  // right edge of a full-width connector's button
constexpr double kStartMove = 4.0;     // pointer travel that turns a header press into a drag
constexpr double kMotionLength = 0.36; // seconds for the whole card motion
constexpr double kStagger = 0.045;     // of the motion, per moving card before this one
constexpr double kLatestStart = 0.28;  // of the motion
constexpr double kEdgeZone = 48.0;     // auto-scroll zone at the top and the bottom
constexpr double kEdgeSpeed = 700.0;   // units per second at the very edge
constexpr double kScrollStep = 4.0;    // the least auto-scroll step, the offset's own grid
constexpr double kLongestTickStep = 0.05;

void put(Component& c, Rect const& r) {
    c.rect = r;
    c.on_layout();
}

ModuleData const* module_with_id(Rack const& rack, int id) {
    int const at = find_module(rack, id);
    return at < 0 ? nullptr : &rack.modules[static_cast<std::size_t>(at)];
}

} // namespace

// Card i and connector i belong to rack slot i, and one more connector follows the last card, so
// connectors[k + 1] exists for every card k. place_content() relies on this. There is one return
// per card because any card may end a row.
RackColumn::RackColumn(EditorModel& editor) : ScrollView(editor, "rack", false) {
    Rack const& rack = editor.preset().rack;
    int const n = std::clamp<int>(rack.count, 0, kRackSlots);
    if (editor.classic())
        head = &add<EndCard>(editor, false);
    else
        head = osc_block = &add<OscBlock>(editor);
    for (int i = 0; i < n; ++i) {
        RowReturn& back = add<RowReturn>();
        back.visible = false;
        returns.push_back(&back);
    }
    for (int i = 0; i < n; ++i) {
        connectors.push_back(&add<Connector>(editor, i));
        cards.push_back(&add<ModuleCard>(editor, *this, rack.modules[i].id));
    }
    connectors.push_back(&add<Connector>(editor, n));
    output = &add<EndCard>(editor, true);
}

RackColumn::~RackColumn() = default;

// Looks the module up by id, not by i, since the rack may have changed after the cards were made.
// A card whose module is gone takes the widest size.
double RackColumn::card_width_at(std::size_t i) const {
    double const widest = rect.w - kCardMargin;
    ModuleData const* m = module_with_id(model.preset().rack, cards[i]->id);
    return m ? std::min(widest, card_width(*m)) : widest;
}

double RackColumn::card_height_at(std::size_t i) const {
    ModuleData const* m = module_with_id(model.preset().rack, cards[i]->id);
    return m ? card_height(*m, cards[i]->folded) : kCardHeader;
}

// Fills rows greedily in rack order. With a width of 1000, inner is 988: two cards of 400 need 56
// + 400 + 20 + 400 = 876 and share a row, while a third would need 56 + 876 + 20 + 400 = 1352 and
// starts the next one. The first card of a row is not tested, only capped to inner.
std::vector<Row> RackColumn::pack(double width) const {
    double const inner = std::max(0.0, width - kPackMargin);
    std::vector<Row> rows;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        double const w = std::min(inner, card_width_at(i));
        double const h = card_height_at(i);
        if (rows.empty() || kRowLead + rows.back().width + kRowSlack + w > inner) {
            rows.push_back({{i}, w, h});
            continue;
        }
        Row& row = rows.back();
        row.cards.push_back(i);
        // The gap of 76 equals kRowLead plus kRowSlack, so the test above compares exactly the
        // width the row would have after joining. Changing one of the three constants alone breaks
        // that match.
        row.width += kRowGap + w;
        row.height = std::max(row.height, h);
    }
    return rows;
}

// Must add up the same pieces that place_content() stacks. In the classic layout with rows 200 and
// 300 high: 2 x 52 for the end cards, 3 x 32 for the strips and 500 for the rows make 700.
double RackColumn::content_length() const {
    double const w = rect.w - kBarStrip;
    std::vector<Row> const rows = pack(w);
    double length = osc_block ? kEndCard + OscBlock::height_for(w) : 2.0 * kEndCard;
    length += kStrip * static_cast<double>(rows.size() + 1);
    for (Row const& row : rows) length += row.height;
    return length;
}

void RackColumn::place_content(Rect const& r) {
    std::vector<Row> const rows = pack(r.w);
    double const hh = osc_block ? OscBlock::height_for(r.w) : kEndCard;
    put(*head, {r.x, r.y, r.w, hh});
    double y = r.y + hh;
    // 1 while the block's bottom edge is 56 or more below the column's top, 0 at 32.
    block_visibility =
        osc_block ? std::clamp((OscBlock::height_for(r.w) + r.y - kStrip - rect.y) / 24.0, 0.0, 1.0) : 0.0;
    // Row ends shift when the width or a card's size changes, so all returns are hidden first and
    // only those of the current row ends come back on.
    for (RowReturn* back : returns) back->visible = false;

    for (Row const& row : rows) {
        std::size_t const first = row.cards.front();
        Connector& lead = *connectors[first];
        lead.inline_row = false;
        lead.line_from_above = first != 0;
        put(lead, {r.x, y, r.w, kStrip});
        double const top = y + kStrip;
        double x = r.x;
        for (std::size_t j = 0; j < row.cards.size(); ++j) {
            std::size_t const k = row.cards[j];
            double const w = card_width_at(k);
            double const h = card_height_at(k);
            put(*cards[k], {x, top, w, h});
            if (j + 1 < row.cards.size()) {
                std::size_t const next = row.cards[j + 1];
                Connector& between = *connectors[next];
                between.inline_row = true;
                between.line_from_above = false;
                // The connector inside a row is as high as the lower of its two neighbours, so it
                // never reaches below either.
                put(between, {x + w, top, kRowGap, std::min(card_height_at(next), h)});
            }
            x += w + kRowGap;
        }
        y = top + row.height;
    }
    Connector& last = *connectors.back();
    last.inline_row = false;
    last.line_from_above = !rows.empty();
    put(last, {r.x, y, r.w, kStrip});

    for (Row const& row : rows) {
        std::size_t const k = row.cards.back();
        Rect const& card = cards[k]->rect;
        RowReturn& back = *returns[k];
        back.visible = true;
        back.from = {card.x + card.w, card.y + card.h / 2.0};
        back.to = {r.x + kButtonRight, connectors[k + 1]->rect.y + 1.0 + 16.0};
        double const left = std::min(back.from.x, back.to.x);
        // The box spans the whole line, including the 6 units it juts out to the right: from x 500
        // to x 90 it starts at 90 and is 416 wide.
        put(back, {left, back.from.y, back.from.x + 6.0 - left, back.to.y - back.from.y});
    }
    put(*output, {r.x, y + kStrip, r.w, kEndCard});

    // A layout during a slide, such as one caused by scrolling, changes where the cards must
    // arrive. The targets are taken from the rects just laid out, and only then does
    // apply_card_motion() move the cards back onto their paths. Connectors and returns stay at the
    // final layout throughout.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        auto found = motions.find(cards[i]->id);
        if (found != motions.end()) found->second.to = cards[i]->rect;
    }
    apply_card_motion();
}

void RackColumn::begin_drag(int module_id, double x, double y) {
    drag_id = module_id;
    drag_moved = false;
    drag_start = drag_point = {x, y};
}

void RackColumn::drag_to(double x, double y) {
    if (drag_id == 0) return;
    drag_point = {x, y};
    // Once set, the flag stays set until the drag ends, even if the pointer comes back to its
    // start.
    if (std::hypot(x - drag_start.x, y - drag_start.y) >= kStartMove) drag_moved = true;
}

// Counts the cards that lie before the pointer, leaving out the dragged one, so the result is an
// index in the rack without that module. With A, B and C stacked, dragging A to just under B gives
// 1, and A ends up between B and C.
int RackColumn::drop_position() const {
    int before = 0;
    for (ModuleCard const* card : cards) {
        if (card->id == drag_id) continue;
        Rect const& r = card->rect;
        bool const below = drag_point.y > r.y + r.h;
        // Within a row, the card's horizontal middle decides whether the pointer is before or
        // after it.
        bool const right_on_row = r.y <= drag_point.y && drag_point.x > r.x + r.w / 2.0;
        if (below || right_on_row) ++before;
    }
    return before;
}

int RackColumn::dragged_index() const {
    return find_module(model.preset().rack, drag_id);
}

void RackColumn::drop() {
    if (!drag_moved) {
        drag_id = 0; // a click on the header
        return;
    }
    // Both calls read drag_id, so they must run before it is cleared.
    int const position = drop_position();
    int const index = dragged_index();
    int const moving = drag_id;
    drag_id = 0;
    drag_moved = false;
    // The position leaves out the dragged card, so it equals the present index exactly when the
    // order would not change.
    if (position == index) return;
    Edit move;
    move.kind = kind_of(EditKind::MoveModule);
    move.index = moving;
    move.sub = position;
    model.send(move);
}

std::map<int, Rect> RackColumn::card_positions() const {
    std::map<int, Rect> positions;
    for (ModuleCard const* card : cards) positions.emplace(card->id, card->rect);
    return positions;
}

// Call it after the new layout, as the current rects become the targets. Cards without an old
// rect, such as a new module's, appear in place, and the order counts only cards that really move.
void RackColumn::animate_move_from(std::map<int, Rect> const& old, double now) {
    motions.clear();
    int order = 0;
    for (ModuleCard* card : cards) {
        auto found = old.find(card->id);
        if (found == old.end()) continue;
        Rect const& from = found->second;
        // A card that only changed size stays where it is.
        if (std::abs(from.x - card->rect.x) <= 0.5 && std::abs(from.y - card->rect.y) <= 0.5) continue;
        motions[card->id] = {from, card->rect, order++};
        // Puts the card back at once, so that it isn't painted at its new place before the first
        // tick.
        put(*card, from);
    }
    motion_start = now;
    motion_progress = 0.0;
}

void RackColumn::apply_card_motion() {
    for (ModuleCard* card : cards) {
        auto found = motions.find(card->id);
        if (found == motions.end()) continue;
        CardMotion const& m = found->second;
        // Later cards start later and move faster, so that all arrive together.
        double const delay = std::min(m.order * kStagger, kLatestStart);
        // A card of order 2 waits 2 x 0.045 = 0.09 of the motion. At progress 0.5 its t is 0.41 /
        // 0.91 = 0.45, and the cubic ease-out has taken it 0.83 of the way. From order 7 on, the
        // delay stays at 0.28.
        double const t = std::clamp((motion_progress - delay) / (1.0 - delay), 0.0, 1.0);
        double const e = 1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t);
        auto lerp = [e](double a, double b) { return a + (b - a) * e; };
        put(*card,
            {lerp(m.from.x, m.to.x), lerp(m.from.y, m.to.y), lerp(m.from.w, m.to.w), lerp(m.from.h, m.to.h)});
    }
}

void RackColumn::tick(double now) {
    double dt = now - last_tick;
    // The first tick, and one whose clock has not advanced, count as no time.
    if (last_tick < 0.0 || !(dt > 0.0)) dt = 0.0;
    // Limits a scroll step after a long pause to 700 x 0.05 = 35 units.
    dt = std::min(dt, kLongestTickStep);
    last_tick = now;

    if (!motions.empty()) {
        motion_progress = std::clamp((now - motion_start) / kMotionLength, 0.0, 1.0);
        // A tick at the motion's nominal end finishes it, whatever the clock's rounding.
        if (motion_progress > 1.0 - 1e-9) motion_progress = 1.0;
        apply_card_motion();
        // Without entries, later layouts leave the cards where they put them.
        if (motion_progress >= 1.0) motions.clear();
    }

    if (!drag_moved || drag_id == 0) return;
    double speed = 0.0;
    double const top = rect.y + kEdgeZone - drag_point.y;
    if (top > 0.0) {
        // Speed grows linearly into the zone: 12 units below the top edge gives 36 / 48 of 700, so
        // 525 upwards. Beyond the edge it stays at 700.
        speed = -kEdgeSpeed * std::min(1.0, top / kEdgeZone);
    } else {
        double const bottom = drag_point.y - (rect.y + rect.h - kEdgeZone);
        // Leaves before the least step below, which would otherwise scroll with the pointer in the
        // middle.
        if (bottom <= 0.0) return;
        speed = kEdgeSpeed * std::min(1.0, bottom / kEdgeZone);
    }
    double delta = dt * speed;
    // A still pointer, or a tick without time, still moves one step.
    if (std::abs(delta) < kScrollStep) delta = speed < 0.0 ? -kScrollStep : kScrollStep;
    scroll_to(offset() + delta);
}

void RackColumn::paint_overlay(Painter const& painter) {
    if (!overlaying()) return;
    Theme const& theme = painter.theme;
    int const p = drop_position();
    std::vector<ModuleCard const*> others;
    for (ModuleCard const* card : cards)
        if (card->id != drag_id) others.push_back(card);

    // No marker while a drop would change nothing. p indexes the list without the dragged card,
    // and p equal to its size means after the last card.
    if (p != dragged_index() && !others.empty()) {
        bool const before = p < static_cast<int>(others.size());
        Rect const& ref = before ? others[static_cast<std::size_t>(p)]->rect : others.back()->rect;
        double const cx = before ? ref.x - 7.0 : ref.x + ref.w + 7.0;
        Rect const marker{cx - 2.0, ref.y, 4.0, ref.h};
        painter.renderer.fill({marker.x - 3.0, marker.y - 3.0, marker.w + 6.0, marker.h + 6.0}, 5.0,
                              with_alpha(theme.primary, 0.3));
        painter.renderer.fill(marker, 2.0, theme.primary);
    }

    Size const window = model.window();
    // The window limit is applied last, so in a very narrow window the right edge wins over the
    // left margin of 6.
    double const x = std::floor(std::min(window.width - 190.0, std::max(6.0, drag_point.x + 14.0)));
    double const y = std::floor(std::min(window.height - 30.0, std::max(6.0, drag_point.y - 12.0)));
    Rect const label{x, y, 180.0, 26.0};
    painter.renderer.fill(label, 8.0, with_alpha(mix(theme.panel, theme.well, 0.5), 0.94));
    painter.renderer.stroke(label, 8.0, theme.primary, 1.2);
    TextStyle style;
    style.size = 11.0;
    style.weight = 1;
    style.align = 1;
    style.color = theme.text;
    std::string const name = module_name(model.preset().rack, drag_id);
    painter.renderer.text(x + 90.0, y + 17.0, name.c_str(), style);
}

void RackColumn::hash(Hash& h) const {
    ScrollView::hash(h);
    bool const moving = drag_moved && drag_id != 0;
    // A press that has not yet travelled hashes like no drag, so it causes no redraw.
    h.i32(drag_moved ? drag_id : 0);
    h.exact(motion_progress);
    if (moving) {
        h.exact(drag_point.x);
        h.exact(drag_point.y);
    }
}

} // namespace velmorant::ui
