// Loads the built bundle with dlopen and drives it as a host does, through the module's own
// exports only: factory and class information, one object with every interface, initialize,
// buses, the parameter table, MIDI mapping, latency, processing, terminate and release.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "model/host_parameters.h"
#include "tests/host/component_handler.h"
#include "tests/host/host_application.h"
#include "tests/host/module_loader.h"
#include "tests/host/process_block.h"
#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/processor.h"
#include "vst3/ustring.h"
#include "vst3/view.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using velmorant::test::HostApplication;
using velmorant::test::LoadedModule;
using velmorant::test::ProcessBlock;
using velmorant::test::RecordingComponentHandler;

// The class id's 16 bytes as a host reads them.
constexpr unsigned char kClassIdBytes[16] = {0x5A, 0x41, 0xA6, 0xE1, 0x2C, 0x4B, 0x4D, 0x10,
                                             0x9E, 0x7F, 0x3B, 0x21, 0x0A, 0x5C, 0x6D, 0x88};

// Turns each UTF-16 unit into one char, which is enough for the ASCII texts expected in these
// tests. A null pointer reads as an empty string.
std::string narrow(const char16* text) {
    std::string out;
    for (; text && *text; ++text) out += char(*text);
    return out;
}

template <class I> I* query(FUnknown* object) {
    void* face = nullptr;
    if (object->queryInterface(I::iid, &face) != kResultOk) return nullptr;
    return static_cast<I*>(face);
}

// Loads the module for each test and holds one reference to its factory. TearDown expects that
// reference to be the last, so a test that forgets to release a factory it queried fails there.
// The module member is destroyed after TearDown, so the library is unloaded only once the factory
// has been let go.
class ModuleHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.ok()) << module.error();
        factory = module.factory();
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an assertion in SetUp failed, and then there may be
        // no factory to release.
        if (factory) {
            EXPECT_EQ(factory->release(), 0u);
        }
    }

    // Hands the caller the one reference made by the creation. A failed EXPECT doesn't end the
    // test, so callers check the pointer themselves; it starts as null and stays so if the factory
    // writes nothing.
    IComponent* create_component() {
        void* object = nullptr;
        EXPECT_EQ(
            factory->createInstance(reinterpret_cast<const char*>(kClassIdBytes), IComponent::iid, &object),
            kResultOk);
        return static_cast<IComponent*>(object);
    }

    LoadedModule module{VELMORANT_MODULE_PATH};
    IPluginFactory* factory = nullptr;
};

TEST_F(ModuleHost, ExportsOnlyTheThreeEntryPoints) {
    EXPECT_NE(module.symbol("GetPluginFactory"), nullptr);
    EXPECT_NE(module.symbol("ModuleEntry"), nullptr);
    EXPECT_NE(module.symbol("ModuleExit"), nullptr);
    // These two names must not be found: a symbol visible here would be one more than the three
    // entry points a host needs.
    EXPECT_EQ(module.symbol("InitModule"), nullptr);
    EXPECT_EQ(module.symbol("gPluginFactory"), nullptr);
}

// The loader has already entered once, so the count starts at 1. The entry makes it 2, the two
// exits bring it to 0, and the third exit has nothing left to undo. The last entry sets it back to
// 1 for the loader's destructor, which calls ModuleExit once more.
TEST_F(ModuleHost, ModuleEntryAndExitNest) {
    auto entry = reinterpret_cast<bool (*)(void*)>(module.symbol("ModuleEntry"));
    auto exit = reinterpret_cast<bool (*)()>(module.symbol("ModuleExit"));
    EXPECT_TRUE(entry(nullptr));
    EXPECT_TRUE(exit());
    EXPECT_TRUE(exit());
    EXPECT_FALSE(exit()) << "an exit without an entry is refused";
    EXPECT_TRUE(entry(nullptr)); // the loader's own exit follows
}

// Reads the same class through three generations of the factory interface and expects the same id,
// name and categories wherever they are given. A change of version or category has to be made for
// both the narrow and the wide form.
TEST_F(ModuleHost, FactoryDescribesOneInstrumentClass) {
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "VELMORANT");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, 16);

    ASSERT_EQ(factory->countClasses(), 1);
    PClassInfo ci;
    ASSERT_EQ(factory->getClassInfo(0, &ci), kResultOk);
    EXPECT_EQ(std::memcmp(ci.cid, kClassIdBytes, 16), 0);
    EXPECT_EQ(ci.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(ci.category, "Audio Module Class");
    EXPECT_STREQ(ci.name, "VELMORANT");
    // Index 1 is the first one past the single class and must be refused.
    EXPECT_NE(factory->getClassInfo(1, &ci), kResultOk);

    auto* factory2 = query<IPluginFactory2>(factory);
    ASSERT_NE(factory2, nullptr);
    PClassInfo2 ci2;
    ASSERT_EQ(factory2->getClassInfo2(0, &ci2), kResultOk);
    EXPECT_EQ(std::memcmp(ci2.cid, kClassIdBytes, 16), 0);
    EXPECT_EQ(ci2.classFlags, 1u);
    EXPECT_STREQ(ci2.subCategories, "Instrument|Synth");
    EXPECT_STREQ(ci2.vendor, "");
    EXPECT_STREQ(ci2.version, "0.4.1");
    EXPECT_STREQ(ci2.sdkVersion, "VST 3.8.1");
    // Each query added a reference to the one factory; without this release TearDown would not see
    // the count reach 0.
    factory2->release();

    auto* factory3 = query<IPluginFactory3>(factory);
    ASSERT_NE(factory3, nullptr);
    PClassInfoW ciw;
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &ciw), kResultOk);
    EXPECT_EQ(std::memcmp(ciw.cid, kClassIdBytes, 16), 0);
    EXPECT_EQ(ciw.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(ciw.category, "Audio Module Class");
    EXPECT_EQ(narrow(ciw.name), "VELMORANT");
    EXPECT_EQ(ciw.classFlags, 1u);
    EXPECT_STREQ(ciw.subCategories, "Instrument|Synth");
    EXPECT_EQ(narrow(ciw.vendor), "");
    EXPECT_EQ(narrow(ciw.version), "0.4.1");
    EXPECT_EQ(narrow(ciw.sdkVersion), "VST 3.8.1");
    factory3->release();
}

// SetUp holds the first reference and this call takes the second, so the release here must return
// 1, and TearDown's release then returns 0.
TEST_F(ModuleHost, SecondFactoryCallAddsAReferenceToTheSameFactory) {
    IPluginFactory* again = module.factory();
    EXPECT_EQ(again, factory);
    EXPECT_EQ(again->countClasses(), 1);
    EXPECT_EQ(again->release(), 1u);
}

TEST_F(ModuleHost, UnknownClassOrInterfaceGivesNoObject) {
    const unsigned char other[16] = {1, 2, 3};
    // The pointer starts out as its own address, anything but null, so a null afterwards proves
    // that the factory cleared it on failure.
    void* object = &object;
    EXPECT_EQ(factory->createInstance(reinterpret_cast<const char*>(other), IComponent::iid, &object),
              kNoInterface);
    EXPECT_EQ(object, nullptr);
    object = &object;
    // The class is known this time, but its object has no view interface; views come from the
    // controller's createView instead.
    EXPECT_EQ(factory->createInstance(reinterpret_cast<const char*>(kClassIdBytes), IPlugView::iid, &object),
              kNoInterface);
    EXPECT_EQ(object, nullptr);
}

// Checks the two rules of a COM-like object: a query for FUnknown gives the same pointer from
// whichever face it is asked, and references taken through one face can be released through
// another.
TEST_F(ModuleHost, EveryInterfaceIsAFaceOfOneObjectWithOneCount) {
    IComponent* component = create_component();
    ASSERT_NE(component, nullptr);

    void* identity = nullptr;
    ASSERT_EQ(component->queryInterface(FUnknown::iid, &identity), kResultOk);
    auto* unknown = static_cast<FUnknown*>(identity);

    std::vector<FUnknown*> faces;
    const FUID* ids[] = {&IComponent::iid,      &IAudioProcessor::iid,  &IProcessContextRequirements::iid,
                         &IEditController::iid, &IEditController2::iid, &IMidiMapping::iid,
                         &IUnitInfo::iid,       &IConnectionPoint::iid, &IPluginBase::iid};
    for (const FUID* id : ids) {
        void* face = nullptr;
        ASSERT_EQ(component->queryInterface(*id, &face), kResultOk);
        ASSERT_NE(face, nullptr);
        // The void pointer may be read as FUnknown because each of these interfaces derives from
        // it and begins with its methods.
        faces.push_back(static_cast<FUnknown*>(face));
        void* back = nullptr;
        ASSERT_EQ(static_cast<FUnknown*>(face)->queryInterface(FUnknown::iid, &back), kResultOk);
        EXPECT_EQ(back, identity) << "every face leads back to the same object";
        static_cast<FUnknown*>(back)->release();
    }
    void* none = &none;
    EXPECT_EQ(component->queryInterface(IPlugView::iid, &none), kNoInterface);
    EXPECT_EQ(none, nullptr);

    // creation + identity + nine faces
    uint32 count = faces.back()->addRef();
    // One from the creation, one for the identity, nine for the faces and one from the addRef make
    // 12. The release through the first face gives 11, the nine in the loop leave 2, and the
    // identity and the component take the last two.
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(faces.front()->release(), 11u);
    for (FUnknown* face : faces) face->release();
    EXPECT_EQ(unknown->release(), 1u);
    EXPECT_EQ(component->release(), 0u);
}

// What a host should read for one parameter. The plain limits are what the normalized values 0 and
// 1 convert to, and entries holds the texts of a list in step order, empty where no text is
// checked.
struct ParameterRow {
    ParamID id;
    const char* title;
    const char* units;
    int32 flags;
    int32 steps;
    double default_normalized;
    double min_plain;
    double max_plain;
    std::vector<std::string> entries;
};

// The rows stand in the order the controller lists them, not by id: id 25 is at index 3, before id
// 24. Tempo's default of 80/260 is 120 BPM counted linearly from 40 to 300. The plain range need
// not be in the unit shown, as Master is labelled dB but runs from 0 to 1. A new row also changes
// the literal 21 used in the tests below.
const std::vector<ParameterRow>& expected_parameters() {
    static const std::vector<ParameterRow> rows = {
        {0, "Preset", "", 9, 0, 0.0, 0, 0, {"Init"}},
        {1, "Master", "dB", 1, 0, 0.8, 0, 1, {}},
        {2, "Tempo", "BPM", 1, 0, 80.0 / 260.0, 40, 300, {}},
        {25, "Envelope Override On", "", 1, 1, 0.0, 0, 1, {}},
        {26, "Envelope Override Restart", "", 1, 1, 0.0, 0, 1, {}},
        {24, "Envelope Override", "bt", 1, 0, 0.0, 0, 4, {}},
        {10, "Space Amount", "%", 1, 0, 0.35, 0, 100, {}},
        {11, "Side Low Cut", "Hz", 1, 0, 0.75, 0, 400, {}},
        {13, "Dry/Wet", "%", 1, 0, 1.0, 0, 1, {}},
        {12, "Clip Colour (unused)", "", 1, 0, 0.0, 0, 3, {}},
        {15, "Master Pitch", "st", 1, 0, 0.5, -24, 24, {}},
        {27, "Pitch Bend", "st", 1, 0, 0.5, -2, 2, {}},
        {16, "Key Mapped Pitch", "", 1, 1, 1.0, 0, 1, {}},
        {23, "Key Tracking Glide", "ms", 1, 0, 0.0, 0, 1000, {}},
        {28, "Key Tracking Legato", "", 1, 1, 0.0, 0, 1, {}},
        {17, "Pitch Algorithm (legacy)", "", 9, 1, 0.0, 0, 1, {"Granular", "Phase vocoder"}},
        {18, "Pitch Algorithm", "", 9, 2, 0.0, 0, 2, {"Granular", "Phase vocoder", "Signalsmith"}},
        {19, "Master Pitch Grain", "ms", 1, 0, 1.0, 10, 40, {}},
        {20, "Master Pitch Phase Lock", "", 1, 1, 1.0, 0, 1, {}},
        {21, "Master Pitch Tonality", "Hz", 1, 0, 0.0, 0, 20000, {}},
        {22, "Master Pitch Formants", "st", 1, 0, 0.5, -12, 12, {}},
    };
    return rows;
}

// Adds an initialized component to the loaded module and holds three references to the one object:
// the creation's and one for each queried face. A test may terminate the component itself, but
// must initialize it again before it ends, since TearDown expects terminate to succeed.
class InitializedSynth : public ModuleHost {
protected:
    void SetUp() override {
        ModuleHost::SetUp();
        component = create_component();
        ASSERT_NE(component, nullptr);
        processor = query<IAudioProcessor>(component);
        controller = query<IEditController>(component);
        ASSERT_NE(processor, nullptr);
        ASSERT_NE(controller, nullptr);
        ASSERT_EQ(component->initialize(&host), kResultOk);
    }
    void TearDown() override {
        if (component) {
            EXPECT_EQ(component->terminate(), kResultOk);
            // Checked while the object is still alive, so it is terminate that must drop the
            // context and not the object's destruction.
            EXPECT_EQ(host.held(), 0) << "terminate releases the host context";
            controller->release();
            processor->release();
            EXPECT_EQ(component->release(), 0u);
        }
        // Comes last because the base class expects its factory reference to be the only one left.
        ModuleHost::TearDown();
    }

    HostApplication host;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
};

TEST_F(InitializedSynth, KeepsTheHostContextUntilTerminate) {
    // The test takes no reference of its own, so a count above 0 comes from the plug-in.
    EXPECT_GT(host.held(), 0);
}

TEST_F(InitializedSynth, HasOneEventInputAndOneStereoOutput) {
    EXPECT_EQ(component->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(component->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(component->getBusCount(kEvent, kOutput), 0);

    BusInfo bus{};
    ASSERT_EQ(component->getBusInfo(kEvent, kInput, 0, bus), kResultTrue);
    EXPECT_EQ(bus.mediaType, kEvent);
    EXPECT_EQ(bus.direction, kInput);
    EXPECT_EQ(narrow(bus.name), "Note In");
    EXPECT_EQ(bus.channelCount, 16);
    EXPECT_EQ(bus.busType, kMain);
    EXPECT_EQ(bus.flags, uint32(BusInfo::kDefaultActive));

    ASSERT_EQ(component->getBusInfo(kAudio, kOutput, 0, bus), kResultTrue);
    EXPECT_EQ(bus.mediaType, kAudio);
    EXPECT_EQ(bus.direction, kOutput);
    EXPECT_EQ(narrow(bus.name), "Stereo Out");
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(bus.busType, kMain);
    EXPECT_EQ(bus.flags, uint32(BusInfo::kDefaultActive));

    // With one output bus, index 1 is the first invalid one; with no audio input, even index 0 is.
    EXPECT_EQ(component->getBusInfo(kAudio, kOutput, 1, bus), kInvalidArgument);
    EXPECT_EQ(component->getBusInfo(kAudio, kInput, 0, bus), kInvalidArgument);

    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(processor->getBusArrangement(kOutput, 0, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    // The null input list goes with a count of 0. One stereo output is accepted, while two are
    // refused because there is only one bus.
    EXPECT_EQ(processor->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
    SpeakerArrangement two[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    EXPECT_EQ(processor->setBusArrangements(nullptr, 0, two, 2), kResultFalse);
    EXPECT_EQ(component->activateBus(kEvent, kInput, 0, true), kResultTrue);
    EXPECT_EQ(component->activateBus(kAudio, kOutput, 0, true), kResultTrue);
    EXPECT_EQ(component->activateBus(kAudio, kOutput, 3, true), kInvalidArgument);

    TUID controller_id{};
    EXPECT_EQ(component->getControllerClassId(controller_id), kNotImplemented) << "the host uses this object";
}

TEST_F(InitializedSynth, RegistersTheTwentyOneParameters) {
    const std::vector<ParameterRow>& rows = expected_parameters();
    ASSERT_EQ(controller->getParameterCount(), int32(rows.size()));
    for (int32 i = 0; i < int32(rows.size()); ++i) {
        const ParameterRow& row = rows[size_t(i)];
        SCOPED_TRACE(row.title);
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultTrue);
        EXPECT_EQ(info.id, row.id);
        EXPECT_EQ(narrow(info.title), row.title);
        EXPECT_EQ(narrow(info.shortTitle), "");
        EXPECT_EQ(narrow(info.units), row.units);
        EXPECT_EQ(info.flags, row.flags);
        EXPECT_EQ(info.stepCount, row.steps);
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_NEAR(info.defaultNormalizedValue, row.default_normalized, 1e-12);
        // Nothing has changed a value since initialize, so the current value must equal the
        // default.
        EXPECT_NEAR(controller->getParamNormalized(row.id), row.default_normalized, 1e-12);
        EXPECT_NEAR(controller->normalizedParamToPlain(row.id, 0.0), row.min_plain, 1e-9);
        // Plain values go up to 20000, where neighbouring doubles are about 4e-12 apart, so the
        // tolerance is wider than for normalized values.
        EXPECT_NEAR(controller->normalizedParamToPlain(row.id, 1.0), row.max_plain, 1e-9);
        for (size_t entry = 0; entry < row.entries.size(); ++entry) {
            String128 text{};
            // Spreads the entries evenly over 0 to 1: with 2 steps the three pitch algorithms lie
            // at 0, 0.5 and 1. Preset has one entry and 0 steps, so it is read at 0.0 and the
            // division is avoided.
            double normalized = row.steps > 0 ? double(entry) / row.steps : 0.0;
            ASSERT_EQ(controller->getParamStringByValue(row.id, normalized, text), kResultTrue);
            EXPECT_EQ(narrow(text), row.entries[entry]);
        }
    }
    ParameterInfo info{};
    EXPECT_EQ(controller->getParameterInfo(21, info), kResultFalse);
}

// Pitch bend must lead to parameter 27 on whichever channel is tried, here 0, 9 and 15, but only
// on bus 0; the other controllers are refused.
TEST_F(InitializedSynth, MapsPitchBendOnTheFirstBusOnly) {
    auto* mapping = query<IMidiMapping>(component);
    ASSERT_NE(mapping, nullptr);
    struct Case {
        int32 bus;
        int16 channel;
        CtrlNumber controller;
        tresult result;
    };
    const Case cases[] = {
        {0, 0, kPitchBend, kResultTrue},     {0, 9, kPitchBend, kResultTrue},
        {0, 15, kPitchBend, kResultTrue},    {1, 0, kPitchBend, kResultFalse},
        {0, 0, kCtrlModWheel, kResultFalse}, {0, 0, kAfterTouch, kResultFalse},
    };
    for (const Case& c : cases) {
        // No parameter has the id 999, so finding 27 shows that the call wrote it.
        ParamID id = 999;
        EXPECT_EQ(mapping->getMidiControllerAssignment(c.bus, c.channel, c.controller, id), c.result)
            << "bus " << c.bus << " controller " << c.controller;
        if (c.result == kResultTrue) {
            EXPECT_EQ(id, 27u);
        }
    }
    mapping->release();
}

TEST_F(InitializedSynth, ReportsLatencyAndContextNeeds) {
    // Asked before setupProcessing, so the value must be known from initialize on; the next test
    // expects the same 4096 after a setup at 48 kHz.
    EXPECT_EQ(processor->getLatencySamples(), 4096u);
    auto* needs = query<IProcessContextRequirements>(component);
    ASSERT_NE(needs, nullptr);
    EXPECT_EQ(needs->getProcessContextRequirements(), 0x4CCu);
    needs->release();
    EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultFalse);
}

// Follows a host's order: setup, activate, start processing, process, then stop and deactivate in
// reverse. The eight blocks hold 7 × 512 + 100 = 3684 samples, fewer than the 4096 of reported
// latency, so silence is demanded only within that span.
TEST_F(InitializedSynth, ProcessesNoteBlocksIntoSilence) {
    RecordingComponentHandler handler;
    ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);
    EXPECT_GT(handler.held(), 0) << "the controller keeps the handler";

    ProcessSetup doubles{kRealtime, kSample64, 512, 48000.0};
    // The refused 64-bit setup must not get in the way of the valid one that follows.
    EXPECT_EQ(processor->setupProcessing(doubles), kResultFalse);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    EXPECT_EQ(processor->getLatencySamples(), 4096u);
    ASSERT_EQ(component->setActive(true), kResultOk);
    ASSERT_EQ(processor->setProcessing(true), kResultOk);

    ProcessBlock block(512);
    block.transport(true, 120.0);
    for (int i = 0; i < 8; ++i) {
        // Block 3 is shorter than the 512 samples announced in the setup, which is a maximum and
        // not a fixed size.
        block.next_block(i == 3 ? 100 : 512);
        if (i == 1) block.note_on(0, 60, 0.9f).note_on(17, 64, 0.5f, 3);
        if (i == 2)
            block.parameter(velmorant::ui::kParamMaster, 0, 0.5)
                .parameter(velmorant::ui::kParamPitchBend, 10, 0.75);
        if (i == 5) block.note_off(200, 60).note_off(201, 64, 0.0f, 3);
        ASSERT_EQ(processor->process(block.data()), kResultOk) << "block " << i;
        EXPECT_TRUE(block.fully_written()) << "block " << i;
        EXPECT_EQ(block.peak(), 0.0f) << "block " << i;
    }
    block.next_block(0);
    EXPECT_EQ(processor->process(block.data()), kResultOk) << "a parameter flush without audio";

    EXPECT_EQ(processor->setProcessing(false), kResultOk);
    EXPECT_EQ(component->setActive(false), kResultOk);
    // Parameter changes that arrive through process came from the host, so they must not be
    // reported back to it.
    EXPECT_TRUE(handler.calls().empty());
    // The handler is local to this test and is gone before TearDown runs, so its reference has to
    // be dropped here.
    EXPECT_EQ(component->terminate(), kResultOk);
    EXPECT_EQ(handler.held(), 0) << "terminate drops the handler";
    EXPECT_EQ(controller->getParameterCount(), 0);
    EXPECT_EQ(component->getBusCount(kAudio, kOutput), 0);
    // Leaves the component initialized and holding the host context again, as TearDown expects to
    // find it.
    EXPECT_EQ(component->initialize(&host), kResultOk) << "initialize after terminate works again";
    EXPECT_EQ(controller->getParameterCount(), 21);
}

// Uses the plain fixture because InitializedSynth would already have initialized the component
// with a context.
TEST_F(ModuleHost, InitializesWithoutAHostContext) {
    IComponent* component = create_component();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->initialize(nullptr), kResultOk);
    EXPECT_EQ(component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(component->terminate(), kResultOk);
    EXPECT_EQ(component->release(), 0u);
}

} // namespace

// A host opening the editor: it asks the controller for the view by name, queries the view's
// interface and lets go of both references.
TEST_F(InitializedSynth, CreatesAnEditorViewByName) {
    // Only the name "editor" gives a view; null and other names are refused with a null pointer.
    EXPECT_EQ(controller->createView(nullptr), nullptr);
    EXPECT_EQ(controller->createView("other"), nullptr);
    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    IPlugView* face = query<IPlugView>(view);
    ASSERT_EQ(face, view);
    ViewRect size;
    // The size is asked before the view has a parent, as a host needs it to make the window.
    EXPECT_EQ(face->getSize(&size), kResultOk);
    EXPECT_GT(size.getWidth(), 0);
    // createView gave one reference and the query a second, so the releases return 1 and then 0.
    EXPECT_EQ(face->release(), 1u);
    EXPECT_EQ(view->release(), 0u);
}
