/*
 * Assembles the input and output of one process call and inspects the audio afterwards. The
 * constructor points data_ at members of the block, so later calls change those members in place
 * and the wiring stays. Call next_block first, then add notes, events and parameter changes, since
 * it empties them all. Transport, process mode and sample rate carry over from block to block
 * until set again.
 */
#include "tests/host/process_block.h"

#include <algorithm>
#include <cmath>

namespace velmorant::test {

using namespace Steinberg;
using namespace Steinberg::Vst;

ProcessBlock::ProcessBlock(int max_frames, int channel_count)
    : buffers_(size_t(channel_count), std::vector<float>(size_t(max_frames), kUnwritten)),
      events_(owned(new EventList(512))),
      input_changes_(std::make_unique<ParameterChanges>()),
      output_changes_(std::make_unique<ParameterChanges>()) {
    // These pointers lead into the buffers' own storage, so the buffers must keep their size from
    // here on. The pointer array is handed to the bus only once it is full, because growing it
    // could move it.
    for (std::vector<float>& buffer : buffers_) channel_pointers_.push_back(buffer.data());
    output_bus_.numChannels = channel_count;
    output_bus_.channelBuffers32 = channel_pointers_.data();

    context_.sampleRate = 48000.0;
    context_.tempo = 120.0;
    context_.timeSigNumerator = 4;
    context_.timeSigDenominator = 4;
    context_.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                     ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid;

    data_.processMode = kRealtime;
    data_.symbolicSampleSize = kSample32;
    data_.numOutputs = 1;
    data_.outputs = &output_bus_;
    data_.inputEvents = events_.get();
    data_.inputParameterChanges = input_changes_.get();
    data_.outputParameterChanges = output_changes_.get();
    data_.processContext = &context_;
    next_block(max_frames);
}

ProcessBlock& ProcessBlock::next_block(int frames) {
    // Limited to what the buffers hold: with 512 frames allocated, 600 becomes 512 and -1 becomes
    // 0. Without channels the length is 0.
    frames = std::clamp(frames, 0, int(buffers_.empty() ? 0 : buffers_[0].size()));
    // Fills the whole buffer, beyond a shorter block's length too.
    for (std::vector<float>& buffer : buffers_) std::fill(buffer.begin(), buffer.end(), kUnwritten);
    output_bus_.silenceFlags = 0;
    events_->clear();
    input_changes_->clear();
    output_changes_->clear();
    data_.numSamples = frames;
    return *this;
}

ProcessBlock& ProcessBlock::note_on(int offset, int pitch, float velocity, int channel, int note_id) {
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = offset;
    e.flags = Event::kIsLive;
    e.noteOn.channel = int16(channel);
    e.noteOn.pitch = int16(pitch);
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = note_id;
    return event(e);
}

ProcessBlock& ProcessBlock::note_off(int offset, int pitch, float velocity, int channel, int note_id) {
    Event e{};
    e.type = Event::kNoteOffEvent;
    e.sampleOffset = offset;
    e.flags = Event::kIsLive;
    e.noteOff.channel = int16(channel);
    e.noteOff.pitch = int16(pitch);
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = note_id;
    return event(e);
}

ProcessBlock& ProcessBlock::event(const Event& e) {
    Event copy = e;
    events_->addEvent(copy);
    return *this;
}

// When no queue is left for a new id, the change is dropped silently. Points may come in any
// order, and a second one at the same offset replaces the first.
ProcessBlock& ProcessBlock::parameter(ParamID id, int offset, double normalized) {
    if (ParamValueQueue* queue = input_changes_->queue_for(id)) {
        int32 index = 0;
        queue->addPoint(offset, normalized, index);
    }
    return *this;
}

ProcessBlock& ProcessBlock::transport(bool playing, double tempo_bpm, double ppq) {
    context_.tempo = tempo_bpm;
    context_.projectTimeMusic = ppq;
    // Start of the current bar, with four quarter notes to a bar: ppq 9.5 gives floor(2.375) * 4 =
    // 8. Rounding down also holds before zero, where -1 gives -4.
    context_.barPositionMusic = std::floor(ppq / 4.0) * 4.0;
    if (playing)
        context_.state |= ProcessContext::kPlaying;
    else
        context_.state &= ~uint32(ProcessContext::kPlaying);
    return *this;
}

ProcessBlock& ProcessBlock::offline(bool on) {
    data_.processMode = on ? kOffline : kRealtime;
    return *this;
}

ProcessBlock& ProcessBlock::sample_rate(double rate_hz) {
    context_.sampleRate = rate_hz;
    return *this;
}

// Reads only the current block's frames. A sample still holding kUnwritten counts like any other
// and shows up as a peak of at least 1234.5.
float ProcessBlock::peak() const {
    float peak_value = 0.0f;
    for (const std::vector<float>& buffer : buffers_)
        for (int i = 0; i < data_.numSamples; ++i) peak_value = std::max(peak_value, std::fabs(buffer[size_t(i)]));
    return peak_value;
}

// Exact comparison works because an untouched sample still holds the very constant it was filled
// with. A block of zero frames counts as fully written.
bool ProcessBlock::fully_written() const {
    for (const std::vector<float>& buffer : buffers_)
        for (int i = 0; i < data_.numSamples; ++i)
            if (buffer[size_t(i)] == kUnwritten) return false;
    return true;
}

} // namespace velmorant::test
