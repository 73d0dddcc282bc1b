// Hands one preset-preview clip at a time from the editor thread to the audio thread, which adds
// it to the plug-in's output. Clips are numbered by generation; the audio thread reports the one it
// took over, and the editor side frees only older clips, so the audio thread never locks,
// allocates or frees.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "dsp/sample_wav.h"

namespace velmorant::ui {

class PreviewPlayer {
public:
    struct Clip {
        std::uint64_t generation = 0;
        std::shared_ptr<const dsp::SampleWav> audio; // empty: a stop, nothing plays
        bool loop = false;
    };

    PreviewPlayer() = default;
    PreviewPlayer(PreviewPlayer const&) = delete;
    PreviewPlayer& operator=(PreviewPlayer const&) = delete;

    // Editor thread. Makes `audio` the clip to play (empty stops), takes over the reference, and
    // frees the clips the audio thread has moved past. While the newest clip is not yet taken (the
    // host is not processing), a clip with audio is kept as the one waiting request instead of
    // queueing up, so an idle host holds at most three clips' audio.
    void publish(std::shared_ptr<const dsp::SampleWav> audio, bool loop);

    // Editor thread, with `mutex` held (the browser's tick): publishes the waiting request once the
    // audio thread has taken the newest clip. Until then a resumed host plays that newest clip.
    void publish_waiting();

    // Audio thread, once per block. Adds `frames` frames of the current clip times `gain` to
    // `left` and `right` (adds, never overwrites; the same buffer for both gets the mean of the
    // clip's channels). Reads the clip at clip rate / `rate` per output frame. No lock, no
    // allocation, no release of memory.
    void mix(float* left, float* right, int frames, double rate, float gain);

    // Guards `clips`, `counter` and the waiting request; the browser reads `taken`, `finished` and
    // `progress` under it. The audio thread never takes it.
    std::mutex mutex;
    std::vector<std::unique_ptr<Clip>> clips;  // oldest first
    std::atomic<Clip const*> current{nullptr}; // the newest clip; null before the first publish
    std::atomic<std::uint64_t> taken{0};       // the generation the audio thread last took over
    std::atomic<std::uint64_t> finished{0};    // the generation whose end mix reached
    std::atomic<float> progress{0.0f};         // how far the newest clip has played; may pass 1
    std::uint64_t counter = 0;                 // the last generation handed out
    // The request kept while the newest clip is untaken; guarded by `mutex`, never seen by the
    // audio thread, so it is freed or published on the editor thread only.
    std::unique_ptr<Clip> waiting;

    // The audio thread's own.
    std::uint64_t seen = 0; // the generation mix is playing
    double position = 0.0;  // read position in frames of the clip, fractional

private:
    void append(std::shared_ptr<const dsp::SampleWav> audio, bool loop); // `mutex` held
};

} // namespace velmorant::ui
