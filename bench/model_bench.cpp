// Cost of the edits the audio thread applies from the edit ring: a full ring of structural edits
// against a patch with every table full.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "model/apply_edit.h"
#include "model/default_patch.h"
#include "model/make_module.h"

namespace velmorant::ui {
namespace {

constexpr int kRingEdits = 511;       // what a 512-slot ring holds
constexpr int kLinkedModulators = 10; // modulators whose link sets the ring rewrites

// Eight oscillators, all 19 modulators listed, 547 routes and 32 modules. Modulators 0..9 own
// exactly four routes each, so rewriting their link sets keeps the table full; routes avoid the
// modules that the ring removes and re-inserts, so the structural edits keep them all.
Patch full_patch() {
    Patch p = legacy::effects_init_patch();
    const OscKind kinds[] = {OscKind::Sub, OscKind::Blend, OscKind::Wavetable, OscKind::Sampler};
    for (int slot = 0; slot < kOscillatorSlots; ++slot) {
        p.oscillators[slot].kind = kinds[slot % 4];
        p.oscillators[slot].on = 1;
        p.osc_order.items[slot] = slot;
    }
    p.osc_order.count = kOscillatorSlots;
    p.mod_order.count = kModulators;
    for (int m = 0; m < kModulators; ++m) p.mod_order.items[m] = m;

    int32_t id = 1;
    for (int k = 0; k < 8; ++k) p.rack.modules[p.rack.count++] = make_module(ModuleType::Eq, id++, 0);
    const ModuleType others[] = {ModuleType::Delay, ModuleType::Flanger,    ModuleType::Saturator,
                                 ModuleType::Space, ModuleType::PitchShift, ModuleType::ChordResonator};
    for (ModuleType type : others) {
        for (int k = 0; k < 4 && p.rack.count < kRackSlots; ++k)
            p.rack.modules[p.rack.count++] = make_module(type, id++, 0);
    }

    for (int i = 0; i < kMaxRoutes; ++i) {
        RouteData& r = p.routes.items[i];
        r.source =
            i < kLinkedModulators * 4 ? i / 4 : kLinkedModulators + i % (kModulators - kLinkedModulators);
        // EQ bands of modules 1..8 and oscillator levels: never removed by the ring.
        r.target = (i % 3 == 0) ? osc_target(i % kOscillatorSlots, 0) : module_target(1 + i % 8, i % 21);
        r.depth = 0.25f;
    }
    p.routes.count = kMaxRoutes;
    return p;
}

// Link rewrites, module removals with re-insertions at another place, and moves; the ring leaves
// the patch as full as it found it, so it can be applied again and again.
std::array<Edit, kRingEdits> structural_ring() {
    std::array<Edit, kRingEdits> ring{};
    for (int i = 0; i < kRingEdits; ++i) {
        Edit& e = ring[i];
        const int32_t module_id = 25 + (i / 4) % 8; // the PITCH SHIFT and CHORD RESONATOR modules
        switch (i % 4) {
        case 0:
            e.kind = kind_of(EditKind::EnvelopeLinks);
            e.index = (i / 4) % kLinkedModulators;
            e.links.count = 4;
            for (int k = 0; k < 4; ++k) {
                e.links.routes[k].target = osc_target(k, 1 + (i + k) % 3); // valid for every kind
                e.links.routes[k].depth = 0.5f;
            }
            break;
        case 1:
            e.kind = kind_of(EditKind::RemoveModule);
            e.index = module_id;
            break;
        case 2:
            e.kind = kind_of(EditKind::InsertModule);
            e.sub = (i * 7) % kRackSlots;
            e.module = make_module(module_id <= 28 ? ModuleType::PitchShift : ModuleType::ChordResonator,
                                   module_id, 0);
            break;
        default:
            e.kind = kind_of(EditKind::MoveModule);
            e.index = 1 + (i * 5) % 32;
            e.sub = (i * 11) % kRackSlots;
            break;
        }
    }
    return ring;
}

void BM_StructuralEditRing(benchmark::State& state) {
    Patch patch = full_patch();
    const auto ring = structural_ring();
    for (auto _ : state) {
        for (const Edit& edit : ring) apply_edit(patch, edit);
        benchmark::DoNotOptimize(patch);
        benchmark::ClobberMemory();
    }
    if (patch.routes.count != kMaxRoutes || patch.rack.count != kRackSlots) {
        state.SkipWithError("the ring did not keep the patch full");
    }
    state.counters["per_edit"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRingEdits,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StructuralEditRing)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmorant::ui
