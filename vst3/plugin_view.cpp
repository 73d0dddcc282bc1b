/*
 * Supplies default answers for an editor view, so a subclass overrides only what it supports.
 * State is limited to the rectangle, the parent window and the host's frame; input and resizing
 * requests are declined.
 */
#include "vst3/plugin_view.h"

namespace Steinberg {

CPluginView::CPluginView(const ViewRect* r) {
    if (r) rect = *r;
}

CPluginView::~CPluginView() = default;

tresult PLUGIN_API CPluginView::isPlatformTypeSupported(FIDString) {
    // A subclass has to override this to name the window types it can attach to.
    return kNotImplemented;
}

tresult PLUGIN_API CPluginView::attached(void* parent, FIDString) {
    // Stored before the hook runs, so attachedToParent already sees isAttached() as true and can
    // use the window.
    systemWindow = parent;
    attachedToParent();
    return kResultOk;
}

tresult PLUGIN_API CPluginView::removed() {
    // Cleared before the hook, so removedFromParent sees the view as detached and cannot reach the
    // parent through systemWindow.
    systemWindow = nullptr;
    removedFromParent();
    return kResultOk;
}

tresult PLUGIN_API CPluginView::onWheel(float) {
    return kResultFalse;
}
tresult PLUGIN_API CPluginView::onKeyDown(char16, int16, int16) {
    return kResultFalse;
}
tresult PLUGIN_API CPluginView::onKeyUp(char16, int16, int16) {
    return kResultFalse;
}

tresult PLUGIN_API CPluginView::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    *size = rect;
    return kResultTrue;
}

tresult PLUGIN_API CPluginView::onSize(ViewRect* newSize) {
    // A null size keeps the old rectangle and still reports success.
    if (newSize) rect = *newSize;
    return kResultTrue;
}

tresult PLUGIN_API CPluginView::onFocus(TBool) {
    return kResultFalse;
}

tresult PLUGIN_API CPluginView::setFrame(IPlugFrame* frame) {
    plugFrame = frame;
    return kResultTrue;
}

tresult PLUGIN_API CPluginView::canResize() {
    return kResultFalse;
}
tresult PLUGIN_API CPluginView::checkSizeConstraint(ViewRect*) {
    return kResultFalse;
}

tresult PLUGIN_API CPluginView::queryInterface(const TUID _iid, void** obj) {
    DEF_INTERFACE(IPlugView)
    return FObject::queryInterface(_iid, obj);
}

} // namespace Steinberg
