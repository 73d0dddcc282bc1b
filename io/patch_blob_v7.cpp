// The version-7 oscillator section: three fixed, unframed records for the SUB, BLEND and WAVETABLE
// slots of the older three-oscillator patch. Nothing writes it any more; old presets still load.
#include "io/patch_blob.h"

#include "io/blob_fields.h"
#include "model/sanitize.h"

#include <array>

namespace velmorant::ui::io {
namespace {

constexpr std::array<OscKind, 3> kKinds = {OscKind::Sub, OscKind::Blend, OscKind::Wavetable};

// A slot that already holds the record's kind keeps its unstored members (envelope times and the
// rest); any other slot starts as a newly added oscillator.
Oscillator start_for(Oscillator const& current, OscKind kind) {
    return current.kind == kind ? current : fresh_oscillator(kind);
}

} // namespace

void read_oscillators_v7(Patch& patch, Reader& reader) {
    std::array<Oscillator, kKinds.size()> read{};
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        read[k] = start_for(patch.oscillators[k], kKinds[k]);
        visit_osc_head(read[k], ReadField{reader});
    }
    patch.oscillators.fill(Oscillator{});
    patch.osc_order = OscOrder{};
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        auto const slot = static_cast<std::int32_t>(k);
        patch.oscillators[k] = read[k];
        sanitize_oscillator(patch.oscillators[k], slot);
        patch.osc_order.items[k] = slot;
    }
    patch.osc_order.count = static_cast<std::int32_t>(kKinds.size());
}

} // namespace velmorant::ui::io
