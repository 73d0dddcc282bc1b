/*
 * Places, animates, paints and handles input for a popup and the chain of sub-menus hanging from
 * it. The constructor measures the rows and fixes the panel's rectangle; row geometry then comes
 * from one function that hit testing, painting and sub-menu placement share, so they agree while
 * scrolling. Presses, hovering and the wheel go to an open child first, and a press or release on
 * the popup's own rows ends in the same choosing step. Ticks move the open amount and the row
 * highlights, which painting turns into scale, slide and opacity, and hashing folds that state
 * into a key for cached drawing.
 */
#include "widgets/popup_menu.h"

#include "render/color_alpha.h"
#include "widgets/painter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace velmorant::ui {
namespace {

constexpr double kMenuWidth = 176.0;
constexpr double kEdge = 6.0; // menus keep this far from the window's edges
constexpr double kRow = 26.0;
// Extra space above a separator row, on top of the row's own height.
constexpr double kSeparator = 9.0;

// Shared by every editor of the process, the offscreen ones on the skin worker included.
std::atomic<std::uint64_t> next_serial{1};

} // namespace

// Prefers the lower right of the point and flips each axis separately. In an 800 by 600 window,
// five plain rows without a title are 12 + 5 × 26 = 142 high; opened at (700, 550), x0 = 708 would
// end at 884, past 794, so it becomes 516, and y0 = 554 would end at 696, past 594, so it becomes
// 404.
PopupMenu::PopupMenu(std::vector<MenuItem> rows, std::string heading, double x, double y, Size window,
                     double now)
    : items(std::move(rows)), title(std::move(heading)), anchor{x, y}, last_time(now),
      serial(next_serial.fetch_add(1)), bounds(window) {
    id = "menu";
    // The 12 is a 6-unit margin above and below the rows; a title adds the 24 that title_space()
    // reports, and the two must stay in step.
    content_height = title.empty() ? 12.0 : 36.0;
    for (const MenuItem& item : items) content_height += item.separator ? kRow + kSeparator : kRow;

    const double w = window.width;
    const double h_window = window.height;
    // A menu taller than the window is cut to the window less both edges, and the rest is reached
    // by scrolling. The floor of 1 keeps the height positive in a tiny window.
    const double h = std::min(std::max(h_window - 12.0, 1.0), content_height);
    double x0 = x + 8.0;
    if (x0 + kMenuWidth > w - kEdge) x0 = x - 8.0 - kMenuWidth; // opens to the left of the point
    double y0 = y + 4.0;
    if (y0 + h > h_window - kEdge) y0 = y - 4.0 - h; // opens upward
    // std::clamp requires its lower bound not to exceed the upper one. In a window narrower than
    // 188 the upper bound would drop below kEdge, so the inner max pins the menu to the left edge
    // instead.
    x0 = std::floor(std::clamp(x0, kEdge, std::max(kEdge, w - kEdge - kMenuWidth)));
    y0 = std::floor(std::clamp(y0, kEdge, std::max(kEdge, h_window - kEdge - h)));
    rect = {x0, y0, kMenuWidth, h};
    highlight.assign(items.size(), 0.0);
}

// The count includes row i's own separator, so the gap lies above the row. With the panel at y =
// 100, no title and no scroll, row 2 carrying the first separator starts at 100 + 6 + 52 + 9 =
// 167.
Rect PopupMenu::item_rect(std::size_t i) const {
    if (box) return button_rect(i);
    int separators = 0;
    for (std::size_t k = 0; k <= i && k < items.size(); ++k) separators += items[k].separator ? 1 : 0;
    const double top =
        rect.y + 6.0 + title_space() + kRow * static_cast<double>(i) + kSeparator * separators - scroll;
    return {rect.x + 6.0, top, rect.w - 12.0, kRow};
}

// Scrolled rows have rectangles that reach beyond the panel, so the point must first lie in the
// strip between title and bottom margin, the same strip paint_rows clips to. Without that test a
// hidden row could be chosen.
int PopupMenu::item_at(double px, double py) const {
    if (box) {
        if (!rect.contains(px, py)) return -1;
    } else if (!(rect.x <= px && px < rect.x + rect.w && rect.y + 6.0 + title_space() <= py &&
                 py < rect.y + rect.h - 6.0)) {
        return -1;
    }
    for (std::size_t i = 0; i < items.size(); ++i)
        if (item_rect(i).contains(px, py)) return static_cast<int>(i);
    return -1;
}

bool PopupMenu::hit(double px, double py) const {
    return rect.contains(px, py) || (child && child->hit(px, py));
}

// While the pointer is in the child, hovered_item is left alone, so the row that opened the
// sub-menu stays lit.
void PopupMenu::hover(double px, double py) {
    hovered = true;
    if (child && child->hit(px, py)) {
        child->hover(px, py);
        return;
    }
    hovered_item = item_at(px, py);
}

// The child is asked first because it is painted on top. It is tested again after its press, since
// the action run there may have dropped it. A press on a margin or gap chooses nothing but still
// returns true, so it counts as handled.
bool PopupMenu::press(const MouseEvent& event) {
    if (child && child->hit(event.x, event.y)) {
        child->press(event);
        // Choosing in a sub-menu closes the chain.
        if (child && child->closing) closing = true;
        return true;
    }
    if (closing || !rect.contains(event.x, event.y)) return false;
    choose(item_at(event.x, event.y));
    return true;
}

void PopupMenu::release(const MouseEvent& event) {
    if (event.button != MouseButton::secondary) return;
    // The distance separates a drag from a plain click: a move of (6, 8) is exactly 10 and does
    // nothing, (8, 8) is about 11.3 and chooses. Over no row, choose() receives -1 and ignores it.
    if (std::hypot(event.x - anchor.x, event.y - anchor.y) > 10.0) choose(item_at(event.x, event.y));
}

void PopupMenu::choose(int i) {
    if (closing || i < 0 || static_cast<std::size_t>(i) >= items.size()) return;
    const MenuItem& item = items[static_cast<std::size_t>(i)];
    if (!item.submenu) {
        // The popup's own state is settled before the action runs, because the action may change
        // this popup.
        if (!item.keep_open) closing = true;
        hovered_item = i;
        if (!item.action) return;
        // A copy runs: the action may replace this popup's rows. Nothing of the popup is touched
        // after it.
        const std::function<void()> run = item.action;
        run();
        return;
    }
    // Choosing the row whose sub-menu is open closes it. Choosing another sub-menu row falls
    // through, and the assignment below destroys the old child.
    if (child_item == i && child) {
        child.reset();
        child_item = -1;
        return;
    }
    const Rect row = item_rect(static_cast<std::size_t>(i));
    // The same fit test the child's constructor makes. In an 800-wide window, a menu at x = 400
    // ends at 576, and 576 + 176 = 752 fits within 794. Passing 568 then lands the child at 576,
    // because the constructor adds 8; likewise the 4 taken off row.y cancels the 4 it adds, so the
    // child's top meets the row where there is room.
    const bool room_right = rect.x + rect.w + kMenuWidth <= bounds.width - kEdge;
    // Flush with this menu's right edge, else from its left edge, where the child's own placement
    // decides the side.
    const double x = room_right ? rect.x + rect.w - 8.0 : rect.x;
    child = std::make_unique<PopupMenu>(item.children, "", x, row.y - 4.0, bounds, last_time);
    // Its placement can still put it to the right of the left edge, over this menu: move it to the
    // left side as it opens there on its own.
    if (!room_right && child->rect.x > rect.x)
        child->rect.x = std::floor(std::max(kEdge, rect.x - 8.0 - kMenuWidth));
    child_item = i;
}

bool PopupMenu::wheel(const WheelEvent& event) {
    if (child && child->hit(event.x, event.y)) return child->wheel(event);
    if (!rect.contains(event.x, event.y)) return false;
    const double shown_height = is_announcement ? std::max(rect.h - 106.0, 0.0) : rect.h;
    // Scroll stays between 0 and the hidden height: 400 of content in a 300-high panel allows 100,
    // so notches of -1 go 52 and then 100.
    scroll =
        std::min(std::max(scroll - 52.0 * event.delta, 0.0), std::max(content_height - shown_height, 0.0));
    // A sub-menu was placed from its row's position when it opened and would be left behind by the
    // moving rows, so it closes.
    child.reset();
    child_item = -1;
    return true;
}

void PopupMenu::tick(double now) {
    // The step is held between 0 and 0.1 seconds, so a clock that goes back cannot reverse the
    // animation and a long stall cannot skip it: the largest opening step is 0.1 / 0.22, about
    // 0.45.
    const double dt = std::min(std::max(now - last_time, 0.0), 0.1);
    last_time = now;
    open = std::clamp(closing ? open - dt / 0.16 : open + dt / 0.22, 0.0, 1.0);
    if (child) child->tick(now);
    // Exponential easing does not depend on the frame rate: two steps of dt cover the same share
    // as one of 2 dt. At 60 ticks a second k is about 0.21. With hovered_item at -1 every row
    // fades out.
    const double k = 1.0 - std::exp(-14.0 * dt);
    for (std::size_t i = 0; i < highlight.size(); ++i) {
        const double target = static_cast<int>(i) == hovered_item ? 1.0 : 0.0;
        highlight[i] += (target - highlight[i]) * k;
    }
}

// Mixes in the values that input and ticks change, and the whole child chain, so a sub-menu that
// is still moving also changes its parent's key.
void PopupMenu::hash(Hash& h) const {
    h.u64(serial);
    h.exact(open);
    h.i32(hovered_item);
    h.flag(closing);
    h.exact(scroll);
    h.i32(child_item);
    if (child) child->hash(h);
    for (const double amount : highlight) h.exact(amount);
}

void PopupMenu::paint(const Painter& painter) {
    // Cubic ease-out: half open gives e = 0.875, a scale of 0.99 and a slide of 0.75 pixels.
    const double e = 1.0 - std::pow(1.0 - open, 3.0);
    if (e <= 0.001) return;
    Renderer& out = painter.renderer;
    const Theme& t = painter.theme;

    // The panel grows from the side nearest the anchor and slides 6 pixels into place.
    const double s = 0.92 + 0.08 * e;
    // Coordinates are mapped as (v - ox) * s + ox, which keeps the chosen edge fixed while the
    // rest grows from it.
    const double ox = anchor.x < rect.x + rect.w / 2.0 ? rect.x : rect.x + rect.w;
    const bool below = rect.y + rect.h / 2.0 > anchor.y;
    const double oy = below ? rect.y : rect.y + rect.h;
    const double slide = (1.0 - e) * (below ? -6.0 : 6.0);
    const Rect panel{(rect.x - ox) * s + ox, (rect.y - oy) * s + oy + slide, rect.w * s, rect.h * s};

    // The shadow is a stack of translucent rounded fills, the largest first. They overlap most
    // next to the panel, so it is darkest there and thins out with distance.
    if (box) {
        for (int n = 26; n >= 1; --n)
            out.fill({panel.x - n, panel.y - n + 12.0, panel.w + 2.0 * n, panel.h + 2.0 * n}, 12.0 + n,
                     {0, 0, 0, (t.light ? 0.45 : 0.7) * e / 26.0});
    } else {
        for (int n = 5; n >= 1; --n)
            out.fill({panel.x - 2.0 * n, panel.y - 2.0 * n + 5.0, panel.w + 4.0 * n, panel.h + 4.0 * n},
                     12.0 + 2.0 * n, {0, 0, 0, (t.light ? 0.02 : 0.055) * e});
    }
    if (!painter.direct) {
        // Width and top change on every frame of the animations and stay while the popup is still,
        // so a still popup reuses one blur; the serial keeps two popups from sharing one.
        Hash frost{serial};
        frost.exact(panel.w);
        frost.exact(panel.y);
        out.blur_region(panel, 12.0, 14.0, frost.value);
    }
    if (box) {
        const Color shade{0, 0, 0, e * dim};
        if (spotlight.w > 0.0 && spotlight.h > 0.0) {
            const double w = bounds.width;
            const double h = bounds.height;
            // The hole is clamped to the window with l <= r and top <= b, so no strip gets a
            // negative size. The four strips do not overlap, since an overlap would be dimmed
            // twice. In an 800 by 600 window a hole at (100, 400) sized 600 by 300 leaves 800 ×
            // 400 above, nothing below and 100 × 200 on either side.
            const double l = std::clamp(spotlight.x, 0.0, w);
            const double r = std::clamp(spotlight.x + spotlight.w, l, w);
            const double top = std::clamp(spotlight.y, 0.0, h);
            const double b = std::clamp(spotlight.y + spotlight.h, top, h);
            out.fill({0, 0, w, top}, 0.0, shade);
            out.fill({0, b, w, h - b}, 0.0, shade);
            out.fill({0, top, l, b - top}, 0.0, shade);
            out.fill({r, top, w - r, b - top}, 0.0, shade);
        } else {
            out.fill(backdrop, 0.0, shade);
        }
    }
    // Without the blur behind it, a direct panel is made nearly opaque so its text stays readable.
    out.fill(panel, 12.0, with_alpha(mix(t.panel, t.text, 0.03), (painter.direct ? 0.98 : 0.86) * e));
    out.stroke(panel, 12.0, with_alpha(t.text, 0.2 * e), 1.0);
    if (!title.empty()) {
        TextStyle style;
        style.size = 9.0;
        style.weight = 1;
        style.color = with_alpha(t.text_dim, e);
        out.text((rect.x + 16.0 - ox) * s + ox, (rect.y + 21.0 - oy) * s + oy + slide, title.c_str(), style);
    }
    if (box)
        paint_box_contents(painter, e);
    else
        paint_rows(painter, e, s, ox, oy, slide);
}

void PopupMenu::paint_rows(const Painter& painter, double e, double s, double ox, double oy,
                           double slide) const {
    Renderer& out = painter.renderer;
    const Theme& t = painter.theme;
    const double top_space = title_space();
    const Rect clip{rect.x, rect.y + 6.0 + top_space, rect.w, rect.h - 12.0 - top_space};
    out.push_clip(&clip, 1);
    const auto mx = [&](double px) { return (px - ox) * s + ox; };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        // Each row starts 0.035 later than the one before, capped at 0.6 from row 18 on, and the
        // division stretches the rest so every row finishes at open = 1. Row 4 waits until 0.14;
        // at open = 0.57 it is at 0.43 / 0.86 = 0.5, which eases to 0.875. Closing plays this
        // backward, so the later rows fade first.
        const double delay = std::min(0.035 * static_cast<double>(i), 0.6);
        const double a = (open - delay) / (1.0 - delay);
        if (a < 0.0) continue;
        const double q = a > 1.0 ? 1.0 : 1.0 - std::pow(1.0 - a, 3.0);
        if (q <= 0.001) continue;
        // Rows appear one after another, each sliding up 6 pixels.
        const double row_slide = (1.0 - q) * 6.0;
        const auto my = [&](double py) { return (py - oy) * s + oy + slide + row_slide; };
        const Rect r = item_rect(i);
        const double qe = q * e;

        // The line sits 4.5 above the row, the middle of the 9-unit gap that item_rect leaves
        // there.
        if (item.separator)
            out.fill({mx(r.x + 6.0), my(r.y - 4.5), (r.w - 12.0) * s, 1.0}, 0.0,
                     with_alpha(t.text, 0.14 * qe));
        const Color& colour = item.destructive ? t.tertiary : t.primary;
        const Rect lit{mx(r.x), my(r.y + 1.0), r.w * s, (r.h - 2.0) * s};
        if (item.current) out.fill(lit, 7.0, with_alpha(colour, 0.16 * qe));
        // The rows can be replaced after construction, so a row without a highlight entry counts
        // as not hovered.
        const double k = i < highlight.size() ? highlight[i] : 0.0;
        if (k > 0.0) {
            out.fill(lit, 7.0, with_alpha(colour, 0.3 * k * qe));
            out.fill({lit.x, lit.y + 5.0, 2.5, lit.h - 10.0}, 1.25, with_alpha(colour, k * qe));
        }
        // An icon shifts the label by 32, the same as one indent level, so an indented row without
        // an icon lines up with the label of an unindented row that has one. Hovering nudges the
        // label up to 3 to the right.
        double label_x = r.x + 12.0 + 3.0 * k + 32.0 * item.indent;
        if (!item.icon.empty()) {
            std::vector<Point> shape;
            shape.reserve(item.icon.size());
            // Icon points are scaled to 22 wide and 12 high: (0.5, 0.5) lands 11 right of the
            // label start and 13 below the row's top.
            for (const Point& p : item.icon)
                shape.push_back({mx(label_x + 22.0 * p.x), my(r.y + 7.0 + 12.0 * p.y)});
            out.polyline(shape.data(), shape.size(), with_alpha(item.current ? t.primary : t.text_dim, qe),
                         1.6);
            label_x += 32.0;
        }
        TextStyle style;
        style.size = 10.5;
        style.weight = 1;
        style.color = with_alpha(item.destructive ? mix(t.text, t.tertiary, 0.45) : t.text, qe);
        out.text(mx(label_x), my(r.y + 17.0), item.label.c_str(), style);

        const double cy = my(r.y + r.h / 2.0);
        // The arrow and the current dot share the right end of the row, so a current row with a
        // sub-menu shows the arrow and keeps only its tint.
        if (item.submenu) {
            const double cx = mx(r.x + r.w - 15.0);
            const Point chevron[3] = {
                {cx - 3.0 * s, cy - 4.0 * s}, {cx + 2.0 * s, cy}, {cx - 3.0 * s, cy + 4.0 * s}};
            out.polyline(chevron, 3, with_alpha(t.text, 0.8 * qe), 1.8);
        } else if (item.current) {
            out.circle(mx(r.x + r.w - 11.0), cy, 3.0 * s, with_alpha(t.primary, qe));
        }
    }
    // The clip is removed before the child is painted: the child lies beside this panel and would
    // otherwise be cut to this menu's row strip.
    out.pop_clip();
    if (child) child->paint(painter);
}

} // namespace velmorant::ui
