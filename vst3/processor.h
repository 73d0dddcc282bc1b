// The audio processor face: bus arrangements, processing setup, the per-block ProcessData with its
// transport context and parameter changes, and the context requirements (ABI).
#pragma once

#include "vst3/events.h"
#include "vst3/vst_types.h"

namespace Steinberg::Vst {

// The fields cross the binary boundary to the host, so their order and types are fixed here and in
// the other plain structs below.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    // The two pointers share storage, so clearing one of them clears the union.
    AudioBusBuffers() : numChannels(0), silenceFlags(0), channelBuffers64(nullptr) {}

    int32 numChannels;
    // One bit per channel, channel 0 in the lowest: a stereo bus with both channels silent has the
    // value 3.
    uint64 silenceFlags;
    // ProcessData::symbolicSampleSize tells which member is in use; reading the other would treat
    // samples as the wrong width.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct Chord {
    // The low 12 bits hold one bit per semitone and the top 4 are reserved, so mask with
    // kChordMask before using chordMask.
    enum Masks { kChordMask = 0x0FFF, kReservedMask = 0xF000 };
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate {
    // Pull-down scales the nominal rate by 1000/1001: 30 frames with kPullDownRate mean about
    // 29.97 per second. kDropRate changes the frame numbering, not the speed.
    enum FrameRateFlags { kPullDownRate = 1 << 0, kDropRate = 1 << 1 };
    uint32 framesPerSecond;
    uint32 flags;
};

struct ProcessContext {
    // Bits 1 to 3 describe the transport, while bits from 8 up say which fields below carry data.
    // Playing with a known tempo gives 0x2 | 0x400 = 0x402.
    enum StatesAndFlags {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17,
        kChordValid = 1 << 18
    };

    // Test the matching valid bit before reading an optional field; sampleRate and
    // projectTimeSamples have no such bit. There is no constructor, so a plain local
    // ProcessContext starts with undetermined values.
    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

// The changes of one parameter within a block, as points placed by sample offset. Hosts call
// through the virtual table, so the methods of this and the other interfaces must keep their order
// and signatures.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID PLUGIN_API getParameterId() = 0;
    virtual int32 PLUGIN_API getPointCount() = 0;
    virtual tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
    static const FUID iid;

protected:
    // Protected and non-virtual, so code outside cannot delete through the interface; lifetime
    // goes through release.
    ~IParamValueQueue() = default;
};
DECLARE_CLASS_IID(IParamValueQueue, 0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA)

class IParameterChanges : public FUnknown {
public:
    virtual int32 PLUGIN_API getParameterCount() = 0;
    virtual IParamValueQueue* PLUGIN_API getParameterData(int32 index) = 0;
    // Returns the queue to add points to and reports its position through index.
    virtual IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) = 0;
    static const FUID iid;

protected:
    ~IParameterChanges() = default;
};
DECLARE_CLASS_IID(IParameterChanges, 0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D)

struct ProcessData {
    // Starts with no buses, samples, events or changes, so a block can be described by filling in
    // only what it has.
    ProcessData()
        : processMode(0), symbolicSampleSize(kSample32), numSamples(0), numInputs(0), numOutputs(0),
          inputs(nullptr), outputs(nullptr), inputParameterChanges(nullptr), outputParameterChanges(nullptr),
          inputEvents(nullptr), outputEvents(nullptr), processContext(nullptr) {}

    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    // Counts buses, not channels: a single stereo input has numInputs 1 and inputs[0].numChannels
    // 2.
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

// Setup precedes processing: arrangements and ProcessSetup are agreed first, then process is
// called once per block with at most maxSamplesPerBlock samples.
class IAudioProcessor : public FUnknown {
public:
    virtual tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 PLUGIN_API getLatencySamples() = 0;
    virtual tresult PLUGIN_API setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult PLUGIN_API setProcessing(TBool state) = 0;
    virtual tresult PLUGIN_API process(ProcessData& data) = 0;
    virtual uint32 PLUGIN_API getTailSamples() = 0;
    static const FUID iid;

protected:
    ~IAudioProcessor() = default;
};
DECLARE_CLASS_IID(IAudioProcessor, 0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D)

class IProcessContextRequirements : public FUnknown {
public:
    // These bits are numbered independently of ProcessContext::StatesAndFlags and must not be
    // mixed with them: kNeedTempo is 1 << 6 but kTempoValid is 1 << 10, and kNeedChord has the
    // same value as kSystemTimeValid.
    enum Flags {
        kNeedSystemTime = 1 << 0,
        kNeedContinousTimeSamples = 1 << 1,
        kNeedProjectTimeMusic = 1 << 2,
        kNeedBarPositionMusic = 1 << 3,
        kNeedCycleMusic = 1 << 4,
        kNeedSamplesToNextClock = 1 << 5,
        kNeedTempo = 1 << 6,
        kNeedTimeSignature = 1 << 7,
        kNeedChord = 1 << 8,
        kNeedFrameRate = 1 << 9,
        kNeedTransportState = 1 << 10
    };
    virtual uint32 PLUGIN_API getProcessContextRequirements() = 0;
    static const FUID iid;

protected:
    ~IProcessContextRequirements() = default;
};
DECLARE_CLASS_IID(IProcessContextRequirements, 0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0)

} // namespace Steinberg::Vst
