/*
 * Draws one link of the signal line and offers a menu for inserting a module at that link. The
 * button's action builds the entries from the rack as it stands at that moment, and a chosen entry
 * sends a single InsertModule edit to the model instead of touching the rack directly. Layout must
 * come before painting, because paint cuts the line around the rect that on_layout gave the
 * button.
 */
#include "pages/rack/connector.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "model/make_module.h"
#include "render/color_alpha.h"
#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

constexpr double kButtonW = 36.0;
constexpr double kButtonH = 20.0;
constexpr double kLineX = 71.0; // the column's vertical signal line, 2 wide, centred on x + 72

struct AddEntry {
    const char* label;
    ModuleType type;
    int side;
};

// SATURATOR, HARD CLIP and TUBE SATURATOR are kept for older presets and never offered.
constexpr AddEntry kAddEntries[] = {
    {"EQ", ModuleType::Eq, 0},
    {"Side EQ", ModuleType::Eq, 1},
    {"Waveshaper", ModuleType::Waveshaper, 0},
    {"Distortion", ModuleType::Distortion, 0},
    {"Clipper", ModuleType::Clipper, 0},
    {"Phaser", ModuleType::Phaser, 0},
    {"Flanger", ModuleType::Flanger, 0},
    {"Delay", ModuleType::Delay, 0},
    {"Space", ModuleType::Space, 0},
    {"Tail gate", ModuleType::TailGate, 0},
    {"Pitch shift", ModuleType::PitchShift, 0},
    {"Chord resonator", ModuleType::ChordResonator, 0},
};

// Clamping keeps the loops over modules within 0..kRackSlots whatever count the preset carries.
int rack_count(Rack const& rack) {
    return std::clamp<int>(rack.count, 0, kRackSlots);
}

} // namespace

ConnectorButton::ConnectorButton(Connector& owner) {
    id = "insert." + std::to_string(owner.position);
    // The action holds references to the owner and to this button, so both must outlive it. It
    // reads rect when it runs, so the menu follows the latest layout.
    action = [&owner, this] { owner.open_menu(rect.x + rect.w + 4.0, rect.y); };
}

void ConnectorButton::paint(Painter const& painter) {
    Button::paint(painter);
    double const cx = rect.x + rect.w / 2.0;
    double const cy = rect.y + rect.h / 2.0;
    Point const across[2] = {{cx - 4.0, cy}, {cx + 4.0, cy}};
    Point const down[2] = {{cx, cy - 4.0}, {cx, cy + 4.0}};
    painter.renderer.polyline(across, 2, painter.theme.text, 1.5);
    painter.renderer.polyline(down, 2, painter.theme.text, 1.5);
}

Connector::Connector(EditorModel& editor, int at) : model(editor), position(at) {
    id = "connector." + std::to_string(at);
    button = &add<ConnectorButton>(*this);
}

Connector::~Connector() = default;

// Inline, half the size is floored: a row 45 wide centres on 22, so the button starts at 22 - 18 =
// 4. Otherwise 54 + 36 / 2 = 72 puts its centre on the vertical line's centre.
void Connector::on_layout() {
    if (inline_row)
        button->rect = {rect.x + std::floor(rect.w / 2.0) - kButtonW / 2.0,
                        rect.y + std::floor(rect.h / 2.0) - kButtonH / 2.0, kButtonW, kButtonH};
    else
        button->rect = {rect.x + 54.0, rect.y + 6.0, kButtonW, kButtonH};
    button->on_layout();
}

void Connector::paint(Painter const& painter) {
    Color const line = with_alpha(painter.theme.text, 0.3);
    Rect const& b = button->rect;
    if (inline_row) {
        double const y = rect.y + std::floor(rect.h / 2.0) - 1.0;
        // The clamp to 0 stops a row narrower than the button from giving a negative width.
        painter.renderer.fill({rect.x, y, std::max(0.0, b.x - rect.x), 2.0}, 1.0, line);
        double const right = b.x + b.w;
        painter.renderer.fill({right, y, std::max(0.0, rect.x + rect.w - right), 2.0}, 1.0, line);
        return;
    }
    double const x = rect.x + kLineX;
    if (!line_from_above) painter.renderer.fill({x, rect.y, 2.0, std::max(0.0, b.y - rect.y)}, 1.0, line);
    double const bottom = b.y + b.h;
    painter.renderer.fill({x, bottom, 2.0, std::max(0.0, rect.y + rect.h - bottom)}, 1.0, line);
}

void Connector::hash(Hash& h) const {
    h.flag(inline_row);
    h.flag(line_from_above);
}

void Connector::open_menu(double x, double y) {
    model.open_menu(add_module_entries(model, position), "ADD A MODULE", x, y);
}

std::vector<MenuItem> add_module_entries(EditorModel& model, int position) {
    Rack const& rack = model.preset().rack;
    int const count = rack_count(rack);
    std::vector<MenuItem> entries;
    if (count < kRackSlots) {
        for (AddEntry const& entry : kAddEntries) {
            // Counting goes by type alone, so "EQ" and "Side EQ" share one limit: both are
            // ModuleType::Eq and differ only in side.
            int same = 0;
            for (int i = 0; i < count; ++i)
                if (rack.modules[i].type == entry.type) ++same;
            if (same >= module_info(entry.type).limit) continue;
            MenuItem item;
            item.label = entry.label;
            // Type and side are copied, since the loop's entry is gone by the time the action
            // runs; the model is held by reference and must outlive the menu.
            item.action = [&model, position, type = entry.type, side = entry.side] {
                connector_insert_module(model, position, type, side);
            };
            entries.push_back(std::move(item));
        }
    }
    // Reached with all slots taken, and also when each offered type is at its limit. The notice
    // gets no action.
    if (entries.empty()) {
        MenuItem full;
        full.label = "The rack is full";
        entries.push_back(std::move(full));
    }
    return entries;
}

void connector_insert_module(EditorModel& model, int position, ModuleType type, int side) {
    Rack const& rack = model.preset().rack;
    // Starting from 0 gives the first module of an empty rack id 1; ids 3, 7 and 5 lead to 8. The
    // edit carries the new id in index and the rack position in sub.
    int largest = 0;
    for (int i = 0; i < rack_count(rack); ++i) largest = std::max(largest, rack.modules[i].id);
    Edit insert;
    insert.kind = kind_of(EditKind::InsertModule);
    insert.index = largest + 1;
    insert.sub = position;
    insert.module = make_module(type, largest + 1, side);
    model.send(insert);
}

} // namespace velmorant::ui
