/*
 * Implements the component and processor half of a combined effect on top of the edit controller.
 * Four bus lists, one for each pairing of audio or event with input or output, are filled by the
 * add methods and then queried, activated and rearranged by the host through getBusList. Calls
 * that need real audio work or saved state answer kNotImplemented until a subclass overrides them.
 * Terminating empties the parameters and bus lists before the controller base shuts down.
 */
#include "vst3/single_component_effect.h"

namespace Steinberg::Vst {

SingleComponentEffect::SingleComponentEffect() {
    // Usable defaults that hold until the host's first accepted setupProcessing call replaces the
    // whole struct.
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.processMode = kRealtime;
    processSetup.sampleRate = 44100.0;
    processSetup.symbolicSampleSize = kSample32;
}

namespace {

// The list keeps the new bus alive; the caller gets a plain pointer to set it up further.
template <class B, class Shape>
B* add_bus(BusList& list, const TChar* name, BusType busType, int32 flags, Shape shape) {
    // B must match the list it goes into: the arrangement methods cast entries of the audio lists
    // to AudioBus without a check. shape is a speaker arrangement for audio and a channel count
    // for events.
    auto* bus = new B(name, busType, flags, shape);
    list.push_back(owned<Bus>(bus));
    return bus;
}

} // namespace

AudioBus* SingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType,
                                               int32 flags) {
    return add_bus<AudioBus>(audioInputs, name, busType, flags, arr);
}

AudioBus* SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType,
                                                int32 flags) {
    return add_bus<AudioBus>(audioOutputs, name, busType, flags, arr);
}

EventBus* SingleComponentEffect::addEventInput(const TChar* name, int32 channels, BusType busType,
                                               int32 flags) {
    return add_bus<EventBus>(eventInputs, name, busType, flags, channels);
}

EventBus* SingleComponentEffect::addEventOutput(const TChar* name, int32 channels, BusType busType,
                                                int32 flags) {
    return add_bus<EventBus>(eventOutputs, name, busType, flags, channels);
}

tresult SingleComponentEffect::removeAudioBusses() {
    // Drops the lists' references, so a pointer returned earlier by addAudioInput or
    // addAudioOutput must not be used afterwards unless its holder took a reference.
    audioInputs.clear();
    audioOutputs.clear();
    return kResultOk;
}

tresult SingleComponentEffect::removeEventBusses() {
    eventInputs.clear();
    eventOutputs.clear();
    return kResultOk;
}

tresult SingleComponentEffect::removeAllBusses() {
    removeAudioBusses();
    removeEventBusses();
    return kResultOk;
}

BusList* SingleComponentEffect::getBusList(MediaType type, BusDirection dir) {
    // An unknown media type or direction gives null, which callers turn into a count of 0 or
    // kInvalidArgument.
    if (type == kAudio) return dir == kInput ? &audioInputs : dir == kOutput ? &audioOutputs : nullptr;
    if (type == kEvent) return dir == kInput ? &eventInputs : dir == kOutput ? &eventOutputs : nullptr;
    return nullptr;
}

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context) {
    // Adds no buses itself; a subclass adds its own after this succeeds.
    return EditControllerEx1::initialize(context);
}

tresult PLUGIN_API SingleComponentEffect::terminate() {
    // Parameters and buses go while the controller base is still initialized. A later initialize
    // therefore has to add them again.
    parameters.removeAll();
    removeAllBusses();
    return EditControllerEx1::terminate();
}

tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID) {
    // With no separate class id to give, the host is left to query this object for its controller
    // interfaces.
    return kNotImplemented;
}
tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode) {
    return kNotImplemented;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
    BusList* list = getBusList(type, dir);
    return list ? int32(list->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                                     BusInfo& info) {
    // Negative indexes are refused before the conversion to size_t, which would turn -1 into a
    // huge position.
    if (index < 0) return kInvalidArgument;
    BusList* list = getBusList(type, dir);
    if (!list || index >= int32(list->size())) return kInvalidArgument;
    Bus* bus = (*list)[size_t(index)].get();
    // The list lookup already settles these two fields, so they are written here before the bus is
    // asked. They stay written even if getInfo fails.
    info.mediaType = type;
    info.direction = dir;
    return bus->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index,
                                                      TBool state) {
    if (index < 0) return kInvalidArgument;
    BusList* list = getBusList(type, dir);
    if (!list || index >= int32(list->size())) return kInvalidArgument;
    (*list)[size_t(index)]->setActive(state);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::setActive(TBool) {
    // Accepts the change without acting on it; a subclass that allocates or resets on activation
    // overrides this.
    return kResultOk;
}
tresult PLUGIN_API SingleComponentEffect::setState(IBStream*) {
    return kNotImplemented;
}
tresult PLUGIN_API SingleComponentEffect::getState(IBStream*) {
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                             SpeakerArrangement* outputs, int32 numOuts) {
    // All checks come before the first change, so a refused request leaves every bus as it was.
    if (numIns < 0 || numOuts < 0) return kInvalidArgument;
    // Fewer buses than exist are accepted. With two outputs, numOuts 1 changes the first and
    // leaves the second alone, while numOuts 3 gives kResultFalse.
    if (numIns > int32(audioInputs.size()) || numOuts > int32(audioOutputs.size())) return kResultFalse;
    // A null array is fine as long as its count is 0.
    if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
    // Any arrangement value is taken as given; a subclass with fixed channel layouts has to check
    // them before calling this.
    for (int32 i = 0; i < numIns; ++i)
        static_cast<AudioBus*>(audioInputs[size_t(i)].get())->setArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts; ++i)
        static_cast<AudioBus*>(audioOutputs[size_t(i)].get())->setArrangement(outputs[i]);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index,
                                                            SpeakerArrangement& arr) {
    if (index < 0) return kInvalidArgument;
    BusList* list = getBusList(kAudio, dir);
    if (!list || index >= int32(list->size())) return kInvalidArgument;
    arr = static_cast<AudioBus*>((*list)[size_t(index)].get())->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize) {
    // A subclass that also handles 64-bit samples overrides this one method, and setupProcessing
    // follows because it asks here.
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup) {
    // A refused sample size keeps the previous setup in force.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
    processSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setProcessing(TBool) {
    return kNotImplemented;
}
tresult PLUGIN_API SingleComponentEffect::process(ProcessData&) {
    // The subclass supplies the audio work; this base neither reads the inputs nor writes the
    // outputs.
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID _iid, void** obj) {
    // Each interface base has its own address within the object, so every id must return the
    // pointer of its own base. These tests run before the controller's, which gets only the ids
    // left over.
    DEF_INTERFACE(IComponent)
    DEF_INTERFACE(IAudioProcessor)
    DEF_INTERFACE(IProcessContextRequirements)
    // The plug-in base and FUnknown faces are the component's, so every host finds the same one.
    QUERY_INTERFACE(_iid, obj, IPluginBase::iid, IComponent)
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IComponent)
    return EditControllerEx1::queryInterface(_iid, obj);
}

} // namespace Steinberg::Vst
