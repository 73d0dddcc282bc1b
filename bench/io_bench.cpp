// Cost of the stored forms as a user meets them: saving and loading a preset or a project with the
// largest patch the model holds, and writing the default patch (the pitch baker keys its renders by
// the written blob of every patch it sees).
#include "io/fxp.h"
#include "io/patch_blob.h"
#include "model/default_patch.h"
#include "model/make_module.h"
#include "model/rack_edit.h"
#include "model/routes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace velmorant;

// Every slot in use: 8 oscillators (one sampler), all 19 modulators listed, a full rack of 32
// modules (8 EQs and 4 of six other kinds) and all 547 routes.
ui::Patch full_patch() {
    ui::Patch p = legacy::effects_init_patch();
    p.name = "Full";
    p.author = "Bench";
    for (int slot = 0; slot < ui::kOscillatorSlots; ++slot) {
        ui::Oscillator& osc = p.oscillators[slot];
        osc.kind = slot == 7 ? ui::OscKind::Sampler : static_cast<ui::OscKind>(1 + slot % 3);
        osc.on = 1;
        osc.level = 0.5f;
        osc.high_cut = 20000.0f;
        if (osc.kind == ui::OscKind::Sampler)
            std::snprintf(osc.sample, sizeof osc.sample, "%s", "drums/loop.wav");
        p.osc_order.items[slot] = slot;
    }
    p.osc_order.count = ui::kOscillatorSlots;
    p.mod_order.count = ui::kModulators;
    for (int m = 0; m < ui::kModulators; ++m) p.mod_order.items[m] = m;
    ui::ModuleType const kinds[] = {ui::ModuleType::Flanger, ui::ModuleType::Delay,
                                    ui::ModuleType::Phaser,  ui::ModuleType::Waveshaper,
                                    ui::ModuleType::Clipper, ui::ModuleType::ChordResonator};
    int id = 1;
    for (int i = 0; i < 8; ++i)
        ui::insert_module(p.rack, ui::make_module(ui::ModuleType::Eq, id++, 0), p.rack.count);
    for (ui::ModuleType kind : kinds)
        for (int i = 0; i < 4; ++i) ui::insert_module(p.rack, ui::make_module(kind, id++, 0), p.rack.count);
    for (int r = 0; r < ui::kMaxRoutes; ++r) {
        RouteData& route = p.routes.items[r];
        route.source = r % ui::kModulators;
        route.target = r % 3 == 0 ? ui::osc_target(r % 8, 0) : ui::module_target(1 + r % 8, r % 21);
        route.depth = 0.25f;
        route.offset = r % 5 == 0 ? 0.1f : 0.0f;
    }
    p.routes.count = ui::kMaxRoutes;
    ui::sanitize_routes(p);
    return p;
}

void BM_WriteFullPatch(benchmark::State& state) {
    ui::Patch const patch = full_patch();
    for (auto _ : state) benchmark::DoNotOptimize(ui::write_patch(patch));
}
BENCHMARK(BM_WriteFullPatch);

void BM_ReadFullPatch(benchmark::State& state) {
    ui::Patch const patch = full_patch();
    std::vector<std::uint8_t> const blob = ui::write_patch(patch);
    auto target = std::make_unique<ui::Patch>(legacy::effects_init_patch());
    for (auto _ : state) {
        bool const ok = ui::read_patch(*target, blob.data(), blob.size(), ui::kPatchBlobVersion);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob.size()));
}
BENCHMARK(BM_ReadFullPatch);

void BM_WriteDefaultPatch(benchmark::State& state) {
    ui::Patch const patch = legacy::effects_init_patch();
    for (auto _ : state) benchmark::DoNotOptimize(ui::write_patch(patch));
}
BENCHMARK(BM_WriteDefaultPatch);

void BM_EncodeFullPreset(benchmark::State& state) {
    ui::Patch const patch = full_patch();
    for (auto _ : state) benchmark::DoNotOptimize(fxp::encode(patch, 0));
}
BENCHMARK(BM_EncodeFullPreset);

void BM_DecodeFullPreset(benchmark::State& state) {
    std::vector<std::uint8_t> const file = fxp::encode(full_patch(), 0);
    for (auto _ : state) {
        auto decoded = std::make_unique<fxp::DecodedPreset>(
            fxp::decode_preset_file(file.data(), file.data() + file.size(), nullptr));
        benchmark::DoNotOptimize(decoded->valid);
    }
}
BENCHMARK(BM_DecodeFullPreset);

} // namespace
