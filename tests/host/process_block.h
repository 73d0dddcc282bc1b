// Builds the ProcessData of one block the way a host does: an output bus it owns, input events,
// input and output parameter changes and a process context, all reserved up front so the host
// side allocates nothing while the plug-in processes. A sequencer-style block starts each block
// with its outputs filled with a marker value, so a test can see that the plug-in wrote every
// sample; a bare block sends only the sample rate and leaves its outputs as they are.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "tests/host/host_events.h"
#include "tests/host/parameter_changes.h"
#include "vst3/processor.h"

namespace velmorant::test {

struct BlockSetup {
    int max_frames = 512;
    int channels = 2;
    double sample_rate_hz = 48000.0;
    // A stopped transport at 120 BPM in 4/4 with tempo, metre and positions valid; without it the
    // context carries the sample rate alone.
    bool transport = true;
    // Each block's outputs start as ProcessBlock::kUnwritten instead of keeping what was there.
    bool mark_unwritten = true;
};

// A stereo block of `frames` frames from a host that sends no transport and no marker.
inline BlockSetup bare_block(int frames, double sample_rate_hz = 48000.0) {
    return BlockSetup{frames, 2, sample_rate_hz, false, false};
}

class ProcessBlock {
public:
    static constexpr float kUnwritten = 1234.5f;

    // `channels` output channels of `max_frames` frames each; no audio input bus.
    explicit ProcessBlock(int max_frames = 512, int channels = 2)
        : ProcessBlock(BlockSetup{max_frames, channels}) {}
    explicit ProcessBlock(const BlockSetup& setup)
        : mark_unwritten_(setup.mark_unwritten),
          buffers_(size_t(std::max(setup.channels, 0)),
                   std::vector<float>(size_t(std::max(setup.max_frames, 0)),
                                      setup.mark_unwritten ? kUnwritten : 0.0f)),
          events_(std::make_unique<HostEvents>()), input_changes_(std::make_unique<ParameterChanges>()),
          output_changes_(std::make_unique<ParameterChanges>()) {
        using Steinberg::Vst::ProcessContext;
        for (std::vector<float>& buffer : buffers_) channel_pointers_.push_back(buffer.data());
        output_bus_.numChannels = Steinberg::int32(channel_pointers_.size());
        output_bus_.channelBuffers32 = channel_pointers_.data();

        std::memset(&context_, 0, sizeof context_);
        context_.sampleRate = setup.sample_rate_hz;
        if (setup.transport) {
            context_.tempo = 120.0;
            context_.timeSigNumerator = 4;
            context_.timeSigDenominator = 4;
            context_.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                             ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid;
        }

        data_.processMode = Steinberg::Vst::kRealtime;
        data_.symbolicSampleSize = Steinberg::Vst::kSample32;
        data_.numOutputs = 1;
        data_.outputs = &output_bus_;
        data_.inputEvents = events_.get();
        data_.inputParameterChanges = input_changes_.get();
        data_.outputParameterChanges = output_changes_.get();
        data_.processContext = &context_;
        next_block(setup.max_frames);
    }
    ProcessBlock(const ProcessBlock&) = delete;
    ProcessBlock& operator=(const ProcessBlock&) = delete;

    // Empties the events and both change lists, as a host does between calls; the block's length
    // and outputs stay as they are.
    ProcessBlock& clear_inputs() {
        events_->clear();
        input_changes_->clear();
        output_changes_->clear();
        return *this;
    }
    // Starts a block of `frames` frames: inputs emptied, silence flags cleared and, when marking,
    // outputs set to kUnwritten.
    ProcessBlock& next_block(int frames) {
        frames = std::clamp(frames, 0, buffers_.empty() ? 0 : int(buffers_[0].size()));
        if (mark_unwritten_)
            for (std::vector<float>& buffer : buffers_) std::fill(buffer.begin(), buffer.end(), kUnwritten);
        output_bus_.silenceFlags = 0;
        data_.numSamples = frames;
        return clear_inputs();
    }

    ProcessBlock& note_on(int offset, int pitch, float velocity, int channel = 0, int note_id = -1,
                          float tuning_cents = 0.0f) {
        Steinberg::Vst::Event e{};
        e.type = Steinberg::Vst::Event::kNoteOnEvent;
        e.sampleOffset = offset;
        e.flags = Steinberg::Vst::Event::kIsLive;
        e.noteOn.channel = Steinberg::int16(channel);
        e.noteOn.pitch = Steinberg::int16(pitch);
        e.noteOn.tuning = tuning_cents;
        e.noteOn.velocity = velocity;
        e.noteOn.noteId = note_id;
        return event(e);
    }
    ProcessBlock& note_off(int offset, int pitch, float velocity = 0.0f, int channel = 0, int note_id = -1) {
        Steinberg::Vst::Event e{};
        e.type = Steinberg::Vst::Event::kNoteOffEvent;
        e.sampleOffset = offset;
        e.flags = Steinberg::Vst::Event::kIsLive;
        e.noteOff.channel = Steinberg::int16(channel);
        e.noteOff.pitch = Steinberg::int16(pitch);
        e.noteOff.velocity = velocity;
        e.noteOff.noteId = note_id;
        return event(e);
    }
    ProcessBlock& event(const Steinberg::Vst::Event& e) {
        Steinberg::Vst::Event copy = e;
        events_->addEvent(copy);
        return *this;
    }
    ProcessBlock& parameter(Steinberg::Vst::ParamID id, int offset, double normalized) {
        if (ParamValueQueue* queue = input_changes_->queue_for(id)) {
            Steinberg::int32 index = 0;
            queue->addPoint(offset, normalized, index);
        }
        return *this;
    }
    // Transport: playing or stopped at `tempo_bpm`, project time `ppq` quarter notes into a 4/4 song.
    ProcessBlock& transport(bool playing, double tempo_bpm, double ppq = 0.0) {
        using Steinberg::Vst::ProcessContext;
        context_.tempo = tempo_bpm;
        context_.projectTimeMusic = ppq;
        context_.barPositionMusic = std::floor(ppq / 4.0) * 4.0;
        if (playing)
            context_.state |= ProcessContext::kPlaying;
        else
            context_.state &= ~Steinberg::uint32(ProcessContext::kPlaying);
        return *this;
    }
    ProcessBlock& offline(bool on) {
        data_.processMode = on ? Steinberg::Vst::kOffline : Steinberg::Vst::kRealtime;
        return *this;
    }
    ProcessBlock& sample_rate(double rate_hz) {
        context_.sampleRate = rate_hz;
        return *this;
    }

    Steinberg::Vst::ProcessData& data() { return data_; }
    Steinberg::Vst::AudioBusBuffers& output_bus() { return output_bus_; }
    HostEvents& events() { return *events_; }
    ParameterChanges& input_changes() { return *input_changes_; }
    ParameterChanges& output_changes() { return *output_changes_; }
    Steinberg::Vst::ProcessContext& context() { return context_; }

    int frames() const { return data_.numSamples; }
    int channels() const { return int(channel_pointers_.size()); }
    const float* channel(int index) const { return buffers_[size_t(index)].data(); }
    // A channel's whole buffer, `max_frames` long whatever the current block's length.
    std::span<float> buffer(int index) { return buffers_[size_t(index)]; }
    std::span<const float> buffer(int index) const { return buffers_[size_t(index)]; }
    std::span<float> left() { return buffer(0); }
    std::span<const float> left() const { return buffer(0); }
    std::span<float> right() { return buffer(1); }
    std::span<const float> right() const { return buffer(1); }
    // The largest absolute sample of the block over every channel.
    float peak() const {
        float peak_value = 0.0f;
        for (const std::vector<float>& buffer : buffers_)
            for (int i = 0; i < data_.numSamples; ++i)
                peak_value = std::max(peak_value, std::fabs(buffer[size_t(i)]));
        return peak_value;
    }
    // True when every sample of the block was overwritten by the plug-in.
    bool fully_written() const {
        for (const std::vector<float>& buffer : buffers_)
            for (int i = 0; i < data_.numSamples; ++i)
                if (buffer[size_t(i)] == kUnwritten) return false;
        return true;
    }

private:
    bool mark_unwritten_;
    std::vector<std::vector<float>> buffers_;
    std::vector<float*> channel_pointers_;
    Steinberg::Vst::AudioBusBuffers output_bus_;
    std::unique_ptr<HostEvents> events_;
    std::unique_ptr<ParameterChanges> input_changes_;
    std::unique_ptr<ParameterChanges> output_changes_;
    Steinberg::Vst::ProcessContext context_;
    Steinberg::Vst::ProcessData data_;
};

} // namespace velmorant::test
