// One private instance of the plug-in driven offline the way a host drives it: set up for offline
// processing, optionally given a state, activated, then played block by block under a running
// transport; on destruction deactivated, terminated and released. The pitch baker's key renders
// and the preset preview renders drive their instances through it. Runs on the caller's thread
// and allocates; nothing of it is real-time safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "vst3/component.h"
#include "vst3/event_list.h"
#include "vst3/processor.h"

namespace velmorant::ui {

class OfflineInstance {
public:
    static constexpr Steinberg::int32 kBlockFrames = 512;

    // Takes over one reference to `component`; a null component fails every step. `initialized`
    // says the caller has already initialised it.
    OfflineInstance(Steinberg::Vst::IComponent* component, bool initialized);
    ~OfflineInstance();
    OfflineInstance(const OfflineInstance&) = delete;
    OfflineInstance& operator=(const OfflineInstance&) = delete;

    // Initialises it (unless the caller did), sets it up for offline 32-bit processing of blocks
    // of up to 512 frames at `rate_hz` and switches its output bus on.
    bool set_up(double rate_hz);
    bool restore(Steinberg::IBStream& state);
    bool activate();
    Steinberg::uint32 latency() const;

    // One block about to be played. The context has a playing transport with tempo and musical
    // position valid, the sample rate and the position in samples; the caller sets the tempo and
    // the musical position and adds the block's events.
    struct Block {
        std::int64_t position;
        Steinberg::int32 frames;
        Steinberg::Vst::ProcessContext& context;
        Steinberg::Vst::EventList& events;
    };
    // Called before every block; false stops the render, which then fails.
    using Prepare = std::function<bool(Block&)>;

    // Plays `total` frames in blocks of up to 512 and appends the frames from `skip` on, at most
    // `keep` of them, to `out` as interleaved stereo. Samples that are not finite become 0 and are
    // counted in `non_finite` when given. False when `prepare` refused or a block failed.
    bool render(std::int64_t total, std::int64_t skip, std::size_t keep, const Prepare& prepare,
                std::vector<float>& out, std::size_t* non_finite = nullptr);

private:
    Steinberg::Vst::IComponent* component_ = nullptr;
    Steinberg::Vst::IAudioProcessor* processor_ = nullptr;
    double rate_hz_ = 0.0;
    bool initialized_ = false;
    bool active_ = false;
};

} // namespace velmorant::ui
