// Playback of recorded audio on the audio thread: user samples through variable-rate heads with
// click-free starts, ends and releases, and baked keys that hold a note by looping their last beat.
// Both run per sample inside the audio block: no allocation, no lock.
#pragma once

#include "dsp/bake_audio.h"
#include "dsp/sample_wav.h"

#include <cstddef>
#include <vector>

namespace velmorant::dsp {

struct SamplePlayer {
    struct Head {
        const SampleWav* sample = nullptr; // null: idle
        double position = 0.0;             // frames into the sample
        double age = 0.0;                  // output samples since the start
        double gain = 0.0;                 // the note's velocity
        double release = -1.0;             // -1 while held, else a fade factor falling to 0

        bool playing() const { return sample != nullptr; }
        void clear() { *this = Head{}; }
    };

    // Audio thread. Adds one output sample of the head to `left`/`right` and advances it; `length` is
    // the fraction 0..1 of the sample that plays.
    static void render_head(Head& head, double pitch_ratio, double rate, double& left, double& right,
                            double length);
};

struct BakePlayer {
    struct Head {
        int slot = -1; // 0..24, -1 idle
        double position = 0.0;
    };

    // Audio thread. Adds the baked sample at the head's position times `gain` without advancing it;
    // silent for a bake made at another rate.
    static void add(const BakeAudio* audio, double rate, const Head& head, double gain, double& left,
                    double& right);
};

// Baker threads. Output frame j is the interleaved stereo input read at j x ratio through a
// Blackman-Harris windowed sinc, low-passed below the lower of the two Nyquist frequencies.
std::vector<float> resample_stereo(const std::vector<float>& input, double ratio, std::size_t frames);

} // namespace velmorant::dsp
