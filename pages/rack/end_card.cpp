/*
 * Shows a one-line status at either end of the module chain: the master gain or the oscillators in
 * use. The flag given to the constructor picks the role, and only the source role gets a button,
 * which opens the oscillator page. Both paint and hash go through summary, so a change in the
 * shown text reaches the hash as well.
 */
#include "pages/rack/end_card.h"

#include <algorithm>
#include <cmath>

#include "pages/linking/modulation_targets.h"
#include "widgets/decimal_text.h"
#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

constexpr std::size_t kSummaryBytes = 48;
constexpr double kWideCard = 380.0; // from this width the summary stands beside the title

std::string master_text(double master) {
    // The normalised master 0..1 reads -24 dB to +6 dB; a value that shows as zero shows "+0.0",
    // never "-0.0".
    double db = std::round((master * 30.0 - 24.0) * 10.0) / 10.0;
    // Rounding to the printed decimal has to come first: -0.04 becomes -0.0, which equals 0.0 and
    // is replaced by it. NaN and infinity also read as +0.0. A master of 0.8 gives 0.8 * 30 - 24 =
    // 0 dB, and 0.5 gives -9.
    if (db == 0.0 || !std::isfinite(db)) db = 0.0;
    return "MASTER " + signed_decimal_text(db, 1) + " dB";
}

std::string oscillator_list(Patch const& patch) {
    OscOrder const& order = patch.osc_order;
    if (order.count <= 0) return "no oscillators";
    std::string text;
    bool named = false;
    int const listed = std::min<int>(order.count, kOscillatorSlots);
    for (int i = 0; i < listed; ++i) {
        int const slot = order.items[i];
        // Slots that are out of range or switched off are passed over before the length test, so
        // they never cause an ellipsis.
        if (slot < 0 || slot >= kOscillatorSlots || !patch.oscillators[slot].on) continue;
        // A soft limit, tested before appending: one name may carry the text past 48 bytes, and
        // the ellipsis appears only if another active oscillator follows.
        if (text.size() > kSummaryBytes) return text + "  + ...";
        if (!text.empty()) text += "  +  ";
        text += osc_name(patch, slot);
        named = true;
    }
    return named ? text : "all oscillators are off";
}

} // namespace

EndCard::EndCard(EditorModel& editor, bool is_output) : model(editor), output(is_output) {
    id = output ? "output" : "source";
    if (output) return;
    edit_button = &add<Button>("EDIT", [&editor] { editor.show_page(Page::oscillator); });
    edit_button->id = "source.edit";
}

EndCard::~EndCard() = default;

void EndCard::on_layout() {
    // The source card alone has a button to place, kept 12 units from the right edge (140 - 128).
    if (!edit_button) return;
    edit_button->rect = {rect.x + rect.w - 140.0, rect.y + 14.0, 128.0, 24.0};
    edit_button->on_layout();
}

void EndCard::scene(StaticScene& scene) const {
    scene.cards.push_back(rect);
}

void EndCard::decorate(Painter const& painter) const {
    Theme const& theme = painter.theme;
    painter.renderer.fill({rect.x + 14.0, rect.y + 17.0, 4.0, 18.0}, 2.0,
                          output ? theme.secondary : theme.primary);
    TextStyle style;
    style.size = 12.0;
    style.weight = 1;
    style.color = theme.text;
    painter.renderer.text(rect.x + 28.0, rect.y + 30.0, output ? "OUTPUT" : "OSCILLATORS", style);
}

void EndCard::paint(Painter const& painter) {
    TextStyle style;
    style.size = 10.0;
    style.color = painter.theme.text_dim;
    std::string const text = summary();
    bool const narrow = rect.w < kWideCard;
    painter.renderer.text(rect.x + (narrow ? 28.0 : 140.0), rect.y + (narrow ? 46.0 : 30.0), text.c_str(),
                          style);
}

void EndCard::hash(Hash& h) const {
    h.text(summary());
}

std::string EndCard::summary() const {
    return output ? master_text(model.master()) : oscillator_list(model.preset());
}

} // namespace velmorant::ui
