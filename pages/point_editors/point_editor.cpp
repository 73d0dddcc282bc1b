/*
 * Turns pointer, wheel and tick events into calls on a subclass's slot methods, and draws the
 * card, message and selection box. A press chooses the gesture by setting drag_point, group_move
 * or selecting; drag acts on that choice and release ends it. hot() derives the point in focus
 * from the drag, menu and hover points, and tick moves the glows towards it, which sets the card's
 * opacity. A slot can empty between events, so drag and hot() test it again before using it.
 */
#include "pages/point_editors/point_editor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr double kMaxTickStep = 0.1; // a long pause advances the glows by one step at most
constexpr double kCardFadeSlide = 5.0;

// The click count of the second press of a double click.
constexpr int kDoubleClick = 2;

Color at_alpha(const Color& c, double alpha) {
    return {c.r, c.g, c.b, alpha};
}

// Code points, so a title with a non-ASCII dash is measured as one character per glyph.
double characters(const std::string& text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the three bytes of an
    // en dash add one.
    std::size_t n = 0;
    for (const char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xc0u) != 0x80u) ++n;
    return static_cast<double>(n);
}

Color card_colour(const Theme& theme) {
    return mix(theme.panel, theme.well, 0.5);
}

// The Delete entry's cross, drawn as one open polyline.
const std::vector<Point>& cross_glyph() {
    // The line goes back to the centre before running out to the upper right, so no edge joins the
    // ends of the two arms.
    static const std::vector<Point> glyph = {{0.2, 0.15}, {0.8, 0.85}, {0.5, 0.5}, {0.8, 0.15}, {0.2, 0.85}};
    return glyph;
}

} // namespace

int PointEditor::pick(double x, double y) const {
    if (!editable()) return -1;
    // The limit starts at the full reach and shrinks to each closer point, so a point exactly
    // pick_radius() away still counts.
    double best = pick_radius();
    int found = -1;
    for (int i = 0, n = slots(); i < n; ++i) {
        if (!present(i)) continue;
        const Point p = position(i);
        const double d = std::hypot(x - p.x, y - p.y);
        if (d <= best) { // `<=`: equal distances go to the higher index
            best = d;
            found = i;
        }
    }
    return found;
}

int PointEditor::hot() const {
    // The choice is made before the slot is tested: if the dragged slot has gone, the result is -1
    // and the menu or hover point does not take over.
    const int h = drag_point >= 0 ? drag_point : menu_point >= 0 ? menu_point : hover_point;
    return present_slot(h) ? h : -1;
}

double PointEditor::glow(int point) const {
    const auto it = glows.find(point);
    return it == glows.end() ? 0.0 : it->second;
}

void PointEditor::forget() {
    glows.clear();
    hover_point = -1;
    drag_point = -1;
    menu_point = -1;
    selection.clear();
    selecting = false;
    group_move = false;
}

bool PointEditor::hit(double x, double y) const {
    return rect.contains(x, y) || pick(x, y) >= 0;
}

void PointEditor::show_message(std::string text, double seconds, double x, double y) {
    message = std::move(text);
    message_until = model.now() + seconds;
    message_at = {x, y};
}

bool PointEditor::press(const MouseEvent& event) {
    if (!editable()) return false;
    const double x = event.x;
    const double y = event.y;
    const int p = pick(x, y);

    if (event.button == MouseButton::secondary) {
        if (p >= 0) {
            open_point_menu(p, x, y);
            return true;
        }
        if (!rect.contains(x, y)) return false;
        const int added = add_at(x, y);
        if (added >= 0) {
            // forget() resets the hover and drag points, so it must run before they take the new
            // index. It also clears group_move, and with moved set drag() then never reads the
            // anchor, which this path leaves as it was.
            forget();
            moved = true; // the new point follows the pointer at once, without the threshold
            hover_point = drag_point = added;
            grab = {0.0, 0.0};
        } else {
            show_message(full_message(), kNoRoomSeconds, x, y);
        }
        return true;
    }

    // A double click on a point that cannot be removed falls through and starts an ordinary drag.
    if (p >= 0 && event.clicks == kDoubleClick && removable(p)) {
        remove(p);
        forget();
        hover_point = pick(x, y); // whatever lies under the pointer once the point is gone
        return true;
    }
    if (p >= 0) {
        moved = false;
        hover_point = drag_point = p;
        anchor = {x, y};
        const Point at = position(p);
        // Keeps the point from jumping to the pointer: a point at x 100 pressed at 104 gives a
        // grab of -4, so dragging to 124 puts it at 120.
        grab = {at.x - x, at.y - y};
        if (selection.count(p)) {
            group_move = true;
            // The subclass has to note its starting values here, because move_group receives the
            // whole offset from the press and not the change since the last event.
            begin_group_move(selection);
        } else {
            group_move = false;
            selection.clear();
        }
        return true;
    }
    if (selectable() && rect.contains(x, y)) {
        // The old selection goes at the press, so a plain click in free space deselects
        // everything.
        selection.clear();
        anchor = box_end = {x, y};
        selecting = true;
        moved = false;
        hover_point = -1;
        return true;
    }
    return false;
}

void PointEditor::drag(const MouseEvent& event) {
    // A drag whose slot has emptied since the press does nothing, while a selection box needs no
    // slot.
    if (!selecting && !present_slot(drag_point)) return;
    const double x = event.x;
    const double y = event.y;
    // The threshold matters only until it is first reached; after that, moving back close to the
    // anchor still moves the point.
    if (!moved && std::hypot(x - anchor.x, y - anchor.y) < kDragThreshold) return;
    moved = true;

    if (!selecting) {
        if (group_move)
            move_group(x - anchor.x, y - anchor.y); // from the press, so steps never accumulate error
        else
            move_to(drag_point, x + grab.x, y + grab.y);
        return;
    }
    // With a rect from x 10 to 110 the corner stays between 2 and 118, so points lying on an edge
    // can still be enclosed.
    box_end = {std::clamp(x, rect.x - kBoxOvershoot, rect.x + rect.w + kBoxOvershoot),
               std::clamp(y, rect.y - kBoxOvershoot, rect.y + rect.h + kBoxOvershoot)};
    const double left = std::min(anchor.x, box_end.x);
    const double right = std::max(anchor.x, box_end.x);
    const double top = std::min(anchor.y, box_end.y);
    const double bottom = std::max(anchor.y, box_end.y);
    // The selection is rebuilt on every drag event, so shrinking the box lets points go again.
    selection.clear();
    for (int i = 0, n = slots(); i < n; ++i) {
        if (!present(i)) continue;
        const Point p = position(i);
        if (p.x >= left && p.x <= right && p.y >= top && p.y <= bottom) selection.insert(i);
    }
}

void PointEditor::release(const MouseEvent& event) {
    // The selection itself is kept, so a later press on one of its points can move the group.
    drag_point = -1;
    selecting = false;
    group_move = false;
    hover_point = pick(event.x, event.y);
}

bool PointEditor::wheel(const WheelEvent& event) {
    // During a drag the wheel adjusts the dragged point, wherever the pointer is.
    int point = drag_point;
    if (point < 0) {
        point = pick(event.x, event.y);
        if (point < 0) return false;
        hover_point = point;
    }
    if (adjust(point, event.delta, event.shift, event.ctrl)) return true;
    show_message(event.shift ? kNoSecondSettingMessage : kNothingToAdjustMessage, kWheelMessageSeconds,
                 event.x, event.y);
    return true;
}

void PointEditor::hover(double x, double y) {
    hovered = true;
    hover_point = pick(x, y);
}

void PointEditor::leave() {
    // drag_point and menu_point stay, so a point being dragged or showing its menu keeps the focus
    // when the pointer leaves.
    hovered = false;
    hover_point = -1;
}

void PointEditor::cancel() {
    forget();
    hovered = false;
}

void PointEditor::open_point_menu(int point, double x, double y) {
    std::vector<MenuItem> items = type_items(point);
    if (removable(point)) {
        MenuItem remove_item;
        remove_item.label = kDeletePointLabel;
        remove_item.icon = cross_glyph();
        // The separator is needed only when type entries stand above this one.
        remove_item.separator = !items.empty();
        remove_item.destructive = true;
        // The editor drops its popup before it destroys the page, so the menu never outlives us;
        // the point may have gone meanwhile (another widget's edit, a preset load).
        remove_item.action = [this, point] {
            if (present_slot(point)) remove(point);
            forget();
        };
        items.push_back(std::move(remove_item));
    }
    if (items.empty()) return;
    // Holds the focus on this point while the menu is up; tick() clears it once the model reports
    // no open menu.
    menu_point = point;
    model.open_menu(std::move(items), describe(point).title, x, y);
}

void PointEditor::tick(double now) {
    double dt = 0.0;
    // The first tick has no earlier time to measure from, so it advances nothing.
    if (last_tick >= 0.0) dt = std::clamp(now - last_tick, 0.0, kMaxTickStep);
    last_tick = now;

    if (menu_point >= 0 && !model.menu_open()) menu_point = -1;
    if (!message.empty() && now >= message_until) message.clear();

    const int h = hot();
    // The entry has to exist before the loop, which only steps entries already in the map.
    if (h >= 0) glows.try_emplace(h, 0.0);
    // A tick of 0.03 s gives a step of 0.25, so a glow is full after four such ticks.
    const double step = dt / kGlowSeconds;
    for (auto it = glows.begin(); it != glows.end();) {
        const bool focused = it->first == h;
        it->second = std::clamp(it->second + (focused ? step : -step), 0.0, 1.0);
        // A glow that has faded out is erased, so the map holds only the focused point and those
        // still fading.
        if (!focused && it->second <= 0.0)
            it = glows.erase(it);
        else
            ++it;
    }
}

bool PointEditor::overlaying() const {
    if (!message.empty()) return true;
    const int h = hot();
    return h >= 0 && glow(h) > 0.0;
}

void PointEditor::hash(Hash& hash) const {
    hash.flag(hovered);
    hash.i32(hover_point);
    hash.i32(drag_point);
    hash.i32(menu_point);
    hash.text(message);
    for (const auto& [point, amount] : glows) {
        hash.i32(point);
        hash.exact(amount);
    }
    for (const int point : selection) hash.i32(point);
    hash.u64(selection.size());
    hash.flag(selecting);
    hash.exact(box_end.x);
    hash.exact(box_end.y);
}

void PointEditor::paint_overlay(const Painter& painter) {
    // A message takes the place of the card, so the two are never drawn together.
    if (!message.empty()) {
        paint_message(painter);
        return;
    }
    const int h = hot();
    if (h >= 0 && menu_point < 0 && glow(h) > 0.01) paint_card(painter, h);
}

void PointEditor::paint_message(const Painter& painter) const {
    const Theme& theme = painter.theme;
    Renderer& r = painter.renderer;
    const Size window = model.window();
    // The width is estimated from the character count: the 17 characters of "NO SECOND SETTING"
    // give 105.4 + 18 = 123.4.
    const double width = 6.2 * characters(message) + 18.0;
    const double height = 24.0;
    // The right limit is applied last, so in a window too narrow for the box it wins over the left
    // inset. std::clamp would not do here, since its bounds must not cross.
    const double x = std::floor(
        std::min(window.width - kOverlayInset - width, std::max(kOverlayInset, message_at.x - width / 2.0)));
    const double y = std::floor(
        std::min(window.height - kOverlayInset - height, std::max(kOverlayInset, message_at.y - 40.0)));
    r.fill({x - 2.0, y + 3.0, width + 4.0, height + 2.0}, 10.0, {0.0, 0.0, 0.0, 0.22});
    r.fill({x, y, width, height}, 8.0, at_alpha(card_colour(theme), 0.94));
    r.stroke({x, y, width, height}, 8.0, at_alpha(theme.tertiary, 0.75), 1.0);
    r.text(x + width / 2.0, y + 15.5, message.c_str(), TextStyle{9.5, theme.text, 1, 1});
}

void PointEditor::paint_card(const Painter& painter, int point) const {
    const Theme& theme = painter.theme;
    Renderer& r = painter.renderer;
    const Size window = model.window();
    const double g = glow(point);
    const Readout readout = describe(point);
    const Point at = position(point);

    const double width =
        std::max({150.0, 6.4 * characters(readout.title) + 20.0, 6.2 * characters(readout.value) + 20.0,
                  5.0 * characters(readout.hint) + 20.0});
    const double height = readout.hint.empty() ? 40.0 : 54.0;
    // Above the point, sliding up into place as it fades in; below it where the top edge is near.
    double y0 = at.y - height - 20.0 + (1.0 - g) * kCardFadeSlide;
    // The test leaves out the fade's slide, so the card cannot change sides as the glow rises.
    // With a height of 54 and a point at y 70, the top would be at -4, so the card goes to 92
    // instead.
    if (at.y - height - 20.0 < kOverlayInset) y0 = at.y + 22.0;
    const double x = std::floor(
        std::min(window.width - kOverlayInset - width, std::max(kOverlayInset, at.x - width / 2.0)));
    const double y =
        std::floor(std::min(window.height - kOverlayInset - height, std::max(kOverlayInset, y0)));

    const Color c = colour(theme, point);
    // Each alpha is multiplied by the glow, so shadow, body, outline and text fade together.
    r.fill({x - 2.0, y + 3.0, width + 4.0, height + 2.0}, 10.0, {0.0, 0.0, 0.0, 0.22 * g});
    r.fill({x, y, width, height}, 8.0, at_alpha(card_colour(theme), 0.94 * g));
    r.stroke({x, y, width, height}, 8.0, at_alpha(c, 0.75 * g), 1.0);
    r.text(x + 10.0, y + 15.0, readout.title.c_str(),
           TextStyle{9.5, at_alpha(mix(c, theme.text, 0.35), g), 1, 0});
    r.text(x + 10.0, y + 31.0, readout.value.c_str(), TextStyle{11.0, at_alpha(theme.text, g), 0, 0});
    if (!readout.hint.empty())
        r.text(x + 10.0, y + 46.0, readout.hint.c_str(), TextStyle{8.5, at_alpha(theme.text_dim, g), 0, 0});
}

void PointEditor::paint_selection_box(const Painter& painter) const {
    if (!selecting || !moved) return;
    // The box may be drawn in any direction from the anchor, so the smaller coordinates become its
    // origin and the size stays non-negative.
    const Rect box{std::min(box_end.x, anchor.x), std::min(box_end.y, anchor.y),
                   std::abs(box_end.x - anchor.x), std::abs(box_end.y - anchor.y)};
    painter.renderer.fill(box, 2.0, at_alpha(painter.theme.text, 0.1));
    painter.renderer.stroke(box, 2.0, at_alpha(painter.theme.text, 0.7), 1.0);
}

} // namespace velmorant::ui
