// A plug-in factory whose one class is a scripted stand-in for the synth: it records every call the
// preview render makes, the state it was handed, each block's context and events, plays a chosen
// sound, and fails any one step on request. What it records outlives the instance, so a test can
// check that the instance was released.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vst3/component.h"
#include "vst3/events.h"
#include "vst3/factory.h"
#include "vst3/processor.h"

namespace velmorant::test {

// One input event, flattened. The fields from channel on are filled for note-on and note-off only
// and stay zero for other types; length is zero for a note-off as well.
struct FakeEvent {
    std::int64_t frame; // from the start of the render
    Steinberg::uint16 type;
    Steinberg::int32 bus;
    Steinberg::int32 flags;
    double ppq;
    Steinberg::int16 channel;
    Steinberg::int16 pitch;
    float velocity;
    Steinberg::int32 length;
    Steinberg::int32 note_id;
    float tuning;
};

// What one process call was given, copied by value because the host's structures need not outlive
// the call.
struct FakeBlock {
    std::int64_t position;
    Steinberg::int32 frames;
    Steinberg::int32 mode;
    Steinberg::int32 sample_size;
    Steinberg::int32 inputs;
    Steinberg::int32 outputs;
    Steinberg::int32 channels;
    bool parameter_changes;
    bool output_events;
    Steinberg::Vst::ProcessContext context;
};

// The first four fields are the script, set by the test beforehand; the rest is filled in by the
// fakes. Factory and synth hold it by reference and the synth's destructor writes to it, so it
// must outlive both.
struct FakeRecord {
    // The step that answers kResultFalse (or, for "getClassInfo", "createInstance" and "processor",
    // gives nothing): "" for none.
    std::string fail;
    std::string throw_in; // "process" throws on its first call
    Steinberg::uint32 latency = 0;
    // The sample of a channel at a frame counted from the start of the render.
    std::function<float(std::int64_t frame, int channel)> sound = [](std::int64_t, int) { return 0.0f; };

    // Call names in order, with their arguments where step was given them. Calls that do not go
    // through step, such as setProcessing and process, are absent, apart from "query processor".
    std::vector<std::string> calls;
    std::vector<std::uint8_t> state;
    Steinberg::Vst::ProcessSetup setup{};
    std::vector<FakeBlock> blocks;
    std::vector<FakeEvent> events;
    // Equal counts mean that each synth created has been deleted through its last release.
    int created = 0;
    int destroyed = 0;
};

// Component and processor in one object with one reference count, so a reference taken through
// either interface keeps both alive. Most setup calls go through step, which logs them and decides
// on failure; process keeps its own records.
class FakeSynth final : public Steinberg::Vst::IComponent, public Steinberg::Vst::IAudioProcessor {
public:
    explicit FakeSynth(FakeRecord& record) : record_(record) { ++record_.created; }
    virtual ~FakeSynth() { ++record_.destroyed; }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** obj) override {
        using namespace Steinberg;
        // With fail set to "processor" the query falls through to the refusal below, as if the
        // component had no processor. The casts matter: the two bases sit at different addresses
        // and a void pointer keeps no type.
        if (FUnknownPrivate::iidEqual(wanted, Vst::IAudioProcessor::iid) && record_.fail != "processor") {
            record_.calls.push_back("query processor");
            ++refs_;
            *obj = static_cast<Vst::IAudioProcessor*>(this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual(wanted, Vst::IComponent::iid)) {
            ++refs_;
            *obj = static_cast<Vst::IComponent*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        // Only the two interfaces above are known; even a query for plain FUnknown is refused.
        return kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs_; }
    Steinberg::uint32 PLUGIN_API release() override {
        // The count is copied first because refs_ no longer exists after the delete.
        const Steinberg::uint32 left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override {
        // The presence of a context is part of the name, so to fail this step a test must set fail
        // to the exact variant that will be called.
        return step(context ? "initialize with a context" : "initialize");
    }
    Steinberg::tresult PLUGIN_API terminate() override { return step("terminate"); }
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode) override { return Steinberg::kResultOk; }
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType,
                                            Steinberg::Vst::BusDirection) override {
        // One bus for each media type and direction, audio input included, though getBusInfo
        // describes none of them.
        return 1;
    }
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection,
                                             Steinberg::int32, Steinberg::Vst::BusInfo&) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo&,
                                                 Steinberg::Vst::RoutingInfo&) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type,
                                              Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                              Steinberg::TBool state) override {
        // Logged as type, direction, index and state: switching on the first audio output gives
        // "activateBus 0 1 0 1", and fail must hold that whole string to match.
        return step("activateBus " + std::to_string(type) + " " + std::to_string(dir) + " " +
                    std::to_string(index) + " " + std::to_string(state));
    }
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override {
        return step("setActive " + std::to_string(state));
    }
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* stream) override {
        std::uint8_t chunk[7];
        Steinberg::int32 got = 0;
        // Odd-sized reads, as a reader of fields of several sizes makes them.
        while (stream->read(chunk, sizeof chunk, &got) == Steinberg::kResultOk && got > 0)
            record_.state.insert(record_.state.end(), chunk, chunk + got);
        return step("setState");
    }
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream*) override { return Steinberg::kResultFalse; }

    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement*, Steinberg::int32,
                                                     Steinberg::Vst::SpeakerArrangement*,
                                                     Steinberg::int32) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection, Steinberg::int32,
                                                    Steinberg::Vst::SpeakerArrangement&) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 size) override {
        // Only 32-bit float is accepted, which is what process writes through channelBuffers32.
        return size == Steinberg::Vst::kSample32 ? Steinberg::kResultOk : Steinberg::kResultFalse;
    }
    Steinberg::uint32 PLUGIN_API getLatencySamples() override { return record_.latency; }
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override {
        // Stored before the step is judged, so the setup can be inspected after a scripted failure
        // too.
        record_.setup = setup;
        return step("setupProcessing");
    }
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override {
        // Thrown before anything is recorded, so the block of a throwing call does not show up in
        // blocks.
        if (record_.throw_in == "process") throw std::runtime_error("process");
        FakeBlock block{};
        // rendered_ still holds the frames of earlier blocks here, which makes it the start of
        // this one.
        block.position = rendered_;
        block.frames = data.numSamples;
        block.mode = data.processMode;
        block.sample_size = data.symbolicSampleSize;
        block.inputs = data.numInputs;
        block.outputs = data.numOutputs;
        // Only the first output bus is looked at, here and when the sound is written.
        block.channels = data.outputs ? data.outputs[0].numChannels : 0;
        block.parameter_changes = data.inputParameterChanges || data.outputParameterChanges;
        block.output_events = data.outputEvents != nullptr;
        // Without a context from the host the copy stays zeroed.
        if (data.processContext) block.context = *data.processContext;
        record_.blocks.push_back(block);
        if (data.inputEvents) {
            for (Steinberg::int32 i = 0; i < data.inputEvents->getEventCount(); ++i) {
                Steinberg::Vst::Event e{};
                data.inputEvents->getEvent(i, e);
                // Offsets count from the start of the block: offset 10 in a block at 1024 becomes
                // frame 1034.
                FakeEvent f{rendered_ + e.sampleOffset,
                            e.type,
                            e.busIndex,
                            static_cast<Steinberg::int32>(e.flags),
                            e.ppqPosition,
                            0,
                            0,
                            0.0f,
                            0,
                            0,
                            0.0f};
                // The note data share a union in Event, so the type decides which member may be
                // read.
                if (e.type == Steinberg::Vst::Event::kNoteOnEvent)
                    f = {f.frame,         f.type,           f.bus,          f.flags,
                         f.ppq,           e.noteOn.channel, e.noteOn.pitch, e.noteOn.velocity,
                         e.noteOn.length, e.noteOn.noteId,  e.noteOn.tuning};
                else if (e.type == Steinberg::Vst::Event::kNoteOffEvent)
                    f = {f.frame,
                         f.type,
                         f.bus,
                         f.flags,
                         f.ppq,
                         e.noteOff.channel,
                         e.noteOff.pitch,
                         e.noteOff.velocity,
                         0,
                         e.noteOff.noteId,
                         e.noteOff.tuning};
                record_.events.push_back(f);
            }
        }
        // Fills one channel completely before the next, so a sound function is asked for the same
        // frames again for each channel and should depend on its arguments only.
        for (int c = 0; data.outputs && c < data.outputs[0].numChannels; ++c)
            for (Steinberg::int32 i = 0; i < data.numSamples; ++i)
                data.outputs[0].channelBuffers32[c][i] = record_.sound(rendered_ + i, c);
        // Moves on only after events and sound have used the block's start.
        rendered_ += data.numSamples;
        // A scripted process failure comes in the middle of the render: with blocks of 512, the
        // 39th ends at 19968 and passes, the 40th ends at 20480 and fails. That block is still
        // recorded and filled.
        return record_.fail == "process" && rendered_ > 20000 ? Steinberg::kResultFalse
                                                              : Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API getTailSamples() override { return 0; }

private:
    // Logs before judging, so a failed call is also in calls. The comparison takes the whole text,
    // arguments included: "setActive 1" fails activation and leaves "setActive 0" working.
    Steinberg::tresult step(const std::string& call) {
        record_.calls.push_back(call);
        return record_.fail == call ? Steinberg::kResultFalse : Steinberg::kResultOk;
    }

    FakeRecord& record_;
    // Starts at 1, the reference that createInstance hands to its caller.
    Steinberg::uint32 refs_ = 1;
    std::int64_t rendered_ = 0;
};

// Offers a single class and makes a new FakeSynth on each successful createInstance, all sharing
// one record.
class FakeFactory final : public Steinberg::IPluginFactory {
public:
    explicit FakeFactory(FakeRecord& record) : record_(record) {}
    virtual ~FakeFactory() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // The factory is not reference counted: release never deletes it, so whoever declared it
    // decides its lifetime.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo*) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::int32 PLUGIN_API countClasses() override { return 1; }
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override {
        if (index != 0 || record_.fail == "getClassInfo") return Steinberg::kResultFalse;
        // Only the class id is filled in; the other fields of info keep what the caller had in
        // them.
        std::memcpy(info->cid, kClassId, sizeof kClassId);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString wanted,
                                                 void** obj) override {
        *obj = nullptr;
        // Both ids are 16 raw bytes despite their string type, so they are compared by length and
        // not as text. Only IComponent can be asked for; the processor is then reached through
        // queryInterface.
        if (record_.fail == "createInstance" || std::memcmp(cid, kClassId, sizeof kClassId) != 0 ||
            !Steinberg::FUnknownPrivate::iidEqual(wanted, Steinberg::Vst::IComponent::iid))
            return Steinberg::kResultFalse;
        *obj = static_cast<Steinberg::Vst::IComponent*>(new FakeSynth(record_));
        return Steinberg::kResultOk;
    }

    static constexpr Steinberg::TUID kClassId = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

private:
    FakeRecord& record_;
};

} // namespace velmorant::test
