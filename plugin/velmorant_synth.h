// The plug-in's one class: a single object that is both the audio processor and the edit
// controller, with the MIDI mapping of pitch bend. It owns the patches, the rings and the live
// block the editor and the engine share, the sample bank and the latency delay lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "editor/editor_context.h"
#include "engine/engine.h"
#include "model/patch.h"
#include "plugin/baker_worker.h"
#include "plugin/host_calls.h"
#include "plugin/session_keeper.h"
#include "samples/sample_bank.h"
#include "user/diagnostic_log.h"
#include "vst3/controller.h"
#include "vst3/single_component_effect.h"
#include "vst3/view.h"

namespace velmorant {

// 5A41A6E1-2C4B4D10-9E7F3B21-0A5C6D88.
inline const Steinberg::FUID kVelmorantClassId{0x5A41A6E1, 0x2C4B4D10, 0x9E7F3B21, 0x0A5C6D88};

// The engine half (patch slots, rings, live state, sample bank and the real-time state) is the
// Engine base; process runs its audio block.
class VelmorantSynth : public Steinberg::Vst::SingleComponentEffect,
                       public Steinberg::Vst::IMidiMapping,
                       public Engine {
public:
    VelmorantSynth();
    ~VelmorantSynth() override;
    VelmorantSynth(const VelmorantSynth&) = delete;
    VelmorantSynth& operator=(const VelmorantSynth&) = delete;

    // The factory's creation function: a fresh object, handed out as its audio processor face.
    // No file access, no thread, no log.
    static Steinberg::FUnknown* create(void* context);

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID _iid, void** obj) SMTG_OVERRIDE;
    REFCOUNT_METHODS(SingleComponentEffect)

    // Succeeds without a host context too (the private offline instances pass none).
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler)
        SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) SMTG_OVERRIDE;
    // Audio thread: no allocation, no lock, no system call.
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;
    // A new editor view for the name "editor", else null; the view holds the one reference.
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) SMTG_OVERRIDE;
    // What createView hands to an editor: the log, the rings, the live block with fresh copies of
    // the engine's and the editor's patches, the hooks into this synth, a new transport and the
    // community URL. The context and its hooks must not outlive the synth.
    ui::EditorContext editor_context();

    // On the host's UI thread: makes the queued host calls, oldest first (the controller's own
    // values through setParamNormalized, the rest on the handler when one is set). A call the host
    // makes back into this from inside one of them delivers nothing more.
    void deliver_host_calls();

    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex,
                                                              Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) SMTG_OVERRIDE;

    // Declared first so they go last: the log outlives everything that may still write to it.
    std::unique_ptr<SessionKeeper> session_keeper;
    std::shared_ptr<ui::DiagnosticLog> log; // never made in offline instances

    // The host's handler as last given to setComponentHandler; the base holds the reference.
    Steinberg::Vst::IComponentHandler* handler = nullptr;

    // The calls for the host's handler that the editor threads and the state calls may not make:
    // delivered by the editor view's run-loop timer and its IPlugView calls, by a timer on the host
    // context's run loop when it offers one, and by createView.
    HostCallQueue host_calls;

    // Set only for the pitch baker's private instances, before initialize.
    std::uint8_t is_offline = 0;

private:
    // Registers the delivery timer with the host context's run loop, when it offers one.
    void start_context_timer(Steinberg::FUnknown* context);
    void stop_context_timer();

    Steinberg::IPtr<Steinberg::Linux::IRunLoop> context_loop;
    Steinberg::IPtr<Steinberg::Linux::ITimerHandler> context_timer;
    std::atomic<bool> delivering{false};

public:
    // Declared last so it is stopped and joined before anything it may read goes away.
    BakerWorker baker{pitch_baker};
};

} // namespace velmorant
