// The plug-in's editor view as the host sees it: the IPlugView that owns the editor made from the
// plug-in's context and serves as that editor's host. Attached to a host window, it places one X11
// child window in it, runs the editor on a thread of its own with paced frames, and keeps a 16 ms
// timer on the host's run loop for size requests. The host thread makes every IPlugView call; the
// editor thread owns the editor, the back buffer and its own display connection.
#pragma once

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "community/update/update_check.h"
#include "community/update/update_message.h"
#include "dsp/bake_audio.h"
#include "editor/editor.h"
#include "editor/editor_context.h"
#include "editor/editor_host.h"
#include "editor/window_geometry.h"
#include "editor/x11_error_guard.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/skin_loader.h"
#include "vst3/plugin_view.h"
#include "vst3/view.h"
#include "widgets/component.h"

struct _XDisplay;

namespace velmorant::ui {

class ResizeTimer;

class VelmorantView : public Steinberg::CPluginView, public EditorHost {
public:
    // Keeps a copy of the context's log, moves the context into the editor and sizes the view from
    // the settings. The count starts at 1, the creator's reference.
    explicit VelmorantView(EditorContext context);
    ~VelmorantView() override;
    VelmorantView(VelmorantView const&) = delete;
    VelmorantView& operator=(VelmorantView const&) = delete;

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    void settings_changed(bool save) override;
    void scale_chosen() override;
    void resize_to(Size size) override;
    void resize_finished() override;
    void open_url(std::string const& url) override;
    void copy_text(std::string const& text) override;
    void drag_baked_key(int key, std::shared_ptr<dsp::BakeAudio const> audio, int slot) override;

    // The run-loop timer's call, every 16 ms on the host thread: sends a waiting size request.
    void on_host_timer();

    // The display the editor thread opens; empty (the default) opens the default display. Set
    // only while not attached.
    void use_frame_display(std::string name) { frame_display_name = std::move(name); }

    Editor& editor_model() { return editor; }

    // The steady clock in seconds: the one time base handed to the editor.
    static double seconds();

private:
    struct LastKey {
        std::uint8_t code = 0;
        std::int32_t character = 0;
        bool from_host = false;
        double time = -1.0;
    };

    // The editor thread's body.
    void run();
    // One frame: the editor's tick, the skin and, when a signature moved, the drawing. True when it drew.
    bool frame();
    // A new back buffer, renderer and editor size for the geometry; the next frame draws everything.
    void apply(Geometry const& geometry);
    void request_skin(bool use_cache);
    // The newest baked skin at the applied scale, else the flat skin (rebuilt when it no longer fits).
    std::shared_ptr<Skin const> choose_skin();
    // Stops and joins the editor thread, ends the timer and closes the window; every step is safe
    // to run when nothing is attached.
    void detach();

    // Declaration order is release order in reverse.
    std::atomic<bool> running{false};
    std::thread editor_thread;
    _XDisplay* display = nullptr;                  // the host thread's connection
    std::shared_ptr<GuardedDisplay> display_guard; // its entry in the error guard
    unsigned long window = 0;                      // the child window; 0 while not attached
    Steinberg::IPtr<ResizeTimer> timer;
    // The run loop the timer was registered with, kept until it is unregistered from it: a host
    // may clear its frame before `removed`.
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> timer_loop;
    Geometry applied{1200, 800, 100};
    std::atomic<std::uint64_t> host_geometry{0};
    std::atomic<std::uint64_t> target_geometry{0};
    std::atomic<std::uint64_t> pending_request{0};
    std::atomic<std::uint64_t> failed_request{0};
    std::atomic<bool> timer_registered{false};
    bool in_resize_view = false;
    std::uint64_t asked_request = 0;
    bool live_resize = false;
    std::int64_t settle_deadline = 0; // steady clock, nanoseconds
    std::shared_ptr<DiagnosticLog> log;
    Editor editor;
    UpdateCheck update_check;
    std::vector<UpdateMessage> update_messages;
    double last_escape = -1.0;
    std::atomic<bool> busy{false};
    std::atomic<bool> text_wanted{false};
    std::mutex key_mutex;
    std::vector<KeyEvent> key_queue; // at most 64
    std::string clipboard_out;
    std::int32_t drag_key = -1;
    std::int32_t drag_slot = -1;
    std::shared_ptr<dsp::BakeAudio const> drag_audio;
    LastKey last_key;
    std::atomic<bool> escape_requested{false};
    std::int64_t settings_stamp_seen = 0;
    bool save_failed = false;
    std::int32_t frame_count = 0;
    cairo_surface_t* surface = nullptr; // the back buffer, RGB24 at the applied size
    std::unique_ptr<CairoRenderer> renderer;
    std::shared_ptr<Skin const> fallback_skin;
    std::uint64_t last_static = 0; // 0 forces a full draw
    std::uint64_t last_live = 0;
    double draw_ms_sum = 0.0;
    double draw_ms_max = 0.0;
    double present_ms_sum = 0.0;
    std::int32_t draw_count = 0;
    std::int32_t present_count = 0;
    std::string frame_display_name;
    SkinLoader skin_loader;
};

} // namespace velmorant::ui
