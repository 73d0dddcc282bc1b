/*
 * Plays a plug-in component offline and collects its stereo output. The calls go set_up,
 * optionally restore, activate, then render; render refuses to run until a processor was found and
 * activation succeeded. The two flags and the processor pointer record how far an instance got,
 * and the destructor undoes just those steps.
 */
#include "samples/offline_instance.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmorant::ui {

using namespace Steinberg;
using namespace Steinberg::Vst;

OfflineInstance::OfflineInstance(IComponent* component, bool initialized)
    : component_(component), initialized_(component != nullptr && initialized) {}

// Undoes things in reverse: deactivate before terminate, and release both interface references
// last. processor_ is only ever set through a non-null component, so the early return leaks
// nothing.
OfflineInstance::~OfflineInstance() {
    if (!component_) return;
    if (active_) component_->setActive(false);
    if (initialized_) component_->terminate();
    if (processor_) processor_->release();
    component_->release();
}

bool OfflineInstance::set_up(double rate_hz) {
    if (!component_) return false;
    if (!initialized_) {
        if (component_->initialize(nullptr) != kResultOk) return false;
        initialized_ = true;
    }
    void* face = nullptr;
    // queryInterface hands over a reference of its own, which the destructor releases. Asking only
    // while processor_ is null keeps a repeated set_up from taking a second one.
    if (!processor_ && component_->queryInterface(IAudioProcessor::iid, &face) == kResultOk)
        processor_ = static_cast<IAudioProcessor*>(face);
    if (!processor_) return false;
    rate_hz_ = rate_hz;
    ProcessSetup setup{kOffline, kSample32, kBlockFrames, rate_hz};
    return processor_->setupProcessing(setup) == kResultOk &&
           component_->activateBus(kAudio, kOutput, 0, true) == kResultOk;
}

bool OfflineInstance::restore(IBStream& state) {
    return component_ && component_->setState(&state) == kResultOk;
}

bool OfflineInstance::activate() {
    if (!component_ || component_->setActive(true) != kResultOk) return false;
    active_ = true;
    return true;
}

uint32 OfflineInstance::latency() const {
    return processor_ ? processor_->getLatencySamples() : 0;
}

bool OfflineInstance::render(std::int64_t total, std::int64_t skip, std::size_t keep, const Prepare& prepare,
                             std::vector<float>& out, std::size_t* non_finite) {
    if (!processor_ || !active_) return false;
    std::array<std::vector<float>, 2> buffers{std::vector<float>(kBlockFrames),
                                              std::vector<float>(kBlockFrames)};
    std::array<float*, 2> channels{buffers[0].data(), buffers[1].data()};
    EventList events(16);
    std::size_t kept = 0;
    // The last block may be short: a total of 1200 plays as 512, 512 and 176 frames. Reaching
    // `keep` ends the render early.
    for (std::int64_t position = 0; position < total && kept < keep; position += kBlockFrames) {
        const auto frames = static_cast<int32>(std::min<std::int64_t>(total - position, kBlockFrames));
        // Without this the previous block's notes would be played again.
        events.clear();
        ProcessContext context{};
        context.state =
            ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid | ProcessContext::kTempoValid;
        context.sampleRate = rate_hz_;
        context.projectTimeSamples = static_cast<TSamples>(position);
        Block block{position, frames, context, events};
        if (prepare && !prepare(block)) return false;

        AudioBusBuffers bus{};
        bus.numChannels = 2;
        bus.channelBuffers32 = channels.data();
        ProcessData data{};
        data.processMode = kOffline;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numOutputs = 1;
        data.outputs = &bus;
        data.inputEvents = &events;
        data.processContext = &context;
        if (processor_->process(data) != kResultOk) return false;
        // `skip` counts frames from the start of the render. With a skip of 600 the first block is
        // dropped whole and the second, at 512, is kept from i = 88.
        for (int32 i = 0; i < frames && kept < keep; ++i) {
            if (position + i < skip) continue;
            for (const float* channel : channels) {
                const bool finite = std::isfinite(channel[i]);
                // Counts samples, not frames, and adds to the caller's value without resetting it.
                if (!finite && non_finite) ++*non_finite;
                out.push_back(finite ? channel[i] : 0.0f);
            }
            ++kept;
        }
    }
    return true;
}

} // namespace velmorant::ui
