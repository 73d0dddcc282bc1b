// The one-object component: buses and their activation, arrangements, sample sizes, the stored
// setup, and terminate clearing what initialize built.
#include <gtest/gtest.h>

#include "vst3/single_component_effect.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Drives one effect with a mono side input, a stereo output, an event input and one automatable
// parameter, and checks what it answers to the calls a host makes. The fixture builds and
// initializes a new effect for each test and releases it afterwards, so bus activation,
// arrangements and parameter values changed in one test don't reach the next. Buses and the
// parameter are added on top of a successful base initialize, and two small accessors open the bus
// lists and the stored setup to the tests.
class TwoBusEffect : public SingleComponentEffect {
public:
    tresult PLUGIN_API initialize(FUnknown* context) override {
        tresult result = SingleComponentEffect::initialize(context);
        // A refused base initialize is passed on before anything is added, so this class leaves no
        // half-built bus list behind.
        if (result != kResultOk) return result;
        addEventInput(u"Notes", 16);
        // The trailing 0 is the bus flags: this input reports flags 0, while the event input
        // above, added without flags, reports kDefaultActive.
        addAudioInput(u"Side", SpeakerArr::kMono, kAux, 0);
        addAudioOutput(u"Out", SpeakerArr::kStereo);
        // Step count 0 makes the parameter continuous, 0.5 is its normalized default and the last
        // argument is its id. The tests use id 4 as the known one and 5 as the unknown one.
        parameters.addParameter(u"Gain", nullptr, 0, 0.5, ParameterInfo::kCanAutomate, 4);
        processContextRequirements.needTempo().needTransportState();
        return kResultOk;
    }
    Bus* bus(MediaType type, BusDirection dir, int index) {
        // Nothing is checked here: type, direction and index must name a bus that initialize
        // added. The pointer is borrowed from the list, so don't keep it past terminate.
        return (*getBusList(type, dir))[size_t(index)].get();
    }
    const ProcessSetup& setup() const { return processSetup; }
};

class Effect : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(effect->initialize(nullptr), kResultOk); }
    // The fixture holds the one reference from new. A count other than 0 here means a test took a
    // reference and didn't give it back.
    void TearDown() override { EXPECT_EQ(effect->release(), 0u); }
    TwoBusEffect* effect = new TwoBusEffect();
};

TEST_F(Effect, BusesStartInactiveAndActivateByIndex) {
    EXPECT_FALSE(effect->bus(kEvent, kInput, 0)->isActive());
    EXPECT_EQ(effect->activateBus(kEvent, kInput, 0, true), kResultTrue);
    EXPECT_TRUE(effect->bus(kEvent, kInput, 0)->isActive());
    EXPECT_EQ(effect->activateBus(kEvent, kInput, 0, false), kResultTrue);
    EXPECT_FALSE(effect->bus(kEvent, kInput, 0)->isActive());
    // The one event input has index 0, so 1 is just past the end. The next two lines cover a
    // negative index and a media type that doesn't exist.
    EXPECT_EQ(effect->activateBus(kEvent, kInput, 1, true), kInvalidArgument);
    EXPECT_EQ(effect->activateBus(kAudio, kOutput, -1, true), kInvalidArgument);
    EXPECT_EQ(effect->activateBus(7, kOutput, 0, true), kInvalidArgument);
}

TEST_F(Effect, BusInfoCarriesTypeDirectionAndChannels) {
    BusInfo info{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kInput, 0, info), kResultTrue);
    EXPECT_EQ(info.mediaType, kAudio);
    EXPECT_EQ(info.direction, kInput);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(info.busType, kAux);
    EXPECT_EQ(info.flags, 0u);
    ASSERT_EQ(effect->getBusInfo(kEvent, kInput, 0, info), kResultTrue);
    // For an event bus the count is the 16 passed to addEventInput; for the audio input above it
    // follows from the mono arrangement.
    EXPECT_EQ(info.channelCount, 16);
    EXPECT_EQ(info.flags, uint32(BusInfo::kDefaultActive));
}

TEST_F(Effect, ArrangementsAreCheckedAgainstTheBusCount) {
    SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
    // Both buses change from what initialize declared, mono to stereo and stereo to mono, so the
    // reads below can't pass on the initial values.
    EXPECT_EQ(effect->setBusArrangements(&stereo, 1, &mono, 1), kResultTrue);
    SpeakerArrangement arr = 0;
    ASSERT_EQ(effect->getBusArrangement(kInput, 0, arr), kResultTrue);
    EXPECT_EQ(arr, SpeakerArr::kStereo);
    ASSERT_EQ(effect->getBusArrangement(kOutput, 0, arr), kResultTrue);
    EXPECT_EQ(arr, SpeakerArr::kMono);
    SpeakerArrangement two[2] = {stereo, stereo};
    // Two arrangements for one input is a well-formed request that can't be met, so it gives
    // kResultFalse. A negative count is malformed and gives kInvalidArgument.
    EXPECT_EQ(effect->setBusArrangements(two, 2, &stereo, 1), kResultFalse);
    EXPECT_EQ(effect->setBusArrangements(nullptr, -1, &stereo, 1), kInvalidArgument);
    EXPECT_EQ(effect->getBusArrangement(kOutput, 1, arr), kInvalidArgument);
}

TEST_F(Effect, AcceptsOnlyThirtyTwoBitSamplesAndKeepsTheSetup) {
    EXPECT_EQ(effect->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultFalse);
    ProcessSetup doubles{kRealtime, kSample64, 256, 96000.0};
    // A refused setup must leave the stored one untouched. The same rate is accepted below with
    // 32-bit samples, so the 96000 found there comes from the second call.
    EXPECT_EQ(effect->setupProcessing(doubles), kResultFalse);
    EXPECT_NE(effect->setup().sampleRate, 96000.0);
    ProcessSetup floats{kOffline, kSample32, 256, 96000.0};
    EXPECT_EQ(effect->setupProcessing(floats), kResultOk);
    EXPECT_EQ(effect->setup().sampleRate, 96000.0);
    EXPECT_EQ(effect->setup().maxSamplesPerBlock, 256);
    EXPECT_EQ(effect->setup().processMode, kOffline);
}

TEST_F(Effect, NamesNoControllerClassAndReportsItsContextNeeds) {
    TUID id{};
    // Component and controller are the same object, so there is no second class for a host to
    // create.
    EXPECT_EQ(effect->getControllerClassId(id), kNotImplemented);
    EXPECT_EQ(
        effect->getProcessContextRequirements(),
        uint32(IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTransportState));
}

TEST_F(Effect, TerminateClearsBusesAndParametersAndAllowsANewStart) {
    EXPECT_EQ(effect->getParameterCount(), 1);
    EXPECT_EQ(effect->initialize(nullptr), kResultOk) << "no context was kept, so nothing is refused";
    EXPECT_EQ(effect->terminate(), kResultOk);
    // One terminate empties the lists even after two initialize calls. If buses stayed, the next
    // initialize would append to them and the output count would not be 1.
    EXPECT_EQ(effect->getParameterCount(), 0);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 0);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(effect->initialize(nullptr), kResultOk);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 1);
}

TEST_F(Effect, ParameterQueriesGoThroughTheContainer) {
    EXPECT_DOUBLE_EQ(effect->getParamNormalized(4), 0.5);
    EXPECT_EQ(effect->setParamNormalized(4, 0.25), kResultTrue);
    EXPECT_DOUBLE_EQ(effect->getParamNormalized(4), 0.25);
    // No parameter has id 5: setting it and formatting it both fail, while the conversion hands
    // its input back.
    EXPECT_EQ(effect->setParamNormalized(5, 0.25), kResultFalse);
    EXPECT_DOUBLE_EQ(effect->normalizedParamToPlain(5, 0.3), 0.3) << "unknown ids pass through";
    String128 text{};
    EXPECT_EQ(effect->getParamStringByValue(5, 0.3, text), kResultFalse);
}

} // namespace
