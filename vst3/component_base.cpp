/*
 * Keeps a plug-in object's links to its host side: the context from initialize and one peer, each
 * held by reference. connect accepts a peer only while none is held, and disconnect lets go only
 * of that same peer.
 */
#include "vst3/component_base.h"

namespace Steinberg::Vst {

tresult PLUGIN_API ComponentBase::initialize(FUnknown* context) {
    if (hostContext) return kResultFalse;
    hostContext = context;
    return kResultOk;
}

tresult PLUGIN_API ComponentBase::terminate() {
    hostContext = nullptr;
    // A host that never disconnected us still gets its peer released here.
    if (peerConnection) {
        // The local reference keeps the peer alive after the member is cleared. Clearing first
        // means a peer that calls disconnect back finds nothing held and gets kResultFalse, so the
        // two do not recurse.
        IPtr<IConnectionPoint> peer = peerConnection;
        peerConnection = nullptr;
        peer->disconnect(this);
    }
    return kResultOk;
}

tresult PLUGIN_API ComponentBase::connect(IConnectionPoint* other) {
    if (!other) return kInvalidArgument;
    if (peerConnection) return kResultFalse;
    peerConnection = other;
    return kResultOk;
}

tresult PLUGIN_API ComponentBase::disconnect(IConnectionPoint* other) {
    if (peerConnection && other == peerConnection.get()) {
        peerConnection = nullptr;
        return kResultOk;
    }
    return kResultFalse;
}

tresult PLUGIN_API ComponentBase::notify(IMessage* message) {
    if (!message) return kInvalidArgument;
    return kResultFalse;
}

tresult PLUGIN_API ComponentBase::queryInterface(const TUID _iid, void** obj) {
    DEF_INTERFACE(IPluginBase)
    DEF_INTERFACE(IConnectionPoint)
    return FObject::queryInterface(_iid, obj);
}

} // namespace Steinberg::Vst
