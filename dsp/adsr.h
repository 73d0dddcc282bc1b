// The attack-hold-decay-sustain-release stages of the per-oscillator envelopes and the pitch
// block, stepped once per sample, and the same curve read off statically at a time (the envelope
// override). Header-only, pure apart from the state passed in; safe on the audio thread.
#pragma once

#include <algorithm>

namespace velmorant::dsp {

inline constexpr int kAdsrIdle = 0;
inline constexpr int kAdsrAttack = 1;
inline constexpr int kAdsrHold = 2;
inline constexpr int kAdsrDecay = 3;
inline constexpr int kAdsrSustain = 4;
inline constexpr int kAdsrRelease = 5;

// Stage lengths in samples (milliseconds x 0.001 x rate) and the sustain level 0..1.
struct AdsrTimes {
    double attack = 0.0;
    double hold = 0.0;
    double decay = 0.0;
    double sustain = 0.0;
};

// One sample of an envelope state with the members `stage`, `level`, `release_step` and `time`
// (samples spent in the stage). The release step is set by whoever releases the note.
template <class State> void adsr_step(State& env, AdsrTimes const& times) {
    switch (env.stage) {
    case kAdsrAttack: {
        double const increment = times.attack > 1.0 ? 1.0 / times.attack : 1.0;
        if (env.level + increment < 1.0) {
            env.level += increment;
            env.time += 1.0;
        } else {
            env.level = 1.0;
            env.stage = kAdsrHold;
            env.time = 1.0;
        }
        break;
    }
    case kAdsrHold:
        if (env.time >= times.hold) {
            env.stage = kAdsrDecay;
            env.time = 1.0;
        } else {
            env.time += 1.0;
        }
        break;
    case kAdsrDecay:
        env.level -= (1.0 - times.sustain) / std::max(times.decay, 1.0);
        if (env.level <= times.sustain) {
            env.level = times.sustain;
            env.stage = kAdsrSustain;
        }
        env.time += 1.0;
        break;
    case kAdsrSustain:
        env.level = times.sustain;
        env.time += 1.0;
        break;
    case kAdsrRelease:
        env.level -= env.release_step;
        if (env.level <= 0.0) {
            env.level = 0.0;
            env.stage = kAdsrIdle;
        }
        env.time += 1.0;
        break;
    default:
        env.level = 0.0;
        break;
    }
}

// The held curve's level at `t` since the note, in the unit of the stage lengths (the gate never
// closes): the attack ramp, the hold at 1, the decay line, then the sustain level.
inline double adsr_curve(double t, AdsrTimes const& times) {
    if (t < times.attack) return t / times.attack;
    double const decay_from = times.attack + times.hold;
    if (t < decay_from) return 1.0;
    if (t < decay_from + times.decay) return 1.0 - (t - decay_from) * (1.0 - times.sustain) / times.decay;
    return times.sustain;
}

} // namespace velmorant::dsp
