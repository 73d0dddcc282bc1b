// A patch's sound preview: a second, complete instance of the plug-in, made by the module's own
// factory, is handed the patch as its component state and driven offline like a host through a
// fixed note pattern; the result becomes a 16-bit stereo WAV at 44,100 Hz. The editor writes one
// beside every preset it saves, and the factory previews are made the same way.
//
// Everything here runs on the calling thread (the editor thread after a save, which waits for the
// whole render), allocates freely and throws nothing. The factory is passed in so that nothing
// below the plug-in links it: the plug-in passes its own GetPluginFactory(), tests a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "model/patch.h"
#include "vst3/factory.h"
#include "vst3/stream.h"

namespace velmorant::ui {

inline constexpr double kPreviewRateHz = 44100.0;

// The component state handed to the instance, held in memory. Writes append whatever the read
// position; reads take from the read position. It cannot seek and is not reference counted: it
// lives on the caller's stack for the one call.
class Stream final : public Steinberg::IBStream {
public:
    Stream() = default;
    virtual ~Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead = nullptr) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten = nullptr) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                       Steinberg::int64* result = nullptr) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

    std::vector<std::uint8_t> bytes;
    std::int64_t pos = 0;
};

// The tempo the pattern plays at: the patch's own clamped to 20..400 BPM, or 150 when it has none.
double preview_tempo_bpm(Patch const& patch);
// The key the pattern plays: the patch's ideal note, or 53 when it has none.
int preview_key(Patch const& patch);
// Frames from the start of the render to the release of the pattern's last note.
std::int64_t preview_last_release_frame(Patch const& patch);

// Appends to `state` the component state of the patch at its preview tempo, with `pitch_class` as
// the preset's ideal pitch class, neutral master level and master pitch, and no editor preset.
void write_preview_state(Stream& state, Patch const& patch, int pitch_class);

// Plays the pattern and a second of tail after it on a new instance from `factory` (not released
// here; null fails) and appends the result, the instance's latency (at most 44,100 frames) left
// out, to `interleaved` as stereo floats. Samples that are not finite become 0 and are counted in
// `non_finite` when given. False, with `interleaved` as it was, when any step failed or nothing was
// rendered; the instance is released on every path.
bool render_preview_samples(Steinberg::IPluginFactory* factory, Patch const& patch, int pitch_class,
                            std::vector<float>& interleaved, std::size_t* non_finite = nullptr);

// One scaled sample as 16-bit PCM, rounded half away from zero, without dither. Full scale is 32767
// for both signs, so a sample and its negation stay symmetric.
std::int16_t preview_pcm16(double scaled);

// Appends the 16-bit stereo PCM WAV of a render (44-byte header, 44,100 Hz) to `out`: raised to a
// 0.89 peak but at most 8 times, trailing silence trimmed down to no less than a quarter second.
void append_preview_wav(std::vector<float> const& interleaved, std::vector<std::uint8_t>& out);

// Renders the patch and appends its WAV to `out`; false, with `out` as it was, when the render
// failed.
bool render_patch_preview(Steinberg::IPluginFactory* factory, Patch const& patch, int pitch_class,
                          std::vector<std::uint8_t>& out);

// Renders the patch and replaces the preview beside the preset file (its path with the extension
// ".wav") with it. False when the render or the write failed; an existing preview is then left as
// it was.
bool render_local_preview(std::filesystem::path const& preset, Patch const& patch, int pitch_class,
                          Steinberg::IPluginFactory* factory);

} // namespace velmorant::ui
