#include "rack/module_kinds.h"

#include <array>
#include <cstdint>

#include "rack/chord_resonator.h"
#include "rack/clipper.h"
#include "rack/delay.h"
#include "rack/distortion.h"
#include "rack/eq.h"
#include "rack/hard_clip.h"
#include "rack/phaser.h"
#include "rack/pitch_shift_module.h"
#include "rack/saturator.h"
#include "rack/space.h"
#include "rack/tail_gate.h"
#include "rack/waveshaper.h"

namespace velmorant::rack {

namespace {

using Builder = std::unique_ptr<Module> (*)();

template <class T> std::unique_ptr<Module> build() {
    return std::make_unique<T>();
}

// Indexed by ui::ModuleType.
constexpr std::array<Builder, ui::kModuleTypes> kBuilders = {
    build<EqModule>,             // 0 EQ: the chain routes its bands, so it must be EqModule
    build<ShaperModule>,         // 1 WAVESHAPER
    build<DelayModule>,          // 2 FLANGER
    build<SpaceModule>,          // 3 SPACE
    build<SaturatorModule<0>>,   // 4 SATURATOR
    build<HardClipModule>,       // 5 HARD CLIP
    build<PhaserModule>,         // 6 PHASER
    build<DelayModule>,          // 7 DELAY
    build<SaturatorModule<1>>,   // 8 TUBE SATURATOR
    build<ClipperModule>,        // 9 CLIPPER
    build<GateModule>,           // 10 TAIL GATE: the chain runs its detector, so it must be GateModule
    build<PitchShiftModule>,     // 11 PITCH SHIFT
    build<DistortionModule>,     // 12 DISTORTION
    build<ChordResonatorModule>, // 13 CHORD RESONATOR
};

} // namespace

std::unique_ptr<Module> build_module(ui::ModuleType type) {
    return kBuilders[static_cast<std::uint8_t>(type)]();
}

} // namespace velmorant::rack
