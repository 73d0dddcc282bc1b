#include "plugin/bake_render.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <new>

#include "plugin/velmorant_synth.h"

namespace velmorant {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int kBlockFrames = 512;
constexpr float kVelocity = 0.8f;

// Owns one reference to a private instance and ends its life the way a host would.
struct PrivateInstance {
    VelmorantSynth* synth = nullptr;
    bool initialized = false;
    bool active = false;

    ~PrivateInstance() {
        if (!synth) return;
        if (active) synth->setActive(false);
        if (initialized) synth->terminate();
        synth->release();
    }
};

} // namespace

bool render_bake_key(ui::Patch const& patch, int note, double rate, double tempo, unsigned long frames,
                     std::vector<float>& out, std::atomic<bool> const& cancel, std::atomic<float>& progress) {
    std::size_t const wanted = std::size_t{2} * frames;
    try {
        PrivateInstance instance;
        instance.synth = new VelmorantSynth();
        VelmorantSynth& synth = *instance.synth;
        synth.is_offline = 1;
        if (synth.initialize(nullptr) != kResultOk) return false;
        instance.initialized = true;

        ProcessSetup setup{kOffline, kSample32, kBlockFrames, rate};
        if (synth.setupProcessing(setup) != kResultOk) return false;

        *synth.live_patch = patch;
        synth.key_mapped_pitch = 0;
        if (synth.setActive(true) != kResultOk) return false;
        instance.active = true;
        synth.apply_patch(synth.program.load());
        std::uint64_t skip = synth.latency_samples();
        if (!synth.notes.push(NoteEvent{note, 1, kVelocity})) return false;

        out.reserve(wanted);
        if (out.size() >= wanted) return true;

        std::array<float, kBlockFrames> left{};
        std::array<float, kBlockFrames> right{};
        std::array<float*, 2> channels{left.data(), right.data()};
        AudioBusBuffers bus{};
        bus.numChannels = 2;
        bus.channelBuffers32 = channels.data();
        ProcessContext context{};
        context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
        context.tempo = tempo;
        // The private engine follows the context's rate; it must be the rate the bake is made for.
        context.sampleRate = rate;
        ProcessData data{};
        data.processMode = kOffline;
        data.symbolicSampleSize = kSample32;
        data.numSamples = kBlockFrames;
        data.numOutputs = 1;
        data.outputs = &bus;
        data.processContext = &context;

        std::uint64_t rendered = 0;
        while (out.size() < wanted) {
            if (cancel.load()) return false;
            context.projectTimeMusic = double(rendered) * tempo / (60.0 * rate);
            context.projectTimeSamples = static_cast<TSamples>(rendered);
            bool const ok = synth.process(data) == kResultOk;
            for (int s = 0; s < kBlockFrames && out.size() < wanted; ++s) {
                if (skip > 0) {
                    --skip;
                    continue;
                }
                out.push_back(std::isfinite(left[s]) ? left[s] : 0.0f);
                out.push_back(std::isfinite(right[s]) ? right[s] : 0.0f);
            }
            rendered += kBlockFrames;
            progress.store(0.95f * static_cast<float>(double(out.size()) / double(wanted)));
            if (!ok) return false;
        }
        return true;
    } catch (std::bad_alloc const&) {
        return false;
    }
}

} // namespace velmorant
