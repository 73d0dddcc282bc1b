/*
 * Shows and edits three settings of the one EQ band that the editor has active. Nothing is cached
 * here: the callbacks of the three controls read through band(), which looks up the module and the
 * active band again on every call. Edits go the other way through send_band(), which hands the
 * model a changed copy of the band, so this class never writes the patch itself.
 */
#include "pages/rack/multi_peak_panel.h"

#include <algorithm>
#include <string>

#include "pages/point_editors/eq_editor.h"
#include "pages/rack/card_graph.h"
#include "pages/rack/module_of.h"
#include "widgets/button.h"
#include "widgets/field.h"
#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

// What the controls read without a band: the band record's own defaults.
constexpr int kNoBandPeaks = 3;
constexpr int kNoBandMode = 2;      // LINEAR
constexpr int kNoBandDirection = 2; // CENTERED

constexpr char const* kModeNames[3] = {"EXPONENTIAL", "LOGARITHMIC", "LINEAR"};
constexpr char const* kDirectionNames[3] = {"UP", "DOWN", "CENTERED"};

} // namespace

MultiPeakPanel::MultiPeakPanel(EditorModel& editor, EqEditor& eq, int module)
    : model(editor), eq_editor(&eq), module_id(module) {
    std::string const base = "module." + std::to_string(module) + ".multi_peak";

    NumberField& count = add<NumberField>(
        "PEAKS", 2, 9, [this] { return peaks(); },
        [this](int n) {
            send_band([n](BandData& b) { b.peaks = n; });
            return std::string();
        },
        false);
    count.id = base + ".count";
    count.minus->id = base + ".count.down";
    count.plus->id = base + ".count.up";
    count_field = &count;

    Button& mode = add<Button>();
    mode.id = base + ".mode";
    mode.label_fn = [this] { return std::string(kModeNames[spread_mode()]); };
    mode.action = [this] {
        // Steps through the three modes and wraps: LINEAR (2) gives (2 + 1) % 3 = 0, EXPONENTIAL.
        // The getter has already clamped the stored value, so the result stays within kModeNames.
        int const next = (spread_mode() + 1) % 3;
        send_band([next](BandData& b) { b.spread_mode = next; });
    };
    mode_button = &mode;

    Button& direction = add<Button>();
    direction.id = base + ".direction";
    direction.label_fn = [this] { return std::string(kDirectionNames[spread_direction()]); };
    direction.action = [this] {
        int const next = (spread_direction() + 1) % 3;
        send_band([next](BandData& b) { b.spread_dir = next; });
    };
    direction_button = &direction;
}

MultiPeakPanel::~MultiPeakPanel() = default;

// The pointer leads into the model's own rack, so use it at once and don't keep it. An index
// outside the band array, or a module that has left the rack, gives null; the getters then fall
// back to the defaults and send_band() does nothing.
BandData const* MultiPeakPanel::band() const {
    int const index = eq_editor->multi_peak_band();
    ModuleData const* const module = module_of(model, module_id);
    if (index < 0 || index >= kEqBands || !module) return nullptr;
    return &module->bands[static_cast<std::size_t>(index)];
}

int MultiPeakPanel::peaks() const {
    BandData const* const b = band();
    return b ? b->peaks : kNoBandPeaks;
}

int MultiPeakPanel::spread_mode() const {
    BandData const* const b = band();
    return b ? std::clamp(b->spread_mode, 0, 2) : kNoBandMode;
}

int MultiPeakPanel::spread_direction() const {
    BandData const* const b = band();
    return b ? std::clamp(b->spread_dir, 0, 2) : kNoBandDirection;
}

// Copies the whole band, lets the change alter one field of the copy and sends that, so the other
// fields keep their stored values.
template <class Change> void MultiPeakPanel::send_band(Change change) {
    BandData const* const b = band();
    if (!b) return;
    Edit edit;
    edit.kind = kind_of(EditKind::EqBand);
    edit.index = module_id;
    edit.sub = eq_editor->multi_peak_band();
    edit.band = *b;
    change(edit.band);
    model.send(edit);
}

void MultiPeakPanel::on_layout() {
    double const x = rect.x;
    double const y = rect.y;
    count_field->rect = {x + 10.0, y + 16.0, 96.0, 26.0};
    count_field->on_layout(); // its buttons: 18 x 18, 4 in from either end
    mode_button->rect = {x + 118.0, y + 16.0, 150.0, 26.0};
    mode_button->on_layout();
    direction_button->rect = {x + 280.0, y + 16.0, 118.0, 26.0};
    direction_button->on_layout();
}

void MultiPeakPanel::paint(Painter const& painter) {
    Theme const& theme = painter.theme;
    Renderer& out = painter.renderer;
    auto const [x, y, w, h] = rect;
    Color shadow{0.0, 0.0, 0.0, theme.light ? 0.015 : 0.03};
    // Eight faint fills, largest first, overlap and add up, so the shadow darkens towards the
    // panel. The radius grows with n to follow the panel's own corner of 10.
    for (int n = 8; n >= 1; --n) out.fill({x - n, y - n + 3.0, w + 2.0 * n, h + 2.0 * n}, n + 10.0, shadow);
    out.fill(rect, 10.0, mix(theme.panel, theme.text, 0.06));
    Color outline = theme.text;
    outline.a = 0.2;
    out.stroke(rect, 10.0, outline, 1.0);
    out.text(x + 118.0, y + 11.0, "SPREAD", bold_text(8.0, theme.text_dim));
    out.text(x + 280.0, y + 11.0, "DIRECTION", bold_text(8.0, theme.text_dim));
}

// Hashes the values as read through band(), so activating a band with other settings changes the
// hash even without an edit.
void MultiPeakPanel::hash(Hash& h) const {
    h.flag(visible);
    h.i32(peaks());
    h.i32(spread_mode());
    h.i32(spread_direction());
}

} // namespace velmorant::ui
