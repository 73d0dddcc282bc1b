// Everything that passes between the synth and its editors: the view factory and the hooks the
// editor calls back through. The hooks run on the editor thread, so none of them calls the host:
// what is meant for the host's handler is queued and delivered on the host's UI thread.
#include <memory>
#include <new>
#include <string>

#include "community/curl_transport.h"
#include "community/service.h"
#include "editor/velmorant_view.h"
#include "plugin/velmorant_synth.h"
#include "samples/patch_preview.h"
#include "vst3/factory.h"

namespace velmorant {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr auto kAcqRel = std::memory_order_acq_rel;

} // namespace

IPlugView* PLUGIN_API VelmorantSynth::createView(FIDString name) {
    if (name == nullptr || std::string(name) != "editor") return nullptr;
    // A host call on its UI thread: what waits for the host goes first.
    deliver_host_calls();
    ui::diagnostic_log(log, "create editor begin");
    auto* view = new (std::nothrow) ui::VelmorantView(editor_context());
    return view ? static_cast<IPlugView*>(view) : nullptr;
}

ui::EditorContext VelmorantSynth::editor_context() {
    {
        std::lock_guard<std::mutex> patches(patch_mutex);
        std::lock_guard<std::mutex> shared(live.mutex);
        live.engine_patch = pending ? *pending_patch : *live_patch;
        live.has_editor_patch = editor_patch ? 1 : 0;
        if (editor_patch) live.editor_patch = *editor_patch;
    }
    {
        std::lock_guard<std::mutex> shared(live.mutex);
        live.patch_serial.fetch_add(1, kAcqRel);
    }

    ui::EditorContext context;
    context.log = log;
    context.edits = &edits;
    context.notes = &notes;
    context.ring_writer = &ring_writer;
    context.live = &live;
    context.set_parameter = [this](std::uint32_t id, double value) { host_calls.edit(id, value); };
    context.begin_gesture = [this](std::uint32_t id) { host_calls.begin_gesture(id); };
    context.end_gesture = [this](std::uint32_t id) { host_calls.end_gesture(id); };
    context.set_latency_mode = [this](int mode) {
        std::uint32_t const old_mode = latency_mode.exchange(static_cast<std::uint32_t>(mode), kAcqRel);
        if (old_mode != static_cast<std::uint32_t>(mode)) host_calls.restart(kLatencyChanged);
    };
    context.latency_changed = [this] { host_calls.restart(kLatencyChanged); };
    context.load_patch = [this](ui::Patch const& patch, int) {
        samples.load(patch);
        ready_for(patch);
        {
            std::lock_guard<std::mutex> shared(live.mutex);
            live.engine_patch = patch;
        }
        {
            std::lock_guard<std::mutex> patches(patch_mutex);
            *pending_patch = patch;
            pending_program = 0;
            pending = 1;
            program = 0;
            // Edits queued before this patch belong to the patch it replaces.
            std::lock_guard<std::mutex> writers(ring_writer);
            edits_mark = edits.write_mark();
            edits_marked = 1;
        }
        live.program.store(0, std::memory_order_release);
        {
            std::lock_guard<std::mutex> shared(live.mutex);
            live.patch_serial.fetch_add(1, kAcqRel);
        }
        // The host reads the controller's values on its UI thread: they change there too.
        host_calls.set_normalized(ui::kParamPreset, 0.0);
        host_calls.edit(ui::kParamPreset, 0.0);
        host_calls.dirty();
    };
    context.set_patch = [this](ui::Patch const& patch) {
        std::lock_guard<std::mutex> patches(patch_mutex);
        if (editor_patch)
            *editor_patch = patch;
        else
            editor_patch = std::make_unique<ui::Patch>(patch);
        std::lock_guard<std::mutex> shared(live.mutex);
        live.editor_patch = patch;
        live.has_editor_patch = 1;
    };
    context.patch_edited = [this] { host_calls.dirty(); };
    context.reload_samples = [this](ui::Patch const& patch) { samples.load(patch); };
    context.bake = [this](ui::Patch const& patch, ui::BakeBlock const& block) {
        return pitch_baker.snapshot(patch, block);
    };
    // A second, complete instance from this module's own factory renders the preview, on the
    // editor thread; the reference taken for it is given back whatever the render did.
    context.render_preview = [](std::filesystem::path const& preset, ui::Patch const& patch,
                                int pitch_class) {
        IPluginFactory* const factory = GetPluginFactory();
        bool const written = ui::render_local_preview(preset, patch, pitch_class, factory);
        if (factory) factory->release();
        return written;
    };
    context.transport = std::make_shared<community::CurlTransport>(std::string());
    context.community_url = community::community_base_url();
    context.deliver_host_calls = [this] { deliver_host_calls(); };
    return context;
}

} // namespace velmorant
