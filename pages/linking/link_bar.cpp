/*
 * Builds, places, draws and handles the mouse for the floating bar shown while a modulation source
 * waits for its destination. Chip labels, chip clicks and the link count read the patch through
 * source_links() at the moment they are needed, so the bar keeps no copy of the links that could
 * go stale. tick() turns the count into chip visibility, and on_layout() places the buttons from
 * the bar's own rect. Clicks and grip drags leave through the Actions callbacks, each tested
 * before it is called.
 */
#include "pages/linking/link_bar.h"

#include <cstdio>
#include <string>
#include <utility>

#include "pages/linking/modulation_targets.h"
#include "pages/linking/source_links.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr double kChipX = 240.0; // from the bar's left edge, past the title
constexpr double kChipStep = 108.0;
constexpr double kButtonTop = 9.0;
constexpr double kChipW = 104.0;
constexpr double kEndButtonW = 86.0; // MORE and CANCEL
constexpr double kButtonH = 26.0;
constexpr double kMoreFromRight = 190.0;
constexpr double kCancelFromRight = 96.0;
constexpr double kRadius = 12.0;
constexpr double kGripLeft = 8.0; // the grip strip is x in [8, 22) and 8 units short of top and bottom
constexpr double kGripRight = 22.0;
constexpr double kGripInset = 8.0;
constexpr double kPopoverDrop = 46.0; // a chip's popover opens this far below the chip

Color with_alpha(Color c, double a) {
    c.a = a;
    return c;
}

// Cuts the first FEEDBACK in a name to FB, saving six characters of a 104-unit chip; a name
// without it comes back unchanged.
std::string shortened(std::string name) {
    std::string::size_type const at = name.find("FEEDBACK");
    if (at != std::string::npos) name.replace(at, 8, "FB");
    return name;
}

} // namespace

LinkBar::LinkBar(EditorModel& editor_model, int linked_source, Actions bar_actions)
    : model(editor_model), source(linked_source), actions(std::move(bar_actions)) {
    id = "linkbar";
    for (int i = 0; i < 4; ++i) {
        Button& chip = add<Button>();
        chip.id = "linkbar.chip" + std::to_string(i);
        // Looked up whenever the label is asked for; a chip whose link has gone yields an empty
        // text instead of reading past links.count.
        chip.label_fn = [this, i] {
            EnvLinks const links = source_links(model.preset(), source);
            if (i >= links.count) return std::string();
            return shortened(destination_name(model.preset(), links.routes[std::size_t(i)].target));
        };
        chip.action = [this, i] {
            // Counted anew: the link may have gone since the chip was drawn.
            EnvLinks const links = source_links(model.preset(), source);
            if (i >= links.count || !actions.choose) return;
            // The popover point is the chip's centre, 46 units below its lower edge: for the first
            // chip of a bar at (0, 0), x = 240 + 52 = 292 and y = 9 + 26 + 46 = 81.
            Rect const r = chips[std::size_t(i)]->rect;
            actions.choose(links.routes[std::size_t(i)].target, r.x + r.w / 2.0, r.y + r.h + kPopoverDrop);
        };
        chips[std::size_t(i)] = &chip;
    }
    more_button = &add<Button>("MORE...", [this] {
        if (!actions.more) return;
        Rect const r = more_button->rect;
        actions.more(r.x + r.w / 2.0 - 80.0, r.y + r.h);
    });
    more_button->id = "linkbar.more";
    cancel_button = &add<Button>("CANCEL", [this] {
        if (actions.stop) actions.stop();
    });
    cancel_button->id = "linkbar.cancel";
    // Sets the visibility before the first regular tick; the chips and both end buttons must exist
    // by now, since tick() dereferences them.
    tick(0.0);
}

int LinkBar::link_count() const {
    return source_links(model.preset(), source).count;
}

void LinkBar::on_layout() {
    // Hidden chips are placed too, so tick() can show one without a new layout.
    for (int i = 0; i < 4; ++i)
        chips[std::size_t(i)]->rect = {rect.x + kChipX + kChipStep * i, rect.y + kButtonTop, kChipW,
                                       kButtonH};
    more_button->rect = {rect.x + rect.w - kMoreFromRight, rect.y + kButtonTop, kEndButtonW, kButtonH};
    cancel_button->rect = {rect.x + rect.w - kCancelFromRight, rect.y + kButtonTop, kEndButtonW, kButtonH};
    for (Button* chip : chips) chip->on_layout();
    cancel_button->on_layout();
    more_button->on_layout();
}

void LinkBar::tick(double) {
    int const n = link_count();
    for (int i = 0; i < 4; ++i) chips[std::size_t(i)]->visible = n > i;
    more_button->visible = more_available;
    cancel_button->visible = true;
}

bool LinkBar::press(MouseEvent const& event) {
    if (event.button != MouseButton::primary) return true;
    bool const on_grip = event.x >= rect.x + kGripLeft && event.x < rect.x + kGripRight &&
                         event.y >= rect.y + kGripInset && event.y < rect.y + rect.h - kGripInset;
    if (on_grip) {
        drag_active = true;
        // Keeping this offset stops the bar from jumping to the pointer: with the bar at (100, 50)
        // and a press at (110, 60), a drag to (150, 80) asks for a corner at (140, 70).
        grab = {event.x - rect.x, event.y - rect.y};
    }
    return true;
}

void LinkBar::drag(MouseEvent const& event) {
    // The editor moves the bar and lays it out again; the bar never moves itself.
    if (drag_active && actions.moved) actions.moved(event.x - grab.x, event.y - grab.y);
}

void LinkBar::cancel() {
    hovered = false;
    drag_active = false;
}

void LinkBar::hash(Hash& h) const {
    h.i32(source);
    h.flag(targets_visible);
    h.flag(more_available);
    h.i32(link_count());
    h.exact(rect.x);
    h.exact(rect.y);
    h.flag(drag_active);
}

void LinkBar::paint(Painter const& painter) {
    Theme const& theme = painter.theme;
    Renderer& out = painter.renderer;
    Color const env = theme.env(source);
    double const x = rect.x;
    double const y = rect.y;

    out.fill(rect, kRadius, mix(theme.panel, theme.text, 0.04));
    out.stroke(rect, kRadius, with_alpha(env, 0.85), 1.4);
    Color const dot = with_alpha(env, drag_active ? 0.95 : 0.55);
    // Columns at 12 and 18 and rows at 12, 22 and 32 from the corner; the columns must stay within
    // the strip that press() tests.
    for (double c : {0.0, 6.0})
        for (double r : {0.0, 10.0, 20.0}) out.circle(x + 12.0 + c, y + 12.0 + r, 1.4, dot);

    std::string title = "ENV " + std::to_string(source + 1);
    if (targets_visible)
        title += ": CLICK A DESTINATION";
    else if (more_available)
        title += ": SEE MORE...";
    else
        title += ": OPEN THE SIGNAL PATH";
    TextStyle style;
    style.size = 10.5;
    style.weight = 1;
    style.color = env;
    out.text(x + 30.0, y + 19.0, title.c_str(), style);

    char footer[64];
    std::snprintf(footer, sizeof footer, "%d of %d links  \u00b7  Esc or LINK cancels", link_count(), 4);
    style.size = 9.0;
    style.weight = 0;
    style.color = theme.text_dim;
    out.text(x + 30.0, y + 34.0, footer, style);
}

} // namespace velmorant::ui
