/*
 * Gives a plug-in a host that has a name but creates nothing, so code under test must cope without
 * host-made objects.
 */
#include "tests/host/host_application.h"

#include "vst3/ustring.h"

namespace velmorant::test {

using namespace Steinberg;

tresult PLUGIN_API HostApplication::getName(Vst::String128 name) {
    if (!name) return kInvalidArgument;
    UString(name, 128).fromAscii("VELMORANT test host");
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID, TUID, void** obj) {
    // Clears the caller's pointer before refusing, so a stale value is not mistaken for an object.
    if (obj) *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID _iid, void** obj) {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, Vst::IHostApplication)
    QUERY_INTERFACE(_iid, obj, Vst::IHostApplication::iid, Vst::IHostApplication)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace velmorant::test
