// Our VST3 declarations against an independent C statement of the same ABI: interface ids,
// result codes, constants, and the sizes and field offsets of every struct hosts and plug-ins
// exchange. A mismatch here fails silently in a real host (a refused interface, a shifted field).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/events.h"
#include "vst3/factory.h"
#include "vst3/host.h"
#include "vst3/processor.h"
#include "vst3/stream.h"
#include "vst3/view.h"

#include "travesty/audio_processor.h"
#include "travesty/base.h"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"
#include "travesty/factory.h"
#include "travesty/host.h"
#include "travesty/message.h"
#include "travesty/unit.h"
#include "travesty/view.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Turns 16 bytes into 32 upper-case digits, high half first: 0xAB gives 10 and 11, so "AB". The
// pointer must lead to at least 16 readable bytes.
std::string hex(const void* id) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // Reading through unsigned char keeps the value within 0 to 255. A signed 0x91 would widen
        // to 0xFFFFFF91, and its shifted value would index far outside digits.
        unsigned byte = static_cast<const unsigned char*>(id)[i];
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Pairs one interface id from each set of headers. The members are references, so the case looks
// at the ids themselves, not at copies.
struct IidCase {
    const char* name;
    const FUID& ours;
    const v3_tuid& theirs;
};

// Interfaces are asked for by these 16 bytes, so a single wrong digit makes a query fail. The test
// also notices a derived interface that lacks its own iid: IPluginFactory2::iid would still
// compile by finding the base's id, but would differ from the independent one.
TEST(VstAbi, EveryInterfaceIdEqualsTheIndependentOne) {
    const IidCase cases[] = {
        {"FUnknown", FUnknown::iid, v3_funknown_iid},
        {"IPluginBase", IPluginBase::iid, v3_plugin_base_iid},
        {"IPluginFactory", IPluginFactory::iid, v3_plugin_factory_iid},
        {"IPluginFactory2", IPluginFactory2::iid, v3_plugin_factory_2_iid},
        {"IPluginFactory3", IPluginFactory3::iid, v3_plugin_factory_3_iid},
        {"IComponent", IComponent::iid, v3_component_iid},
        {"IAudioProcessor", IAudioProcessor::iid, v3_audio_processor_iid},
        {"IProcessContextRequirements", IProcessContextRequirements::iid,
         v3_process_context_requirements_iid},
        {"IEditController", IEditController::iid, v3_edit_controller_iid},
        {"IMidiMapping", IMidiMapping::iid, v3_midi_mapping_iid},
        {"IUnitInfo", IUnitInfo::iid, v3_unit_information_iid},
        {"IConnectionPoint", IConnectionPoint::iid, v3_connection_point_iid},
        {"IComponentHandler", IComponentHandler::iid, v3_component_handler_iid},
        {"IComponentHandler2", IComponentHandler2::iid, v3_component_handler2_iid},
        {"IBStream", IBStream::iid, v3_bstream_iid},
        {"IParameterChanges", IParameterChanges::iid, v3_param_changes_iid},
        {"IParamValueQueue", IParamValueQueue::iid, v3_param_value_queue_iid},
        {"IEventList", IEventList::iid, v3_event_list_iid},
        {"IHostApplication", IHostApplication::iid, v3_host_application_iid},
        {"IMessage", IMessage::iid, v3_message_iid},
        {"IAttributeList", IAttributeList::iid, v3_attribute_list_iid},
        {"IPlugView", IPlugView::iid, v3_plugin_view_iid},
        {"IPlugFrame", IPlugFrame::iid, v3_plugin_frame_iid},
        {"Linux::IRunLoop", Linux::IRunLoop::iid, v3_run_loop_iid},
        {"Linux::ITimerHandler", Linux::ITimerHandler::iid, v3_timer_handler_iid},
        {"Linux::IEventHandler", Linux::IEventHandler::iid, v3_event_handler_iid},
    };
    // Comparing text rather than raw memory makes a failure print both ids in full, next to the
    // interface name.
    for (const IidCase& c : cases) EXPECT_EQ(hex(c.ours.data), hex(c.theirs)) << c.name;
}

// The sixteen bytes 01 to 10 are all different, so a swap within a word or between words shows up
// in the text. Copying the word 0x01020304 straight into memory on a little-endian machine would
// give 04030201 instead.
TEST(VstAbi, IdWordsAreStoredMostSignificantByteFirst) {
    const FUID id(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
    EXPECT_EQ(hex(id.data), "0102030405060708090A0B0C0D0E0F10");
    // Reading the first and last words back checks that the getters undo the byte order used for
    // storing.
    EXPECT_EQ(id.getLong1(), 0x01020304u);
    EXPECT_EQ(id.getLong4(), 0x0D0E0F10u);
    // A round trip through the raw bytes must give an equal id.
    EXPECT_EQ(FUID::fromTUID(id.data), id);
}

// Result codes depend on the platform in VST3, where Windows uses the COM values, so this test
// holds for a Linux build. The remaining constants cross the same boundary as plain numbers, where
// the compiler cannot notice a disagreement.
TEST(VstAbi, ResultCodesAndConstantsAreTheLinuxValues) {
    EXPECT_EQ(kNoInterface, V3_NO_INTERFACE);
    EXPECT_EQ(kResultOk, V3_OK);
    // In VST3 this is the same value as kResultOk, so both comparisons expect the same number.
    EXPECT_EQ(kResultTrue, V3_TRUE);
    EXPECT_EQ(kResultFalse, V3_FALSE);
    EXPECT_EQ(kInvalidArgument, V3_INVALID_ARG);
    EXPECT_EQ(kNotImplemented, V3_NOT_IMPLEMENTED);
    EXPECT_EQ(kInternalError, V3_INTERNAL_ERR);
    EXPECT_EQ(kNotInitialized, V3_NOT_INITIALIZED);
    EXPECT_EQ(kOutOfMemory, V3_NOMEM);

    // The two sides are enumerators of unrelated types. Casting both to int compares the numbers
    // that are really exchanged and prints them on failure.
    EXPECT_EQ(int(kAudio), int(V3_AUDIO));
    EXPECT_EQ(int(kEvent), int(V3_EVENT));
    EXPECT_EQ(int(kInput), int(V3_INPUT));
    EXPECT_EQ(int(kOutput), int(V3_OUTPUT));
    EXPECT_EQ(int(kMain), int(V3_MAIN));
    EXPECT_EQ(int(BusInfo::kDefaultActive), int(V3_DEFAULT_ACTIVE));
    EXPECT_EQ(int(kSimple), int(V3_SIMPLE));
    EXPECT_EQ(int(kRealtime), int(V3_REALTIME));
    EXPECT_EQ(int(kOffline), int(V3_OFFLINE));
    EXPECT_EQ(int(kSample32), int(V3_SAMPLE_32));
    EXPECT_EQ(int(kSample64), int(V3_SAMPLE_64));
    // An arrangement is a 64-bit mask with one bit per speaker, so stereo is left and right
    // combined. Mono has a speaker bit of its own and is not the left bit alone.
    EXPECT_EQ(SpeakerArr::kStereo, uint64(V3_SPEAKER_L | V3_SPEAKER_R));
    EXPECT_EQ(SpeakerArr::kMono, uint64(V3_SPEAKER_M));
    EXPECT_EQ(int(ParameterInfo::kCanAutomate), int(V3_PARAM_CAN_AUTOMATE));
    EXPECT_EQ(int(ParameterInfo::kIsList), int(V3_PARAM_IS_LIST));
    EXPECT_EQ(int(ParameterInfo::kIsReadOnly), int(V3_PARAM_READ_ONLY));
    EXPECT_EQ(int(ParameterInfo::kIsBypass), int(V3_PARAM_IS_BYPASS));
    EXPECT_EQ(int(kLatencyChanged), int(V3_RESTART_LATENCY_CHANGED));
    EXPECT_EQ(int(kParamValuesChanged), int(V3_RESTART_PARAM_VALUES_CHANGED));
    EXPECT_EQ(int(Event::kNoteOnEvent), int(V3_EVENT_NOTE_ON));
    EXPECT_EQ(int(Event::kNoteOffEvent), int(V3_EVENT_NOTE_OFF));
    EXPECT_EQ(int(Event::kIsLive), int(V3_EVENT_IS_LIVE));
    // These bits of the context's state tell a plug-in which fields the host has filled in.
    EXPECT_EQ(int(ProcessContext::kPlaying), int(V3_PROCESS_CTX_PLAYING));
    EXPECT_EQ(int(ProcessContext::kProjectTimeMusicValid), int(V3_PROCESS_CTX_PROJECT_TIME_VALID));
    EXPECT_EQ(int(ProcessContext::kTempoValid), int(V3_PROCESS_CTX_TEMPO_VALID));
    EXPECT_EQ(int(ProcessContext::kBarPositionValid), int(V3_PROCESS_CTX_BAR_POSITION_VALID));
    EXPECT_EQ(int(ProcessContext::kTimeSigValid), int(V3_PROCESS_CTX_TIME_SIG_VALID));
    // A separate set of bits from the validity flags above: these say what a plug-in asks for, not
    // what the host delivered. The numbering is independent, so one set cannot stand in for the
    // other.
    EXPECT_EQ(int(IProcessContextRequirements::kNeedProjectTimeMusic), int(V3_PROCESS_CTX_NEED_PROJECT_TIME));
    EXPECT_EQ(int(IProcessContextRequirements::kNeedBarPositionMusic), int(V3_PROCESS_CTX_NEED_BAR_POSITION));
    EXPECT_EQ(int(IProcessContextRequirements::kNeedTempo), int(V3_PROCESS_CTX_NEED_TEMPO));
    EXPECT_EQ(int(IProcessContextRequirements::kNeedTimeSignature), int(V3_PROCESS_CTX_NEED_TIME_SIG));
    EXPECT_EQ(int(IProcessContextRequirements::kNeedTransportState),
              int(V3_PROCESS_CTX_NEED_TRANSPORT_STATE));
    // This value and the next are compared with literals instead of names from the independent
    // header. 0x10 is bit 4, and 0x7FFFFFFF is the largest signed 32-bit number.
    EXPECT_EQ(int(PFactoryInfo::kUnicode), 0x10);
    EXPECT_EQ(int(PClassInfo::kManyInstances), 0x7FFFFFFF);
    EXPECT_EQ(int(IBStream::kIBSeekSet), int(V3_SEEK_SET));
    EXPECT_EQ(int(IBStream::kIBSeekCur), int(V3_SEEK_CUR));
    EXPECT_EQ(int(IBStream::kIBSeekEnd), int(V3_SEEK_END));
}

// Equal sizes catch a missing or additional field that changes the total, but two swapped fields
// of equal width leave the size alone, which is why offsets are compared too. The stringised name
// tells which struct failed.
#define EXPECT_SAME_SIZE(Ours, Theirs) EXPECT_EQ(sizeof(Ours), sizeof(Theirs)) << #Ours
// Field names differ between the two headers, so both are passed. On failure the message reads
// like "BusInfo::flags". EXPECT lets the test go on, so one run lists each shifted field. The
// first member of a standard-layout struct is at offset 0 and needs no such check.
#define EXPECT_SAME_FIELD(Ours, our_field, Theirs, their_field)                                              \
    EXPECT_EQ(offsetof(Ours, our_field), offsetof(Theirs, their_field)) << #Ours "::" #our_field

// These structs consist largely of fixed text buffers, so the length of one buffer decides where
// the following fields begin. The offset of url, for example, is the size of the vendor buffer
// before it.
TEST(VstAbi, FactoryStructsHaveTheSameLayout) {
    EXPECT_SAME_SIZE(PFactoryInfo, v3_factory_info);
    EXPECT_SAME_FIELD(PFactoryInfo, url, v3_factory_info, url);
    EXPECT_SAME_FIELD(PFactoryInfo, email, v3_factory_info, email);
    EXPECT_SAME_FIELD(PFactoryInfo, flags, v3_factory_info, flags);

    EXPECT_SAME_SIZE(PClassInfo, v3_class_info);
    EXPECT_SAME_FIELD(PClassInfo, cardinality, v3_class_info, cardinality);
    EXPECT_SAME_FIELD(PClassInfo, category, v3_class_info, category);
    EXPECT_SAME_FIELD(PClassInfo, name, v3_class_info, name);

    // Begins with the same fields as PClassInfo and adds more after the name, so the shared part
    // is checked again here.
    EXPECT_SAME_SIZE(PClassInfo2, v3_class_info_2);
    EXPECT_SAME_FIELD(PClassInfo2, cardinality, v3_class_info_2, cardinality);
    EXPECT_SAME_FIELD(PClassInfo2, category, v3_class_info_2, category);
    EXPECT_SAME_FIELD(PClassInfo2, name, v3_class_info_2, name);
    EXPECT_SAME_FIELD(PClassInfo2, classFlags, v3_class_info_2, class_flags);
    EXPECT_SAME_FIELD(PClassInfo2, subCategories, v3_class_info_2, sub_categories);
    EXPECT_SAME_FIELD(PClassInfo2, vendor, v3_class_info_2, vendor);
    EXPECT_SAME_FIELD(PClassInfo2, version, v3_class_info_2, version);
    EXPECT_SAME_FIELD(PClassInfo2, sdkVersion, v3_class_info_2, sdk_version);

    // The wide variant stores name, vendor and version texts as UTF-16, two bytes per unit. A name
    // of the same length therefore takes twice the space, and the fields after it lie further on
    // than in PClassInfo2.
    EXPECT_SAME_SIZE(PClassInfoW, v3_class_info_3);
    EXPECT_SAME_FIELD(PClassInfoW, cardinality, v3_class_info_3, cardinality);
    EXPECT_SAME_FIELD(PClassInfoW, category, v3_class_info_3, category);
    EXPECT_SAME_FIELD(PClassInfoW, name, v3_class_info_3, name);
    EXPECT_SAME_FIELD(PClassInfoW, classFlags, v3_class_info_3, class_flags);
    EXPECT_SAME_FIELD(PClassInfoW, subCategories, v3_class_info_3, sub_categories);
    EXPECT_SAME_FIELD(PClassInfoW, vendor, v3_class_info_3, vendor);
    EXPECT_SAME_FIELD(PClassInfoW, version, v3_class_info_3, version);
    EXPECT_SAME_FIELD(PClassInfoW, sdkVersion, v3_class_info_3, sdk_version);
}

// The caller provides the storage for these descriptions and the other side fills it in through a
// reference. A struct that is too large on the filling side would write past the caller's object.
TEST(VstAbi, ComponentAndControllerStructsHaveTheSameLayout) {
    EXPECT_SAME_SIZE(BusInfo, v3_bus_info);
    EXPECT_SAME_FIELD(BusInfo, direction, v3_bus_info, direction);
    EXPECT_SAME_FIELD(BusInfo, channelCount, v3_bus_info, channel_count);
    // The name is 128 UTF-16 units, or 256 bytes. It starts at 12, after three 32-bit fields, so
    // busType follows at 12 + 256 = 268.
    EXPECT_SAME_FIELD(BusInfo, name, v3_bus_info, bus_name);
    EXPECT_SAME_FIELD(BusInfo, busType, v3_bus_info, bus_type);
    EXPECT_SAME_FIELD(BusInfo, flags, v3_bus_info, flags);

    EXPECT_SAME_SIZE(RoutingInfo, v3_routing_info);
    EXPECT_SAME_FIELD(RoutingInfo, busIndex, v3_routing_info, bus_idx);
    EXPECT_SAME_FIELD(RoutingInfo, channel, v3_routing_info, channel);

    // After the 4-byte id come three 256-byte texts, which puts stepCount at 4 + 3 * 256 = 772.
    // The default value then falls on 776, a multiple of 8, so the double needs no padding before
    // it.
    EXPECT_SAME_SIZE(ParameterInfo, v3_param_info);
    EXPECT_SAME_FIELD(ParameterInfo, title, v3_param_info, title);
    EXPECT_SAME_FIELD(ParameterInfo, shortTitle, v3_param_info, short_title);
    EXPECT_SAME_FIELD(ParameterInfo, units, v3_param_info, units);
    EXPECT_SAME_FIELD(ParameterInfo, stepCount, v3_param_info, step_count);
    EXPECT_SAME_FIELD(ParameterInfo, defaultNormalizedValue, v3_param_info, default_normalised_value);
    EXPECT_SAME_FIELD(ParameterInfo, unitId, v3_param_info, unit_id);
    EXPECT_SAME_FIELD(ParameterInfo, flags, v3_param_info, flags);

    EXPECT_SAME_SIZE(UnitInfo, v3_unit_info);
    EXPECT_SAME_FIELD(UnitInfo, name, v3_unit_info, name);
    // Lies behind two 32-bit ids and the 256-byte name, at 8 + 256 = 264.
    EXPECT_SAME_FIELD(UnitInfo, programListId, v3_unit_info, program_list_id);
    EXPECT_SAME_SIZE(ProgramListInfo, v3_program_list_info);
    EXPECT_SAME_FIELD(ProgramListInfo, programCount, v3_program_list_info, programCount);

    EXPECT_SAME_SIZE(ViewRect, v3_view_rect);
    EXPECT_SAME_FIELD(ViewRect, bottom, v3_view_rect, bottom);
    // The array type behind the titles and names above. A different length here would shift the
    // fields after each of them.
    EXPECT_EQ(sizeof(String128), sizeof(v3_str_128));
}

// These structs are handed over for audio processing. Alignment matters as much as order:
// ProcessSetup has three 32-bit fields, 12 bytes, and the double sampleRate moves up to 16.
TEST(VstAbi, ProcessingStructsHaveTheSameLayout) {
    EXPECT_SAME_SIZE(ProcessSetup, v3_process_setup);
    EXPECT_SAME_FIELD(ProcessSetup, symbolicSampleSize, v3_process_setup, symbolic_sample_size);
    EXPECT_SAME_FIELD(ProcessSetup, maxSamplesPerBlock, v3_process_setup, max_block_size);
    EXPECT_SAME_FIELD(ProcessSetup, sampleRate, v3_process_setup, sample_rate);

    EXPECT_SAME_SIZE(AudioBusBuffers, v3_audio_bus_buffers);
    EXPECT_SAME_FIELD(AudioBusBuffers, silenceFlags, v3_audio_bus_buffers, channel_silence_bitset);
    // In VST3 the 32-bit and 64-bit channel pointers share one union, and symbolicSampleSize tells
    // which is meant. Checking both names shows that neither has moved out of it.
    EXPECT_SAME_FIELD(AudioBusBuffers, channelBuffers32, v3_audio_bus_buffers, channel_buffers_32);
    EXPECT_SAME_FIELD(AudioBusBuffers, channelBuffers64, v3_audio_bus_buffers, channel_buffers_64);

    // Five 32-bit fields take 20 bytes, and the first pointer is aligned up to 24 on a 64-bit
    // build. From there on the members are pointers of equal size, so exchanging inputs and
    // outputs would keep the size and show only in the offsets.
    EXPECT_SAME_SIZE(ProcessData, v3_process_data);
    EXPECT_SAME_FIELD(ProcessData, symbolicSampleSize, v3_process_data, symbolic_sample_size);
    EXPECT_SAME_FIELD(ProcessData, numSamples, v3_process_data, nframes);
    EXPECT_SAME_FIELD(ProcessData, numInputs, v3_process_data, num_input_buses);
    EXPECT_SAME_FIELD(ProcessData, numOutputs, v3_process_data, num_output_buses);
    EXPECT_SAME_FIELD(ProcessData, inputs, v3_process_data, inputs);
    EXPECT_SAME_FIELD(ProcessData, outputs, v3_process_data, outputs);
    EXPECT_SAME_FIELD(ProcessData, inputParameterChanges, v3_process_data, input_params);
    EXPECT_SAME_FIELD(ProcessData, outputParameterChanges, v3_process_data, output_params);
    EXPECT_SAME_FIELD(ProcessData, inputEvents, v3_process_data, input_events);
    EXPECT_SAME_FIELD(ProcessData, outputEvents, v3_process_data, output_events);
    EXPECT_SAME_FIELD(ProcessData, processContext, v3_process_data, ctx);

    // Chord and FrameRate are embedded by value in ProcessContext, so a wrong size here would also
    // move what follows them there.
    EXPECT_SAME_SIZE(Chord, v3_chord);
    EXPECT_SAME_FIELD(Chord, rootNote, v3_chord, root_note);
    EXPECT_SAME_FIELD(Chord, chordMask, v3_chord, chord_mask);
    EXPECT_SAME_SIZE(FrameRate, v3_frame_rate);
    EXPECT_SAME_FIELD(FrameRate, flags, v3_frame_rate, flags);

    // Most of this struct is a run of 8-byte times and positions. Swapping two of them changes
    // neither the size nor the other offsets, hence the check of each one by name.
    EXPECT_SAME_SIZE(ProcessContext, v3_process_context);
    EXPECT_SAME_FIELD(ProcessContext, sampleRate, v3_process_context, sample_rate);
    EXPECT_SAME_FIELD(ProcessContext, projectTimeSamples, v3_process_context, project_time_in_samples);
    EXPECT_SAME_FIELD(ProcessContext, systemTime, v3_process_context, system_time_ns);
    // The spelling is the SDK's own, and plug-in code written against the SDK uses it.
    EXPECT_SAME_FIELD(ProcessContext, continousTimeSamples, v3_process_context, continuous_time_in_samples);
    EXPECT_SAME_FIELD(ProcessContext, projectTimeMusic, v3_process_context, project_time_quarters);
    EXPECT_SAME_FIELD(ProcessContext, barPositionMusic, v3_process_context, bar_position_quarters);
    EXPECT_SAME_FIELD(ProcessContext, cycleStartMusic, v3_process_context, cycle_start_quarters);
    EXPECT_SAME_FIELD(ProcessContext, cycleEndMusic, v3_process_context, cycle_end_quarters);
    EXPECT_SAME_FIELD(ProcessContext, tempo, v3_process_context, bpm);
    EXPECT_SAME_FIELD(ProcessContext, timeSigNumerator, v3_process_context, time_sig_numerator);
    EXPECT_SAME_FIELD(ProcessContext, timeSigDenominator, v3_process_context, time_sig_denom);
    EXPECT_SAME_FIELD(ProcessContext, chord, v3_process_context, chord);
    EXPECT_SAME_FIELD(ProcessContext, smpteOffsetSubframes, v3_process_context, smpte_offset_subframes);
    EXPECT_SAME_FIELD(ProcessContext, frameRate, v3_process_context, frame_rate);
    EXPECT_SAME_FIELD(ProcessContext, samplesToNextClock, v3_process_context, samples_to_next_clock);
}

// The size of Event itself is compared in the text event test below. Here the common header fields
// and the members of its union are checked one by one.
TEST(VstAbi, EventStructsHaveTheSameLayout) {
    EXPECT_SAME_FIELD(Event, sampleOffset, v3_event, sample_offset);
    EXPECT_SAME_FIELD(Event, ppqPosition, v3_event, ppq_position);
    EXPECT_SAME_FIELD(Event, flags, v3_event, flags);
    EXPECT_SAME_FIELD(Event, type, v3_event, type);
    // Union members share one start, so this offset fixes the position of the payload for the
    // other event kinds as well.
    EXPECT_SAME_FIELD(Event, noteOn, v3_event, note_on);

    // Two 16-bit fields come first, then five... four 32-bit ones: 4 + 16 = 20 bytes, with tuning
    // at 4.
    EXPECT_SAME_SIZE(NoteOnEvent, v3_event_note_on);
    EXPECT_SAME_FIELD(NoteOnEvent, pitch, v3_event_note_on, pitch);
    EXPECT_SAME_FIELD(NoteOnEvent, tuning, v3_event_note_on, tuning);
    EXPECT_SAME_FIELD(NoteOnEvent, velocity, v3_event_note_on, velocity);
    EXPECT_SAME_FIELD(NoteOnEvent, length, v3_event_note_on, length);
    EXPECT_SAME_FIELD(NoteOnEvent, noteId, v3_event_note_on, note_id);
    // The order differs from the note-on: velocity comes at 4, noteId at 8 and tuning at 12.
    // Velocity and tuning are both floats, so a mix-up would go unnoticed by the size.
    EXPECT_SAME_SIZE(NoteOffEvent, v3_event_note_off);
    EXPECT_SAME_FIELD(NoteOffEvent, velocity, v3_event_note_off, velocity);
    EXPECT_SAME_FIELD(NoteOffEvent, noteId, v3_event_note_off, note_id);
    EXPECT_SAME_FIELD(NoteOffEvent, tuning, v3_event_note_off, tuning);
    EXPECT_SAME_SIZE(DataEvent, v3_event_data);
    EXPECT_SAME_FIELD(DataEvent, bytes, v3_event_data, bytes);
    // For this and the following events one late field is compared along with the size, which pins
    // the space taken by the fields before it.
    EXPECT_SAME_SIZE(PolyPressureEvent, v3_event_poly_pressure);
    EXPECT_SAME_FIELD(PolyPressureEvent, noteId, v3_event_poly_pressure, note_id);
    EXPECT_SAME_SIZE(NoteExpressionValueEvent, v3_event_note_expression_value);
    EXPECT_SAME_FIELD(NoteExpressionValueEvent, value, v3_event_note_expression_value, value);
    EXPECT_SAME_SIZE(ChordEvent, v3_event_chord);
    EXPECT_SAME_FIELD(ChordEvent, text, v3_event_chord, text);
    // Has one 16-bit field fewer than ChordEvent, yet its text pointer also lands on 8: the three
    // fields take 6 bytes and two bytes of padding follow.
    EXPECT_SAME_SIZE(ScaleEvent, v3_event_scale);
    EXPECT_SAME_FIELD(ScaleEvent, text, v3_event_scale, text);
    // Four single-byte fields, so value2 is at offset 3 and the size is 4.
    EXPECT_SAME_SIZE(LegacyMIDICCOutEvent, v3_event_legacy_midi_cc_out);
    EXPECT_SAME_FIELD(LegacyMIDICCOutEvent, value2, v3_event_legacy_midi_cc_out, value2);
}

// The one place where the two statements differ: the independent header leaves the type id out
// of the note-expression text event. The SDK's text event starts with it, like the value event;
// the union stays 24 bytes either way (a note-on is 20, padded to the pointer alignment).
TEST(VstAbi, TextEventKeepsItsTypeIdAndTheEventKeepsItsSize) {
    // With the 4-byte type id in front, noteId is at 4. Without it, noteId, textLen and text would
    // be at 0, 4 and 8.
    EXPECT_EQ(offsetof(NoteExpressionTextEvent, noteId), 4u);
    EXPECT_EQ(offsetof(NoteExpressionTextEvent, textLen), 8u);
    // textLen ends at 12, and the 8-byte pointer is aligned up to 16. These literals assume 64-bit
    // pointers.
    EXPECT_EQ(offsetof(NoteExpressionTextEvent, text), 16u);
    EXPECT_EQ(sizeof(NoteExpressionTextEvent), 24u);
    EXPECT_SAME_SIZE(Event, v3_event);
    // The header fields take 20 bytes, padded to 24, and the 24-byte union brings the total to 48.
    EXPECT_EQ(sizeof(Event), 48u);
}

} // namespace
