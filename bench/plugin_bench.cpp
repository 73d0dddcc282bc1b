// What a host feels of the plug-in shell: the cost of one silent block, and of creating,
// initialising and terminating an instance (a project with many instances opens this often).
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "plugin/velmorant_synth.h"
#include "vst3/event_list.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Setup follows the VST3 order (initialize, setupProcessing, setActive) and stays outside the
// timed loop, so only process is measured.
void BM_SilentBlock512(benchmark::State& state) {
    // The new object starts with one reference, held by this raw pointer until release at the end.
    auto* synth = new velmorant::VelmorantSynth();
    synth->initialize(nullptr);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    synth->setupProcessing(setup);
    synth->setActive(true);

    std::array<std::vector<float>, 2> channels{std::vector<float>(512), std::vector<float>(512)};
    // The bus takes an array of channel pointers, not samples; both arrays must outlive every
    // process call.
    std::array<float*, 2> pointers{channels[0].data(), channels[1].data()};
    AudioBusBuffers output;
    output.numChannels = 2;
    output.channelBuffers32 = pointers.data();
    // owned adopts the reference that new created, so the list frees itself when this pointer goes
    // out of scope.
    IPtr<EventList> events = owned(new EventList(16));
    Event note{};
    note.type = Event::kNoteOnEvent;
    note.noteOn.pitch = 60;
    note.noteOn.velocity = 0.8f;
    // The loop never clears or refills the list, so each process call is handed this same note-on.
    events->addEvent(note);

    ProcessData data;
    data.numSamples = 512;
    data.numOutputs = 1;
    data.outputs = &output;
    data.inputEvents = events.get();
    for (auto _ : state) {
        synth->process(data);
        benchmark::DoNotOptimize(channels[0].data());
    }
    // Counts frames, not channel samples: 1000 iterations give 512000 items.
    state.SetItemsProcessed(state.iterations() * 512);
    // Teardown mirrors setup: deactivate, terminate, then drop the reference.
    synth->setActive(false);
    synth->terminate();
    synth->release();
}
BENCHMARK(BM_SilentBlock512);

void BM_CreateInitializeTerminate(benchmark::State& state) {
    for (auto _ : state) {
        auto* synth = new velmorant::VelmorantSynth();
        synth->initialize(nullptr);
        synth->terminate();
        synth->release();
    }
}
BENCHMARK(BM_CreateInitializeTerminate)->Unit(benchmark::kMicrosecond);

} // namespace
