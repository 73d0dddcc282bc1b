/*
 * Shows one envelope by reading the patch afresh in its callbacks and paint code, and changes it
 * by sending edits to the model. Snapping and grid take another path: they are view choices stored
 * under a key made from the envelope number, which the menus write directly. The constructor
 * creates only the controls the style needs, leaving the others null, and layout and painting both
 * cope with that. The footer height selects between two arrangements of the standalone controls,
 * so layout, background and captions all depend on it and have to agree.
 */
#include "pages/envelope_view.h"

#include <algorithm>
#include <utility>

#include "model/envelope.h"
#include "model/routes.h"
#include "model/shapes.h"
#include "model/targets.h"
#include "pages/linking/modulation_targets.h"
#include "pages/point_editors/envelope_editor.h"
#include "widgets/decimal_text.h"
#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

constexpr double kButtonH = 20.0;
constexpr double kTopRow = 6.0;
constexpr double kMenuGap = 4.0;
// Both tables are indexed by the playback mode minus one, so they must keep the same order: mode 1
// is ONCE, 2 is BEAT and 3 is LOOP.
constexpr std::array<const char*, 3> kPlaybackNames = {"ONCE", "BEAT", "LOOP"};
constexpr std::array<const char*, 3> kPlaybackItems = {"One shot", "Retrigger every beat", "Loop"};

// Null is accepted because some controls exist in only one style; the layout can then place them
// without testing. The rect is set before on_layout, which works from it.
void put(Component* c, double x, double y, double w) {
    if (!c) return;
    c->rect = {x, y, w, kButtonH};
    c->on_layout();
}

Color with_alpha(Color c, double a) {
    c.a = a;
    return c;
}

// Guards direct indexing of the patch's arrays: -1 becomes 0 and anything too large becomes the
// last modulator. Ids, choice keys and edits still carry the number as given.
int clamped(int envelope) {
    return std::clamp(envelope, 0, kModulators - 1);
}

// "%g" without the locale: lengths are 1..4 beats, so five decimals give six significant digits.
std::string beats_text(double beats) {
    std::string text = decimal_text(beats, 5);
    // Zeros are trimmed only behind a decimal point, so a whole number never loses a digit of its
    // own. 1.50000 becomes 1.5, while 2.00000 shrinks to "2." and then loses the point too.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

} // namespace

// ---- the two small buttons ----

void EnvelopeDropdown::paint(const Painter& painter) {
    const Theme& t = painter.theme;
    Renderer& out = painter.renderer;
    painter.button_body(rect, state(), accent, 1.0);
    const double ix = rect.x + 9.0;
    const double cy = rect.y + rect.h / 2.0;
    // Either icon fills an 8 by 8 square centred 9 from the left edge, which ends at 13 and leaves
    // the label free to start at 17.
    if (grid_icon) {
        out.stroke({ix - 4.0, cy - 4.0, 8.0, 8.0}, 0.0, t.text, 1.0);
        out.fill({ix - 0.5, cy - 4.0, 1.0, 8.0}, 0.0, t.text);
        out.fill({ix - 4.0, cy - 0.5, 8.0, 1.0}, 0.0, t.text);
    } else {
        const Point magnet[] = {{ix - 4, cy - 4}, {ix - 4, cy + 1}, {ix - 2, cy + 4},
                                {ix + 2, cy + 4}, {ix + 4, cy + 1}, {ix + 4, cy - 4}};
        out.polyline(magnet, 6, t.text, 1.25);
    }
    TextStyle style;
    style.size = 8.0;
    style.weight = 1;
    style.color = t.text;
    const std::string text = label_fn ? label_fn() : label;
    out.text(rect.x + 17.0, cy + 3.0, text.c_str(), style);
    const double r = rect.x + rect.w;
    const Point chevron[] = {{r - 7, cy - 1}, {r - 5, cy + 1}, {r - 3, cy - 1}};
    out.polyline(chevron, 3, t.text_dim, 1.0);
}

EnvelopeLinkButton::EnvelopeLinkButton(EditorModel& editor, int index) : model(editor), envelope(index) {}

int EnvelopeLinkButton::links() const {
    return read_links(model.preset(), envelope).count;
}

void EnvelopeLinkButton::paint(const Painter& painter) {
    const ButtonState s = state();
    painter.button_body(rect, s, accent, 1.0);
    TextStyle style;
    style.size = 10.0;
    style.weight = 1;
    style.color = s == ButtonState::on ? painter.theme.on_primary : painter.theme.text;
    const double baseline = rect.y + rect.h / 2.0 + 3.5;
    painter.renderer.text(rect.x + 7.0, baseline, "LINK", style);
    style.weight = 0;
    std::string count = "(";
    count += std::to_string(links());
    count += ')';
    painter.renderer.text(rect.x + 37.0, baseline, count.c_str(), style);
}

void EnvelopeLinkButton::hash(Hash& h) const {
    Button::hash(h);
    // The count is drawn by this class and not by the base button, so it has to be added here for
    // a link made elsewhere to change the hash.
    h.i32(links());
}

// ---- the view ----

EnvelopeView::EnvelopeView(EditorModel& editor, int index, Style look, std::string caption)
    : model(editor), envelope(index), style(look), title(std::move(caption)) {
    // Every child's id extends this one, so it is set before any child is added.
    id = "env." + std::to_string(envelope);
    const int e = clamped(envelope);

    // A choice is made on its first lookup: make both now, so hashing the page never allocates.
    snap_choice();
    meter_choice();

    graph = &add<EnvelopeEditor>(editor, envelope);
    graph->id = id + ".graph";

    on = &add<Button>();
    on->id = id + ".on";
    // The label, the lit state and the action all ask legacy() when they run: a legacy envelope
    // reads ADSR, stays unlit and ignores presses, whatever its on flag says.
    on->label_fn = [this, e] {
        if (graph->legacy()) return std::string("ADSR");
        return std::string(model.preset().envelopes[e].on ? "ON" : "OFF");
    };
    on->toggle = [this, e] { return !graph->legacy() && model.preset().envelopes[e].on != 0; };
    on->action = [this] {
        if (graph->legacy()) return;
        // The edit carries a whole shape, so the current one is read and only its flag is flipped;
        // starting from an empty shape would send blank values for the rest.
        EnvShape shape = read_env(model.preset(), envelope);
        shape.on = shape.on ? 0 : 1;
        Edit edit;
        edit.kind = kind_of(EditKind::EnvelopeShape);
        edit.index = envelope;
        edit.shape = shape;
        model.send(edit);
    };

    snap = &add<EnvelopeDropdown>(false);
    snap->id = id + ".snap";
    // Only 1 means off. Any other value, including the 0 of a choice not made yet, reads LINE.
    snap->label_fn = [this] { return std::string(snap_choice() == 1 ? "OFF" : "LINE"); };
    snap->action = [this] { open_snap_menu(); };

    length = &add<Button>();
    length->id = id + ".beats";
    length->label_fn = [this, e] { return beats_text(model.preset().envelopes[e].length) + " BT"; };
    length->action = [this] { open_length_menu(); };

    meter = &add<EnvelopeDropdown>(true);
    meter->id = id + ".meter";
    // A choice of 2 selects "3/4" at index 0; everything else, an unset 0 included, falls to
    // "4/4".
    meter->label_fn = [this] { return std::string(kMeterNames[meter_choice() == 2 ? 0 : 1]); };
    meter->action = [this] { open_meter_menu(); };

    // Read once: a change of the modulator's kind rebuilds the page.
    if (style == Style::standalone && editor.preset().mod_is_macro[e] == 0) {
        link = &add<EnvelopeLinkButton>(editor, envelope);
        link->id = id + ".link";
        link->link_usable = true;
        link->toggle = [this] { return model.linking() == envelope; };
        link->action = [this] { model.toggle_linking(envelope); };
    }
    if (style == Style::standalone) {
        playback = &add<Button>();
        playback->id = id + ".playback";
        playback->label_fn = [this] { return std::string(kPlaybackNames[playback_mode() - 1]); };
        playback->action = [this] { open_playback_menu(); };
    }
}

int& EnvelopeView::snap_choice() const {
    // The reference lets callers store through it as well as read. The menu actions build the same
    // key themselves, so a change to this string has to be made there too.
    return model.choice("snap.env" + std::to_string(envelope));
}

int& EnvelopeView::meter_choice() const {
    return model.choice("meter.env" + std::to_string(envelope));
}

int EnvelopeView::playback_mode() const {
    const Patch& patch = model.preset();
    const int e = clamped(envelope);
    const int stored = patch.mod_mode[e];
    // Callers subtract one to index the name tables, so the fallback's Timing values have to lie
    // in 1..3 just as the stored ones do.
    if (stored >= 1 && stored <= 3) return stored;
    return patch.envelopes[e].loop ? static_cast<int>(Timing::Loop) : static_cast<int>(Timing::Once);
}

void EnvelopeView::on_layout() {
    const double x = rect.x;
    const double y = rect.y;
    const double w = rect.w;
    const double h = rect.h;
    // 44 is the 32 above the graph plus 12 below it, and the footer is taken off as well: a height
    // of 200 with a footer of 34 leaves 122.
    graph->rect = {x + 12.0, y + 32.0, w - 24.0, h - 44.0 - footer};
    graph->on_layout();
    // Without a footer the playback button is hidden and not placed again, so it keeps its old
    // rect.
    if (playback) playback->visible = footer > 0.0;
    put(on, x + w - 52.0, y + kTopRow, 40.0);
    // From the right edge inwards the row runs on, snap, meter, length. Length has to stay
    // leftmost, because paint() measures the room for the status line up to its left edge.
    if (style == Style::embedded) {
        put(meter, x + w - 160.0, y + kTopRow, 48.0);
        put(snap, x + w - 106.0, y + kTopRow, 52.0);
        put(length, x + w - 204.0, y + kTopRow, 38.0);
        return;
    }
    put(link, x + w - 118.0, y + kTopRow, 60.0);
    if (footer > 0.0) {
        const double b = y + h - 26.0;
        put(playback, x + w - 55.0, b - 24.0, 46.0);
        put(length, x + 42.0, b, 38.0);
        // The gaps make room for the captions paint() draws left of each control: 31 holds SNAP's
        // 28 and 30 holds GRID's 27, with 3 to spare. Each control is placed from the one before,
        // so length must come first, then snap, then meter.
        put(snap, length->rect.x + length->rect.w + 31.0, b, 52.0);
        put(meter, snap->rect.x + snap->rect.w + 30.0, b, 48.0);
    } else {
        put(length, x + w - 276.0, y + kTopRow, 38.0);
        put(snap, x + w - 232.0, y + kTopRow, 52.0);
        put(meter, x + w - 174.0, y + kTopRow, 48.0);
    }
}

void EnvelopeView::scene(StaticScene& scene) const {
    if (style == Style::embedded) {
        scene.wells.push_back(rect);
        return;
    }
    scene.cards.push_back(rect);
    // The well surrounds the graph by 6 on all sides. It starts at 26 where the graph starts at
    // 32, and ends 6 above the footer where the graph ends 12 above it.
    scene.wells.push_back({rect.x + 6.0, rect.y + 26.0, rect.w - 12.0, rect.h - 32.0 - footer});
}

void EnvelopeView::decorate(const Painter& painter) const {
    // An embedded view draws its title in paint() instead, as part of the line that tells whether
    // it is linked.
    if (style == Style::embedded) return;
    TextStyle style_;
    style_.size = 11.0;
    style_.weight = 1;
    style_.color = painter.theme.env(envelope);
    if (footer > 0.0)
        painter.renderer.text(rect.x + 22.0, rect.y + 17.0, title.c_str(), style_);
    else
        painter.renderer.text(rect.x + 14.0, rect.y + 20.0, title.c_str(), style_);
}

void EnvelopeView::paint(const Painter& painter) {
    const Theme& t = painter.theme;
    Renderer& out = painter.renderer;
    if (style == Style::embedded) {
        const Patch& patch = model.preset();
        const EnvLinks links = read_links(patch, envelope);
        const int level = osc_target(envelope, OscParam::Level);
        bool linked = false;
        // Only a route to this oscillator's own level counts. An envelope linked solely to other
        // targets still reads NOT LINKED.
        for (int i = 0; i < links.count; ++i) linked = linked || links.routes[i].target == level;
        TextStyle status;
        status.size = 9.5;
        status.weight = 1;
        status.color = t.env(envelope);
        // The line shares the top row with the buttons: in a narrow panel it drops its tail, then
        // the title, rather than run under them.
        const std::string word = linked ? "LINKED" : "NOT LINKED";
        const std::string state = title + "   " + word;
        const std::string lines[4] = {state + " > " + osc_name(patch, envelope) + " LEVEL", state, word,
                                      title};
        // The text starts at 14 and must stop 8 before the length button. In a view 400 wide that
        // button starts at 196, which leaves 196 - 8 - 14 = 174.
        const double room = length->rect.x - 8.0 - (rect.x + 14.0);
        // The candidates are tried in order and the first that fits wins. Starting from the title
        // means something is drawn even when none of them fits.
        const std::string* line = &lines[3];
        for (const std::string& candidate : lines)
            if (out.text_width(candidate.c_str(), status) <= room) {
                line = &candidate;
                break;
            }
        out.text(rect.x + 14.0, rect.y + 20.0, line->c_str(), status);
    }
    if (footer <= 0.0 || style == Style::embedded) return;
    struct Caption {
        const Component* control;
        const char* text;
        double width;
    };
    const Caption captions[] = {
        {playback, "MODE", 32.0}, {length, "LENGTH", 34.0}, {snap, "SNAP", 28.0}, {meter, "GRID", 27.0}};
    TextStyle style_;
    style_.size = 7.0;
    style_.weight = 1;
    style_.align = 1;
    style_.color = t.text_dim;
    for (const Caption& c : captions) {
        // A control that is absent or hidden gets neither caption nor frame.
        if (!c.control || !c.control->visible) continue;
        const Rect& b = c.control->rect;
        // The frame reaches left over the caption and encloses the control too: the snap button,
        // 52 wide with a 28 caption, gets a frame of 80.
        out.stroke({b.x - c.width, b.y, b.w + c.width, b.h}, 4.0, with_alpha(t.text, 0.24), 1.0);
        out.text(b.x - c.width / 2.0, b.y + b.h / 2.0 + 2.5, c.text, style_);
    }
}

// ---- menus ----

void EnvelopeView::open_below(const Button& button, std::vector<MenuItem> items, std::string heading) {
    model.open_menu(std::move(items), std::move(heading), button.rect.x,
                    button.rect.y + button.rect.h + kMenuGap);
}

void EnvelopeView::open_snap_menu() {
    std::vector<MenuItem> items(2);
    const bool free = snap_choice() == 1;
    for (int i = 0; i < 2; ++i) {
        items[i].label = i == 0 ? "LINE" : "OFF";
        // The item's index is the value stored, so LINE writes 0 and OFF writes 1. Comparing two
        // truth values marks exactly one of them.
        items[i].current = (i == 1) == free;
        // The menu's actions hold nothing of the view, which a rebuild may take away first.
        items[i].action = [&editor = model, key = "snap.env" + std::to_string(envelope), i] {
            editor.choice(key) = i;
        };
    }
    open_below(*snap, std::move(items), "SNAP");
}

void EnvelopeView::open_length_menu() {
    const float stored = model.preset().envelopes[clamped(envelope)].length;
    std::vector<MenuItem> items(4);
    for (int i = 0; i < 4; ++i) {
        const int beats = i + 1;
        items[i].label = std::to_string(beats) + (beats == 1 ? " BEAT" : " BEATS");
        // Whole numbers this small are exact in a float, so plain equality is enough. A length
        // between them, such as 1.5, marks no item.
        items[i].current = stored == static_cast<float>(beats);
        items[i].action = [&editor = model, e = envelope, beats] {
            Edit edit;
            edit.kind = kind_of(EditKind::EnvelopeLength);
            edit.index = e;
            edit.value = static_cast<float>(beats);
            editor.send(edit);
        };
    }
    open_below(*length, std::move(items), "LENGTH");
}

void EnvelopeView::open_meter_menu() {
    std::vector<MenuItem> items(2);
    const bool three = meter_choice() == 2;
    for (int i = 0; i < 2; ++i) {
        items[i].label = kMeterNames[i];
        items[i].current = (i == 0) == three;
        items[i].action = [&editor = model, key = "meter.env" + std::to_string(envelope), i] {
            // Item 0, "3/4", stores 2 and item 1, "4/4", stores 3, the same test for 2 that the
            // label and the current mark use.
            editor.choice(key) = i == 0 ? 2 : 3;
        };
    }
    open_below(*meter, std::move(items), "TIME SIGNATURE");
}

void EnvelopeView::open_playback_menu() {
    const int mode = playback_mode();
    std::vector<MenuItem> items(3);
    for (int i = 0; i < 3; ++i) {
        items[i].label = kPlaybackItems[i];
        // The mark follows the effective mode, so an item is current even when the patch stores
        // none and the loop flag decides.
        items[i].current = mode == i + 1;
        items[i].action = [&editor = model, e = envelope, i] {
            Edit edit;
            edit.kind = kind_of(EditKind::ModulatorMode);
            edit.index = e;
            edit.sub = i + 1;
            editor.send(edit);
        };
    }
    open_below(*playback, std::move(items), "PLAYBACK");
}

} // namespace velmorant::ui
