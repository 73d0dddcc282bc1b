// The box form of PopupMenu: the builders of the confirmation, notice and announcement boxes, the
// keyboard prompt's placement, the buttons along the bottom and the box's contents.
#include "widgets/popup_menu.h"

#include "render/color_alpha.h"
#include "widgets/painter.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace velmorant::ui {
namespace {

Rect whole_window(Size window) {
    return {0, 0, static_cast<double>(window.width), static_cast<double>(window.height)};
}

Point window_centre(Size window) {
    // The division is done in integers, so an odd width still gives a whole pixel: 1101 becomes
    // 550.
    return {static_cast<double>(window.width / 2), static_cast<double>(window.height / 2)};
}

} // namespace

// Button 0 cancels and has no action, so choosing it only closes the box; button 1 carries the
// action. primary_button relies on this order.
std::unique_ptr<PopupMenu> PopupMenu::confirmation(std::string text, std::string cancel_label,
                                                   std::string confirm_label, std::function<void()> action,
                                                   Size window, double now) {
    std::vector<MenuItem> buttons(2);
    buttons[0].label = std::move(cancel_label);
    buttons[1].label = std::move(confirm_label);
    buttons[1].current = true;
    buttons[1].action = std::move(action);
    auto made = std::make_unique<PopupMenu>(std::move(buttons), "CONFIRMATION", 0, 0, window, now);
    made->box = true;
    made->message = std::move(text);
    // Rounded down to whole pixels: a width of 1101 gives 230, not 230.5.
    made->rect = {std::floor((window.width - 640.0) / 2.0), std::floor((window.height - 184.0) / 2.0), 640,
                  184};
    made->anchor = window_centre(window);
    made->backdrop = whole_window(window);
    return made;
}

// Builds a confirmation and drops its second button, so the one left has no action. `highlight` is
// cut together with `items` to keep one entry per button.
std::unique_ptr<PopupMenu> PopupMenu::notice(std::string heading, std::string text, std::string button_label,
                                             Size window, double now) {
    auto made = confirmation(std::move(text), std::move(button_label), "", {}, window, now);
    made->items.resize(1);
    made->highlight.resize(1);
    made->title = std::move(heading);
    return made;
}

std::unique_ptr<PopupMenu> PopupMenu::announcement(std::string heading, std::string markdown,
                                                   std::vector<MenuItem> buttons, Size window, double now,
                                                   std::map<std::string, Image> pictures) {
    auto made = std::make_unique<PopupMenu>(std::move(buttons), std::move(heading), 0, 0, window, now);
    made->is_announcement = true;
    made->box = true;
    // Leaves 12 pixels on either side of a small window, and the size never falls below 1: a
    // height of 500 gives 476, one of 800 gives 520.
    const double bw = window.width - 24 <= 1 ? 1.0 : std::min(window.width - 24.0, 640.0);
    const double bh = window.height - 24 <= 1 ? 1.0 : std::min(window.height - 24.0, 520.0);
    made->rect = {(window.width - bw) / 2.0, (window.height - bh) / 2.0, bw, bh};
    made->backdrop = whole_window(window);
    made->anchor = window_centre(window);
    made->images = std::move(pictures);
    // Must follow the move into `images`, as `pictures` no longer holds them. The lines are made
    // for this width, so another width needs them made again.
    made->lines = announcement_lines(markdown, bw, made->images);
    made->content_height = 0.0;
    for (const AnnouncementLine& line : made->lines) made->content_height += line.height;
    return made;
}

void PopupMenu::spotlight_keyboard(Rect keyboard, Size window) {
    bounds = window;
    backdrop = whole_window(window);
    dim = 0.68;
    spotlight = keyboard;
    const double w = window.width - 12 <= 1 ? 1.0 : std::min(window.width - 12.0, 480.0);
    const double x = std::floor((window.width - w) / 2.0);
    double y = keyboard.y - 150.0 - 12.0;
    // The anchor is the box's lower left corner in both cases. A keyboard at y 600 puts the box at
    // 438 and the anchor at 588; one at 168 or higher up pins the box at 6 and the anchor at 156.
    anchor = {x, keyboard.y - 12.0};
    if (!(y > 6.0)) {
        y = 6.0;
        anchor = {x, 156.0};
    }
    rect = {x, y, w, 150.0};
}

Rect PopupMenu::button_rect(std::size_t i) const {
    const double top = rect.y + rect.h - 42.0;
    const std::size_t n = items.size();
    if (n <= 1) return {rect.x + rect.w - 162.0, top, 140.0, 28.0};
    // The buttons share what is left after a 22 pixel gap before, between and after them. Two in a
    // 640 pixel box get (640 - 66) / 2 = 287 each, and the second ends at 618.
    const double w = (rect.w - static_cast<double>(n + 1) * 22.0) / static_cast<double>(n);
    return {rect.x + 22.0 + static_cast<double>(i) * (w + 22.0), top, w, 28.0};
}

// The last button of an announcement, the confirming one of a confirmation, the single one of a
// notice. With no buttons the result is not a valid index, so check `items` before using it to
// index.
std::size_t PopupMenu::primary_button() const {
    if (is_announcement) return items.empty() ? 0 : items.size() - 1;
    return items.size() == 1 ? 0 : 1;
}

// `e` scales the opacity of the text, the buttons and the scroll bar, so 0 leaves them invisible.
void PopupMenu::paint_box_contents(const Painter& painter, double e) const {
    Renderer& out = painter.renderer;
    const Theme& t = painter.theme;
    TextStyle body;
    body.size = 12.0;
    body.color = with_alpha(t.text, e);

    if (!is_announcement) {
        // Only '\n' breaks the message; a long line is not wrapped.
        std::string_view rest = message;
        // An empty message still draws one empty row. In a box 184 high the buttons start at 142,
        // so rows at 67, 87, 107 and 127 lie above them and a fifth, at 147, does not.
        for (int k = 0;; ++k) {
            const std::size_t end = rest.find('\n');
            const std::string line(rest.substr(0, end));
            out.text(rect.x + 22.0, rect.y + 67.0 + 20.0 * k, line.c_str(), body);
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    } else {
        // Ends 22 pixels above the buttons: 42 + (h - 106) is h - 64, and they start at h - 42.
        const Rect area{rect.x + 20.0, rect.y + 42.0, rect.w - 40.0, std::max(rect.h - 106.0, 0.0)};
        out.push_clip(&area, 1);
        TextStyle heading = body;
        heading.size = 15.0;
        heading.weight = 1;
        double top = area.y - scroll;
        for (const AnnouncementLine& line : lines) {
            const double next = top + line.height;
            // Lines wholly outside the area are skipped but still advance `top`, so the rest keep
            // their places.
            if (next > area.y && top < area.y + area.h) {
                const auto found = line.image.empty() ? images.end() : images.find(line.image);
                // A line whose picture is not found or has no height shows its text instead, which
                // also keeps the division below from a zero height.
                if (found != images.end() && !found->second.empty() && found->second.height > 0) {
                    const Image& picture = found->second;
                    const double h = line.height - 12.0;
                    out.image_scaled(picture,
                                     {area.x + 2.0, top + 4.0, picture.width * h / picture.height, h}, 4.0);
                } else {
                    out.text(area.x + 2.0, top + 16.0, line.text.c_str(), line.heading ? heading : body);
                }
            }
            top = next;
        }
        out.pop_clip();
        if (content_height > area.h && area.h > 0.0) {
            // The thumb's share of the track is the visible share of the content, but at least 18
            // pixels. 414 visible of 1000 gives about 171, and at scroll 586 the thumb touches the
            // bottom. The test above keeps the divisor positive.
            const double th = std::max(area.h * area.h / content_height, 18.0);
            const double y = area.y + (area.h - th) * scroll / (content_height - area.h);
            out.fill({area.x + area.w - 3.0, y, 3.0, th}, 1.5, with_alpha(t.text_dim, 0.7 * e));
        }
    }

    // Box buttons do not light up under the pointer.
    const std::size_t primary = primary_button();
    TextStyle label;
    label.size = 10.5;
    label.weight = 1;
    label.align = 1;
    label.color = with_alpha(t.text, e);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Rect b = button_rect(i);
        const bool main = i == primary;
        const Color& colour = main ? t.primary : t.text_dim;
        out.fill(b, 7.0, with_alpha(colour, (main ? 0.22 : 0.1) * e));
        out.stroke(b, 7.0, with_alpha(colour, 0.55 * e), 1.0);
        out.text(b.x + b.w / 2.0, b.y + 18.0, items[i].label.c_str(), label);
    }
}

} // namespace velmorant::ui
