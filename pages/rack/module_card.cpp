/*
 * Sizes, builds and lays out the card of one rack module and routes its input. The constructor
 * adds the header buttons and, unless folded, calls add_card_body for the controls of the module's
 * kind; on_layout then places whichever child pointers are set. The card keeps the module's id
 * rather than a position or pointer, so each lookup searches the current rack and its edits
 * survive a reorder. Header drags are passed to the column, whose shared drag state dragging()
 * reads back.
 */
#include "pages/rack/module_card.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "model/rack_edit.h"
#include "pages/point_editors/eq_editor.h"
#include "pages/point_editors/shaper_editor.h"
#include "pages/rack/card_controls.h"
#include "pages/rack/chord_plot.h"
#include "pages/rack/distortion_plot.h"
#include "pages/rack/gate_scope.h"
#include "pages/rack/module_names.h"
#include "pages/rack/multi_peak_panel.h"
#include "pages/rack/rack_column.h"
#include "pages/rack/shade.h"
#include "widgets/button.h"
#include "widgets/knob.h"
#include "widgets/painter.h"
#include "widgets/slider.h"

namespace velmorant::ui {
namespace {

// Equal to kCardHeader, so a folded card is all header and hit accepts its full height.
constexpr double kFoldedHeight = 40.0;
constexpr double kKnobSize = 44.0;
constexpr double kKnobPitch = 96.0; // from one knob's centre to the next

void put(Component* c, Rect const& r) {
    if (!c) return;
    c->rect = r;
    c->on_layout();
}

// A knob row centred in the card: knob i of n at this centre x.
double knob_row_x(double x, double w, std::size_t n, std::size_t i) {
    // The 48 is half a pitch, which brings the row to its first centre. In a card 420 wide, three
    // knobs leave (420 - 288) / 2 = 66, so the centres fall at 114, 210 and 306, and the floor
    // keeps them on whole units from the card's left edge.
    return std::floor((w - kKnobPitch * static_cast<double>(n)) / 2.0) + x + 48.0 +
           kKnobPitch * static_cast<double>(i);
}

// The panel's own children follow it, so nothing hidden inside stays hidden once it shows.
void set_subtree_visible(Component& c, bool show) {
    c.visible = show;
    for (auto& child : c.children) set_subtree_visible(*child, show);
}

void put_knob(Knob* knob, double cx, double cy) {
    put(knob, {cx - kKnobSize / 2.0, cy - kKnobSize / 2.0, kKnobSize, kKnobSize});
}

// Wide enough for the kind's name beside the header's buttons.
double name_width(char const* name) {
    // An estimate of 8 units a character, not a measurement. The 32 is where paint starts the
    // title; ON/OFF begins 124 from the right edge, so 136 leaves a gap of 12. "EQ" needs 184.
    return 8.0 * static_cast<double>(std::strlen(name)) + 32.0 + 136.0;
}

} // namespace

double card_width(ModuleData const& module) {
    // Must come before module_info, which is only asked about valid types. An invalid type gets
    // 168, the room for an empty name.
    if (!valid_module_type(module.type)) return name_width("");
    ModuleInfo const& info = module_info(module.type);
    double const named = name_width(info.name);
    switch (module.type) {
    case ModuleType::Eq:
        // The role names are all short enough for 600; the rule keeps a longer one readable.
        return module.role >= 1 && module.role <= 5 ? std::max(600.0, name_width(module_base_name(module)))
                                                    : 600.0;
    case ModuleType::Waveshaper:
        return std::max(named, 400.0);
    case ModuleType::PitchShift:
        // The algorithm button shares this header and starts 244 from the right edge, at 176,
        // which leaves 144 units for the title.
        return 420.0;
    case ModuleType::Distortion:
        return std::max(named, 320.0);
    case ModuleType::ChordResonator:
        return std::max(named, 480.0);
    default:
        // One knob pitch for each parameter plus 32: four give 416. With a single parameter that
        // is 128, less than even an empty name needs, so the name decides.
        return std::max(info.param_count * 96.0 + 32.0, named);
    }
}

double card_height(ModuleData const& module, bool folded) {
    if (folded) return kFoldedHeight;
    switch (module.type) {
    case ModuleType::Eq:
        return 296.0;
    case ModuleType::Waveshaper:
        return 288.0;
    case ModuleType::TailGate:
        return 270.0;
    case ModuleType::Distortion:
        return 258.0;
    case ModuleType::ChordResonator:
        return 400.0;
    default:
        return 140.0;
    }
}

ModuleCard::ModuleCard(EditorModel& editor, RackColumn& owner, int module_id)
    : model(editor), column(owner), id(module_id),
      folded(editor.choice("fold." + std::to_string(module_id)) != 0) {
    std::string const base = "module." + std::to_string(module_id);
    // Qualified because the card's own integer id hides the component's text id.
    this->Component::id = base;

    Button& on = add<Button>();
    on.id = base + ".on";
    // Label and toggle look the module up on every call, so they follow an edit without a new
    // card.
    on.label_fn = [this] { return std::string(data().enabled ? "ON" : "OFF"); };
    on.toggle = [this] { return data().enabled != 0; };
    on.action = [this] {
        Edit edit;
        edit.kind = kind_of(EditKind::ModuleEnabled);
        edit.index = id;
        // The opposite of the state at the moment of the click, not at construction.
        edit.value = data().enabled ? 0.0f : 1.0f;
        model.send(edit);
    };
    on_button = &on;

    Button& fold = add<Button>();
    fold.id = base + ".fold";
    fold.icon = folded ? "right" : "down";
    fold.link_usable = true;
    // The editor rebuilds the page, and the new card reads the new state.
    fold.action = [this] {
        model.choice("fold." + std::to_string(id)) = folded ? 0 : 1;
        model.relayout();
    };
    fold_button = &fold;

    Button& menu = add<Button>();
    menu.id = base + ".menu";
    menu.icon = "more";
    // The reference names the child button itself, not a local, so it stays good after the
    // constructor and gives the button's current rect.
    menu.action = [this, &menu] { open_menu(menu.rect.x, menu.rect.y + menu.rect.h + 4.0); };
    menu_button = &menu;

    // A folded card gets no body: the body pointers stay null and knobs stays empty, which
    // on_layout and tick allow for.
    if (folded) return;
    add_card_body(*this);
    // Shown by the tick while the EQ editor has a multi-peak band.
    if (multi_peak) set_subtree_visible(*multi_peak, false);
}

ModuleCard::~ModuleCard() = default;

ModuleData const& ModuleCard::data() const {
    // Static, so the reference returned for a missing module outlives the call.
    static const ModuleData none{};
    Rack const& rack = model.preset().rack;
    int const at = find_module(rack, id);
    return at < 0 ? none : rack.modules[static_cast<std::size_t>(at)];
}

void ModuleCard::open_menu(double x, double y) {
    Rack const& rack = model.preset().rack;
    int const at = find_module(rack, id);
    if (at < 0) return;
    int const count = std::clamp<int>(rack.count, 0, kRackSlots);
    ModuleData const& module = rack.modules[static_cast<std::size_t>(at)];
    // Menu items capture the editor and the id instead of this card, so they can run after a
    // rebuild has replaced it.
    EditorModel& editor = model;
    int const module_id = id;

    std::vector<MenuItem> items;
    auto move_to = [&](char const* label, int position) {
        MenuItem item;
        item.label = label;
        item.action = [&editor, module_id, position] {
            Edit edit;
            edit.kind = kind_of(EditKind::MoveModule);
            edit.index = module_id;
            edit.sub = position;
            editor.send(edit);
        };
        items.push_back(std::move(item));
    };
    // The ends of the rack lose one item each: first of three offers only "Move down", to position
    // 1, and a lone module offers neither.
    if (at > 0) move_to("Move up", at - 1);
    if (at + 1 < count) move_to("Move down", at + 1);

    int same_kind = 0;
    for (int i = 0; i < count; ++i)
        same_kind += rack.modules[static_cast<std::size_t>(i)].type == module.type;
    // The count includes this module, so a kind with a limit of 1 gives 1 < 1 and no Duplicate.
    // The type is checked before module_info is asked for the limit.
    if (count < kRackSlots && valid_module_type(module.type) && same_kind < module_info(module.type).limit) {
        MenuItem item;
        item.label = "Duplicate";
        // The copy is taken when the item runs: the module may have changed (or gone) meanwhile.
        item.action = [&editor, module_id] {
            Rack const& now = editor.preset().rack;
            int const from = find_module(now, module_id);
            if (from < 0) return;
            int const n = std::clamp<int>(now.count, 0, kRackSlots);
            // One above the largest id in use is free for the copy: ids 2, 7 and 4 give 8. The
            // copy takes all the module's data, then this id, and goes right after the original.
            int largest = 0;
            for (int i = 0; i < n; ++i)
                largest = std::max(largest, now.modules[static_cast<std::size_t>(i)].id);
            Edit edit;
            edit.kind = kind_of(EditKind::InsertModule);
            edit.module = now.modules[static_cast<std::size_t>(from)];
            edit.module.id = largest + 1;
            edit.index = edit.module.id;
            edit.sub = from + 1;
            editor.send(edit);
        };
        items.push_back(std::move(item));
    }

    MenuItem remove;
    remove.label = "Remove";
    remove.destructive = true;
    // No separator when Remove is the only item, as for a lone module already at its kind's limit.
    remove.separator = !items.empty();
    remove.action = [&editor, module_id] {
        Edit edit;
        edit.kind = kind_of(EditKind::RemoveModule);
        edit.index = module_id;
        editor.send(edit);
    };
    items.push_back(std::move(remove));

    model.open_menu(std::move(items), module_name(rack, id), x, y);
}

void ModuleCard::on_layout() {
    double const x = rect.x;
    double const y = rect.y;
    double const w = rect.w;
    double const h = rect.h;
    // Header buttons are placed from the right edge, so the title takes up any change in width.
    put(menu_button, {x + w - 40.0, y + 8.0, 28.0, 24.0});
    put(fold_button, {x + w - 72.0, y + 8.0, 28.0, 24.0});
    put(on_button, {x + w - 124.0, y + 8.0, 44.0, 24.0});
    if (choice_button)
        put(choice_button, distortion_plot ? Rect{x + 14.0, y + 48.0, 160.0, 24.0}
                                           : Rect{x + w - 244.0, y + 8.0, 112.0, 24.0});
    if (eq_editor) {
        put(eq_editor, {x + 16.0, y + 46.0, w - 32.0, h - 62.0});
        double const g = std::min(w - 32.0, 412.0);
        // At height 296 the editor spans 46 to 280 and this panel 242 to 286, so it lies over the
        // editor's lower part when shown. At width 600 it is 412 wide and starts at 94.
        put(multi_peak, {x + std::floor((w - g) / 2.0), y + h - 54.0, g, 44.0});
    }
    if (shaper_editor) {
        put(shaper_editor, {x + 16.0, y + 46.0, w - 32.0, h - 90.0});
        put(mix_slider, {x + 16.0, y + h - 28.0, w - 32.0, 16.0});
    }
    if (chord_plot) {
        put(chord_button, {x + 16.0, y + 48.0, 116.0, 24.0});
        put(follow_button, {x + 140.0, y + 48.0, 70.0, 24.0});
        put(root_button, {x + 216.0, y + 48.0, 74.0, 24.0});
        put(shape_button, {x + 296.0, y + 48.0, 70.0, 24.0});
        put(waterfall_button, {x + 372.0, y + 48.0, 80.0, 24.0});
        put(chord_plot, {x + 16.0, y + 80.0, w - 32.0, 230.0});
        for (std::size_t i = 0; i < knobs.size(); ++i)
            put_knob(knobs[i], knob_row_x(x, w, knobs.size(), i), y + 340.0);
    } else if (distortion_plot) {
        put(distortion_plot, {x + 14.0, y + 84.0, 160.0, 160.0});
        // Centred between the plot's right edge at 174 and the card's: 247 in a card 320 wide. The
        // height 164 is the plot's middle, 84 + 80.
        if (!knobs.empty()) put_knob(knobs[0], x + (w + 174.0) / 2.0, y + 164.0);
    } else {
        for (std::size_t i = 0; i < knobs.size(); ++i)
            put_knob(knobs[i], knob_row_x(x, w, knobs.size(), i), y + 72.0);
    }
    // For a height of 270 this is 120 tall and ends at 258, leaving 12 below it.
    put(scope, {x + 12.0, y + 138.0, w - 24.0, h - 150.0});
    put(shade, {x + 1.0, y + 40.0, w - 2.0, h - 41.0});
}

void ModuleCard::tick(double) {
    if (!multi_peak) return;
    // Relies on a card with a multi-peak panel also having an EQ editor, which is not tested here.
    bool const show = eq_editor->multi_peak_band() >= 0;
    // Acts only on a change, because the call overwrites the visible flag of every descendant and
    // would undo their own settings on each tick.
    if (multi_peak->visible != show) set_subtree_visible(*multi_peak, show);
}

void ModuleCard::scene(StaticScene& scene) const {
    scene.cards.push_back(rect);
}

void ModuleCard::decorate(Painter const& painter) const {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            painter.renderer.circle(rect.x + 15.0 + 5.0 * c, rect.y + 15.0 + 5.0 * r, 1.4,
                                    painter.theme.text_faint);
}

void ModuleCard::sprite_needs(SpriteNeeds& needs) const {
    int const w = static_cast<int>(rect.w);
    needs.cards.insert({w, static_cast<int>(kFoldedHeight)});
    // Asks for the open height even while folded, when rect.h is only 40, so both states are
    // covered at this width.
    needs.cards.insert({w, static_cast<int>(card_height(data(), false))});
}

void ModuleCard::paint(Painter const& painter) {
    TextStyle style;
    style.size = 12.0;
    style.weight = 1;
    style.color = data().enabled ? painter.theme.text : painter.theme.text_dim;
    std::string const title = module_name(model.preset().rack, id);
    painter.renderer.text(rect.x + 32.0, rect.y + 24.0, title.c_str(), style);
    if (dragging())
        painter.renderer.stroke({rect.x + 1.0, rect.y + 1.0, rect.w - 2.0, rect.h - 2.0}, 15.0,
                                painter.theme.primary, 2.0);
}

void ModuleCard::hash(Hash& h) const {
    // The number in the name depends on the modules before this one: removing the first "DELAY"
    // turns "DELAY 2" into "DELAY" with no change to this module.
    h.text(module_name(model.preset().rack, id));
    h.byte(data().enabled);
    h.i32(eq_editor ? eq_editor->multi_peak_band() : -1);
}

bool ModuleCard::hit(double x, double y) const {
    return rect.contains(x, y) && y < rect.y + kCardHeader;
}

bool ModuleCard::press(MouseEvent const& event) {
    if (event.button == MouseButton::secondary) {
        open_menu(event.x, event.y);
        return true;
    }
    // Every button but the secondary starts a drag, by id. Until the column sets drag_moved no
    // outline shows.
    column.begin_drag(id, event.x, event.y);
    return true;
}

void ModuleCard::drag(MouseEvent const& event) {
    column.drag_to(event.x, event.y);
}

void ModuleCard::release(MouseEvent const&) {
    column.drop();
}

void ModuleCard::cancel() {
    // Detaches the drag without calling drop, so no move is requested.
    column.drag_id = 0;
    hovered = false;
}

bool ModuleCard::dragging() const {
    // The drag state belongs to the column and is shared by its cards, so the id decides which one
    // draws the outline.
    return column.drag_moved && column.drag_id == id;
}

} // namespace velmorant::ui
