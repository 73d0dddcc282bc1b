// The factory previews' render: the built plug-in module loaded with dlopen as a host loads it,
// and one full instance per patch driven like a host in offline mode at 44,100 Hz, 512 frames a
// block, playing the library's preview note pattern on the patch's ideal note. Used by the tool
// that makes the shipped previews and by the tests that check every factory sound plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/patch.h"
#include "vst3/factory.h"

namespace velmorant::ui {

inline constexpr double kPreviewRateHz = 44100.0;

// A plug-in module: dlopen, ModuleEntry, and on destruction ModuleExit and dlclose.
class PluginModule {
public:
    explicit PluginModule(const std::string& path);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // A new reference to the module's factory (the caller releases it), or null with `error` set.
    Steinberg::IPluginFactory* factory(std::string* error) const;

private:
    void* handle_ = nullptr;
    bool entered_ = false;
    std::string error_;
};

// The tempo the preview plays at: the patch's own, or 150 BPM when it has none.
double preview_tempo_bpm(const Patch& patch);
// Frames from the start of the render to the release of the pattern's last note.
int64_t preview_last_release_frame(const Patch& patch);

// Renders the pattern and a second of tail after it into interleaved stereo floats, the module's
// reported latency already removed; samples that are not finite become 0 and are counted in
// `non_finite` when given. False when the instance refused a step or rendered nothing.
bool render_preview(Steinberg::IPluginFactory& factory, const Patch& patch, std::vector<float>& interleaved,
                    std::size_t* non_finite = nullptr);

// 16-bit stereo PCM WAV bytes of a render, normalised to a 0.89 peak (at most 8x louder) with
// trailing silence trimmed down to no less than a quarter second.
std::vector<std::uint8_t> preview_wav(std::vector<float> interleaved);

} // namespace velmorant::ui
