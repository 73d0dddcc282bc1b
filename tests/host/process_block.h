// Builds the ProcessData of one block the way a host does: a stereo output bus it owns, input
// events, input and output parameter changes and a transport context, all reserved up front.
// Between blocks, `next_block` clears the inputs; the outputs start filled with a marker value so
// a test can see that the plug-in wrote every sample.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/host/parameter_changes.h"
#include "vst3/event_list.h"
#include "vst3/processor.h"

namespace velmorant::test {

class ProcessBlock {
public:
    static constexpr float kUnwritten = 1234.5f;

    // A stereo output bus of `max_frames` frames per channel; no audio input bus.
    explicit ProcessBlock(int max_frames = 512, int channels = 2);
    ProcessBlock(const ProcessBlock&) = delete;
    ProcessBlock& operator=(const ProcessBlock&) = delete;

    // Starts a block of `frames` frames: inputs emptied, outputs set to kUnwritten.
    ProcessBlock& next_block(int frames);
    ProcessBlock& note_on(int offset, int pitch, float velocity, int channel = 0, int note_id = -1);
    ProcessBlock& note_off(int offset, int pitch, float velocity = 0.0f, int channel = 0, int note_id = -1);
    ProcessBlock& event(const Steinberg::Vst::Event& e);
    ProcessBlock& parameter(Steinberg::Vst::ParamID id, int offset, double normalized);
    // Transport: playing at `tempo_bpm` with 4/4 and project time `ppq` quarter notes.
    ProcessBlock& transport(bool playing, double tempo_bpm, double ppq = 0.0);
    ProcessBlock& offline(bool on);
    ProcessBlock& sample_rate(double rate_hz);

    Steinberg::Vst::ProcessData& data() { return data_; }
    Steinberg::Vst::EventList& events() { return *events_; }
    ParameterChanges& input_changes() { return *input_changes_; }
    ParameterChanges& output_changes() { return *output_changes_; }
    Steinberg::Vst::ProcessContext& context() { return context_; }

    int frames() const { return data_.numSamples; }
    int channels() const { return int(channel_pointers_.size()); }
    const float* channel(int index) const { return buffers_[size_t(index)].data(); }
    // The largest absolute sample of the block over every channel.
    float peak() const;
    // True when every sample of the block was overwritten by the plug-in.
    bool fully_written() const;

private:
    std::vector<std::vector<float>> buffers_;
    std::vector<float*> channel_pointers_;
    Steinberg::Vst::AudioBusBuffers output_bus_;
    Steinberg::IPtr<Steinberg::Vst::EventList> events_;
    std::unique_ptr<ParameterChanges> input_changes_;
    std::unique_ptr<ParameterChanges> output_changes_;
    Steinberg::Vst::ProcessContext context_{};
    Steinberg::Vst::ProcessData data_;
};

} // namespace velmorant::test
