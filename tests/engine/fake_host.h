// A minimal host side for driving the engine block by block: event list, parameter changes and a
// process context, all of fixed capacity so that the host itself allocates nothing while the
// engine processes.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "vst3/processor.h"

namespace velmorant::test {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Plays the host's side of the VST3 process call, so a test can queue notes and parameter points,
// hand over one block and read back what was written. FakeBlock owns the buffers, lists and
// context and wires their addresses into its data member. A test fills events and in, passes data
// to the processor, looks at left, right and out, and calls next before the following block. The
// constant reference counts fit this ownership: release frees nothing.
class FakeQueue final : public IParamValueQueue {
public:
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override {
        // An index out of range and failing_point fail alike, and offset and value stay as the
        // caller had them.
        if (index < 0 || index >= count || index == failing_point) return kResultFalse;
        offset = offsets[index];
        value = values[index];
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32 offset, ParamValue value, int32& index) override {
        // Points stay in call order and are not sorted by offset, so a test that wants them in
        // time order must add them that way. A full queue refuses the point and leaves index
        // alone.
        if (count >= kCapacity) return kResultFalse;
        offsets[count] = offset;
        values[count] = value;
        index = count++;
        return kResultOk;
    }

    static constexpr int kCapacity = 512;
    ParamID id = 0;
    int32 count = 0;
    // Lets a test make one point unreadable; -1 matches none, as negative indices are refused
    // anyway.
    int32 failing_point = -1;
    std::array<int32, kCapacity> offsets{};
    std::array<ParamValue, kCapacity> values{};
};

class FakeChanges final : public IParameterChanges {
public:
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override { return count; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
        return index >= 0 && index < count ? &queues[index] : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override {
        // An id already present in this block gets its old queue back, so a second value for it
        // becomes a second point, not a second queue.
        for (int32 i = 0; i < count; ++i)
            if (queues[i].id == id) {
                index = i;
                return &queues[i];
            }
        if (count >= kCapacity) return nullptr;
        // Slots are reused after clear, which resets the count alone; without this the old points
        // and failing_point would show up in the new block.
        queues[count] = FakeQueue{};
        queues[count].id = id;
        index = count;
        return &queues[count++];
    }

    // Test side: one value at offset 0.
    void set(ParamID id, ParamValue value, int32 offset = 0) {
        int32 index = 0;
        int32 point = 0;
        addParameterData(id, index)->addPoint(offset, value, point);
    }
    FakeQueue* find(ParamID id) {
        for (int32 i = 0; i < count; ++i)
            if (queues[i].id == id) return &queues[i];
        return nullptr;
    }
    void clear() { count = 0; }

    static constexpr int kCapacity = 32;
    int32 count = 0;
    std::array<FakeQueue, kCapacity> queues{};
};

class FakeEvents final : public IEventList {
public:
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getEventCount() override { return count; }
    tresult PLUGIN_API getEvent(int32 index, Event& e) override {
        if (index < 0 || index >= count) return kResultFalse;
        e = events[index];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent(Event& e) override {
        if (count >= kCapacity) return kResultFalse;
        events[count++] = e;
        return kResultOk;
    }

    void note_on(int pitch, int offset, float velocity, float tuning = 0.0f) {
        Event e{};
        e.type = Event::kNoteOnEvent;
        e.sampleOffset = offset;
        e.noteOn.pitch = static_cast<int16>(pitch);
        e.noteOn.velocity = velocity;
        e.noteOn.tuning = tuning;
        addEvent(e);
    }
    void note_off(int pitch, int offset) {
        Event e{};
        e.type = Event::kNoteOffEvent;
        e.sampleOffset = offset;
        e.noteOff.pitch = static_cast<int16>(pitch);
        addEvent(e);
    }
    void clear() { count = 0; }

    static constexpr int kCapacity = 1024;
    int32 count = 0;
    std::array<Event, kCapacity> events{};
};

// One block's worth of host objects with a stereo output bus.
struct FakeBlock {
    explicit FakeBlock(int frames, double rate = 48000.0) : left(frames), right(frames) {
        channels[0] = left.data();
        channels[1] = right.data();
        bus.numChannels = 2;
        bus.channelBuffers32 = channels;
        // An all-zero state field sets no flag, so the transport counts as stopped and no tempo or
        // position is marked valid until a test fills them in.
        std::memset(&context, 0, sizeof context);
        context.sampleRate = rate;
        data.numSamples = frames;
        data.numOutputs = 1;
        // data and bus hold addresses of this object's own members, so the block must be used
        // where it was built: a copy would still point into the first one.
        data.outputs = &bus;
        data.inputEvents = &events;
        data.inputParameterChanges = &in;
        data.outputParameterChanges = &out;
        data.processContext = &context;
    }
    // Clears the per-block host inputs, as a host does between calls.
    void next() {
        // The audio buffers and the context are kept, so a moving transport has to be advanced by
        // the test.
        events.clear();
        in.clear();
        out.clear();
    }

    std::vector<float> left, right;
    float* channels[2] = {};
    AudioBusBuffers bus;
    ProcessContext context;
    FakeEvents events;
    FakeChanges in;
    FakeChanges out;
    ProcessData data;
};

} // namespace velmorant::test
