/*
 * Builds the strip's controls once and connects them to the editor model by callbacks, so
 * captions, lit tabs and the knob follow the model when they are read. Layout works from left to
 * right: the preset group, then the note and A/B buttons, with the tabs fitted into what remains
 * before the knob. Whether the editor is classic decides tab captions and visibility in the
 * constructor, and is asked again in layout and decoration, so a change of that mode needs a newly
 * built header.
 */
#include "pages/header.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "community/service.h"
#include "widgets/decimal_text.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr double kControlH = 28.0;
constexpr double kControlY = 15.0;
constexpr double kTabY = 16.0;
constexpr double kGap = 4.0;
constexpr double kWidestTabs = 300.0;
constexpr double kRightMargin = 72.0; // kept free for the MASTER knob
constexpr std::array<char const*, 12> kNoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                    "F#", "G",  "G#", "A",  "A#", "B"};

// The blade glyph beside the wordmark, as one closed polyline.
constexpr std::array<Point, 13> kBlade = {{{105, 11},
                                           {158, 11},
                                           {158, 17},
                                           {152, 30},
                                           {146, 17},
                                           {140, 30},
                                           {134, 17},
                                           {128, 30},
                                           {122, 17},
                                           {116, 30},
                                           {110, 17},
                                           {105, 30},
                                           {105, 11}}};

// Null is skipped, so layout can hand over the result of find() directly. The rect has to be set
// before on_layout uses it.
void place(Component* component, Rect const& rect) {
    if (!component) return;
    component->rect = rect;
    component->on_layout();
}

} // namespace

std::string ideal_note_label(int key) {
    // A key outside 0..127 means no note to show and gives the bare caption. Otherwise the
    // remainder picks the name and the quotient the octave: 69 is 5 * 12 + 9, hence A4, and 0 is
    // C-1.
    if (key < 0 || key > 127) return "IDEAL NOTE";
    return std::string("IDEAL: ") + kNoteNames[static_cast<std::size_t>(key % 12)] +
           std::to_string(key / 12 - 1);
}

std::string master_text(double master) {
    // Maps the knob's 0..1 to -24..+6 dB in a straight line, with 0 dB at 0.8.
    return signed_decimal_text(master * 30.0 - 24.0, 1) + " dB";
}

LogoLink::~LogoLink() = default;

bool LogoLink::press(MouseEvent const& event) {
    if (event.button != MouseButton::primary) return false;
    model.open_about();
    return true;
}

SiteLink::~SiteLink() = default;

void SiteLink::paint(Painter const& painter) {
    TextStyle style;
    style.size = 9.0;
    style.weight = 1;
    style.color = hovered ? painter.theme.primary : painter.theme.text_dim;
    painter.renderer.text(rect.x, rect.y + rect.h - 3.0, "BY ORLENMARK", style);
}

void SiteLink::hash(Hash& h) const {
    // Hovering changes the text colour, so it has to count in the hash.
    h.flag(hovered);
}

bool SiteLink::press(MouseEvent const& event) {
    if (event.button != MouseButton::primary) return false;
    model.open_url(community::service_setting().origin);
    return true;
}

Header::Header(EditorModel& editor) : model(editor) {
    id = "header";
    bool const classic = model.classic();

    add<LogoLink>(model).id = "header.logo";
    SiteLink& site = add<SiteLink>(model);
    site.id = "header.site";
    site.visible = !classic;

    prev = &add_header_button("prev", {}, [this] { model.step_preset(-1); });
    prev->icon = "left";

    name = &add<Field>();
    name->id = "header.name";
    name->text = [this] {
        // A null name becomes an empty string, because building a std::string from a null pointer
        // is undefined.
        char const* const text = model.preset().name;
        return std::string(text ? text : "");
    };
    // The field's rect is read at the moment of the press, so the menu opens where the last layout
    // put it.
    name->action = [this] { model.open_preset_menu(name->rect); };

    next = &add_header_button("next", {}, [this] { model.step_preset(1); });
    next->icon = "right";

    preset_actions =
        &add_header_button("preset_actions", {}, [this] { model.open_preset_actions(preset_actions->rect); });
    preset_actions->icon = "hamburger";
    preset_actions->link_usable = true;

    tab_osc = &add_header_button("tab_osc", "OSCILLATORS", [this] { model.show_page(Page::oscillator); });
    tab_signal = &add_header_button("tab_signal", classic ? "WAVESHAPER" : "SIGNAL CHAIN",
                                    [this] { model.show_page(Page::signal); });
    tab_osc->toggle = [this] { return model.page() == Page::oscillator; };
    tab_signal->toggle = [this] { return model.page() == Page::signal; };
    // Outside classic mode the tabs are only hidden: they still exist and still get a place in the
    // layout.
    for (Button* tab : {tab_osc, tab_signal}) {
        tab->link_usable = true;
        tab->visible = classic;
    }

    Button& ideal = add<Button>("IDEAL NOTE", [this] { model.set_ideal_note_mode(); });
    ideal.id = "header.ideal_note";
    ideal.label_fn = [this] { return ideal_note_label(model.preset().ideal_note); };
    Button& a = add<Button>("A", [this] { model.select_ab(0); });
    a.id = "header.ab.a";
    a.toggle = [this] { return model.ab_active() == 0; };
    Button& b = add<Button>("B", [this] { model.select_ab(1); });
    b.id = "header.ab.b";
    b.toggle = [this] { return model.ab_active() == 1; };
    // Layout walks this list in order and takes the widths from it, so moving an entry here moves
    // its button on screen. The pointers refer to children held by the header.
    right_group = {{&ideal, 104.0}, {&a, 28.0}, {&b, 28.0}};

    master = &add<Knob>();
    master->id = "header.master";
    master->label = "MASTER";
    master->value = [this] { return model.master(); };
    master->set = [this](double value) { model.set_master(value); };
    master->text = [this] { return master_text(model.master()); };
    master->label_above = true;
    master->readout_on_drag = true;
}

Header::~Header() = default;

Button& Header::add_header_button(std::string const& button_name, std::string label,
                                  std::function<void()> action) {
    Button& button = add<Button>(std::move(label), std::move(action));
    button.id = "header." + button_name;
    return button;
}

void Header::on_layout() {
    double const x = rect.x;
    double const y = rect.y;
    double const w = rect.w;
    // The name field takes a third of the width beyond 1200: 240 at 1200, 340 at 1500. It stops
    // growing at 380, reached at 1620, and stops shrinking at 200, reached at 1080.
    double const n = std::clamp(std::floor((w - 1200.0) / 3.0) + 240.0, 200.0, 380.0);
    place(prev, {x + 180.0, y + kControlY, kControlH, kControlH});
    place(name, {x + 212.0, y + kControlY, n, kControlH});
    place(next, {x + 216.0 + n, y + kControlY, kControlH, kControlH});
    place(preset_actions, {x + 248.0 + n, y + kControlY, kControlH, kControlH});

    // A running offset from the header's left edge, starting just past the preset actions button.
    // With a name field of 240 it begins at 520 and ends at 692 after the three buttons.
    double t = 248.0 + n + kControlH + kGap;
    for (Grouped const& entry : right_group) {
        place(entry.button, {x + t, y + kControlY, entry.width, kControlH});
        t += entry.width + kGap;
    }

    double const free = w - kRightMargin - t - 8.0;
    // The tabs get 300 at most, less when the strip is narrow and nothing when no room is left. A
    // width of 1200 leaves 1200 - 72 - 692 - 8 = 428, so they take the full 300 and start at 828.
    double const tabs = free >= kWidestTabs ? kWidestTabs : free > 0.0 ? free : 0.0;
    double const u = w - kRightMargin - tabs;
    // Rounding down keeps the first tab's width whole; the second takes the rest, so both together
    // with the gap fill the space exactly.
    double const half = std::floor((tabs - kGap) / 2.0);
    place(tab_osc, {x + u, y + kTabY, half, kControlH});
    place(tab_signal, {x + u + half + kGap, y + kTabY, tabs - half - kGap, kControlH});

    place(master, {x + w - 50.0, y + 19.0, kControlH, kControlH});
    // The classic wordmark has a second line with its baseline at 59, so its press area reaches
    // down to 67. Otherwise it ends at 59, just above the site link at 60, which is hidden in
    // classic mode.
    place(find("header.logo"), {x + 14.0, y + 4.0, 155.0, model.classic() ? 63.0 : 55.0});
    place(find("header.site"), {x + 14.0, y + 60.0, 200.0, 14.0});
}

void Header::decorate(Painter const& painter) const {
    if (!model.classic()) return;
    TextStyle style;
    style.size = 24.0;
    style.weight = 1;
    style.color = painter.theme.text;
    painter.renderer.text(rect.x + 14.0, rect.y + 30.0, "VELM", style);
    style.color = painter.theme.primary;
    painter.renderer.text(rect.x + 14.0, rect.y + 59.0, "ORANT.", style);
    // The glyph's points are relative to the header's corner and constant, so a copy is shifted to
    // the current position.
    std::array<Point, kBlade.size()> blade = kBlade;
    for (Point& point : blade) {
        point.x += rect.x;
        point.y += rect.y;
    }
    painter.renderer.polyline(blade.data(), blade.size(), painter.theme.primary, 2.0);
}

} // namespace velmorant::ui
