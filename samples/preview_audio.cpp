#include "samples/preview_audio.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace velmorant::ui {

namespace {

constexpr std::size_t kLeastBytes = 12;
constexpr float kSilence = 0.002f;
constexpr std::size_t kLongestCutLead = 2400; // frames

struct HandleDelete {
    void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDelete>;

// A feed-mode decoder of signed 16-bit mono or stereo at any MPEG rate, quiet, resyncing without
// limit over junk. Gapless decoding is off so that every MPEG frame yields its whole 1,152 frames,
// as the frame limit assumes.
Handle open_decoder() {
    int error = MPG123_OK;
    Handle handle(mpg123_new(nullptr, &error));
    if (!handle) return nullptr;
    mpg123_handle* const h = handle.get();
    if (mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) != MPG123_OK ||
        mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0) != MPG123_OK ||
        mpg123_param(h, MPG123_RESYNC_LIMIT, -1, 0.0) != MPG123_OK || mpg123_format_none(h) != MPG123_OK)
        return nullptr;
    long const* rates = nullptr;
    std::size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (std::size_t i = 0; i < rate_count; ++i)
        if (mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK)
            return nullptr;
    if (mpg123_open_feed(h) != MPG123_OK) return nullptr;
    return handle;
}

bool decode_mpeg(std::vector<std::uint8_t> const& bytes, dsp::SampleWav* out) {
    Handle const handle = open_decoder();
    if (!handle) return false;
    mpg123_handle* const h = handle.get();
    if (mpg123_feed(h, bytes.data(), bytes.size()) != MPG123_OK) return false;
    // Lets the decoder estimate the stream's length from its first frame, for one reservation.
    mpg123_set_filesize(h, static_cast<off_t>(bytes.size()));

    long rate = 0;
    int channels = 0;
    std::vector<float> samples;
    for (;;) {
        off_t frame_number = 0;
        unsigned char* audio = nullptr;
        std::size_t audio_bytes = 0;
        int const result = mpg123_decode_frame(h, &frame_number, &audio, &audio_bytes);
        if (result == MPG123_NEED_MORE || result == MPG123_DONE) break;
        if (result == MPG123_NEW_FORMAT) {
            // One format per preview: a stream spliced from two sources fails as a whole.
            if (channels != 0) return false;
            int encoding = 0;
            if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK) return false;
            if ((channels != 1 && channels != 2) || rate <= 0 || encoding != MPG123_ENC_SIGNED_16)
                return false;
            continue;
        }
        if (result != MPG123_OK) return false;
        if (audio_bytes == 0) continue;
        if (channels == 0 || audio == nullptr) return false;
        if (samples.capacity() == 0) {
            // Growing by doubling copies and clears the samples several times over; one reservation
            // from the decoder's estimate (bounded by the limit) avoids that for most streams.
            off_t const estimate = mpg123_length(h);
            if (estimate > 0) {
                std::size_t const most = kMaxPreviewFrames + 1152;
                std::size_t const frames = std::min(static_cast<std::size_t>(estimate), most);
                try {
                    samples.reserve(frames * static_cast<std::size_t>(channels));
                } catch (std::bad_alloc const&) {
                    return false;
                }
            }
        }
        std::size_t const count = audio_bytes / sizeof(std::int16_t);
        std::size_t const frames = count / static_cast<std::size_t>(channels);
        // A preview is never cut short to fit.
        if (samples.size() / static_cast<std::size_t>(channels) + frames > kMaxPreviewFrames) return false;
        std::size_t const start = samples.size();
        try {
            samples.resize(start + frames * static_cast<std::size_t>(channels));
        } catch (std::bad_alloc const&) {
            return false;
        }
        for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels); ++i) {
            std::int16_t value = 0;
            std::memcpy(&value, audio + i * sizeof value, sizeof value);
            samples[start + i] = static_cast<float>(value) * (1.0f / 32768.0f);
        }
    }
    if (samples.empty()) return false;
    out->sample_rate = static_cast<std::uint32_t>(rate);
    out->channels = static_cast<std::uint16_t>(channels);
    out->samples = std::move(samples);
    return true;
}

bool loud(float const* frame, std::size_t channels) {
    for (std::size_t c = 0; c < channels; ++c)
        if (std::fabs(frame[c]) > kSilence) return true;
    return false;
}

} // namespace

bool decode_preview_audio(std::vector<std::uint8_t> const& bytes, dsp::SampleWav* out) {
    if (out == nullptr || bytes.size() < kLeastBytes) return false;
    if (std::memcmp(bytes.data(), "RIFF", 4) == 0) return dsp::decode_sample_wav(bytes, out);
    return decode_mpeg(bytes, out);
}

void trim_preview_silence(dsp::SampleWav* wav) {
    std::size_t const ch = wav->channels;
    if (ch == 0 || wav->samples.size() < ch) return;
    std::size_t const frames = wav->samples.size() / ch;
    float const* const s = wav->samples.data();

    std::size_t lead = 0;
    while (lead < frames && !loud(s + lead * ch, ch)) ++lead;
    if (lead == frames) return; // wholly silent: kept as it is
    std::size_t end = frames;
    while (!loud(s + (end - 1) * ch, ch)) --end;

    // A longer lead-in is part of the sound (a slow swell), so it stays whole.
    std::size_t const start = lead <= kLongestCutLead ? lead : 0;
    if (end - start < wav->sample_rate / 4) return;
    wav->samples.erase(wav->samples.begin() + static_cast<std::ptrdiff_t>(end * ch), wav->samples.end());
    wav->samples.erase(wav->samples.begin(), wav->samples.begin() + static_cast<std::ptrdiff_t>(start * ch));
}

bool decode_preview_clip(std::vector<std::uint8_t> const& bytes, dsp::SampleWav* out) {
    dsp::SampleWav fresh;
    if (!decode_preview_audio(bytes, &fresh)) return false;
    trim_preview_silence(&fresh);
    out->sample_rate = fresh.sample_rate;
    out->channels = fresh.channels;
    out->samples = std::move(fresh.samples);
    return true;
}

} // namespace velmorant::ui
