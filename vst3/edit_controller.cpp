/*
 * Answers the host's controller calls from a parameter container and passes edits the other way,
 * to the handler the host supplied. Calls that carry an id find their parameter through
 * getParameterObject, then let the parameter convert, format or store the value. Edits go out
 * through componentHandler, while group edits and the dirty mark need its optional second
 * interface. Until setComponentHandler has supplied a handler, and again after terminate, outgoing
 * calls return a failure code and do nothing else.
 */
#include "vst3/edit_controller.h"

namespace Steinberg::Vst {

tresult PLUGIN_API EditController::initialize(FUnknown* context) {
    return ComponentBase::initialize(context);
}

tresult PLUGIN_API EditController::terminate() {
    // Parameters and handlers go before the base call, which drops the host context and
    // disconnects the peer, so a callback from the peer already finds them gone.
    parameters.removeAll();
    componentHandler = nullptr;
    componentHandler2 = nullptr;
    return ComponentBase::terminate();
}

tresult PLUGIN_API EditController::setComponentState(IBStream*) {
    return kNotImplemented;
}
tresult PLUGIN_API EditController::setState(IBStream*) {
    return kNotImplemented;
}
tresult PLUGIN_API EditController::getState(IBStream*) {
    return kNotImplemented;
}

int32 PLUGIN_API EditController::getParameterCount() {
    return parameters.getParameterCount();
}

tresult PLUGIN_API EditController::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    // Goes straight to the container by position, so a subclass that overrides getParameterObject
    // does not change what is listed here.
    if (Parameter* p = parameters.getParameterByIndex(paramIndex)) {
        info = p->getInfo();
        return kResultTrue;
    }
    return kResultFalse;
}

tresult PLUGIN_API EditController::getParamStringByValue(ParamID tag, ParamValue valueNormalized,
                                                         String128 string) {
    if (Parameter* p = getParameterObject(tag)) {
        p->toString(valueNormalized, string);
        return kResultTrue;
    }
    return kResultFalse;
}

tresult PLUGIN_API EditController::getParamValueByString(ParamID tag, TChar* string,
                                                         ParamValue& valueNormalized) {
    // An unknown id and text the parameter cannot parse give the same kResultFalse.
    if (Parameter* p = getParameterObject(tag))
        if (p->fromString(string, valueNormalized)) return kResultTrue;
    return kResultFalse;
}

ParamValue PLUGIN_API EditController::normalizedParamToPlain(ParamID tag, ParamValue valueNormalized) {
    Parameter* p = getParameterObject(tag);
    // An unknown id returns the input unchanged, so 0.25 comes back as 0.25;
    // plainParamToNormalized does likewise.
    return p ? p->toPlain(valueNormalized) : valueNormalized;
}

ParamValue PLUGIN_API EditController::plainParamToNormalized(ParamID tag, ParamValue plainValue) {
    Parameter* p = getParameterObject(tag);
    return p ? p->toNormalized(plainValue) : plainValue;
}

ParamValue PLUGIN_API EditController::getParamNormalized(ParamID tag) {
    Parameter* p = getParameterObject(tag);
    // A result of 0.0 can mean an unknown id as well as a parameter at its minimum.
    return p ? p->getNormalized() : 0.0;
}

tresult PLUGIN_API EditController::setParamNormalized(ParamID tag, ParamValue value) {
    if (Parameter* p = getParameterObject(tag)) {
        // The result reports only that the parameter exists, not whether its value changed. The
        // host's handler is not called, so a value coming from the host is not sent back as an
        // edit.
        p->setNormalized(value);
        return kResultTrue;
    }
    return kResultFalse;
}

tresult PLUGIN_API EditController::setComponentHandler(IComponentHandler* handler) {
    // The same handler again, or null when none is held, keeps the existing references and skips
    // the query.
    if (componentHandler.get() == handler) return kResultTrue;
    componentHandler = handler;
    // Dropped before the query, because a new handler may lack this interface and group edits
    // would otherwise still reach the old one.
    componentHandler2 = nullptr;
    if (handler) {
        void* face = nullptr;
        // A successful query already carries a reference for the caller. owned takes it over; a
        // plain pointer assignment would add a second one that is never released.
        if (handler->queryInterface(IComponentHandler2::iid, &face) == kResultOk)
            componentHandler2 = owned(static_cast<IComponentHandler2*>(face));
    }
    return kResultTrue;
}

IPlugView* PLUGIN_API EditController::createView(FIDString) {
    return nullptr;
}

tresult PLUGIN_API EditController::setKnobMode(KnobMode mode) {
    // Stored in a static member, so the mode set through one controller is seen by all of them in
    // this module.
    hostKnobMode = mode;
    return kResultTrue;
}

tresult PLUGIN_API EditController::openHelp(TBool) {
    return kResultFalse;
}
tresult PLUGIN_API EditController::openAboutBox(TBool) {
    return kResultFalse;
}

tresult EditController::beginEdit(ParamID tag) {
    return componentHandler ? componentHandler->beginEdit(tag) : kResultFalse;
}

tresult EditController::performEdit(ParamID tag, ParamValue valueNormalized) {
    // Only tells the host; the local parameter keeps its value until setParamNormalized is called.
    return componentHandler ? componentHandler->performEdit(tag, valueNormalized) : kResultFalse;
}

tresult EditController::endEdit(ParamID tag) {
    return componentHandler ? componentHandler->endEdit(tag) : kResultFalse;
}

tresult EditController::startGroupEdit() {
    // Without the second interface this returns kNotImplemented, unlike beginEdit, which returns
    // kResultFalse when there is no handler.
    return componentHandler2 ? componentHandler2->startGroupEdit() : kNotImplemented;
}

tresult EditController::finishGroupEdit() {
    return componentHandler2 ? componentHandler2->finishGroupEdit() : kNotImplemented;
}

tresult EditController::setDirty(TBool state) {
    return componentHandler2 ? componentHandler2->setDirty(state) : kNotImplemented;
}

tresult PLUGIN_API EditController::queryInterface(const TUID _iid, void** obj) {
    // The macro adds a reference and casts to the named base, because each interface sits at its
    // own address within the object. Unmatched ids go on to ComponentBase.
    DEF_INTERFACE(IEditController)
    DEF_INTERFACE(IEditController2)
    return ComponentBase::queryInterface(_iid, obj);
}

// With both counts at zero no index or list id is valid, so the lookups refuse and leave their
// output arguments untouched.
tresult PLUGIN_API EditControllerEx1::getUnitInfo(int32, UnitInfo&) {
    return kResultFalse;
}
tresult PLUGIN_API EditControllerEx1::getProgramListInfo(int32, ProgramListInfo&) {
    return kResultFalse;
}
tresult PLUGIN_API EditControllerEx1::getProgramName(ProgramListID, int32, String128) {
    return kResultFalse;
}
tresult PLUGIN_API EditControllerEx1::getProgramInfo(ProgramListID, int32, CString, String128) {
    return kResultFalse;
}
tresult PLUGIN_API EditControllerEx1::hasProgramPitchNames(ProgramListID, int32) {
    return kResultFalse;
}
tresult PLUGIN_API EditControllerEx1::getProgramPitchName(ProgramListID, int32, int16, String128) {
    return kResultFalse;
}

tresult PLUGIN_API EditControllerEx1::selectUnit(UnitID unitId) {
    // The id is not checked against a unit list; getSelectedUnit simply returns the last one
    // stored.
    selectedUnit = unitId;
    return kResultTrue;
}

tresult PLUGIN_API EditControllerEx1::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) {
    return kResultFalse;
}

tresult PLUGIN_API EditControllerEx1::setUnitProgramData(int32, int32, IBStream*) {
    return kResultFalse;
}

tresult PLUGIN_API EditControllerEx1::queryInterface(const TUID _iid, void** obj) {
    // Only the unit interface is new here; the remaining ids pass down the chain of base classes.
    DEF_INTERFACE(IUnitInfo)
    return EditController::queryInterface(_iid, obj);
}

} // namespace Steinberg::Vst
