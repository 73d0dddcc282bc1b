#include "editor/velmorant_view.h"

#include <cstring>
#include <utility>

namespace velmorant::ui {

using namespace Steinberg;

VelmorantView::VelmorantView(EditorContext context) : log(context.log), editor(std::move(context), this) {}

VelmorantView::~VelmorantView() = default;

tresult PLUGIN_API VelmorantView::queryInterface(const TUID _iid, void** obj) {
    QUERY_INTERFACE(_iid, obj, IPlugView::iid, IPlugView)
    return FObject::queryInterface(_iid, obj);
}

tresult PLUGIN_API VelmorantView::isPlatformTypeSupported(FIDString type) {
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue
                                                                                    : kResultFalse;
}

// No window yet: the host is told the view cannot be shown.
tresult PLUGIN_API VelmorantView::attached(void*, FIDString) {
    return kResultFalse;
}

tresult PLUGIN_API VelmorantView::removed() {
    return kResultOk;
}

tresult PLUGIN_API VelmorantView::onWheel(float) {
    return kResultFalse;
}

tresult PLUGIN_API VelmorantView::onKeyDown(char16, int16, int16) {
    return kResultFalse;
}

tresult PLUGIN_API VelmorantView::onKeyUp(char16, int16, int16) {
    return kResultFalse;
}

tresult PLUGIN_API VelmorantView::getSize(ViewRect* size) {
    if (size == nullptr) return kInvalidArgument;
    *size = size_;
    return kResultOk;
}

tresult PLUGIN_API VelmorantView::onSize(ViewRect* new_size) {
    if (new_size == nullptr) return kInvalidArgument;
    size_ = *new_size;
    return kResultOk;
}

tresult PLUGIN_API VelmorantView::onFocus(TBool) {
    return kResultOk;
}

tresult PLUGIN_API VelmorantView::setFrame(IPlugFrame* frame) {
    plug_frame = frame;
    return kResultOk;
}

tresult PLUGIN_API VelmorantView::canResize() {
    return kResultFalse;
}

tresult PLUGIN_API VelmorantView::checkSizeConstraint(ViewRect* rect) {
    return rect == nullptr ? kInvalidArgument : kResultOk;
}

void VelmorantView::settings_changed(bool) {}
void VelmorantView::scale_chosen() {}
void VelmorantView::resize_to(Size) {}
void VelmorantView::resize_finished() {}

} // namespace velmorant::ui
