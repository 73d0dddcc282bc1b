// The real-time engine behind the synth's `process`: it takes over whole patches and A/B requests,
// applies queued edits, follows host parameters and transport, tracks keys, and renders each block
// sample by sample. The synth is an engine: this is its engine half, with the blocks it shares with
// its editor-side operations (the patch slots under the patch mutex, the rings, the live state and
// the sample bank).
//
// Everything here runs on the host's audio thread (or on a host thread before processing starts)
// and allocates, locks and calls the system nowhere, with the exceptions the synth documents for a
// sample-rate change. The patch mutex and the live-state mutex are only ever try-locked.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "dsp/bake_audio.h"
#include "dsp/sample_player.h"
#include "engine/beat_clock.h"
#include "engine/block_events.h"
#include "engine/edit_ring.h"
#include "engine/host_params.h"
#include "engine/key_glide.h"
#include "engine/live_state.h"
#include "engine/note_ring.h"
#include "engine/pitch_baker.h"
#include "engine/route_lists.h"
#include "engine/sound_preview.h"
#include "engine/voice.h"
#include "model/patch.h"
#include "rack/chain.h"
#include "samples/sample_bank.h"
#include "vst3/processor.h"

namespace velmorant {

inline constexpr int kKeys = 128;
inline constexpr double kDefaultRate = 48000.0;

// The smallest power of two that is at least 4096 and at least ceil(rate x ms / 1000 + 2): the
// latency block at `ms` milliseconds.
std::uint32_t latency_block_for(double rate, double ms);

// Held keys of the voice, for last-note priority.
struct KeyTable {
    std::array<std::uint8_t, kKeys> held{};
    std::array<std::uint64_t, kKeys> stamp{};
    std::array<float, kKeys> velocity{}; // as received
    std::array<float, kKeys> tuning{};   // cents
    std::uint64_t stamp_counter = 0;
};

// The envelope freezer dialog's audition of the ideal note.
struct FreezerAudition {
    std::int32_t applied_pattern = -1; // -1 none; 0..2 sounding patterns, 3 silent
    std::int32_t key = 53;
    double beats = 0.0;
    std::array<std::uint8_t, kKeys> held{}; // keys pressed while the dialog chooses a freeze key
    std::int32_t mode_seen = 0;
};

// One oscillator slot's sample playback.
struct SamplerSlot {
    dsp::SampleWav const* resolved = nullptr; // the slot's sample in the set in use
    dsp::SamplePlayer::Head head;
    dsp::SamplePlayer::Head fade; // the previous head fading out after a restart
    std::int32_t tracking_key = 60;
};

struct LevelRange {
    double low = 0.0;
    double high = 0.0;
};

// The block-level view of the host's transport.
struct Transport {
    std::uint8_t host_playing = 0;
    double host_position = 0.0; // beats at the block start
    double beats_per_sample = 0.0;
};

// The envelope override as the host parameters set it, and its restart trigger.
struct EnvelopeOverride {
    std::uint8_t restart = 0;
    std::uint8_t trigger = 0;
    std::uint8_t previous_on = 0;
    double previous_beats = 0.0;
};

// Below this (-120 dBFS) a tail counts as gone: a step from there to +0.0 is not heard.
inline constexpr double kTailFloor = 1e-6;

struct OutputState {
    double level_gain = -1.0; // smoothed patch level; negative before the first block
    std::uint64_t hold_off = 0;
    std::uint8_t rack_cleared = 0;
    std::int32_t published_key = -1;
    // Samples since sound last went into the rack (the voice or a sampler routed through it) or
    // the rack's output or the master stage's reached kTailFloor, up to the largest count. The
    // silent reset waits for 100 ms of this, plus what the rack's own latency still holds, so a
    // release rings out as its modules make it. A new or re-activated engine is silent.
    std::uint64_t tail_quiet = std::numeric_limits<std::uint64_t>::max();
};

// The four latency delay lines, in this order; all share one write position.
enum LatencyLine { kBakeLeft = 0, kBakeRight, kDirectLeft, kDirectRight, kLatencyLines };

// The host-derived values (HostValues) are members of the engine itself.
class Engine : public HostValues {
public:
    Engine();
    Engine(Engine const&) = delete;
    Engine& operator=(Engine const&) = delete;

    // The host's audio callback: kResultOk, or kResultFalse for a 64-bit block.
    Steinberg::tresult process_block(Steinberg::Vst::ProcessData& data);

    // Copies the live patch and the editor copy into the live state; called with the patch mutex
    // held (lock order: patch mutex, then the live-state mutex). When the live-state mutex is busy
    // it sets publish_due instead, and a later block publishes.
    void publish_live_patch();

    // The sorted event list of the last block.
    BlockEvents const& block_events() const { return events_; }

    // base latency + latency block x pitch-shift count; any thread.
    std::uint32_t latency_samples() const;

    // Takes a new sample rate: the rack's rate, coefficients, latency figures and latency lines;
    // the caller re-applies the patch. The synth's setupProcessing calls it, and process does for
    // a new rate that the host's context reports. Sizing the lines allocates.
    bool change_rate(double rate); // true when the reported latency changed
    void size_rate_buffers();

    // Off the audio thread, before `patch` (or a patch `edit` may make) can reach the audio thread:
    // makes resident the pre-built memory it may have the audio thread touch. Any thread; the
    // edit ring runs the second for every edit pushed.
    void ready_for(ui::Patch const& patch);
    void ready_for(ui::Edit const& edit);

    // Takes over a waiting pending patch when the patch mutex is free; false when it was busy.
    bool take_pending_patch();
    // Applies every edit the editor has queued so far when the patch mutex is free; when it is
    // busy the edits stay queued.
    void apply_queued_edits();
    // Activation: voices, clocks, special keys, sample and bake heads and the output state back to
    // silence. The held-key table survives, so keys held across an activation still release.
    void reset_to_silence();

    // Key tracking, at sample `offset` of the block being rendered.
    void note_on(int key, int offset, float velocity, double tuning_cents);
    void note_off(int key);
    void retrigger_samples(ui::Patch const& patch, double velocity, double rate);
    void dispatch_note_on(int key, int offset, float velocity, float tuning_cents);
    void dispatch_note_off(int key);
    void step_tool_mode(int offset);

    // Whole-patch application and queued-edit application.
    void apply_patch(int index);
    void apply_edit(ui::Edit const& edit);

    // The sound sources and modulators the render loop drives. `patch` is the live patch: the
    // route lists they read describe its table.
    double render_oscillator(Voice& voice, ui::Patch const& patch, double rate);
    bool route_modulation(int slot, ui::Patch const& patch, double rate);
    // The control pass: sum_controls() then apply_rack_controls().
    void update_oscillator_controls(ui::Patch const& patch, double rate);
    // Everything of the control pass but handing the rack its part, which waits in rack_controls_.
    // False when handing it over would move nothing: every module would get back the modulation it
    // holds, bit for bit, and no control() of the active path would change anything.
    bool sum_controls(ui::Patch const& patch, double rate);
    // The modulation of the last sum_controls() into the modules, then control() on the active path.
    void apply_rack_controls();
    double evaluate_modulator(EnvData const& shape, int mode, double& position, double rate);
    ui::BakeBlock request_bake(ui::Patch const& patch, bool offline, double rate, double tempo);

    // ---- patch slots: `patch_mutex` guards them against the editor-side operations ----
    std::atomic<std::int32_t> program{0}; // also read outside the lock when a new rate re-applies it
    std::int32_t loaded_program = -1;     // the program whose patch was last applied
    // Only the audio thread reads or writes through live_patch while the plug-in is active.
    std::unique_ptr<ui::Patch> live_patch = std::make_unique<ui::Patch>();
    std::mutex patch_mutex; // the audio thread only ever try-locks it
    std::unique_ptr<ui::Patch> pending_patch = std::make_unique<ui::Patch>();
    std::unique_ptr<ui::Patch> editor_patch; // the current slot's editor copy, may be empty
    std::unique_ptr<ui::Patch> other_patch;  // the other A/B slot
    std::unique_ptr<ui::Patch> other_editor_patch;
    std::int32_t other_program = 0;
    std::int32_t ab_slot = 0;
    std::int32_t pending_program = 0;
    std::uint8_t pending = 0; // pending_patch waits to be taken over
    // A whole patch from the editor replaces every edit it queued before it: edits_mark is the
    // edit ring's write position when that patch was handed over. While it waits, queued edits
    // are applied only up to the mark; taking it over skips what is left before the mark.
    std::uint8_t edits_marked = 0;
    std::uint64_t edits_mark = 0;
    std::uint8_t host_echo = 0;   // the next block reports the host-bound rack parameters
    std::uint8_t publish_due = 0; // an A/B switch or copy still waits to be published

    // ---- shared with the editor ----
    EditRing edits;
    NoteRing notes;
    // Two open views are two editor threads writing the rings: each holds this around every push
    // (and reads edits' write mark under it). The audio thread never takes it.
    std::mutex ring_writer;
    ui::LiveState live;
    ui::SampleBank samples;

    rack::Chain chain; // the effect rack and, inside it, the master pitch stage

    // ---- parameter-derived values (and those of HostValues) ----
    double rate = kDefaultRate;
    double effective_tempo = 120.0;
    double block_tempo = 120.0;                    // the tempo in effect before a sound preview takes over
    double bend_target = 0.0;                      // -1..1
    double bend = 0.0;                             // smoothed bend in semitones
    double bend_coefficient = 0.02061781866875989; // 1 ms one-pole at the current rate
    std::uint8_t override_on = 0;
    double override_beats = 0.0;
    EnvelopeOverride envelope_override;
    SoundPreview preview;

    // ---- clocks and transport ----
    double mod_clock = 0.0;  // samples since the note restarted the modulators
    double beat_clock = 0.0; // beats since the note, re-locked to the host while it plays
    double beat_start = 0.0; // beat_clock at the last beat
    std::array<double, ui::kModulators> mod_start{};
    double preview_clock = 0.0;     // beats of the editor's modulator preview
    std::int32_t preview_seen = -1; // the previewed modulator the clock runs for
    std::uint8_t note_synced = 0;
    double note_beat = 0.0;
    Transport transport;
    BeatClock beats;
    std::int32_t control_counter = 0; // counts 15 down to 0: controls refresh every 16th sample

    // ---- latency ----
    std::atomic<std::uint32_t> base_latency{4096};
    std::atomic<std::uint32_t> latency_block{4096};
    std::atomic<std::uint32_t> latency_mode{0}; // PITCH SHIFT modules in the live rack
    std::array<std::vector<double>, kLatencyLines> latency_lines;
    std::uint64_t latency_write = 0;
    // Samples since the bake pair and the direct pair of lines last took anything but +0.0, up to
    // their length: a pair that long quiet holds +0.0 only and is neither read nor written.
    std::size_t bake_lines_quiet = 0;
    std::size_t direct_lines_quiet = 0;
    // Off: the rack and the master stage take every sample one by one, even at rest (the reference
    // the runs at rest are checked against; the output is the same bit for bit).
    bool rest_runs = true;
    // Samples the render loop took in idle stretches (all at once) since the engine was made.
    std::uint64_t idle_samples = 0;

    // ---- keys ----
    KeyTable keys;
    std::array<Voice, kVoices> voices{};
    std::uint8_t note_played = 0;
    double voice_ramp = 0.0;
    std::uint8_t smooth_ready = 0;
    std::int32_t freeze_key = -1;
    float freeze_beat = 0.0f;
    std::uint8_t freeze_preview = 0;
    std::array<std::uint8_t, kKeys> freeze_held{};
    std::array<std::uint64_t, kKeys> freeze_stamp{};
    std::uint64_t freeze_counter = 0;
    FreezerAudition audition;
    std::array<std::uint8_t, kKeys> baked_held{};
    std::int32_t baked_key = -1;
    dsp::BakePlayer::Head bake_head; // the sounding baked key, at gain 1
    dsp::BakePlayer::Head bake_fade; // the previous one fading out over 3 ms
    double bake_fade_gain = 1.0;
    dsp::BakeAudio const* bake_audio = nullptr; // the newest bake the baker published, or none
    ui::BakeBlock bake_block{};                 // the block the baker serves this block; key -1 none
    std::uint8_t bake_dirty = 1;
    std::uint64_t bake_token = 0;
    BakePost bake_post;         // what request_bake last posted
    ui::PitchBaker pitch_baker; // its worker runs while the synth is active
    KeyMappedPitch mapped;

    // ---- oscillator slots and level links ----
    std::array<SamplerSlot, kOscSlots> samplers{};
    std::array<float, kOscSlots> env_display{};
    std::array<double, kOscSlots> osc_level{};
    std::array<std::array<double, kOscSlots>, kOscSlots> osc_mod{};
    std::array<std::array<double, kOscSlots>, kOscSlots> osc_mod_sum{}; // macro routes, control rate
    std::array<double, kOscSlots> osc_wt_position{};
    std::array<double, kOscSlots> osc_blend{};
    std::array<std::array<double, ui::kModulators>, kOscSlots> env_link{};
    std::array<std::array<double, ui::kModulators>, kOscSlots> env_link_smoothed{};
    std::array<std::array<LevelRange, ui::kModulators>, kOscSlots> env_range{};
    std::array<std::array<LevelRange, ui::kModulators>, kOscSlots> env_range_smoothed{};
    std::array<std::array<std::uint8_t, ui::kModulators>, kOscSlots> env_link_mode{};
    std::array<std::int32_t, kOscSlots> phase_link{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<std::uint8_t, ui::kModulators> level_only{};
    // Per slot, bit j set: modulator j's smoothed depth or range is not 0, as route_modulation
    // left them this sample; the level-link products read only these.
    std::array<std::uint32_t, kOscSlots> links_in_use{};
    // Per slot, bit j set: modulator j's smoothed depth or range may still move; the others sit
    // at their targets (range {0, 0}), and `links_resting` marks those of them with a depth.
    // Whoever writes a link, a range or their smoothed values sets the slot's bit in
    // `links_stale`, and route_modulation sorts the slot's modulators again.
    std::array<std::uint32_t, kOscSlots> links_moving{};
    std::array<std::uint32_t, kOscSlots> links_resting{};
    std::uint32_t links_stale = ~0u;
    // The live patch's route table sorted by target; apply_patch and the route-changing kinds of
    // apply_edit keep it in step, so whoever replaces the live patch must apply it.
    RouteLists route_lists;

    // ---- output ----
    double smoothing = 0.0; // 5 ms one-pole coefficient, set at every block start
    OutputState output;

private:
    // The same two with the patch mutex already held by the caller.
    void take_pending_patch_held();
    void apply_queued_edits_held();
    // Both do nothing of what changes the live patch unless the caller holds the patch mutex;
    // the parameter changes they cannot apply wait in `deferred_`.
    void take_ab_requests(bool patch_held);
    bool read_parameter_changes(Steinberg::Vst::IParameterChanges* changes, int frames, bool patch_held);
    void defer_bound_change(std::uint32_t id, double v);
    bool apply_deferred_changes(); // true when a "Preset" change was among them
    void apply_synthetic_edit(std::uint32_t id, double v);
    void set_master_pitch();
    void echo_values();
    void echo_host_bound(Steinberg::Vst::IParameterChanges* out);
    void follow_host_rate_and_tempo(Steinberg::Vst::ProcessContext const* context);
    void follow_transport(Steinberg::Vst::ProcessContext const* context);
    void gather_events(Steinberg::Vst::IEventList* host_events, int frames);
    bool render(float* left, float* right, bool mono, int frames, bool offline); // false: all silent
    void build_level_links(ui::Patch const& patch);
    void resolve_samples(ui::Patch const& patch);
    void render_samplers(ui::Patch const& patch, double rack_bus[2], double direct_bus[2], bool& rack_used);
    // The hold-off of the rack's reset; true when the silent reset is due at this sample, which
    // is when the hold-off has run out, no voice sounds and the tail has been quiet for
    // `tail_window` samples.
    bool step_rack_hold_off(bool rack_used, std::uint64_t tail_window);
    void publish_meters();

    void release_voice_stages();
    void restart_head(SamplerSlot& slot, double velocity);
    bool valid_freeze_key(ui::Patch const& patch, int key) const;
    void fade_bake_head();
    void reset_freezer();
    void take_newest_freeze_key(ui::Patch const& patch);

    // Each modulator's value at the current sample, evaluated once however many routes and level
    // links read it. The entries hold while every input of evaluate_modulator besides the shape
    // (the clocks, tempo, rate, freeze and override state) is bitwise unchanged; a patch or an edit
    // may change the shapes, so both drop the entries.
    struct ModulatorMemo {
        std::array<std::uint64_t, 9> inputs{};
        std::uint64_t epoch = 1;
        std::array<std::uint64_t, ui::kModulators> stamp{};
        std::array<EnvData const*, ui::kModulators> shape{};
        std::array<std::int32_t, ui::kModulators> mode{};
        std::array<double, ui::kModulators> value{};
    };
    // Starts a new epoch when the inputs changed since the last call; cheap enough per oscillator.
    void refresh_modulator_memo(double sample_rate);
    // evaluate_modulator for modulator j of `patch` in its mode, through the memo.
    double modulator_value(ui::Patch const& patch, int j, double sample_rate);
    // The product of slot `slot`'s level links this sample, over the modulators route_modulation
    // left in use. With `own_env` (an oscillator in ADSR mode), the slot's own link scales by that
    // envelope level instead of the modulator's shape.
    double level_link_gain(int slot, ui::Patch const& patch, double sample_rate, double const* own_env);
    void forget_modulator_values() { ++memo_.epoch; }

    // Host parameter changes that change the live patch, kept from a block in which the patch
    // mutex was busy: a "Preset" change and the last value of each rack-bound parameter.
    static constexpr double kNoDeferredValue = std::numeric_limits<double>::quiet_NaN();
    struct DeferredHostChanges {
        std::uint8_t preset = 0;
        std::array<double, ui::kHostBinding.size()> bound{kNoDeferredValue, kNoDeferredValue,
                                                          kNoDeferredValue};
    };

    // The rack's part of a control pass, from sum_controls() to apply_rack_controls(): each module
    // object of the paths once, with what its modulation becomes.
    struct RackControls {
        std::array<rack::Module*, 2 * ui::kRackSlots> modules{};
        std::array<std::array<float, rack::kModulationSlots>, 2 * ui::kRackSlots> modulation{};
        int count = 0;
    };

    ModulatorMemo memo_;
    RackControls rack_controls_;
    DeferredHostChanges deferred_;
    std::array<BendPoint, kMaxBlockEvents> bend_points_{};
    int bend_count_ = 0;
    BlockEvents events_;
};

} // namespace velmorant
