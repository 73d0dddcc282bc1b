// The plug-in's editor view as the host sees it: the IPlugView that owns the editor made from the
// plug-in's context and serves as that editor's host. Attached to a host window, it places one X11
// child window in it, runs the editor on a thread of its own with paced frames, and keeps a 16 ms
// timer on the host's run loop for size requests. The host thread makes every IPlugView call; the
// editor thread owns the editor, the back buffer and its own display connection.
#pragma once

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "community/update/download_page.h"
#include "community/update/update_check.h"
#include "community/update/update_message.h"
#include "dsp/bake_audio.h"
#include "editor/editor.h"
#include "editor/editor_context.h"
#include "editor/editor_host.h"
#include "editor/key_mapping.h"
#include "editor/window_geometry.h"
#include "editor/x11_error_guard.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/skin_loader.h"
#include "vst3/plugin_view.h"
#include "vst3/view.h"
#include "widgets/component.h"

struct _XDisplay;
union _XEvent;

namespace velmorant::ui {

class ResizeTimer;
struct FrameLoop;

// The update check, started when the view is first attached: a view the host makes and destroys
// without opening it asks nothing of the network.
class DeferredUpdateCheck {
public:
    // Host thread, before the editor thread runs; once per view.
    void start() {
        if (!check) check = std::make_unique<UpdateCheck>();
    }
    bool started() const { return check != nullptr; }
    // As UpdateCheck::take; false until started.
    bool take(std::vector<UpdateMessage>* out) { return check && check->take(out); }

private:
    std::unique_ptr<UpdateCheck> check;
};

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
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;

    void settings_changed(bool save) override;
    void scale_chosen() override;
    // Refuses (and notes for the drawer's notice) a scale above 100 per cent at which the window
    // would not fit the screen under its parent. Editor thread.
    bool scale_fits(int scale) override;
    void resize_to(Size size) override;
    void resize_finished() override;
    void open_url(std::string const& url) override;
    void copy_text(std::string const& text) override;
    void drag_baked_key(int key, std::shared_ptr<dsp::BakeAudio const> audio, int slot) override;

    // The run-loop timer's call, every 16 ms on the host thread: makes the plug-in's queued host
    // calls and sends a waiting size request.
    void on_host_timer();

    // The display the editor thread opens; empty (the default) opens the default display. Set
    // only while not attached.
    void use_frame_display(std::string name) { frame_display_name = std::move(name); }
    // The program that opens web pages (the desktop's opener by default). Set only while not
    // attached.
    void use_page_opener(std::string program) {
        page_opener = std::make_unique<PageOpener>(std::move(program));
    }

    Editor& editor_model() { return editor; }

    // The view's clock, steady nanoseconds; a test replaces it before attaching, so the time rules
    // (debounce, duplicate keys, settling) run on chosen times.
    void use_clock(std::function<std::int64_t()> now_ns) { clock = std::move(now_ns); }
    std::int64_t now_ns() const;
    // Called on the editor thread at the start of every idle pass with the view's clock; for
    // measuring the frame pace. Set only while not attached.
    void observe_passes(std::function<void(std::int64_t)> observer) { pass_observer = std::move(observer); }
    // The clock in seconds: the one time base handed to the editor.
    double seconds() const;

private:
    friend struct ViewTestAccess; // the tests' way to run frames and input without a thread

    // Input, on the editor thread; positions are window pixels.
    void handle_press(int x, int y, MouseButton button, bool shift, bool control);
    void handle_drag(int x, int y, bool shift, bool control);
    void handle_release(int x, int y, MouseButton button);
    void handle_move(int x, int y);
    void handle_leave();
    void handle_wheel(int x, int y, double delta, bool shift, bool control);
    void handle_wheel_across(int x, int y, double delta);
    void handle_key(KeyEvent const& event);
    void handle_escape();
    void refresh_input_state(bool with_text = true);
    double logical(int pixels) const { return pixels * 100.0 / applied.scale; }
    bool repeated(KeyEvent const& event, bool from_host) {
        return repeated_key(last_key, event, from_host, seconds());
    }
    // One X event, and one idle pass of the loop.
    void dispatch(FrameLoop& loop, _XEvent& event);
    void idle_pass(FrameLoop& loop);
    // Writes the waiting baked key and drags it out from the motion event that moved a press.
    void start_drag_out(FrameLoop& loop, _XEvent const& motion);

    void request_resize(Geometry const& geometry);
    // Takes a size the host set; true when a new geometry was applied.
    bool sync_geometry();
    void settle();
    void commit_settings();
    void request_scale();
    void reload_settings_if_changed();
    void show_update_message();
    // A notice when the opener of a web page could not be started; never waits for it.
    void report_page_opener();

    // The editor thread's body.
    void run();
    // One frame: the editor's tick, the skin and, when a signature moved, the drawing. True when it drew.
    bool frame();
    // A new back buffer, renderer and editor size for the geometry; the next frame draws everything.
    // Keeps the old buffer and geometry (false) when the new buffer cannot be made.
    bool apply(Geometry const& geometry);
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
    // The plug-in's queued host calls, made on the host's UI thread: from the timer and from every
    // IPlugView call, so a host without a run loop gets them too.
    std::function<void()> deliver_host_calls;
    Editor editor;
    DeferredUpdateCheck update_check;
    std::vector<UpdateMessage> update_messages;
    std::unique_ptr<PageOpener> page_opener = std::make_unique<PageOpener>();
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
    bool scale_refused = false;      // the last scale asked for did not fit the screen, until the next choice
    FrameLoop* frame_loop = nullptr; // the editor thread's X state while `run` runs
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
    std::function<std::int64_t()> clock;
    std::function<void(std::int64_t)> pass_observer;
    SkinLoader skin_loader;
};

} // namespace velmorant::ui
