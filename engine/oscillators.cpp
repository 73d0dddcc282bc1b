// The voice's built-in oscillators: SUB and BLEND from formula waveforms, WAVETABLE from the
// process-wide bank, each with modulated pitch, phase modes, a modulated high cut, a smoothed
// level and level links; the pitch block and the voice's gain ramp around them. Audio thread; no
// allocation and no lock, except the one-time install of the wavetable bank when it is missing.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/adsr.h"
#include "dsp/general_wave.h"
#include "dsp/shape_eval.h"
#include "dsp/wavetable_wave.h"
#include "engine/engine.h"
#include "engine/route_rules.h"
#include "user/wavetable_pack.h"

namespace velmorant {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kRampUpS = 0.003;
constexpr double kRampDownS = 0.008;
constexpr double kBeatDeclickS = 0.0005; // the window around a beat that a beat-locked phase jumps in
constexpr double kMaxStep = 0.49;
constexpr double kLowestCutHz = 20.0;
constexpr double kHighestCutHz = 20000.0;
constexpr double kCutBypassHz = 19000.0; // an unmodulated cut from here up is left out
constexpr double kCutFadeHz = 1000.0;    // a modulated cut fades in over the top 1 kHz
constexpr std::int32_t kSinceNoteCap = 1 << 30;

bool rendered_here(ui::OscKind kind) {
    return kind == ui::OscKind::Sub || kind == ui::OscKind::Blend || kind == ui::OscKind::Wavetable;
}

dsp::AdsrTimes adsr_times(double attack_ms, double hold_ms, double decay_ms, double sustain,
                          double samples_per_ms) {
    return {attack_ms * samples_per_ms, hold_ms * samples_per_ms, decay_ms * samples_per_ms, sustain};
}

double one_pole(double& state, double x, double cut_hz, double rate) {
    state += (x - state) * (1.0 - std::exp(-kTwoPi * cut_hz / rate));
    return state;
}

double high_cut(double& state, double dry, double cut_setting_hz, double cut_mod, double rate) {
    double const cut_hz = cut_setting_hz * std::exp2(5.0 * cut_mod);
    if (cut_hz < kLowestCutHz) return one_pole(state, dry, kLowestCutHz, rate);
    if (cut_mod == 0.0) {
        // Exact bypass: the filter would only dull the very top.
        if (cut_hz >= kCutBypassHz) return dry;
        return one_pole(state, dry, cut_hz, rate);
    }
    if (cut_hz > kHighestCutHz) {
        one_pole(state, dry, kHighestCutHz, rate); // keeps the state warm for a sweep back down
        return dry;
    }
    double const filtered = one_pole(state, dry, cut_hz, rate);
    return dry + (filtered - dry) * std::min(1.0, (kHighestCutHz - cut_hz) / kCutFadeHz);
}

float const* wavetable_bank() {
    float const* bank = detail::wavetable_bank.load(std::memory_order_acquire);
    if (bank != nullptr) return bank;
    detail::install_builtin_wavetables();
    return detail::wavetable_bank.load(std::memory_order_acquire);
}

} // namespace

double Engine::render_oscillator(Voice& voice, ui::Patch const& patch, double sample_rate) {
    double const bpm = effective_tempo;
    double const samples_per_ms = 0.001 * sample_rate;
    double const override_ms = override_beats * (60.0 / bpm) * 1000.0;

    // The pitch block's offset in semitones, for the oscillators that follow it.
    double pitch_mod = 0.0;
    PitchData const& pitch = patch.pitch;
    if (pitch.on) {
        if (pitch.envelope) {
            dsp::AdsrTimes const times = adsr_times(double{pitch.attack}, 0.0, double{pitch.decay},
                                                    double{pitch.sustain}, samples_per_ms);
            dsp::adsr_step(voice.pitch_env, times);
            double level = voice.pitch_env.level;
            if (override_on)
                level =
                    dsp::adsr_curve(override_ms, adsr_times(double{pitch.attack}, 0.0, double{pitch.decay},
                                                            double{pitch.sustain}, 1.0));
            pitch_mod = double{pitch.amount} * level;
        } else {
            double const length = shape_length(double{pitch.length});
            double position = 0.0;
            if (override_on) {
                position = override_beats / length;
                position = pitch.loop ? fraction(position) : std::min(position, 1.0);
            } else {
                position = voice.age / sample_rate / (length * 60.0 / bpm);
                if (pitch.loop) position = fraction(position);
            }
            double const shape =
                dsp::shape_eval(pitch.points.data(), std::min(pitch.count, kPitchPoints), position);
            pitch_mod = (shape - 0.5) * 2.0 * double{pitch.amount};
        }
    }

    // The voice's gain ramp; a released voice ends when it reaches 0.
    if (voice.gate) {
        voice_ramp = std::min(1.0, voice_ramp + 1.0 / (kRampUpS * sample_rate));
    } else {
        voice_ramp -= 1.0 / (kRampDownS * sample_rate);
        if (voice_ramp <= 0.0) {
            voice_ramp = 0.0;
            voice.active = 0;
            return 0.0;
        }
    }

    // A new note starts its smoothed state at the patch's values instead of gliding there.
    if (!smooth_ready) {
        for (int s = 0; s < kOscSlots; ++s) {
            ui::Oscillator const& osc = patch.oscillators[s];
            osc_level[s] = osc.on ? double{osc.level} : 0.0;
            osc_wt_position[s] = double{osc.wt_position};
            osc_blend[s] = double{osc.blend};
            env_link_smoothed[s] = env_link[s];
            env_range_smoothed[s] = env_range[s];
        }
        smooth_ready = 1;
        links_stale = ~0u;
    }

    // Position within the current beat, on the host's grid when the note started on it.
    double const beat_pos = voice.age / sample_rate * bpm / 60.0 + (note_synced ? note_beat : 0.0);
    double const beat_phase = std::max(0.0, beat_pos - std::floor(beat_pos + 1e-8));

    double sum = 0.0;
    int const order_count = std::clamp(patch.osc_order.count, 0, kOscSlots);
    for (int i = 0; i < order_count; ++i) {
        int const f = patch.osc_order.items[i];
        if (f < 0 || f >= kOscSlots) continue;
        ui::Oscillator const& osc = patch.oscillators[f];
        if (!rendered_here(osc.kind)) continue;
        if (!route_modulation(f, patch, sample_rate)) continue;
        std::array<double, kOscSlots> const& m = osc_mod[f];
        bool const beat_locked = osc.retrigger == 2 && osc.phase_sync;
        double const start_phase = fraction(double{osc.phase} / 360.0);

        // A beat-locked phase jumps at the beat: duck it over half a millisecond either side.
        double declick = 1.0;
        if (beat_locked) {
            double const to_beat_s = override_on ? voice.since_note / sample_rate
                                                 : 60.0 * std::min(beat_phase, 1.0 - beat_phase) / bpm;
            if (to_beat_s < kBeatDeclickS)
                declick = 0.5 - 0.5 * std::cos(std::numbers::pi * to_beat_s / kBeatDeclickS);
        }

        double own_env = 1.0;
        if (osc.adsr_mode && osc.adsr_on) {
            dsp::adsr_step(voice.osc_env[f],
                           adsr_times(double{osc.attack}, double{osc.hold}, double{osc.decay},
                                      double{osc.sustain}, samples_per_ms));
            own_env = voice.osc_env[f].level;
            if (override_on)
                own_env =
                    dsp::adsr_curve(override_ms, adsr_times(double{osc.attack}, double{osc.hold},
                                                            double{osc.decay}, double{osc.sustain}, 1.0));
        }

        // A looping modulator linked to the level restarts the phase with every loop.
        int const link = phase_link[f];
        if (link >= 0) {
            bool const restarts = osc.phase_sync && osc.retrigger == 0;
            if (!override_on) {
                double const length = shape_length(double{patch.envelopes[link].length});
                double const loop_count = std::floor(mod_clock / sample_rate * bpm / 60.0 / length + 1e-8);
                if (restarts && voice.loop_index[f] >= 0.0 && loop_count != voice.loop_index[f])
                    voice.phase[f] = start_phase;
                voice.loop_index[f] = loop_count;
            } else {
                if (voice.since_note == 0 && restarts) voice.phase[f] = start_phase;
                voice.loop_index[f] = -1.0;
            }
        }

        // Level links: each linked modulator scales the amplitude by its depth.
        double const amplitude = level_link_gain(f, patch, sample_rate, osc.adsr_mode ? &own_env : nullptr);

        double semitones = static_cast<double>(voice.key) - 69.0 + 12.0 * double{osc.octave} +
                           double{osc.semitone} + double{osc.fine} / 100.0 + 36.0 * m[1] + 12.0 * m[2] +
                           m[3] + bend + voice.tuning;
        if (osc.pitch_follow) semitones += pitch_mod;
        double const freq_hz = 440.0 * std::exp2(semitones / 12.0);

        // Phase: locked to the beat grid, restarted by the override's trigger, or free-running.
        double next_phase = 0.0;
        if (beat_locked && !override_on)
            next_phase = freq_hz * beat_phase * 60.0 / bpm + start_phase;
        else if (beat_locked && voice.since_note == 0)
            next_phase = start_phase;
        else
            next_phase = voice.phase[f] + freq_hz / sample_rate;
        voice.phase[f] = fraction(next_phase);
        double const p = fraction(voice.phase[f] + m[4]);

        env_display[f] = static_cast<float>(amplitude);
        // A term of exactly zero adds nothing to the sum (which starts at +0 and so is never -0):
        // the waveform is needed only when the high cut's filter state must hear it.
        bool const cut_bypassed = m[5] == 0.0 && double{osc.high_cut} >= kCutBypassHz;
        if (cut_bypassed && (amplitude == 0.0 || osc_level[f] == 0.0 || voice_ramp == 0.0 || declick == 0.0))
            continue;

        double const step = std::min(kMaxStep, freq_hz / sample_rate);
        double raw = 0.0;
        if (osc.kind == ui::OscKind::Sub) {
            raw = dsp::sub_wave(osc.wave, p, step);
        } else if (osc.kind == ui::OscKind::Blend) {
            raw = dsp::general_wave(osc.wave, p, step, std::clamp(osc_blend[f] + m[6], 0.0, 1.0));
        } else if (float const* bank = wavetable_bank()) {
            raw = dsp::wavetable_wave(bank, osc.wave, osc_wt_position[f] + m[7], p, step);
        }

        double const out = high_cut(voice.cut_state[f], raw, double{osc.high_cut}, m[5], sample_rate);
        sum += out * osc_level[f] * voice_ramp * amplitude * declick;
    }

    voice.age += 1.0;
    if (voice.since_note < kSinceNoteCap) ++voice.since_note;
    return voice.velocity * sum;
}

} // namespace velmorant
