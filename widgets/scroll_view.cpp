/*
 * Keeps a view's offset into longer content and turns it into a shifted content rectangle and a
 * thumb. Layout, wheel and drag all meet in place(), which repairs the stored offset and hands the
 * rectangle to the subclass. The offset is a reference into the editor model, so it outlives the
 * widget, and it stays a multiple of 4 between 0 and max_offset(). The content can shrink between
 * calls, so the limit is worked out again each time instead of being kept.
 */
#include "widgets/scroll_view.h"

#include "editor/editor_model.h"
#include "render/color_alpha.h"
#include "widgets/painter.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace velmorant::ui {
namespace {

constexpr double kVerticalMargins = 32.0; // 16 above and 16 below vertical content
constexpr double kBarStrip = 10.0;        // the right strip a vertical view keeps for its bar
constexpr double kShortestThumb = 32.0;

} // namespace

ScrollView::ScrollView(EditorModel& editor, const std::string& name, bool horizontal_axis)
    : model(editor), key("scroll." + name), horizontal(horizontal_axis) {
    id = key;
}

int& ScrollView::offset() const {
    return model.choice(key);
}

int ScrollView::max_offset() const {
    const double over = content_length() + (horizontal ? 0.0 : kVerticalMargins) - visible_length();
    // Written as a negated test so that a NaN length also gives 0.
    if (!(over > 0.0)) return 0;
    // Whole steps of 4, kept within the int range for absurd lengths.
    const double steps = std::min(std::ceil(over / 4.0), static_cast<double>(INT_MAX / 4));
    // An overflow of 10 gives ceil(2.5) = 3 steps, so 12; rounding down to 8 would leave the last
    // 2 pixels out of reach.
    return static_cast<int>(steps) * 4;
}

void ScrollView::place() {
    int& stored = offset();
    const int m = max_offset();
    // The integer division drops the remainder, so 103 becomes 100. The limit is itself a multiple
    // of 4, so the result stays in range.
    stored = std::clamp(stored, 0, m) / 4 * 4;
    const double s = stored;
    if (horizontal)
        place_content({rect.x - s, rect.y + bar_space(), content_length(), rect.h - bar_space()});
    else
        place_content({rect.x, rect.y + 16.0 - s, rect.w - kBarStrip, content_length()});
}

bool ScrollView::scroll_to(double wanted) {
    if (std::isnan(wanted)) return false;
    const int m = max_offset();
    const double rounded = std::round(wanted / 4.0) * 4.0;
    // The range is tested on the double, because casting a value outside int would be undefined.
    const int n = rounded < 0.0 ? 0 : rounded > m ? m : static_cast<int>(rounded);
    int& stored = offset();
    if (n == stored) return false;
    stored = n;
    place();
    return true;
}

Rect ScrollView::thumb() const {
    const double track = visible_length();
    const double total = content_length() + (horizontal ? 0.0 : kVerticalMargins);
    const double ratio = total < 1.0 ? track : track / total;
    // A vertical view 200 high with 768 of content has a total of 800, so a ratio of 0.25 and a
    // thumb of 50.
    const double length = std::max(ratio < 1.0 ? ratio * track : track, kShortestThumb);
    const int m = max_offset();
    const double position = m != 0 ? offset() * (track - length) / m : 0.0;
    if (horizontal) return {rect.x + position, rect.y, length, bar_space()};
    return {rect.x + rect.w - 6.0, rect.y + position, 6.0, length};
}

bool ScrollView::pointer_cursor(double px, double py) const {
    if (dragging) return true;
    // A view no longer than the shortest thumb leaves the thumb no room to move, so its bar takes
    // no pointer.
    if (max_offset() <= 0 || visible_length() <= kShortestThumb || !rect.contains(px, py)) return false;
    return horizontal ? py < rect.y + bar_space() : px >= rect.x + rect.w - kBarStrip;
}

void ScrollView::hover(double px, double py) {
    hovered = pointer_cursor(px, py);
}

bool ScrollView::press(const MouseEvent& event) {
    if (event.button != MouseButton::primary) return false;
    if (max_offset() <= 0 || visible_length() <= kShortestThumb) return false;
    if (horizontal ? event.y >= rect.y + bar_space() : event.x < rect.x + rect.w - kBarStrip) return false;
    const Rect t = thumb();
    const double p = horizontal ? event.x : event.y;
    const double start = horizontal ? t.x : t.y;
    const double length = horizontal ? t.w : t.h;
    // Must be set before drag(), which ignores events while no drag is under way.
    dragging = true;
    // A press on the thumb keeps its hold point; one on the track centres the thumb on the pointer.
    grab = start <= p && p < start + length ? p - start : length / 2.0;
    drag(event);
    return true;
}

void ScrollView::drag(const MouseEvent& event) {
    if (!dragging) return;
    const Rect t = thumb();
    const double free = visible_length() - (horizontal ? t.w : t.h);
    const double along = horizontal ? event.x - rect.x : event.y - rect.y;
    // Inverse of the position in thumb(): with 150 free and a limit of 600, a pointer at 95
    // holding the thumb at 20 gives 75 / 150 * 600 = 300.
    if (free > 0.0) scroll_to((along - grab) / free * max_offset());
}

bool ScrollView::wheel(const WheelEvent& event) {
    if (max_offset() == 0) return false;
    if (!horizontal && event.across) return false;
    if (horizontal && !wheel_anywhere && !event.across && !event.shift && !(event.y < rect.y + bar_space()))
        return false;
    double step = -48.0 * event.delta;
    // A step under 2 would round back to the stored multiple of 4, so a slow wheel would never
    // move the view.
    if (std::abs(step) < 4.0) step = step < 0.0 ? -4.0 : 4.0;
    scroll_to(offset() + step);
    return true; // also at the end of the content, so the wheel does not scroll what lies behind
}

void ScrollView::cancel() {
    hovered = false;
    dragging = false;
}

void ScrollView::paint(const Painter& painter) {
    const int m = max_offset();
    if (m == 0) return;
    const Color& text = painter.theme.text;
    const Rect t = thumb();
    const Rect track = horizontal ? Rect{rect.x, t.y, rect.w, t.h} : Rect{t.x, rect.y, t.w, rect.h};
    painter.renderer.fill(track, 3.0, with_alpha(text, 0.05));
    // hovered may date from before the content or the view changed size, so the conditions for a
    // movable thumb are tested again.
    const bool lit = dragging || (hovered && m > 0 && visible_length() > kShortestThumb);
    painter.renderer.fill(t, 3.0, with_alpha(text, lit ? 0.45 : 0.25));
}

void ScrollView::hash(Hash& h) const {
    h.i32(offset());
    h.flag(dragging);
    h.flag(hovered);
}

} // namespace velmorant::ui
