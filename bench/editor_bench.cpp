// What the editor costs per frame and per gesture: the patch part of the static signature on the
// heaviest patch the model allows (computed every frame, budget well under 1 % of a 16.7 ms frame),
// and a knob move on a full edit ring, where the edit is coalesced into the pending list.
#include <benchmark/benchmark.h>

#include <memory>

#include "editor/editor.h"
#include "editor/patch_hash.h"
#include "model/make_module.h"
#include "tests/engine/whole_patch.h"

namespace velmorant::ui {
namespace {

void BM_SignatureOfTheHeaviestPatch(benchmark::State& state) {
    Patch const patch = test::heaviest_patch();
    for (auto _ : state) {
        Hash hash;
        hash_patch_picture(patch, hash);
        benchmark::DoNotOptimize(hash.value);
    }
}
BENCHMARK(BM_SignatureOfTheHeaviestPatch);

void BM_EditorSignatures(benchmark::State& state) {
    Editor editor(EditorContext{}, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(editor.signature());
        benchmark::DoNotOptimize(editor.live_signature());
    }
}
BENCHMARK(BM_EditorSignatures);

void BM_KnobMoveOnAFullRing(benchmark::State& state) {
    auto ring = std::make_unique<EditRing>();
    EditorContext context;
    context.edits = ring.get();
    Editor editor(std::move(context), nullptr);
    Edit insert;
    insert.kind = kind_of(EditKind::InsertModule);
    insert.module = make_module(ModuleType::Delay, 7, 0);
    editor.send(insert);
    Edit filler;
    filler.kind = 200;
    while (ring->push(filler)) {
    }
    Edit knob;
    knob.kind = kind_of(EditKind::ModuleParam);
    knob.index = 7;
    knob.sub = 1;
    float value = 0.0f;
    for (auto _ : state) {
        value = value > 0.9f ? 0.0f : value + 0.01f;
        knob.value = value;
        editor.send(knob);
    }
    state.counters["pending"] = double(editor.pending_edits().size());
}
BENCHMARK(BM_KnobMoveOnAFullRing);

} // namespace
} // namespace velmorant::ui
