// One object that is both the audio processor and the edit controller: buses, bus arrangements,
// 32-bit processing only, the stored processing setup and the process-context requirements.
// It names no separate controller class, so hosts use this object's controller faces.
#pragma once

#include "vst3/bus.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/processor.h"

namespace Steinberg::Vst {

// The process-context requirement flags a component reports.
class ProcessContextRequirements {
public:
    // Starts at 0, meaning that no optional context field is requested.
    uint32 flags = 0;

    // Each need method sets one bit and returns the same object, so calls can be chained:
    // needTempo().needTransportState() gives 64 | 1024 = 1088. Repeating a call changes nothing,
    // and no method takes a bit back.
    ProcessContextRequirements& needSystemTime() { return add(IProcessContextRequirements::kNeedSystemTime); }
    ProcessContextRequirements& needContinousTimeSamples() {
        return add(IProcessContextRequirements::kNeedContinousTimeSamples);
    }
    ProcessContextRequirements& needProjectTimeMusic() {
        return add(IProcessContextRequirements::kNeedProjectTimeMusic);
    }
    ProcessContextRequirements& needBarPositionMusic() {
        return add(IProcessContextRequirements::kNeedBarPositionMusic);
    }
    ProcessContextRequirements& needCycleMusic() { return add(IProcessContextRequirements::kNeedCycleMusic); }
    ProcessContextRequirements& needSamplesToNextClock() {
        return add(IProcessContextRequirements::kNeedSamplesToNextClock);
    }
    ProcessContextRequirements& needTempo() { return add(IProcessContextRequirements::kNeedTempo); }
    ProcessContextRequirements& needTimeSignature() {
        return add(IProcessContextRequirements::kNeedTimeSignature);
    }
    ProcessContextRequirements& needChord() { return add(IProcessContextRequirements::kNeedChord); }
    ProcessContextRequirements& needFrameRate() { return add(IProcessContextRequirements::kNeedFrameRate); }
    ProcessContextRequirements& needTransportState() {
        return add(IProcessContextRequirements::kNeedTransportState);
    }

private:
    // Combines with OR, so earlier requests survive and the order of calls does not matter.
    ProcessContextRequirements& add(uint32 flag) {
        flags |= flag;
        return *this;
    }
};

// Derive from this to write an effect: add buses, state the context requirements and override
// process. The controller base comes first and supplies the parameters and the reference count;
// the three interfaces add the host-facing processor side.
class SingleComponentEffect : public EditControllerEx1,
                              public IComponent,
                              public IAudioProcessor,
                              public IProcessContextRequirements {
public:
    SingleComponentEffect();

    // The returned bus belongs to the list and lets the caller adjust it further. Its position in
    // the list is the index the host uses, so the order of add calls sets the bus numbering.
    AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    // channels is the number of event channels, 16 unless stated, and takes the place of the
    // speaker arrangement.
    EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventOutput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    // Clears inputs and outputs together; event buses are untouched, just as removeEventBusses
    // leaves the audio ones.
    tresult removeAudioBusses();
    tresult removeEventBusses();
    tresult removeAllBusses();
    // Gives access to the live list, not a copy, so changes made through the pointer alter what
    // the host sees. Returns null when the type or direction is unknown.
    BusList* getBusList(MediaType type, BusDirection dir);

    // IPluginBase: terminate also clears the parameters and the buses.
    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
    tresult PLUGIN_API terminate() SMTG_OVERRIDE;

    tresult PLUGIN_API getControllerClassId(TUID classId) SMTG_OVERRIDE;
    tresult PLUGIN_API setIoMode(IoMode mode) SMTG_OVERRIDE;
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) SMTG_OVERRIDE;
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) SMTG_OVERRIDE;
    tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) SMTG_OVERRIDE;
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) SMTG_OVERRIDE;
    // Activation and state calls have simple defaults: setActive succeeds without effect, while
    // setState and getState report kNotImplemented, so nothing is saved unless a subclass does it.
    tresult PLUGIN_API setActive(TBool state) SMTG_OVERRIDE;
    tresult PLUGIN_API setState(IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API getState(IBStream* state) SMTG_OVERRIDE;

    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                          SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE;
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index,
                                         SpeakerArrangement& arr) SMTG_OVERRIDE;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) SMTG_OVERRIDE;
    // Reports no delay; an effect that looks ahead or buffers must override this so the host can
    // compensate.
    uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE { return 0; }
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) SMTG_OVERRIDE;
    tresult PLUGIN_API setProcessing(TBool state) SMTG_OVERRIDE;
    tresult PLUGIN_API process(ProcessData& data) SMTG_OVERRIDE;
    // Declares that output ends with the input, so a reverb or delay has to override it to have
    // its decay rendered.
    uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE { return kNoTail; }

    // Reads the flags afresh on each call, so requirements should be set before the host asks,
    // typically in the subclass constructor.
    uint32 PLUGIN_API getProcessContextRequirements() SMTG_OVERRIDE {
        return processContextRequirements.flags;
    }

    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) SMTG_OVERRIDE;
    // Several bases declare addRef and release; this sends them all to the controller's single
    // count, so a reference taken through one interface can be released through another.
    REFCOUNT_METHODS(EditControllerEx1)

protected:
    // Holds the last accepted setup, or the constructor's defaults; process overrides can read the
    // sample rate and block size here.
    ProcessSetup processSetup;
    ProcessContextRequirements processContextRequirements;
    // The type and direction given to each list match the branches of getBusList, and the two must
    // stay in step.
    BusList audioInputs{kAudio, kInput};
    BusList audioOutputs{kAudio, kOutput};
    BusList eventInputs{kEvent, kInput};
    BusList eventOutputs{kEvent, kOutput};
};

} // namespace Steinberg::Vst
