// Everything the plug-in hands to one editor: its log, the two rings and the live block it shares
// with the engine, the hooks back into the plug-in, and what the preset browser talks to the
// community service with. A value type: the view moves it into the editor it owns. An offscreen
// editor gets an empty one (no rings, no live block, no hooks, no transport).
//
// The hooks run on the editor thread and never call the host themselves: what they mean for the
// host's handler waits for deliver_host_calls. They capture the plug-in by pointer: a context and
// every copy of its hooks must not outlive the plug-in that made them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "community/transport.h"
#include "dsp/bake_audio.h"
#include "engine/edit_ring.h"
#include "engine/live_state.h"
#include "engine/note_ring.h"
#include "model/patch.h"
#include "user/diagnostic_log.h"

namespace velmorant::ui {

struct EditorContext {
    std::shared_ptr<DiagnosticLog> log;
    EditRing* edits = nullptr; // not owned
    NoteRing* notes = nullptr; // not owned
    // Held by every editor thread around each push into either ring, since two views of one
    // plug-in write them from two threads; the audio thread never takes it. Not owned.
    std::mutex* ring_writer = nullptr;
    LiveState* live = nullptr; // not owned
    // Begin, perform and end edit of one host parameter (normalised value) on the host's handler.
    std::function<void(std::uint32_t id, double normalised)> set_parameter;
    // Opens and closes one gesture (beginEdit / endEdit) of a host parameter around a drag;
    // set_parameter inside an open gesture performs only.
    std::function<void(std::uint32_t id)> begin_gesture;
    std::function<void(std::uint32_t id)> end_gesture;
    // The number of PITCH SHIFT modules of the rack; the host is told when it changed.
    std::function<void(int mode)> set_latency_mode;
    // The rack's latency changed while the engine applied a patch.
    std::function<void()> latency_changed;
    // A whole patch for the engine (the int is not used).
    std::function<void(Patch const&, int)> load_patch;
    // The editor's own patch, kept by the plug-in as its baseline with the project.
    std::function<void(Patch const&)> set_patch;
    // The user changed the patch: the host is told the project has unsaved changes, since most
    // of the patch is no host parameter and the host would not know otherwise.
    std::function<void()> patch_edited;
    std::function<void(Patch const&)> reload_samples;
    // The finished baked audio for exactly this patch and bake block, or none.
    std::function<std::shared_ptr<dsp::BakeAudio const>(Patch const&, BakeBlock const&)> bake;
    // Renders the patch's sound preview into the file; false when it could not.
    std::function<bool(std::filesystem::path const&, Patch const&, int)> render_preview;
    std::shared_ptr<community::Transport> transport;
    std::string community_url;
    // The hooks above reach the host only through this, which the view calls on the host's UI
    // thread (its run-loop timer and its IPlugView calls): it makes the host calls they queued.
    std::function<void()> deliver_host_calls;
};

} // namespace velmorant::ui
