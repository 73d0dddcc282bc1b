/*
 * Computes each position once from the content rect: equalizer slots over a two by two envelope
 * grid on the left, and a 300-unit column on the right. The stereo knobs store no parameter value
 * themselves: their callbacks look the module up in the model's current patch, and a turn goes
 * back as an edit. They capture the model by reference, so it must outlive them.
 */
#include "pages/signal_page.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/edit.h"
#include "model/edit_kinds.h"
#include "model/modules.h"
#include "model/patch.h"
#include "model/targets.h"
#include "pages/column_title.h"
#include "pages/envelope_view.h"
#include "pages/eq_slot.h"
#include "pages/panel.h"
#include "pages/pitch_card.h"
#include "pages/point_editors/shaper_editor.h"
#include "pages/rack/rack_column.h"
#include "widgets/decimal_text.h"
#include "widgets/knob.h"

namespace velmorant::ui {

namespace {

constexpr double kGutter = 12.0;

template <class T> T& placed(T& child, Rect const& rect) {
    // The rect comes first because on_layout takes no arguments and can only read it from the
    // component.
    child.rect = rect;
    child.on_layout();
    return child;
}

// The first module of the type in rack order, or null; looked up on every read so rack edits count.
ModuleData const* first_of(Patch const& patch, std::uint8_t type) {
    // The clamp keeps the loop inside the module array whatever count the patch carries.
    int const n = std::clamp<int>(patch.rack.count, 0, kRackSlots);
    for (int i = 0; i < n; ++i) {
        ModuleData const& module = patch.rack.modules[static_cast<std::size_t>(i)];
        if (static_cast<std::uint8_t>(module.type) == type) return &module;
    }
    return nullptr;
}

// Routes whose source lies outside 0 to kModulators - 1 do not count, and a target below 1 never
// matches.
bool routed_to(Patch const& patch, int target) {
    if (target < 1) return false;
    int const n = std::clamp(patch.routes.count, 0, kMaxRoutes);
    for (int i = 0; i < n; ++i) {
        RouteData const& route = patch.routes.items[static_cast<std::size_t>(i)];
        if (route.source >= 0 && route.source < kModulators && route.target == target) return true;
    }
    return false;
}

void stereo_knob(Component& panel, EditorModel& model, StereoSetting const& row, double cx, double cy) {
    ParamInfo const& info = kModules[row.module_type].params[static_cast<std::size_t>(row.parameter)];
    double const min = static_cast<double>(info.min);
    double const range = static_cast<double>(info.max) - min;
    Knob& knob = panel.add<Knob>();
    knob.label = row.label;
    knob.rect = {cx - 22.0, cy - 22.0, 44.0, 44.0};
    knob.readout_width = 56.0;
    auto stored = [&model, row](double& out) {
        ModuleData const* module = first_of(model.preset(), row.module_type);
        if (!module) return false;
        out = static_cast<double>(module->params[static_cast<std::size_t>(row.parameter)]);
        return true;
    };
    knob.value = [stored, min, range] {
        double v = 0.0;
        // An absent module or an empty range reads as 0, which also avoids dividing by zero. With
        // min 20 and max 220, a stored 70 gives 0.25.
        if (!stored(v) || range <= 0.0) return 0.0;
        return (v - min) / range;
    };
    knob.text = [stored, row] {
        double v = 0.0;
        if (!stored(v)) v = 0.0;
        // The scale changes only the text: at 100, a stored 0.5 reads as 50.
        return decimal_text(v * row.readout_scale, 0) + " " + row.unit;
    };
    knob.set = [&model, row, min, range](double v) {
        ModuleData const* module = first_of(model.preset(), row.module_type);
        if (!module) return;
        Edit edit;
        edit.kind = kind_of(EditKind::ModuleParam);
        // The edit names the module by id, so its rack position does not matter.
        edit.index = module->id;
        edit.sub = row.parameter;
        edit.value = static_cast<float>(min + v * range);
        model.send(edit);
    };
    knob.modulated = [&model, row] {
        ModuleData const* module = first_of(model.preset(), row.module_type);
        return module && routed_to(model.preset(), module_target(module->id, row.parameter));
    };
    ModuleData const* module = first_of(model.preset(), row.module_type);
    // Set once at build time, unlike the callbacks above; -1 means the rack had no such module.
    knob.key = module ? module_target(module->id, row.parameter) : -1;
}

} // namespace

void signal_page(Component& root, EditorModel& model, Rect r) {
    // 324 is the right column plus two gutters, so a width of 1124 leaves two columns of 400.
    double const sw = std::floor((r.w - 324.0) / 2.0);
    double const eh = std::floor((r.h - kGutter) / 2.0);
    // Two envelope rows share the rest after two gutters: height 612 gives eh 300 and vh 144.
    double const vh = std::floor((r.h - eh - 24.0) / 2.0);
    double const rx = r.w - 288.0;
    // The 144 covers the 120-unit stereo panel and a gutter on either side; at height 612 the
    // shaper gets 187 and the rack 265.
    double const ph = std::floor((r.h - 144.0) * 0.4);

    eq_slot(root, model, {r.x, r.y, sw, eh}, "eq.slot.left", kLeftEqChoices, kLeftEqDefault);
    eq_slot(root, model, {r.x + sw + kGutter, r.y, sw, eh}, "eq.slot.right", kRightEqChoices,
            kRightEqDefault);

    // Titles count one above the index: i = 3 is envelope 6, "ENV 7", second column, second row.
    for (int i = 0; i < 4; ++i) {
        EnvelopeView& view = root.add<EnvelopeView>(model, i + 3, EnvelopeView::Style::standalone,
                                                    "ENV " + std::to_string(i + 4));
        placed(view, {r.x + (i % 2) * (sw + kGutter), r.y + eh + kGutter + (i / 2) * (vh + kGutter), sw, vh});
    }

    Panel& shaper_panel = root.add<Panel>();
    shaper_panel.title = "WAVESHAPER";
    shaper_panel.rect = {rx, r.y, 300.0, ph};
    placed(shaper_panel.add<ShaperEditor>(model, kClassicShaperId),
           {rx + 12.0, r.y + 34.0, 276.0, ph - 46.0});

    Panel& stereo = root.add<Panel>();
    stereo.title = "STEREO";
    stereo.rect = {rx, r.y + ph + kGutter, 300.0, 120.0};
    for (std::size_t i = 0; i < kStereoSettings.size(); ++i)
        stereo_knob(stereo, model, kStereoSettings[i], rx + 50.0 + 100.0 * double(i),
                    r.y + ph + kGutter + 62.0);

    placed(root.add<ColumnTitle>("SIGNAL PATH"), {rx, r.y + ph + 144.0, 300.0, 16.0});
    placed(root.add<RackColumn>(model), {rx, r.y + ph + 160.0, 300.0, r.h - ph - 160.0});

    add_pitch_card(root, model);
    layout_pitch_card(root, r);
}

} // namespace velmorant::ui
