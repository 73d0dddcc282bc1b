// One host audio block: take-overs, edits, host parameters, transport and the block's event list,
// then the render loop. Audio thread; no allocation, and the patch and live-state mutexes are only
// try-locked.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "dsp/sample_wav.h"
#include "engine/denormals.h"
#include "engine/engine.h"
#include "model/host_binding.h"

namespace velmorant {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr auto kRelease = std::memory_order_release;
constexpr auto kAcquire = std::memory_order_acquire;

// The first module of `type` in the rack, or null.
ui::ModuleData const* first_module(ui::Patch const& patch, ui::ModuleType type) {
    // The clamp keeps a bad count in the patch from running the loop past the rack's slots.
    int const count = std::clamp(patch.rack.count, 0, ui::kRackSlots);
    for (int i = 0; i < count; ++i)
        if (patch.rack.modules[i].type == type) return &patch.rack.modules[i];
    return nullptr;
}

} // namespace

// The steps depend on each other: read_parameter_changes() collects the bend points that
// gather_events() turns into events, and follow_host_rate_and_tempo() settles the rate and tempo
// that follow_transport() computes with. Rendering comes last, on the finished event list.
tresult Engine::process_block(ProcessData& data) {
    if (data.numSamples <= 0) return kResultOk;
    if (data.symbolicSampleSize != kSample32) return kResultFalse;
    FlushDenormals flush_denormals;
    int const frames = data.numSamples;

    // The live patch changes only while the patch mutex is held, so a state save on a host thread
    // never reads it half written. The mutex is only try-locked: when it is busy, the pending
    // patch, the A/B requests and the queued edits wait where they are and the rack-bound host
    // parameters wait in `deferred_`, all for the next block that gets it.
    std::unique_lock<std::mutex> patch_hold(patch_mutex, std::try_to_lock);
    bool const patch_held = patch_hold.owns_lock();
    if (patch_held) {
        take_pending_patch_held();
        apply_queued_edits_held();
    }
    take_ab_requests(patch_held);
    bool const preset_seen = read_parameter_changes(data.inputParameterChanges, frames, patch_held);
    // Released before rendering, so a state save waits at most for the edits and not for the whole
    // block.
    if (patch_held) patch_hold.unlock();
    take_preview_request(preview, live.preview_serial.load(kAcquire), live.preview_key.load(kAcquire),
                         live.preview_tempo.load(kAcquire));
    // Evaluated after take_preview_request(), so a request taken in this block already counts.
    // While a preview runs, mapping is off, and the held keys are cleared so that none is left
    // over when it comes back.
    mapped.active = key_mapped_pitch.load() != 0 && !preview.running() ? 1 : 0;
    if (!mapped.active) mapped.held.fill(0);
    set_master_pitch();
    echo_values();
    if (preset_seen || host_echo) echo_host_bound(data.outputParameterChanges);
    host_echo = 0;
    follow_host_rate_and_tempo(data.processContext);
    follow_transport(data.processContext);
    gather_events(data.inputEvents, frames);

    // Parameters, edits and transport have been taken by this point, so a block without a usable
    // output still keeps its changes.
    if (data.numOutputs <= 0 || data.outputs == nullptr) return kResultOk;
    AudioBusBuffers& bus = data.outputs[0];
    if (bus.numChannels <= 0 || bus.channelBuffers32 == nullptr || bus.channelBuffers32[0] == nullptr)
        return kResultOk;
    float* const left = bus.channelBuffers32[0];
    // On a mono bus, or when the second buffer is missing, both pointers name the same buffer, and
    // render() is told so through its third argument.
    float* right = bus.numChannels == 1 ? left : bus.channelBuffers32[1];
    if (right == nullptr) right = left;
    bool sounded = render(left, right, right == left, frames, data.processMode == kOffline);
    // Previews are for the user at the desk: an offline render (a bounce, the baker) never hears one.
    if (data.processMode != kOffline) {
        // Decibels to a linear factor, scaled by 0.8: 0 dB gives 0.8 and -20 dB gives 0.08.
        float const gain = static_cast<float>(0.8 * std::pow(10.0, double{master_gain_db.load()} / 20.0));
        live.preview.mix(left, right, frames, rate, gain);
        auto const heard = [](float v) { return v != 0.0f; };
        sounded =
            sounded || std::any_of(left, left + frames, heard) || std::any_of(right, right + frames, heard);
    }
    publish_meters();
    // Hosts may skip work on channels flagged silent.
    bus.silenceFlags = sounded                 ? 0
                       : bus.numChannels >= 64 ? ~std::uint64_t{0}
                                               : (std::uint64_t{1} << bus.numChannels) - 1;
    return kResultOk;
}

// Switches or copies between the live patch and the one kept for the other slot. Without the patch
// mutex nothing is taken, and the requests stay in their atomics for a later block.
void Engine::take_ab_requests(bool patch_held) {
    if (!patch_held) return;
    if (publish_due) publish_live_patch();
    if (live.ab_switch_request.load(kAcquire) >= 0) {
        // The exchange reads and clears the request in one step, so a newer request that arrives
        // after the check above is taken rather than wiped out. An unknown slot, or the one
        // already active, is dropped.
        int const slot = live.ab_switch_request.exchange(-1, std::memory_order_acq_rel);
        if ((slot == 0 || slot == 1) && slot != ab_slot && other_patch) {
            // Swapping exchanges the two patches without copying them. The program numbers have to
            // move along with them, which is why the other slot's number is saved before it is
            // overwritten.
            live_patch.swap(other_patch);
            editor_patch.swap(other_editor_patch);
            int const switched_to = other_program;
            other_program = program.load(kAcquire);
            program.store(switched_to, kRelease);
            ab_slot = slot;
            loaded_program = switched_to;
            live.ab_active.store(slot, kRelease);
            apply_patch(switched_to);
            publish_live_patch();
        }
    }
    // Handled after the switch, so the source is compared with the new active slot. With slot 0
    // active, a waiting switch to 1 and a waiting copy from 0 first make 1 live and then copy slot
    // 0 over it.
    if (live.ab_copy_request.load(kAcquire) >= 0) {
        int const source = live.ab_copy_request.exchange(-1, std::memory_order_acq_rel);
        if ((source == 0 || source == 1) && other_patch && live_patch && editor_patch) {
            // Copying from the active slot changes only the stored patch, so the sound needs no
            // update. The other direction overwrites the live patch, which must then be applied
            // and published again.
            if (source == ab_slot) {
                *other_patch = *live_patch;
                if (other_editor_patch) *other_editor_patch = *editor_patch;
                other_program = program.load(kAcquire);
            } else {
                *live_patch = *other_patch;
                if (other_editor_patch) *editor_patch = *other_editor_patch;
                program.store(other_program, kRelease);
                loaded_program = other_program;
                apply_patch(other_program);
                publish_live_patch();
            }
        }
    }
}

// Most parameters use only the last point of their queue, so a block sees one value for each;
// pitch bend keeps its points with their offsets. Returns true when a preset change was applied,
// so that the caller echoes the bound values to the host.
bool Engine::read_parameter_changes(IParameterChanges* changes, int frames, bool patch_held) {
    // Reset before any return, or the previous block's bends would be played again.
    bend_count_ = 0;
    // Values held back from earlier blocks go first, so that this block's newer ones win.
    bool preset_seen = patch_held && apply_deferred_changes();
    if (changes == nullptr) return preset_seen;
    int32 const queues = changes->getParameterCount();
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* const queue = changes->getParameterData(q);
        if (queue == nullptr) continue;
        int32 const points = queue->getPointCount();
        int32 offset = 0;
        ParamValue v = 0.0;
        if (points <= 0 || queue->getPoint(points - 1, offset, v) != kResultOk) continue;
        ParamID const id = queue->getParameterId();
        if (id == kParamPitchBend) {
            for (int32 p = 0; p < points && bend_count_ < kMaxBlockEvents; ++p) {
                int32 point_offset = 0;
                ParamValue value = 0.5;
                if (queue->getPoint(p, point_offset, value) != kResultOk || !std::isfinite(value)) continue;
                // Offsets are pulled into the block: in a block of 512 frames, 600 becomes 511.
                bend_points_[bend_count_++] = {std::clamp(point_offset, 0, frames - 1),
                                               std::clamp(value, 0.0, 1.0)};
            }
            continue;
        }
        // A value that is not a number would poison the gain or the pitch for good.
        if (!std::isfinite(v)) continue;
        switch (id) {
        case kParamPreset:
            // Only a flag is kept, so several preset changes during a busy spell end up as one.
            if (!patch_held) {
                deferred_.preset = 1;
                break;
            }
            apply_patch(0);
            preset_seen = true;
            break;
        case kParamSpaceAmount:
        case kParamSideLowCut:
        case kParamDryWet:
            if (patch_held)
                apply_synthetic_edit(id, v);
            else
                defer_bound_change(id, v);
            break;
        default:
            set_host_value(*this, live, id, v);
            break;
        }
    }
    return preset_seen;
}

// Keeps one value for each binding row, where a newer one replaces the older, so waiting needs no
// growing queue. The caller has already dropped values that are not finite, which leaves NaN free
// to mark an empty row.
void Engine::defer_bound_change(std::uint32_t id, double v) {
    for (std::size_t row = 0; row < ui::kHostBinding.size(); ++row)
        if (static_cast<std::uint32_t>(ui::kHostBinding[row].host_param_id) == id) deferred_.bound[row] = v;
}

// Call only with the patch mutex held. A waiting preset is applied before the waiting values,
// whatever order they arrived in, and each entry is emptied once used so that it is not applied
// twice.
bool Engine::apply_deferred_changes() {
    bool const preset = deferred_.preset != 0;
    if (preset) apply_patch(0);
    deferred_.preset = 0;
    for (std::size_t row = 0; row < ui::kHostBinding.size(); ++row) {
        if (std::isnan(deferred_.bound[row])) continue;
        apply_synthetic_edit(static_cast<std::uint32_t>(ui::kHostBinding[row].host_param_id),
                             deferred_.bound[row]);
        deferred_.bound[row] = kNoDeferredValue;
    }
    return preset;
}

// Turns a host value into an ordinary edit of the first rack module of the bound type and passes
// it to apply_edit(). The caller must hold the patch mutex. If the rack has no such module, the
// value is dropped.
void Engine::apply_synthetic_edit(std::uint32_t id, double v) {
    for (ui::HostBinding const& row : ui::kHostBinding) {
        if (static_cast<std::uint32_t>(row.host_param_id) != id) continue;
        ui::ModuleData const* module = first_module(*live_patch, row.module_type);
        if (module == nullptr) return;
        double const scale = row.maximum;
        ui::Edit edit;
        edit.kind = ui::kind_of(ui::EditKind::ModuleParam);
        edit.index = module->id;
        edit.sub = row.param_index;
        // From the host's 0 to 1 range into the module's own: with a maximum of 100, 0.25 becomes
        // 25, while 1.2 is held at 100 and -0.1 at 0.
        edit.value = static_cast<float>(v < 0.0 ? 0.0 : v > 1.0 ? scale : v * scale);
        apply_edit(edit);
        return;
    }
}

void Engine::set_master_pitch() {
    rack::MasterPitch& stage = chain.master;
    stage.algorithm = std::clamp(pitch_algorithm.load(), 0, 2);
    // The grain may span at most twice (latency - 2) samples. A latency of 1202 at 48000 Hz allows
    // 2400 samples or 50 ms, so a setting of 80 ms is cut to 50. This limit also wins over the 10
    // ms minimum.
    double const longest_ms = std::min(100.0, (stage.latency - 2) * 2000.0 / std::max(chain.rate, 1000.0));
    stage.grain_ms = std::min(std::max(double{master_pitch_settings[kGrainMs].load()}, 10.0), longest_ms);
    stage.set_phase_lock(master_pitch_settings[kPhaseLock].load() >= 0.5f);
    // The stage re-applies its stretcher's character itself when these change.
    stage.tonality_hz = master_pitch_settings[kTonalityHz].load();
    stage.formant_semitones = master_pitch_settings[kFormantSemitones].load();
}

// Works in both directions: the current pitch and key settings are stored in `live`, and the
// envelope override is loaded from it.
void Engine::echo_values() {
    live.pitch_algorithm.store(pitch_algorithm.load(), kRelease);
    live.key_mapped_pitch.store(key_mapped_pitch, kRelease);
    live.key_legato.store(key_legato, kRelease);
    live.key_glide_seconds.store(key_glide_ms / 1000.0f, kRelease);
    live.master_pitch_value.store(
        ui::to_normalised(ui::host_parameter(kParamMasterPitch), master_pitch_semitones.load()), kRelease);

    bool const on = live.envelope_override_on.load(kAcquire) != 0;
    double const position = live.envelope_override_beats.load(kAcquire);
    envelope_override.restart = live.envelope_override_restart.load(kAcquire);
    // Going from 1.98 to 2.03 crosses beat 2 in a step of 0.05 and triggers; going from 1.98 to
    // 3.5 is a jump and does not. The previous values are updated only after this test.
    double const before = envelope_override.previous_beats;
    // The position stepped across a whole beat (not a jump): the override restarts the samples.
    if (on && envelope_override.previous_on && envelope_override.restart &&
        std::floor(before) != std::floor(position) && std::fabs(position - before) <= 0.1)
        envelope_override.trigger = 1;
    envelope_override.previous_on = on ? 1 : 0;
    envelope_override.previous_beats = position;
    override_on = on ? 1 : 0;
    override_beats = position;
}

// The reverse of apply_synthetic_edit(): a module value of 25 with a maximum of 100 is reported as
// 0.25. Rows whose module is not in the rack send nothing, so the host keeps its value.
void Engine::echo_host_bound(IParameterChanges* out) {
    if (out == nullptr) return;
    for (ui::HostBinding const& row : ui::kHostBinding) {
        ui::ModuleData const* module = first_module(*live_patch, row.module_type);
        if (module == nullptr) continue;
        int32 index = 0;
        IParamValueQueue* const queue = out->addParameterData(static_cast<ParamID>(row.host_param_id), index);
        if (queue == nullptr) continue;
        double const value =
            std::clamp(double{module->params[row.param_index]} / double{row.maximum}, 0.0, 1.0);
        int32 point = 0;
        queue->addPoint(0, value, point);
    }
}

void Engine::follow_host_rate_and_tempo(ProcessContext const* context) {
    // A context without a usable rate keeps the rate processing was set up with.
    if (context != nullptr && std::isfinite(context->sampleRate) && context->sampleRate > 0.0 &&
        context->sampleRate != rate) {
        // The serial moves only when change_rate() returns true, but the patch is applied again
        // after any change of rate.
        if (change_rate(context->sampleRate)) live.latency_serial.fetch_add(1, std::memory_order_acq_rel);
        apply_patch(program.load(kAcquire));
    }
    // The tempo parameter is the fallback and a usable host tempo replaces it. `live` receives
    // only the host's tempo, with 0 meaning that there is none.
    block_tempo = tempo_param_bpm.load();
    float host_tempo = 0.0f;
    if (context != nullptr && (context->state & ProcessContext::kTempoValid) &&
        std::isfinite(context->tempo) && context->tempo > 1.0) {
        block_tempo = context->tempo;
        host_tempo = static_cast<float>(context->tempo);
    }
    live.host_tempo.store(host_tempo, kRelease);
}

void Engine::follow_transport(ProcessContext const* context) {
    effective_tempo = preview.running() ? preview.tempo_bpm : block_tempo;
    // Beats per sample: 120 bpm at 48000 Hz gives 120 / 2880000, or one beat every 24000 samples.
    double const b = effective_tempo / (60.0 * rate);
    std::uint32_t const state = context != nullptr ? context->state : 0;
    bool const playing = (state & ProcessContext::kPlaying) != 0;
    bool const time_valid = (state & ProcessContext::kProjectTimeMusicValid) != 0;
    double const position = time_valid ? context->projectTimeMusic : 0.0;

    // Ties the beat clock to the host's position since the note. With the note at beat 8 and the
    // host at 10.5 the distance is 2.5: a clock at 2.495 is left alone, while one at 2.4 is set to
    // 2.5 together with the modulation starts.
    if (playing && note_synced && time_valid) {
        double const d = position - note_beat;
        if (std::fabs(d - beat_clock) > 0.01) {
            beat_clock = d;
            mod_start.fill(d);
        }
    }

    bool const was_playing = transport.host_playing != 0;
    // A running preview counts as a stopped host, so it follows its own tempo and not the song
    // position.
    if (playing && time_valid && !preview.running()) {
        transport.host_playing = 1;
        transport.host_position = position;
    } else {
        transport.host_playing = 0;
        transport.host_position = 0.0;
        // Only the block in which the host stops resets the free-running beats; later stopped
        // blocks let them run on.
        if (was_playing) {
            beats.free_beats = 0.0;
            beats.samples_since_beat = 1e18;
        }
    }
    transport.beats_per_sample = b;

    // Length of the meter's beat in quarter notes: a denominator of 8 gives 0.5. Without a valid
    // signature it is one quarter.
    double unit = 1.0;
    if ((state & ProcessContext::kTimeSigValid) && context->timeSigDenominator > 0)
        unit = 4.0 / context->timeSigDenominator;
    double const bar = (state & ProcessContext::kBarPositionValid) ? context->barPositionMusic : 0.0;
    sync_block(beats, transport.host_playing != 0, transport.host_position, b, unit, bar);
}

// Appends the events source by source: host notes, queued notes, the preview's release and
// pattern, then bends. The list has a fixed capacity, so when it fills up the later sources lose
// out.
void Engine::gather_events(IEventList* host_events, int frames) {
    events_.clear();
    if (host_events != nullptr) {
        int32 const count = host_events->getEventCount();
        for (int32 i = 0; i < count && !events_.full(); ++i) {
            Event event{};
            if (host_events->getEvent(i, event) != kResultOk) continue;
            BlockEvent note;
            // An offset past the block would never be played, and a lost note-off hangs a note.
            note.offset = std::clamp(event.sampleOffset, 0, frames - 1);
            if (event.type == Event::kNoteOnEvent) {
                note.on = 1;
                note.key = event.noteOn.pitch;
                note.velocity = event.noteOn.velocity;
                note.tuning = event.noteOn.tuning;
                if (note.key >= 0 && note.key < kKeys && note.velocity > 0.0f) {
                    // Stores the key only while the slot holds -1, so the first note-on is
                    // captured and further ones do not replace it.
                    std::int32_t armed = -1;
                    live.captured_note.compare_exchange_strong(armed, note.key, std::memory_order_acq_rel);
                }
            } else if (event.type == Event::kNoteOffEvent) {
                note.key = event.noteOff.pitch;
            } else {
                continue;
            }
            events_.add(note);
        }
    }

    notes.drain([this](NoteEvent const& ring_note) {
        if (events_.full()) return;
        BlockEvent note;
        note.on = ring_note.on;
        note.key = ring_note.key;
        note.velocity = ring_note.velocity;
        events_.add(note);
    });

    // The key is cleared only once its release is in the list; with a full list it waits for the
    // next block, so the preview note does not hang.
    if (preview.release_key >= 0 && !events_.full()) {
        BlockEvent release;
        release.key = preview.release_key;
        events_.add(release);
        preview.release_key = -1;
    }
    add_preview_pattern(preview, rate, frames, events_);

    for (int i = 0; i < bend_count_ && !events_.full(); ++i) {
        BlockEvent bend_event;
        bend_event.kind = BlockEvent::kBend;
        bend_event.offset = bend_points_[i].offset;
        bend_event.bend = static_cast<float>(bend_points_[i].value);
        events_.add(bend_event);
    }
    // Needed because each source was appended with offsets of its own, so the list is not yet in
    // time order.
    events_.sort_by_offset();
}

void Engine::publish_meters() {
    for (int k = 0; k < kOscSlots; ++k) {
        live.sample_levels[k].store(env_display[k], kRelease);
        dsp::SamplePlayer::Head const& head = samplers[k].head;
        std::size_t const frames = head.sample != nullptr ? head.sample->frames() : 0;
        // The playhead as a fraction of the sample: frame 24000 of 96000 gives 0.25. No sample, or
        // an empty one, gives -1, which also avoids dividing by zero.
        float const position =
            frames > 0 ? static_cast<float>(head.position / static_cast<double>(frames)) : -1.0f;
        live.sample_positions[k].store(position, kRelease);
    }
}

} // namespace velmorant
