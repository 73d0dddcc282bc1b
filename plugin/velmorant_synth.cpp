/*
 * Connects the synth object to the host: interface lookup, latency, rate set-up and delivery of
 * the calls that other threads queued. A timer on the host context's run loop calls
 * deliver_host_calls(), which empties host_calls and makes the calls one by one on the controller
 * or the handler. The timer holds a plain pointer to the synth, so stop_context_timer() must clear
 * it before the synth goes. The audio itself runs in process_block().
 */
#include "plugin/velmorant_synth.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "vst3/fobject.h"

namespace velmorant {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Delivers the queued host calls from the host context's run loop, for the times no editor view
// runs a timer of its own. The owner is cleared before the synth goes, so a host that keeps calling
// the timer reaches nothing.
class HostCallTimer : public FObject, public Linux::ITimerHandler {
public:
    explicit HostCallTimer(VelmorantSynth* synth) : owner(synth) {}

    void PLUGIN_API onTimer() override {
        if (VelmorantSynth* synth = owner.load()) synth->deliver_host_calls();
    }

    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override {
        QUERY_INTERFACE(_iid, obj, Linux::ITimerHandler::iid, Linux::ITimerHandler)
        return FObject::queryInterface(_iid, obj);
    }
    REFCOUNT_METHODS(FObject)

    std::atomic<VelmorantSynth*> owner;
};

// Often enough that a deferred latency change reaches the host while the user still looks.
constexpr Linux::TimerInterval kContextTimerMs = 50;

} // namespace

VelmorantSynth::VelmorantSynth() = default;

VelmorantSynth::~VelmorantSynth() {
    stop_context_timer();
}

void VelmorantSynth::start_context_timer(FUnknown* context) {
    if (context == nullptr || context_timer) return;
    FUnknownPtr<Linux::IRunLoop> loop(context);
    if (!loop) return;
    IPtr<Linux::ITimerHandler> timer =
        owned(static_cast<Linux::ITimerHandler*>(new (std::nothrow) HostCallTimer(this)));
    if (!timer || loop->registerTimer(timer, kContextTimerMs) != kResultOk) {
        // The host may have kept a reference even though it refused the timer, so the timer is cut
        // off from the synth before it is dropped.
        if (timer) static_cast<HostCallTimer*>(timer.get())->owner.store(nullptr);
        return;
    }
    context_loop = loop;
    context_timer = timer;
}

void VelmorantSynth::stop_context_timer() {
    if (!context_timer) return;
    // The run loop is told first, then the owner is cleared; a later tick from a host that still
    // holds the timer finds null and does nothing.
    if (context_loop) context_loop->unregisterTimer(context_timer);
    static_cast<HostCallTimer*>(context_timer.get())->owner.store(nullptr);
    context_timer = nullptr;
    context_loop = nullptr;
}

void VelmorantSynth::deliver_host_calls() {
    // The order matters: with an empty queue the flag stays untouched, and when the exchange finds
    // true a delivery is already under way, whose own end clears the flag. Calls queued meanwhile
    // wait for the next delivery.
    if (!host_calls.waiting() || delivering.exchange(true)) return;
    std::vector<HostCall> calls;
    // take() has released the queue's lock before the first host call is made, so a host that
    // calls back and queues more does not deadlock on it.
    host_calls.take(calls);
    for (HostCall const& call : calls) {
        switch (call.kind) {
        case HostCall::Kind::set_normalized:
            setParamNormalized(call.id, call.value);
            break;
        case HostCall::Kind::dirty:
            setDirty(call.flags != 0);
            break;
        case HostCall::Kind::begin:
            if (handler) handler->beginEdit(call.id);
            break;
        case HostCall::Kind::perform:
            if (handler) handler->performEdit(call.id, call.value);
            break;
        case HostCall::Kind::end:
            if (handler) handler->endEdit(call.id);
            break;
        case HostCall::Kind::restart:
            if (handler) handler->restartComponent(call.flags);
            break;
        }
    }
    delivering.store(false);
}

FUnknown* VelmorantSynth::create(void*) {
    auto* synth = new (std::nothrow) VelmorantSynth();
    // The object has several FUnknown bases, so the cast picks the one to hand out; without memory
    // the result is null.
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
    // With latency_mode 0 only base_latency is reported; each step of the mode adds one
    // latency_block.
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
        // The rate is set first so that apply_patch() runs at the new one. A call with an
        // unchanged rate skips all three steps.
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
    // The channel is ignored, so pitch bend on any of them maps to the one parameter; for other
    // controllers id is left as it was.
    if (busIndex == 0 && midiControllerNumber == kPitchBend) {
        id = ui::kParamPitchBend;
        return kResultTrue;
    }
    return kResultFalse;
}

} // namespace velmorant
