// Start-up and shut-down of the plug-in object: initialize, setActive and terminate. Every
// optional step of the start-up (first-run installs, the default preset, the session keeper) logs
// its line and carries on with a fallback, so a broken user folder never stops the plug-in loading.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <vector>

#include "browser/preset_files.h"
#include "browser/preset_library.h"
#include "plugin/host_parameters.h"
#include "plugin/start_patch.h"
#include "plugin/velmorant_synth.h"
#include "plugin/version.h"
#include "user/first_run.h"
#include "user/user_paths.h"
#include "user/wavetable_pack.h"

namespace velmorant {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

ui::Patch default_start_patch(const std::shared_ptr<ui::DiagnosticLog>& log) {
    const std::filesystem::path presets = ui::presets_dir();
    if (!presets.empty()) {
        try {
            std::optional<ui::Patch> patch = ui::read_preset(presets / ui::kFactoryPresetFolder /
                                                                 kDefaultPresetFolder / kDefaultPresetFile,
                                                             nullptr, nullptr);
            if (patch) return *patch;
        } catch (const std::bad_alloc&) {
        }
    }
    ui::diagnostic_log(log, "default preset unavailable; using fallback");
    return fallback_start_patch();
}

} // namespace

tresult PLUGIN_API VelmorantSynth::initialize(FUnknown* context) {
    // A host may initialise this one object once as the component and again as the controller.
    // The base refuses the second call; it must not replace the running instance's log first.
    if (getHostContext()) return kResultFalse;
    if (!is_offline) {
        try {
            log = std::make_shared<ui::DiagnosticLog>();
        } catch (const std::bad_alloc&) {
            log.reset();
        }
    }
    char line[128];
    std::snprintf(line, sizeof line, "initialize begin version=%s build=%s variant=%s", kVersion, kBuildId,
                  "instrument");
    ui::diagnostic_log(log, line);

    tresult result = SingleComponentEffect::initialize(context);
    if (result != kResultOk) return result;

    addEventInput(u"Note In", 16, kMain, BusInfo::kDefaultActive);
    addAudioOutput(u"Stereo Out", SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
    register_host_parameters(parameters);
    processContextRequirements.needProjectTimeMusic()
        .needBarPositionMusic()
        .needTempo()
        .needTimeSignature()
        .needTransportState();
    size_rate_buffers();

    if (!is_offline && !ui::install_wavetables(ui::config_dir()))
        ui::diagnostic_log(log, "installed wavetables unavailable; using built-in");
    if (!detail::wavetable_bank.load(std::memory_order_acquire)) detail::install_builtin_wavetables();
    apply_patch(0);
    if (is_offline) return kResultOk;

    if (!ui::install_factory_library(ui::config_dir()))
        ui::diagnostic_log(log, "factory library setup unavailable; will retry");

    *live_patch = default_start_patch(log);
    samples.load(*live_patch);
    apply_patch(0);

    {
        std::lock_guard<std::mutex> hold(patch_mutex);
        try {
            editor_patch = std::make_unique<ui::Patch>(*live_patch);
            other_patch = std::make_unique<ui::Patch>(*live_patch);
            other_editor_patch = std::make_unique<ui::Patch>(*editor_patch);
        } catch (const std::bad_alloc&) {
            // Slots left empty are legal: the editor and the A/B switch work without them.
        }
        other_program = program;
        ab_slot = 0;
    }

    start_context_timer(context);

    session_keeper.reset();
    session_keeper = SessionKeeper::start();
    if (!session_keeper) ui::diagnostic_log(log, "community session worker unavailable");

    ui::diagnostic_log(log, "initialize complete");
    return kResultOk;
}

tresult PLUGIN_API VelmorantSynth::setActive(TBool state) {
    if (!state) {
        baker.stop();
        return kResultOk;
    }
    // Only a free patch mutex: an editor hook or a state operation holding it leaves the pending
    // patch for the audio thread.
    take_pending_patch();
    apply_queued_edits();
    reset_to_silence();
    chain.silent_reset();
    chain.master.clear();
    for (std::vector<double>& delay_line : latency_lines)
        std::fill(delay_line.begin(), delay_line.end(), 0.0);
    samples.load(*live_patch);
    if (!is_offline) baker.start(log);
    return kResultOk;
}

tresult PLUGIN_API VelmorantSynth::terminate() {
    baker.stop();
    if (std::unique_ptr<SessionKeeper> keeper = std::move(session_keeper)) keeper->stop();
    ui::diagnostic_log(log, "terminate begin");
    // The base lets go of the handler here, and the host may free it: a later call must not reach it,
    // nor a queued one meant for this session with the host.
    stop_context_timer();
    handler = nullptr;
    std::vector<HostCall> dropped;
    host_calls.take(dropped);
    tresult result = SingleComponentEffect::terminate();
    ui::diagnostic_log(log, "terminate complete");
    return result;
}

} // namespace velmorant
