#include "pages/rack/module_card.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "model/rack_edit.h"
#include "pages/rack/module_names.h"
#include "pages/rack/rack_column.h"
#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

constexpr double kFoldedHeight = 40.0;

// Wide enough for the kind's name beside the header's buttons.
double name_width(char const* name) {
    return 8.0 * static_cast<double>(std::strlen(name)) + 32.0 + 136.0;
}

} // namespace

double card_width(ModuleData const& module) {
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
        return 420.0;
    case ModuleType::Distortion:
        return std::max(named, 320.0);
    case ModuleType::ChordResonator:
        return std::max(named, 480.0);
    default:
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
    this->Component::id = "module." + std::to_string(module_id);
}

ModuleCard::~ModuleCard() = default;

ModuleData const& ModuleCard::data() const {
    static const ModuleData none{};
    Rack const& rack = model.preset().rack;
    int const at = find_module(rack, id);
    return at < 0 ? none : rack.modules[static_cast<std::size_t>(at)];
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
    h.text(module_name(model.preset().rack, id));
    h.byte(data().enabled);
    h.i32(-1); // the multi-peak band of the card's EQ editor; none yet
}

bool ModuleCard::hit(double x, double y) const {
    return rect.contains(x, y) && y < rect.y + kCardHeader;
}

bool ModuleCard::press(MouseEvent const& event) {
    if (event.button != MouseButton::primary) return false;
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
    column.drag_id = 0;
    hovered = false;
}

bool ModuleCard::dragging() const {
    return column.drag_moved && column.drag_id == id;
}

} // namespace velmorant::ui
