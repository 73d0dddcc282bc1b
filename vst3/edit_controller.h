// The controller helpers: EditController keeps the parameter container and the host's component
// handler; EditControllerEx1 adds the unit information face (no units or program lists here).
#pragma once

#include "vst3/component_base.h"
#include "vst3/controller.h"
#include "vst3/parameters.h"

namespace Steinberg::Vst {

// Joins the shared base with two controller interfaces. Each interface brings its own FUnknown
// part, so the object has several addresses but a single reference count.
class EditController : public ComponentBase, public IEditController, public IEditController2 {
public:
    EditController() = default;

    // The base terminate also clears the parameters and drops the component handler.
    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
    // An override must still call this one, or the handler references and the peer connection
    // outlive the session.
    tresult PLUGIN_API terminate() SMTG_OVERRIDE;

    // The three state calls answer kNotImplemented until a subclass overrides them.
    tresult PLUGIN_API setComponentState(IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API setState(IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API getState(IBStream* state) SMTG_OVERRIDE;
    int32 PLUGIN_API getParameterCount() SMTG_OVERRIDE;
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) SMTG_OVERRIDE;
    // The text is produced for the value passed in, not for the parameter's current value, so a
    // host can label a point without moving the parameter.
    tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized,
                                             String128 string) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string,
                                             ParamValue& valueNormalized) SMTG_OVERRIDE;
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID tag, ParamValue valueNormalized) SMTG_OVERRIDE;
    ParamValue PLUGIN_API plainParamToNormalized(ParamID tag, ParamValue plainValue) SMTG_OVERRIDE;
    ParamValue PLUGIN_API getParamNormalized(ParamID tag) SMTG_OVERRIDE;
    // Stores a value without notifying the host. A change made in the editor needs this as well as
    // beginEdit, performEdit and endEdit.
    tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) SMTG_OVERRIDE;
    // Holds references to the new handler and, where offered, its second interface; null releases
    // both.
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) SMTG_OVERRIDE;
    // Returns null here, meaning no editor, until a subclass supplies a view.
    IPlugView* PLUGIN_API createView(FIDString name) SMTG_OVERRIDE;

    tresult PLUGIN_API setKnobMode(KnobMode mode) SMTG_OVERRIDE;
    tresult PLUGIN_API openHelp(TBool onlyCheck) SMTG_OVERRIDE;
    tresult PLUGIN_API openAboutBox(TBool onlyCheck) SMTG_OVERRIDE;

    // Forward edits to the host's handler; kResultFalse without one.
    virtual tresult beginEdit(ParamID tag);
    virtual tresult performEdit(ParamID tag, ParamValue valueNormalized);
    virtual tresult endEdit(ParamID tag);
    // Group calls need the handler's second interface and return kNotImplemented without it. Pair
    // each start with finishGroupEdit.
    virtual tresult startGroupEdit();
    virtual tresult finishGroupEdit();
    // Tells the host the state has unsaved changes; kNotImplemented when it cannot be told.
    virtual tresult setDirty(TBool state);

    // The single lookup behind the calls that take an id. An override can supply parameters from
    // elsewhere and must return null for an unknown id, which the callers test for.
    virtual Parameter* getParameterObject(ParamID tag) { return parameters.getParameter(tag); }
    // Borrowed pointer with no added reference: it may dangle after terminate or a change of
    // handler, and it is null before one is set.
    IComponentHandler* getComponentHandler() const { return componentHandler; }
    static KnobMode getHostKnobMode() { return hostKnobMode; }

    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) SMTG_OVERRIDE;
    // The interface bases declare their own pure addRef and release, which the overrides in
    // ComponentBase do not reach. Without this line the class would stay abstract.
    REFCOUNT_METHODS(ComponentBase)

protected:
    // Emptied by terminate, so Parameter pointers taken from it must not be kept beyond that call.
    ParameterContainer parameters;
    IPtr<IComponentHandler> componentHandler;
    // Null when the host's handler does not offer this interface, even while componentHandler is
    // set.
    IPtr<IComponentHandler2> componentHandler2;

    // Shared by all controllers in the module and not reset by terminate; inline allows the
    // definition to stay in the header.
    static inline KnobMode hostKnobMode = kCircularMode;
};

// A subclass that adds units or program lists must override the counts together with the matching
// lookups, since the host uses the counts to choose its indexes.
class EditControllerEx1 : public EditController, public IUnitInfo {
public:
    EditControllerEx1() = default;

    int32 PLUGIN_API getUnitCount() SMTG_OVERRIDE { return 0; }
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) SMTG_OVERRIDE;
    int32 PLUGIN_API getProgramListCount() SMTG_OVERRIDE { return 0; }
    tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) SMTG_OVERRIDE;
    tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) SMTG_OVERRIDE;
    tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                      String128 attributeValue) SMTG_OVERRIDE;
    tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) SMTG_OVERRIDE;
    tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                           String128 name) SMTG_OVERRIDE;
    // Returns the root unit until selectUnit stores another id.
    UnitID PLUGIN_API getSelectedUnit() SMTG_OVERRIDE { return selectedUnit; }
    tresult PLUGIN_API selectUnit(UnitID unitId) SMTG_OVERRIDE;
    tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                    UnitID& unitId) SMTG_OVERRIDE;
    tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex,
                                          IBStream* data) SMTG_OVERRIDE;

    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) SMTG_OVERRIDE;
    // Needed again because IUnitInfo adds one more FUnknown part, whose count calls must reach the
    // same counter.
    REFCOUNT_METHODS(EditController)

protected:
    UnitID selectedUnit = kRootUnitId;
};

} // namespace Steinberg::Vst
