// The basic types and constants of the Steinberg::Vst namespace (ABI widths and values).
#pragma once

#include "vst3/base.h"

// Gives names to the plain numbers and strings that host and plug-in exchange. The aliases add no
// type checking: a BusType and an IoMode are both int32 and mix silently. The enums are unscoped,
// so their values convert to those aliases without a cast.
#define kVstVersionString "VST 3.8.1"
#define kVstAudioEffectClass "Audio Module Class"

namespace Steinberg::Vst {

using String128 = TChar[128];
using CString = const char8*;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using TSamples = int64;
using TQuarterNotes = double;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using NoteExpressionTypeID = uint32;
using NoteExpressionValue = double;
using CtrlNumber = int16;
using KnobMode = int32;

// Values count up from the first, so kNumMediaTypes is 2, the number of real types before it.
enum MediaTypes { kAudio = 0, kEvent, kNumMediaTypes };
enum BusDirections { kInput = 0, kOutput };
enum BusTypes { kMain = 0, kAux };
enum IoModes { kSimple = 0, kAdvanced, kOfflineProcessing };
enum ProcessModes { kRealtime = 0, kPrefetch, kOffline };
enum SymbolicSampleSizes { kSample32 = 0, kSample64 };

constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;
constexpr uint32 kNoTail = 0;
// Takes one value out of the uint32 range as a marker; compare with it before doing arithmetic on
// a tail length.
constexpr uint32 kInfiniteTail = kMaxInt32u;

namespace PlugType {
inline constexpr CString kInstrument = "Instrument";
inline constexpr CString kInstrumentSynth = "Instrument|Synth";
inline constexpr CString kFx = "Fx";
} // namespace PlugType

namespace ViewType {
inline constexpr CString kEditor = "editor";
}

namespace SpeakerArr {
constexpr SpeakerArrangement kEmpty = 0;
constexpr SpeakerArrangement kMono = 1 << 19;
constexpr SpeakerArrangement kStereo = 0x3;
// Each speaker is one bit, so the set bits are the channels: 0x3 gives 2 and kMono gives 1.
inline int32 getChannelCount(SpeakerArrangement arr) {
    return __builtin_popcountll(arr);
}
} // namespace SpeakerArr

// The shifts are done in int, so a speaker at bit 31 or above would need a 64-bit left operand.
constexpr Speaker kSpeakerL = 1 << 0;
constexpr Speaker kSpeakerR = 1 << 1;
constexpr Speaker kSpeakerM = 1 << 19;

enum ControllerNumbers : CtrlNumber {
    kCtrlBankSelectMSB = 0,
    kCtrlModWheel = 1,
    kCtrlBreath = 2,
    kCtrlVolume = 7,
    kCtrlPan = 10,
    kCtrlExpression = 11,
    kCtrlSustainOnOff = 64,
    kCtrlAllSoundsOff = 120,
    kCtrlResetAllCtrlers = 121,
    kCtrlAllNotesOff = 123,
    kAfterTouch = 128,
    kPitchBend = 129,
    // Shares 130 with kCtrlProgramChange: as a count it covers 0 to 129, so the values from 130 on
    // do not fit a table of this size.
    kCountCtrlNumber = 130,
    kCtrlProgramChange = 130,
    kCtrlPolyPressure = 131,
    kCtrlQuarterFrame = 132
};

} // namespace Steinberg::Vst
