// The plug-in's editor view as the host sees it: an IPlugView that owns the editor made from the
// plug-in's context and serves as that editor's host. This first form creates no window: the host
// can create, query, size and release it, and `attached` declines.
#pragma once

#include <memory>

#include "editor/editor.h"
#include "editor/editor_context.h"
#include "editor/editor_host.h"
#include "vst3/fobject.h"
#include "vst3/view.h"

namespace velmorant::ui {

class VelmorantView : public Steinberg::FObject, public Steinberg::IPlugView, public EditorHost {
public:
    // Keeps a copy of the context's log and moves the context into the editor. The count starts
    // at 1, the creator's reference.
    explicit VelmorantView(EditorContext context);
    ~VelmorantView() override;
    VelmorantView(VelmorantView const&) = delete;
    VelmorantView& operator=(VelmorantView const&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID _iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return FObject::release(); }

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    void settings_changed(bool save) override;
    void scale_chosen() override;
    void resize_to(Size size) override;
    void resize_finished() override;

    Editor& editor_model() { return editor; }

private:
    Steinberg::IPlugFrame* plug_frame = nullptr; // the host's; not counted
    Steinberg::ViewRect size_{0, 0, 1200, 800};
    std::shared_ptr<DiagnosticLog> log;
    Editor editor;
};

} // namespace velmorant::ui
