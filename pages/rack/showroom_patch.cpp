#include "pages/rack/showroom_patch.h"

#include "model/apply_edit.h"
#include "model/make_module.h"
#include "model/rack_edit.h"

namespace velmorant::ui {

Patch showroom_patch() {
    Patch patch{};
    patch.name = "";
    patch.author = "";

    // Each oscillator exactly as adding one in the editor makes it, order list included.
    OscKind const kinds[4] = {OscKind::Sub, OscKind::Blend, OscKind::Wavetable, OscKind::Sampler};
    for (int slot = 0; slot < 4; ++slot) {
        Edit add;
        add.kind = kind_of(EditKind::AddOscillator);
        add.index = slot;
        add.sub = static_cast<int32_t>(kinds[slot]);
        apply_edit(patch, add);
    }
    Edit retrigger;
    retrigger.kind = kind_of(EditKind::OscTiming);
    retrigger.index = 0;
    retrigger.sub = sub_of(TimingMember::Retrigger);
    retrigger.value = 2.0f;
    apply_edit(patch, retrigger);

    // The pitch block's envelope mode and amount, so its controls show their non-default look.
    patch.pitch.envelope = 1;
    patch.pitch.amount = 12.0f;

    for (int t = 0; t < kModuleTypes; ++t)
        insert_module(patch.rack, make_module(static_cast<ModuleType>(t), t + 1, 0), patch.rack.count);
    return patch;
}

} // namespace velmorant::ui
