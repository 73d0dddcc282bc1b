// The per-sample half of a block: level links, sample set, bake request and latency lines once per
// block, then every sample: key events, beats, key-mapped pitch, clocks, controls, bend, the voice,
// the samplers, the rack, baked keys, the master pitch stage, the output and the scope.
// Audio thread; no allocation, no lock (the baker is only try-locked in real-time processing).
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/sample_wav.h"
#include "engine/engine.h"
#include "model/targets.h"

namespace velmorant {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kRelease = std::memory_order_release;

bool is_modulator_source(ui::Patch const& patch, int source) {
    return source >= 0 && source < ui::kModulators && !patch.mod_is_macro[source];
}

bool finite_pair(double left, double right) {
    return std::isfinite(left) && std::isfinite(right);
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The rest runs of one block (Engine::render).
struct RestRuns {
    int rack_samples = 0;
    double rack_in[2] = {0.0, 0.0};
    double rack_out[2] = {0.0, 0.0};
    int master_samples = 0;
    // Whether a run may start: asked again after whatever may have brought the state to rest.
    bool rack_try = true;
    bool master_try = true;
};

bool plus_zero_pair(double left, double right) {
    return std::bit_cast<std::uint64_t>(left) == 0 && std::bit_cast<std::uint64_t>(right) == 0;
}

// Below the tail floor in both channels (a non-number is not).
bool quiet_pair(double left, double right) {
    return std::fabs(left) < kTailFloor && std::fabs(right) < kTailFloor;
}

constexpr std::uint64_t kAlwaysQuiet = std::numeric_limits<std::uint64_t>::max();

} // namespace

void Engine::build_level_links(ui::Patch const& patch) {
    for (int n = 0; n < kOscSlots; ++n) {
        phase_link[n] = -1;
        env_link[n].fill(0.0);
        env_range[n].fill(LevelRange{});
    }
    std::array<std::uint8_t, ui::kModulators> used_by_level{};
    std::array<std::uint8_t, ui::kModulators> used_elsewhere{};
    std::array<std::array<std::uint8_t, ui::kModulators>, kOscSlots> seen{};

    int const count = std::clamp(patch.routes.count, 0, ui::kMaxRoutes);
    for (int i = 0; i < count; ++i) {
        RouteData const& route = patch.routes.items[i];
        int const slot = ui::target_slot_id(route.target) - ui::kOscSlotBase;
        bool const level_target = slot >= 0 && slot < kOscSlots && ui::target_param(route.target) == 0;
        bool const modulator = is_modulator_source(patch, route.source);
        if (!level_target) {
            if (modulator) used_elsewhere[route.source] = 1;
            continue;
        }
        if (!modulator) continue;
        int const m = route.source;
        used_by_level[m] = 1;
        if (seen[slot][m]) continue;
        seen[slot][m] = 1;

        EnvData const& shape = patch.envelopes[m];
        ui::Oscillator const& osc = patch.oscillators[slot];
        if (route.range) {
            if (shape.on && osc.on)
                env_range[slot][m] = {double{route.offset} - 1.0,
                                      double{route.offset} + double{route.depth} - 1.0};
        } else {
            env_link_mode[slot][m] = route.bipolar ? 2 : route.depth < 0.0f ? 1 : 0;
            if (shape.on && route.depth != 0.0f && osc.on)
                env_link[slot][m] = std::min(std::fabs(double{route.depth}), 1.0);
        }
        bool const linked = shape.on && (route.range || route.depth != 0.0f);
        if (linked && shape.loop && !osc.adsr_mode)
            phase_link[slot] = phase_link[slot] < 0 ? m : std::min(phase_link[slot], m);
    }
    for (int n = 0; n < kOscSlots; ++n) {
        ui::Oscillator const& osc = patch.oscillators[n];
        if (!osc.adsr_mode) continue;
        env_link_mode[n][n] = 0;
        env_range[n][n] = LevelRange{};
        env_link[n][n] = osc.on && osc.adsr_on ? 1.0 : 0.0;
    }
    for (int m = 0; m < ui::kModulators; ++m) level_only[m] = used_by_level[m] && !used_elsewhere[m] ? 1 : 0;
    links_stale = ~0u;
}

void Engine::resolve_samples(ui::Patch const& patch) {
    ui::SampleSet const* const set = samples.take();
    auto in_set = [set](dsp::SampleWav const* wav) {
        for (auto const& entry : set->samples)
            if (&entry->wav == wav) return true;
        return false;
    };
    for (int k = 0; k < kOscSlots; ++k) {
        SamplerSlot& slot = samplers[k];
        ui::Oscillator const& osc = patch.oscillators[k];
        if (osc.kind != ui::OscKind::Sampler || set == nullptr) {
            slot.resolved = nullptr;
            slot.head = dsp::SamplePlayer::Head{};
            slot.fade = dsp::SamplePlayer::Head{};
            continue;
        }
        ui::LoadedSample const* const found =
            osc.sample[0] != '\0' ? ui::find_sample(set, osc.sample) : nullptr;
        slot.resolved = found != nullptr ? &found->wav : nullptr;
        // A sample that left the set may be freed any time now: never read it again.
        if (slot.head.sample != nullptr && !in_set(slot.head.sample)) slot.head = dsp::SamplePlayer::Head{};
        if (slot.fade.sample != nullptr && !in_set(slot.fade.sample)) slot.fade = dsp::SamplePlayer::Head{};
        if (slot.head.sample != nullptr && slot.head.sample != slot.resolved) {
            slot.fade = slot.head;
            slot.fade.release = 1.0;
            slot.head = dsp::SamplePlayer::Head{};
        }
    }
}

void Engine::render_samplers(ui::Patch const& patch, double rack_bus[2], double direct_bus[2],
                             bool& rack_used) {
    Voice const& voice = voices[0];
    for (int k = 0; k < kOscSlots; ++k) {
        ui::Oscillator const& osc = patch.oscillators[k];
        if (osc.kind != ui::OscKind::Sampler) continue;
        route_modulation(k, patch, rate);
        SamplerSlot& slot = samplers[k];
        if (voice.active && voice.gate) slot.tracking_key = voice.key;
        if (slot.head.sample == nullptr && slot.fade.sample == nullptr) continue;

        double pitch = double{osc.octave} * 12.0 + double{osc.semitone} + double{osc.fine} / 100.0 +
                       36.0 * osc_mod[k][1] + 12.0 * osc_mod[k][2] + osc_mod[k][3] + bend + voice.tuning;
        if (osc.sample_pitch == 1) pitch += slot.tracking_key - osc.root_key;

        double const level_factor = level_link_gain(k, patch, rate, nullptr);
        double const gain = level_factor * osc_level[k];
        env_display[k] = osc_level[k] > 0.0 ? static_cast<float>(level_factor) : 1.0f;

        double left = 0.0;
        double right = 0.0;
        double const ratio = std::exp2(pitch / 12.0);
        dsp::SamplePlayer::render_head(slot.head, ratio, rate, left, right, osc.sample_length);
        dsp::SamplePlayer::render_head(slot.fade, ratio, rate, left, right, osc.sample_length);
        double* const bus = osc.sample_route == 1 ? direct_bus : rack_bus;
        bus[0] += left * gain;
        bus[1] += right * gain;
        if (osc.sample_route != 1) rack_used = true;
    }
}

bool Engine::step_rack_hold_off(bool rack_used, std::uint64_t tail_window) {
    if (rack_used) {
        output.hold_off = std::uint64_t{latency_block.load(kRelaxed)} * latency_mode.load(kRelaxed) + 1;
        output.rack_cleared = 0;
        return false;
    }
    if (output.hold_off > 0) {
        --output.hold_off;
        if (output.hold_off > 0) output.rack_cleared = 0;
    }
    if (output.hold_off > 0) return false;
    if (voices[0].active) {
        output.rack_cleared = 0;
        return false;
    }
    // Silence: a re-planned rack switches in now, without the fade, and every module starts clean.
    // A plan that arrives while the rack already rests switches in just the same. While a tail
    // still rings, the rack plays on and a plan goes through the chain's own fade.
    return (!output.rack_cleared || chain.switching) && output.tail_quiet >= tail_window;
}

bool Engine::render(float* left, float* right, bool mono, int frames, bool offline) {
    ui::Patch const& patch = *live_patch;
    double const master_gain = std::pow(10.0, double{master_gain_db.load()} / 20.0);
    double const level_target = 0.3 * std::pow(10.0, std::clamp(double{patch.level}, -12.0, 18.0) / 20.0);
    smoothing = 1.0 - std::exp(-1.0 / (rate * 0.005));
    if (output.level_gain < 0.0) output.level_gain = level_target;

    build_level_links(patch);
    resolve_samples(patch);
    bake_block = request_bake(patch, offline, rate, block_tempo);

    std::size_t const line_length = latency_lines[kBakeLeft].size();
    std::uint64_t const wanted = base_latency.load(kRelaxed) +
                                 std::uint64_t{latency_block.load(kRelaxed)} * latency_mode.load(kRelaxed);
    std::size_t const total_delay = line_length > 0 ? std::min<std::uint64_t>(line_length - 1, wanted) : 0;
    std::size_t const pitch_share =
        std::min<std::size_t>(total_delay, static_cast<std::size_t>(std::max(chain.master.latency, 0)));
    std::size_t const bake_delay = total_delay - pitch_share;
    double const b = transport.beats_per_sample;
    double const bake_fade_samples = 0.003 * rate;
    // The silent reset waits for a tail quiet this long: 100 ms, after what the PITCH SHIFT
    // modules' delays still hold has come out of the rack.
    std::uint64_t const tail_window =
        static_cast<std::uint64_t>(std::ceil(0.1 * rate)) +
        std::uint64_t{latency_block.load(kRelaxed)} * latency_mode.load(kRelaxed);

    // Runs of samples at rest in the rack and in the master stage are taken at once when they end:
    // the rack gives one same pair for one same input and the master stage +0.0 for +0.0, so only
    // their counters, phases and displays move (Chain::rest, MasterPitch::rest). A run ends before
    // anything that may change what they would do: a control pass, a reset, a new key, an event, a
    // new shift; and each run's start asks the state as it then is.
    RestRuns runs;
    runs.rack_try = runs.master_try = rest_runs;
    auto const end_rack_run = [&] {
        if (runs.rack_samples > 0) chain.rest(runs.rack_in[0], runs.rack_in[1], runs.rack_samples);
        runs.rack_samples = 0;
    };
    auto const end_master_run = [&] {
        if (runs.master_samples > 0) chain.master.rest(runs.master_samples);
        runs.master_samples = 0;
    };

    // The patch holds still for the block: without a sampler slot there is nothing to render.
    bool any_sampler = false;
    for (int k = 0; k < kOscSlots; ++k)
        any_sampler = any_sampler || patch.oscillators[k].kind == ui::OscKind::Sampler;
    bool shift_shown = false;
    double shown_shift = 0.0;
    int next_event = 0;
    bool sounded = false;

    // A stretch of idle samples from sample `s` on, taken at once; 0 when sample `s` is not idle.
    // Idle: no voice, sampler, event, tool, baked key or pending trigger; no control pass due; the
    // glide at its target; the rack and the master stage in runs at rest with +0.0 coming out.
    // Then every sample gives +0.0, and what the loop would still do per sample is done here with
    // the same expressions: the beat clock, the clocks, the smoothed bend and level, the control
    // count, the latency lines' write position, the rest runs and the scope. A stretch ends before
    // the next control pass or event, so what the loop may change in between is never skipped.
    auto const idle_stretch = [&](int s) -> int {
        if (!rest_runs || any_sampler || envelope_override.trigger || chain.eq_routing_changed ||
            control_counter <= 0)
            return 0;
        int n = std::min(frames - s, control_counter);
        if (next_event < events_.size()) n = std::min(n, events_[next_event].offset - s);
        if (n <= 0) return 0;
        for (Voice const& each : voices)
            if (each.active) return 0;
        if (live.tool_mode.load(std::memory_order_acquire) != 0 || audition.mode_seen != 0 || freeze_key >= 0)
            return 0;
        if (output.hold_off != 0 || !output.rack_cleared || chain.switching) return 0;
        if (bake_head.slot >= 0 || bake_fade.slot >= 0) return 0;
        if (line_length > 0 && (bake_lines_quiet < line_length || direct_lines_quiet < line_length ||
                                latency_write >= line_length))
            return 0;
        int const key = note_played ? voices[0].key : -1;
        if (key != chain.note || key != output.published_key) return 0;
        if (!key_glide_rests(mapped, double{master_pitch_semitones.load()}) ||
            !same_bits(mapped.shift_semitones, chain.master.semitones))
            return 0;

        // The rack's input, (no voice + no sampler) x level, must stay one same value over the
        // stretch while the level moves (it does not, once the level sits at its target).
        double const silence = 0.0 + 0.0;
        double gain = output.level_gain;
        double const next_gain = gain + (level_target - gain) * smoothing;
        double const rack_in = silence * next_gain;
        if (!same_bits(next_gain, gain)) {
            gain = next_gain;
            for (int i = 1; i < n; ++i) {
                gain += (level_target - gain) * smoothing;
                if (!same_bits(silence * gain, rack_in)) return 0;
            }
        }
        double rack_out[2] = {runs.rack_out[0], runs.rack_out[1]};
        if (runs.rack_samples > 0) {
            if (!same_bits(rack_in, runs.rack_in[0]) || !same_bits(rack_in, runs.rack_in[1])) return 0;
        } else if (!runs.rack_try || !chain.rest_output(rack_in, rack_in, rack_out[0], rack_out[1]) ||
                   !finite_pair(rack_out[0], rack_out[1])) {
            return 0;
        }
        double out_left = rack_out[0] * master_gain;
        double out_right = rack_out[1] * master_gain;
        if (line_length > 0) {
            out_left += 0.0 * master_gain;
            out_right += 0.0 * master_gain;
        }
        if (!plus_zero_pair(out_left, out_right)) return 0;
        if (runs.master_samples == 0 && !(runs.master_try && chain.master.rests())) return 0;

        // Idle: take the stretch.
        if (runs.rack_samples == 0) {
            runs.rack_in[0] = runs.rack_in[1] = rack_in;
            runs.rack_out[0] = rack_out[0];
            runs.rack_out[1] = rack_out[1];
        }
        runs.rack_samples += n;
        runs.master_samples += n;
        output.level_gain = gain;
        control_counter -= n;
        // +0.0 out of the rack and the master stage: the tail stays quiet.
        output.tail_quiet = output.tail_quiet < kAlwaysQuiet - static_cast<std::uint64_t>(n)
                                ? output.tail_quiet + static_cast<std::uint64_t>(n)
                                : kAlwaysQuiet;
        if (!shift_shown) {
            shift_shown = true;
            shown_shift = mapped.shift_semitones;
            live.effective_pitch_value.store(static_cast<float>((shown_shift + 24.0) / 48.0), kRelaxed);
        }
        run_silent_beat_clock(beats, transport.host_playing != 0, b, n, beat_clock, beat_start,
                              preview_clock);
        // A whole count far below 2^53 takes each +1.0 exactly, so n of them are one sum.
        if (mod_clock >= 0.0 && mod_clock < 0x1p52 && std::floor(mod_clock) == mod_clock)
            mod_clock += n;
        else
            for (int i = 0; i < n; ++i) mod_clock += 1.0;
        double const bend_goal = 2.0 * bend_target;
        if (!same_bits(bend + (bend_goal - bend) * bend_coefficient, bend))
            for (int i = 0; i < n; ++i) bend += (bend_goal - bend) * bend_coefficient;
        if (line_length > 0) latency_write = (latency_write + static_cast<std::uint64_t>(n)) % line_length;

        std::fill(left + s, left + s + n, 0.0f);
        if (!mono) std::fill(right + s, right + s + n, 0.0f);
        std::uint64_t const written = live.scope_written.load(kRelaxed);
        rack::store_run(live.scope.data(), live.scope.size(), written, static_cast<std::size_t>(n), 0.0f);
        live.scope_written.store(written + static_cast<std::uint64_t>(n), kRelease);
        idle_samples += static_cast<std::uint64_t>(n);
        return n;
    };

    for (int s = 0; s < frames; ++s) {
        if (int const idle = idle_stretch(s); idle > 0) {
            s += idle - 1;
            continue;
        }
        if (next_event < events_.size() && events_[next_event].offset <= s) {
            end_rack_run();
            end_master_run();
        }
        step_tool_mode(s);
        for (; next_event < events_.size() && events_[next_event].offset <= s; ++next_event) {
            BlockEvent const& event = events_[next_event];
            if (event.kind == BlockEvent::kBend)
                bend_target = 2.0 * double{event.bend} - 1.0;
            else if (event.on)
                dispatch_note_on(event.key, s, event.velocity, event.tuning);
            else
                dispatch_note_off(event.key);
        }

        Voice& voice = voices[0];
        bool const sounding = voice.active && voice.gate;
        if (step_beat_clock(beats, transport.host_playing != 0, sounding, b)) {
            beat_start = beat_clock;
            if (sounding && !override_on) retrigger_samples(patch, voice.velocity, rate);
        }
        if (envelope_override.trigger) {
            envelope_override.trigger = 0;
            voice.since_note = 0;
            if (sounding) retrigger_samples(patch, voice.velocity, rate);
        }

        GlideStep const glide = step_key_glide(mapped, double{master_pitch_semitones.load()},
                                               double{key_glide_ms.load()}, key_legato.load() != 0, rate);
        if (glide.snap || !same_bits(glide.shift_semitones, chain.master.semitones)) {
            end_master_run();
            runs.master_try = rest_runs;
        }
        chain.master.semitones = glide.shift_semitones;
        if (glide.snap) chain.master.snap(glide.shift_semitones);
        // The value shown moves only with the shift; the first sample of a block stores it anyway.
        if (!shift_shown || !same_bits(glide.shift_semitones, shown_shift)) {
            shift_shown = true;
            shown_shift = glide.shift_semitones;
            live.effective_pitch_value.store(static_cast<float>((glide.shift_semitones + 24.0) / 48.0),
                                             kRelaxed);
        }

        mod_clock += 1.0;
        preview_clock += b;
        beat_clock += b;

        bool const rack_changed = chain.eq_routing_changed;
        chain.eq_routing_changed = false;
        bool const due = control_counter == 0;
        if (!due) --control_counter;
        if (rack_changed || due) {
            control_counter = 15;
            // A pass that gives the rack nothing new leaves its run going: the modules are as they
            // were, so the run's rest output and what its samples move are too. Without rest runs
            // every pass hands its part over, the reference this is checked against.
            if (sum_controls(patch, rate) || rack_changed || !rest_runs) {
                end_rack_run();
                apply_rack_controls();
            }
            runs.rack_try = runs.master_try = rest_runs;
        }

        bend += (2.0 * bend_target - bend) * bend_coefficient;

        double voice_sample = 0.0;
        for (Voice& each : voices)
            if (each.active) voice_sample += render_oscillator(each, patch, rate);

        double rack_bus[2] = {0.0, 0.0};
        double direct_bus[2] = {0.0, 0.0};
        bool rack_used = false;
        if (any_sampler) render_samplers(patch, rack_bus, direct_bus, rack_used);
        if (chain.switching) {
            end_rack_run();
            runs.rack_try = rest_runs;
        }
        if (step_rack_hold_off(rack_used, tail_window)) {
            end_rack_run();
            runs.rack_try = rest_runs;
            chain.silent_reset();
            output.rack_cleared = 1;
        }

        output.level_gain += (level_target - output.level_gain) * smoothing;
        double const g = output.level_gain;

        int const key = note_played ? voices[0].key : -1;
        if (key != chain.note) {
            end_rack_run();
            runs.rack_try = rest_runs;
        }
        chain.note = key;
        if (key != output.published_key) {
            output.published_key = key;
            live.voice_key.store(key, kRelease);
        }

        double out_left = 0.0;
        double out_right = 0.0;
        double const rack_left = (voice_sample + rack_bus[0]) * g;
        double const rack_right = (voice_sample + rack_bus[1]) * g;
        if (runs.rack_samples > 0 &&
            (!same_bits(rack_left, runs.rack_in[0]) || !same_bits(rack_right, runs.rack_in[1]))) {
            end_rack_run();
            runs.rack_try = rest_runs;
        }
        if (runs.rack_samples == 0 && runs.rack_try) {
            double rest_left = 0.0;
            double rest_right = 0.0;
            if (chain.rest_output(rack_left, rack_right, rest_left, rest_right) &&
                finite_pair(rest_left, rest_right)) {
                runs.rack_in[0] = rack_left;
                runs.rack_in[1] = rack_right;
                runs.rack_out[0] = rest_left;
                runs.rack_out[1] = rest_right;
            } else {
                runs.rack_try = false;
            }
        }
        if (runs.rack_samples > 0 || runs.rack_try) {
            ++runs.rack_samples;
            out_left = runs.rack_out[0];
            out_right = runs.rack_out[1];
        } else {
            chain.process_stereo(rack_left, rack_right, out_left, out_right);
        }
        // A module that met or made a non-finite sample would keep it in its state for good: the
        // rack starts clean instead.
        if (!finite_pair(out_left, out_right)) {
            chain.silent_reset();
            out_left = out_right = 0.0;
        }
        out_left *= master_gain;
        out_right *= master_gain;
        bool tail_heard = voices[0].active || rack_used || !quiet_pair(out_left, out_right);

        double bake_sum[2] = {0.0, 0.0};
        if (bake_head.slot >= 0) {
            dsp::BakePlayer::add(bake_audio, rate, bake_head, 1.0, bake_sum[0], bake_sum[1]);
            bake_head.position += 1.0;
        }
        if (bake_fade.slot >= 0) {
            dsp::BakePlayer::add(bake_audio, rate, bake_fade, bake_fade_gain, bake_sum[0], bake_sum[1]);
            bake_fade.position += 1.0;
            bake_fade_gain -= bake_fade_samples > 1.0 ? 1.0 / bake_fade_samples : 1.0;
            if (bake_fade_gain <= 0.0) {
                bake_fade = dsp::BakePlayer::Head{};
                bake_fade_gain = 1.0;
            }
        }
        if (mono) bake_sum[0] = bake_sum[1] = 0.5 * (bake_sum[0] + bake_sum[1]);

        std::size_t const write = line_length > 0 ? static_cast<std::size_t>(latency_write) : 0;
        if (line_length > 0) {
            bool const bake_quiet = plus_zero_pair(bake_sum[0], bake_sum[1]);
            if (bake_quiet && bake_lines_quiet >= line_length) {
                // What the read of a +0.0 gives.
                out_left += 0.0 * master_gain;
                out_right += 0.0 * master_gain;
            } else {
                latency_lines[kBakeLeft][write] = bake_sum[0];
                latency_lines[kBakeRight][write] = bake_sum[1];
                std::size_t const read =
                    write >= bake_delay ? write - bake_delay : write + line_length - bake_delay;
                out_left += latency_lines[kBakeLeft][read] * master_gain;
                out_right += latency_lines[kBakeRight][read] * master_gain;
                bake_lines_quiet = bake_quiet ? std::min(bake_lines_quiet + 1, line_length) : 0;
            }
        }

        bool const master_quiet = plus_zero_pair(out_left, out_right);
        if (runs.master_samples > 0 && !master_quiet) end_master_run();
        if (runs.master_samples == 0 && runs.master_try && master_quiet && !chain.master.rests())
            runs.master_try = false;
        if (master_quiet && (runs.master_samples > 0 || runs.master_try))
            ++runs.master_samples; // +0.0 out, as the input is
        else
            chain.master.process(out_left, out_right);
        tail_heard = tail_heard || !quiet_pair(out_left, out_right);
        if (tail_heard)
            output.tail_quiet = 0;
        else if (output.tail_quiet < kAlwaysQuiet)
            ++output.tail_quiet;

        if (line_length > 0) {
            bool const direct_quiet = plus_zero_pair(direct_bus[0], direct_bus[1]);
            if (!direct_quiet || direct_lines_quiet < line_length) {
                latency_lines[kDirectLeft][write] = direct_bus[0];
                latency_lines[kDirectRight][write] = direct_bus[1];
                std::size_t const read =
                    write >= total_delay ? write - total_delay : write + line_length - total_delay;
                double direct_left = latency_lines[kDirectLeft][read];
                double direct_right = latency_lines[kDirectRight][read];
                if (direct_left != 0.0 || direct_right != 0.0) {
                    if (mono) direct_left = direct_right = 0.5 * (direct_left + direct_right);
                    out_left += direct_left * master_gain;
                    out_right += direct_right * master_gain;
                }
                direct_lines_quiet = direct_quiet ? std::min(direct_lines_quiet + 1, line_length) : 0;
            }
            latency_write = write + 1 < line_length ? write + 1 : 0;
        }

        if (!finite_pair(out_left, out_right)) out_left = out_right = 0.0; // never handed to the host
        // A one-channel bus gets the mean of the stereo pair.
        if (mono) {
            left[s] = static_cast<float>(0.5 * (out_left + out_right));
        } else {
            left[s] = static_cast<float>(out_left);
            right[s] = static_cast<float>(out_right);
        }
        sounded = sounded || left[s] != 0.0f || right[s] != 0.0f;

        std::uint64_t const written = live.scope_written.load(kRelaxed);
        live.scope[written & (ui::kScopeLength - 1)].store(static_cast<float>(0.5 * (out_left + out_right)),
                                                           kRelaxed);
        live.scope_written.store(written + 1, kRelease);
    }
    end_rack_run();
    end_master_run();
    return sounded;
}

} // namespace velmorant
