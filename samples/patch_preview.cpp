/*
 * Renders a short note pattern with a patch and packs it as a 16-bit stereo WAV. The patch is
 * serialised into an in-memory Stream, which a private OfflineInstance restores before it plays
 * the pattern; the samples are then levelled, trimmed and encoded, and optionally written beside
 * the preset. The render functions work in local buffers and append to the caller's only after
 * success, and they turn exceptions into a false result.
 */
#include "samples/patch_preview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "io/patch_blob.h"
#include "model/host_parameters.h"
#include "samples/offline_instance.h"
#include "user/files.h"
#include "vst3/component.h"
#include "vst3/event_list.h"
#include "vst3/processor.h"

namespace velmorant::ui {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The pattern, in the order the events are sent: the beat each falls on and whether it starts the
// note. A long note, three short ones and a held one, so the preview shows attack, release and
// sustain.
struct PatternEvent {
    double beat;
    bool on;
};
// Where a note ends on the beat the next one starts, the off comes first; both land on the same
// frame and share one key, so swapping them would let the off end the new note. The last entry
// also sets the length of the render.
constexpr std::array<PatternEvent, 8> kPattern = {{{0.0, true},
                                                   {3.0, false},
                                                   {3.0, true},
                                                   {3.5, false},
                                                   {3.5, true},
                                                   {4.0, false},
                                                   {4.0, true},
                                                   {8.0, false}}};

// Divided by a tempo in BPM this gives the frames per beat.
constexpr double kFramesPerMinute = 60.0 * kPreviewRateHz;
constexpr std::int64_t kTailFrames = 44100;
constexpr std::int64_t kMaxLatencyFrames = 44100;
constexpr std::size_t kMinKeptFrames = 11025; // a quarter second
constexpr float kNoteVelocity = 0.9f;
constexpr double kTargetPeak = 0.89;
constexpr double kMaxGain = 8.0;
constexpr double kSilence = 0.002;

// The cast is needed because the stream interface takes a non-const pointer; Stream::write only
// reads from it.
void put(Stream& s, const void* data, std::size_t size) {
    s.write(const_cast<void*>(data), static_cast<int32>(size), nullptr);
}
// Lowest byte first, whatever the machine's own byte order.
void put_u32(Stream& s, std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                               std::uint8_t(v >> 24)};
    put(s, b, 4);
}
void put_f32(Stream& s, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    put_u32(s, bits);
}
// A zero-filled text field of `field` bytes holding at most `field` - 1 bytes of the text.
void put_text(Stream& s, const char* text, std::size_t field) {
    std::vector<char> bytes(field, 0);
    if (text) std::memcpy(bytes.data(), text, std::min(std::strlen(text), field - 1));
    put(s, bytes.data(), bytes.size());
}

// Both kinds carry note id -1, meaning none, so an off is matched to its note by channel and key.
Event pattern_event(PatternEvent const& p, int16 key, int32 offset) {
    Event e{};
    e.sampleOffset = offset;
    if (p.on) {
        e.type = Event::kNoteOnEvent;
        e.noteOn = {0, key, 0.0f, kNoteVelocity, 0, -1};
    } else {
        e.type = Event::kNoteOffEvent;
        e.noteOff = {0, key, 0.0f, -1, 0.0f};
    }
    return e;
}

} // namespace

tresult PLUGIN_API Stream::queryInterface(const TUID, void** obj) {
    if (obj) *obj = nullptr;
    return kNoInterface;
}

// Copies what is left, up to numBytes, and moves the read position on. At the end it still returns
// kResultOk with a count of 0, so a reader has to look at the count.
tresult PLUGIN_API Stream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    std::int64_t count = 0;
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (numBytes > 0 && pos < size) count = std::min<std::int64_t>(numBytes, size - pos);
    if (count > 0) std::memcpy(buffer, bytes.data() + pos, static_cast<std::size_t>(count));
    pos += count;
    if (numBytesRead) *numBytesRead = static_cast<int32>(count);
    return kResultOk;
}

// Appends at the end and leaves the read position alone, so a state just written can be read
// without a seek.
tresult PLUGIN_API Stream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytes > 0) {
        const auto* from = static_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), from, from + numBytes);
    }
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API Stream::seek(int64, int32, int64*) {
    return kNotImplemented;
}

tresult PLUGIN_API Stream::tell(int64*) {
    return kNotImplemented;
}

// A bpm below 1 counts as unset and gives 150; otherwise 10 becomes 20 and 500 becomes 400.
double preview_tempo_bpm(Patch const& patch) {
    return patch.bpm < 1 ? 150.0 : static_cast<double>(std::clamp(patch.bpm, 20, 400));
}

// Only a negative note counts as unset; 0 is a real key.
int preview_key(Patch const& patch) {
    return patch.ideal_note < 0 ? 53 : patch.ideal_note;
}

// Counted without the plug-in's latency. At 150 BPM the 8 beats last 3.2 seconds.
std::int64_t preview_last_release_frame(Patch const& patch) {
    return static_cast<std::int64_t>(kFramesPerMinute / preview_tempo_bpm(patch) * kPattern.back().beat);
}

// The fields go out in a fixed order without padding, so adding or moving one shifts everything
// after it. Twenty bytes precede the patch blob, the last four being its size. The tempo is the
// same one the transport uses in render_preview_samples.
void write_preview_state(Stream& s, Patch const& patch, int pitch_class) {
    const std::vector<std::uint8_t> blob = write_patch(patch);
    put(s, "0LVC", 4);
    put_u32(s, static_cast<std::uint32_t>(pitch_class));
    put_f32(s, 0.0f); // master level, dB
    put_f32(s, static_cast<float>(preview_tempo_bpm(patch)));
    put_u32(s, static_cast<std::uint32_t>(blob.size()));
    put(s, blob.data(), blob.size());
    put_text(s, patch.name, 128);
    put_text(s, patch.author, 129);
    put_u32(s, 0); // no editor preset follows
    put(s, "PITC", 4);
    for (int i = 0; i < 3; ++i) put_u32(s, 0);
    put(s, "MPGS", 4);
    for (float v : kMasterSettingDefaults) put_f32(s, v);
}

bool render_preview_samples(IPluginFactory* factory, Patch const& patch, int pitch_class,
                            std::vector<float>& interleaved, std::size_t* non_finite) {
    try {
        if (!factory) return false;
        PClassInfo info{};
        if (factory->getClassInfo(0, &info) != kResultOk) return false;
        void* object = nullptr;
        if (factory->createInstance(info.cid, IComponent::iid, &object) != kResultOk || !object) return false;
        // From here on the instance is deactivated, terminated and released as far as it got, on
        // every path out, exceptions included.
        OfflineInstance instance(static_cast<IComponent*>(object), false);

        const double tempo = preview_tempo_bpm(patch);
        const auto key = static_cast<int16>(preview_key(patch));
        Stream state;
        write_preview_state(state, patch, pitch_class);
        // The order matters: set_up initialises the component and finds its processor, and the
        // state goes in before processing is switched on. The first failure stops the chain.
        if (!instance.set_up(kPreviewRateHz) || !instance.restore(state) || !instance.activate())
            return false;

        // The latency is rendered on top of the pattern and tail and then skipped, so the kept
        // audio starts with the first note. The cap bounds the extra frames.
        const std::int64_t latency = std::min<std::int64_t>(instance.latency(), kMaxLatencyFrames);
        const double beat = kFramesPerMinute / tempo;
        const std::int64_t total =
            static_cast<std::int64_t>(static_cast<double>(kTailFrames) + kPattern.back().beat * beat) +
            latency;
        const auto prepare = [&](OfflineInstance::Block& block) {
            for (PatternEvent const& p : kPattern) {
                const auto t = static_cast<std::int64_t>(beat * p.beat);
                // The window is half open, so each event falls into exactly one block: one at
                // frame 512 goes to the second block at offset 0.
                if (t < block.position || t >= block.position + block.frames) continue;
                Event e = pattern_event(p, key, static_cast<int32>(t - block.position));
                block.events.addEvent(e);
            }
            // Musical position in beats: frames divided by frames per beat.
            block.context.projectTimeMusic = static_cast<double>(block.position) / beat;
            block.context.tempo = tempo;
            return true;
        };
        std::vector<float> rendered;
        std::size_t bad = 0;
        if (!instance.render(total, latency, SIZE_MAX, prepare, rendered, &bad) || rendered.empty())
            return false;
        interleaved.insert(interleaved.end(), rendered.begin(), rendered.end());
        if (non_finite) *non_finite += bad;
        return true;
    } catch (...) {
        return false;
    }
}

// Scales by 32767 on both sides, so -32768 never occurs; 0.5 becomes 16384. Input must not be NaN,
// which passes both comparisons; the render has already replaced such samples with 0.
std::int16_t preview_pcm16(double x) {
    if (x < -1.0) return -32767;
    if (x > 1.0) return 32767;
    return static_cast<std::int16_t>(std::lround(x * 32767.0));
}

void append_preview_wav(std::vector<float> const& samples, std::vector<std::uint8_t>& wav) {
    float peak = 0.0f;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    // A peak of 0.5 gets a gain of 1.78. A peak of 0.05 would need 17.8 and is held at 8, so very
    // quiet patches stay below the target. Pure silence keeps a gain of 1.
    const double gain = peak > 0.0f ? std::min(kTargetPeak / static_cast<double>(peak), kMaxGain) : 1.0;
    const auto quiet = [&](std::size_t i) {
        return std::fabs(static_cast<double>(samples[i]) * gain) <= kSilence;
    };
    // Trims the quiet end frame by frame, judged after the gain and only while both channels are
    // quiet. It stops at kMinKeptFrames; shorter input is not trimmed.
    std::size_t frames = samples.size() / 2;
    while (frames > kMinKeptFrames && quiet(2 * frames - 2) && quiet(2 * frames - 1)) --frames;

    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto u16 = [&](std::uint16_t v) {
        wav.push_back(static_cast<std::uint8_t>(v));
        wav.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
    const auto data_bytes = static_cast<std::uint32_t>(frames * 4);
    wav.reserve(wav.size() + 44 + data_bytes);
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field: the 44 header bytes less 8, plus the
    // data.
    u32(36 + data_bytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1); // PCM
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    tag("data");
    u32(data_bytes);
    for (std::size_t i = 0; i < frames * 2; ++i)
        u16(static_cast<std::uint16_t>(preview_pcm16(static_cast<double>(samples[i]) * gain)));
}

bool render_patch_preview(IPluginFactory* factory, Patch const& patch, int pitch_class,
                          std::vector<std::uint8_t>& out) {
    try {
        std::vector<float> samples;
        if (!render_preview_samples(factory, patch, pitch_class, samples)) return false;
        std::vector<std::uint8_t> wav;
        append_preview_wav(samples, wav);
        out.insert(out.end(), wav.begin(), wav.end());
        return true;
    } catch (...) {
        return false;
    }
}

bool render_local_preview(std::filesystem::path const& preset, Patch const& patch, int pitch_class,
                          IPluginFactory* factory) {
    try {
        std::filesystem::path target = preset;
        target.replace_extension(".wav");
        std::vector<std::uint8_t> wav;
        if (!render_patch_preview(factory, patch, pitch_class, wav)) return false;
        // Reached only after a successful render, so a failed one leaves an existing WAV
        // untouched.
        return write_file_atomic(target, wav.data(), wav.size());
    } catch (...) {
        return false;
    }
}

} // namespace velmorant::ui
