#include "samples/preview_player.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace velmorant::ui {

namespace {

constexpr auto kRelease = std::memory_order_release;
constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelaxed = std::memory_order_relaxed;

} // namespace

void PreviewPlayer::publish(std::shared_ptr<const dsp::SampleWav> audio, bool loop) {
    std::lock_guard<std::mutex> hold(mutex);
    Clip const* const newest = clips.empty() ? nullptr : clips.back().get();
    if (newest != nullptr && taken.load(kAcquire) < newest->generation) {
        // The host is not taking clips: queueing every request would keep each one's audio.
        if (audio) {
            try {
                waiting = std::make_unique<Clip>(Clip{0, std::move(audio), loop});
            } catch (std::bad_alloc const&) {
                waiting.reset();
            }
            return;
        }
        waiting.reset();
        if (!newest->audio) return; // already an untaken stop
    } else {
        waiting.reset();
    }
    append(std::move(audio), loop);
}

void PreviewPlayer::publish_waiting() {
    if (!waiting || clips.empty() || taken.load(kAcquire) < clips.back()->generation) return;
    std::unique_ptr<Clip> const request = std::move(waiting);
    append(std::move(request->audio), request->loop);
}

void PreviewPlayer::append(std::shared_ptr<const dsp::SampleWav> audio, bool loop) {
    try {
        auto clip = std::make_unique<Clip>(Clip{counter + 1, std::move(audio), loop});
        clips.push_back(std::move(clip));
    } catch (std::bad_alloc const&) {
        return; // nothing changes: the previous clip keeps playing
    }
    ++counter;
    progress.store(0.0f, kRelease);
    current.store(clips.back().get(), kRelease);

    // The clip the audio thread plays has the generation `taken`, and every later one is newer.
    std::uint64_t const in_use = taken.load(kAcquire);
    auto const newest = clips.end() - 1;
    clips.erase(std::remove_if(clips.begin(), newest,
                               [in_use](std::unique_ptr<Clip> const& c) { return c->generation < in_use; }),
                newest);
}

void PreviewPlayer::mix(float* left, float* right, int frames, double rate, float gain) {
    Clip const* const clip = current.load(kAcquire);
    if (clip == nullptr) return;
    if (clip->generation != seen) {
        // A newer clip cuts the previous one off at this block boundary.
        seen = clip->generation;
        position = 0.0;
        progress.store(0.0f, kRelease);
        taken.store(seen, kRelease); // before the first read of its samples
    }
    dsp::SampleWav const* const audio = clip->audio.get();
    if (audio == nullptr || finished.load(kRelaxed) == seen) return;

    std::size_t const ch = audio->channels;
    std::size_t const n = audio->frames();
    if (n == 0) {
        // A clip without frames ends at once rather than reporting a progress of 0/0.
        finished.store(seen, kRelease);
        progress.store(1.0f, kRelease);
        return;
    }
    double const step = rate > 0.0 ? audio->sample_rate / rate : 1.0;
    bool const looping = clip->loop && n > 1;
    double const length = static_cast<double>(n);
    float const* const s = audio->samples.data();
    bool const one_buffer = left == right;

    for (int i = 0; i < frames; ++i) {
        std::size_t k = 0;
        std::size_t k2 = 0;
        if (looping) {
            if (position >= length) position -= length * std::floor(position / length);
            if (!(position >= 0.0)) position = 0.0; // an unbounded step wraps to nothing sensible
            k = static_cast<std::size_t>(position);
            if (k < n) {
                k2 = (k + 1) % n; // the last frame interpolates toward the first
            } else {
                k = n - 1;
                k2 = 0;
            }
        } else {
            // The last frame is only ever an interpolation target.
            if (!(position < length - 1.0)) {
                finished.store(seen, kRelease);
                progress.store(1.0f, kRelease);
                return;
            }
            k = static_cast<std::size_t>(position);
            k2 = k + 1;
        }
        float const f = static_cast<float>(position - static_cast<double>(k));
        float const l = ((s[k2 * ch] - s[k * ch]) * f + s[k * ch]) * gain;
        float const r = ch >= 2 ? ((s[k2 * ch + 1] - s[k * ch + 1]) * f + s[k * ch + 1]) * gain : l;
        if (one_buffer) {
            left[i] += (l + r) * 0.5f;
        } else {
            left[i] += l;
            right[i] += r;
        }
        position += step;
    }
    progress.store(static_cast<float>(position / length), kRelease);
}

} // namespace velmorant::ui
