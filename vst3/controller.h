// The edit controller face: parameters and their conversions, the host's component handler,
// MIDI controller mapping and unit information (ABI).
#pragma once

#include "vst3/factory.h"
#include "vst3/stream.h"
#include "vst3/view.h"
#include "vst3/vst_types.h"

namespace Steinberg::Vst {

// Passed by reference between host and controller, so the order and widths of the fields are part
// of the binary layout.
struct ParameterInfo {
    // Each nonzero flag is one bit, so they combine with OR: an automatable list is 1 + 8 = 9. The
    // gap after bit 4 belongs to the fixed values and must not be closed.
    enum ParameterFlags {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        // Bit 16 is 65536, so the flags do not fit a 16-bit integer.
        kIsBypass = 1 << 16
    };

    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Counts the steps between values, not the values: 0 is continuous, 1 is a switch, and 3 gives
    // four positions at 0, 1/3, 2/3 and 1.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// One restartComponent call can carry several reasons: changed values and changed latency together
// are 4 + 8 = 12.
enum RestartFlags {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
    kKeyswitchChanged = 1 << 10,
    kParamIDMappingChanged = 1 << 11
};

// Successive values 0, 1 and 2, not bits, so they cannot be combined.
enum KnobModes { kCircularMode = 0, kRelativCircularMode, kLinearMode };

// Calls from the controller to the host. One gesture is beginEdit, then the performEdit calls,
// then endEdit, with the same id throughout, so the host can treat it as a single change.
class IComponentHandler : public FUnknown {
public:
    virtual tresult PLUGIN_API beginEdit(ParamID id) = 0;
    virtual tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult PLUGIN_API endEdit(ParamID id) = 0;
    virtual tresult PLUGIN_API restartComponent(int32 flags) = 0;
    static const FUID iid;

protected:
    ~IComponentHandler() = default;
};
DECLARE_CLASS_IID(IComponentHandler, 0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6)

class IComponentHandler2 : public FUnknown {
public:
    virtual tresult PLUGIN_API setDirty(TBool state) = 0;
    // The default argument is filled in at the call site from the static type, so it is no part of
    // the slot, and an override that declares none does not inherit it.
    virtual tresult PLUGIN_API requestOpenEditor(FIDString name = ViewType::kEditor) = 0;
    // Edits between this call and finishGroupEdit belong together, so each start needs its finish.
    virtual tresult PLUGIN_API startGroupEdit() = 0;
    virtual tresult PLUGIN_API finishGroupEdit() = 0;
    static const FUID iid;

protected:
    ~IComponentHandler2() = default;
};
DECLARE_CLASS_IID(IComponentHandler2, 0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC)

class IEditController : public IPluginBase {
public:
    // Receives the component's state so the controller can match its parameters to it; setState
    // and getState below carry the controller's own data.
    virtual tresult PLUGIN_API setComponentState(IBStream* state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;
    virtual int32 PLUGIN_API getParameterCount() = 0;
    // Takes a position from 0 to getParameterCount() - 1, while the calls below take a parameter's
    // id; the two need not be equal.
    virtual tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // An array parameter is passed as a bare pointer, so the compiler does not check its size: the
    // caller must supply room for the whole String128.
    virtual tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                     String128 string) = 0;
    virtual tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string,
                                                     ParamValue& valueNormalized) = 0;
    // This call and the two after it return the value itself, leaving no result code to report an
    // unknown id.
    virtual ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue PLUGIN_API getParamNormalized(ParamID id) = 0;
    virtual tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* PLUGIN_API createView(FIDString name) = 0;
    static const FUID iid;

protected:
    ~IEditController() = default;
};
DECLARE_CLASS_IID(IEditController, 0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E)

class IEditController2 : public FUnknown {
public:
    virtual tresult PLUGIN_API setKnobMode(KnobMode mode) = 0;
    // With onlyCheck set, the host asks only whether help is available and nothing should open.
    virtual tresult PLUGIN_API openHelp(TBool onlyCheck) = 0;
    virtual tresult PLUGIN_API openAboutBox(TBool onlyCheck) = 0;
    static const FUID iid;

protected:
    ~IEditController2() = default;
};
DECLARE_CLASS_IID(IEditController2, 0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038)

class IMidiMapping : public FUnknown {
public:
    // The host may read id only after a successful result.
    virtual tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                           CtrlNumber midiControllerNumber, ParamID& id) = 0;
    static const FUID iid;

protected:
    ~IMidiMapping() = default;
};
DECLARE_CLASS_IID(IMidiMapping, 0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5)

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

class IUnitInfo : public FUnknown {
public:
    // Bounds the index of getUnitInfo, as getProgramListCount does for getProgramListInfo.
    virtual int32 PLUGIN_API getUnitCount() = 0;
    virtual tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 PLUGIN_API getProgramListCount() = 0;
    virtual tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                              String128 attributeValue) = 0;
    virtual tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                   String128 name) = 0;
    virtual UnitID PLUGIN_API getSelectedUnit() = 0;
    virtual tresult PLUGIN_API selectUnit(UnitID unitId) = 0;
    virtual tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                            UnitID& unitId) = 0;
    // The first argument can name either a program list or a unit, hence the plain int32.
    virtual tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
    static const FUID iid;

protected:
    ~IUnitInfo() = default;
};
DECLARE_CLASS_IID(IUnitInfo, 0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1)

} // namespace Steinberg::Vst
