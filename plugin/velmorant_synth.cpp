#include "plugin/velmorant_synth.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace velmorant {

using namespace Steinberg;
using namespace Steinberg::Vst;

VelmorantSynth::VelmorantSynth() = default;

VelmorantSynth::~VelmorantSynth() = default;

FUnknown* VelmorantSynth::create(void*) {
    auto* synth = new (std::nothrow) VelmorantSynth();
    return synth ? static_cast<IAudioProcessor*>(synth) : nullptr;
}

tresult PLUGIN_API VelmorantSynth::queryInterface(const TUID _iid, void** obj) {
    DEF_INTERFACE(IMidiMapping)
    return SingleComponentEffect::queryInterface(_iid, obj);
}

tresult PLUGIN_API VelmorantSynth::setComponentHandler(IComponentHandler* new_handler) {
    handler = new_handler;
    return SingleComponentEffect::setComponentHandler(new_handler);
}

uint32 PLUGIN_API VelmorantSynth::getLatencySamples() {
    return base_latency + latency_block * latency_mode;
}

tresult PLUGIN_API VelmorantSynth::setupProcessing(ProcessSetup& setup) {
    char line[160];
    std::snprintf(line, sizeof line, "setupProcessing begin rate=%.1f block=%d mode=%d sampleSize=%d",
                  setup.sampleRate, setup.maxSamplesPerBlock, setup.processMode, setup.symbolicSampleSize);
    ui::diagnostic_log(log, line);
    tresult result = SingleComponentEffect::setupProcessing(setup);
    if (result != kResultOk) return result;
    // A stored NaN compares unequal, so it is always replaced.
    if (setup.sampleRate > 0.0 && setup.sampleRate != rate) {
        change_rate(setup.sampleRate);
        take_pending_patch();
        apply_patch(program);
    }
    ui::diagnostic_log(log, "setupProcessing complete");
    return kResultOk;
}

tresult PLUGIN_API VelmorantSynth::setProcessing(TBool) {
    return kResultOk;
}

tresult PLUGIN_API VelmorantSynth::process(ProcessData& data) {
    return process_block(data);
}

tresult PLUGIN_API VelmorantSynth::getMidiControllerAssignment(int32 busIndex, int16,
                                                               CtrlNumber midiControllerNumber, ParamID& id) {
    if (busIndex == 0 && midiControllerNumber == kPitchBend) {
        id = ui::kParamPitchBend;
        return kResultTrue;
    }
    return kResultFalse;
}

} // namespace velmorant
