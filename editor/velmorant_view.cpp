#include "editor/velmorant_view.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "community/update/download_page.h"
#include "user/settings.h"

#include <X11/Xlib.h>

namespace velmorant::ui {

using namespace Steinberg;

// The run-loop timer: the host calls it every 16 ms while it is registered. Its view pointer is
// cleared when the view ends the timer, so a host that keeps calling it reaches nothing.
class ResizeTimer : public FObject, public Linux::ITimerHandler {
public:
    explicit ResizeTimer(VelmorantView* owner) : view(owner) {}

    void PLUGIN_API onTimer() override {
        if (VelmorantView* owner = view.load()) owner->on_host_timer();
    }

    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override {
        QUERY_INTERFACE(_iid, obj, Linux::ITimerHandler::iid, Linux::ITimerHandler)
        return FObject::queryInterface(_iid, obj);
    }
    REFCOUNT_METHODS(FObject)

    std::atomic<VelmorantView*> view;
};

namespace {

ThemeSpec theme_of(Settings const& settings) {
    ThemeSpec spec;
    spec.background = settings.background;
    spec.primary = settings.primary;
    spec.secondary = settings.secondary;
    spec.tertiary = settings.tertiary;
    spec.auto_tertiary = settings.auto_tertiary;
    return spec;
}

} // namespace

VelmorantView::VelmorantView(EditorContext context) : log(context.log), editor(std::move(context), this) {
    diagnostic_log(log, "editor initialization begin");
    Settings const settings = load_settings();
    settings_stamp_seen = settings_stamp();
    editor.theme_editor().load(settings);
    Geometry const start{settings.scale * settings.width / 100, settings.scale * settings.height / 100,
                         settings.scale};
    host_geometry.store(pack(start));
    target_geometry.store(pack(start));
    apply(start);
    request_skin(true);
    diagnostic_log(log, "editor initialization complete");
}

VelmorantView::~VelmorantView() {
    diagnostic_log(log, "editor destruction begin");
    removed();
    renderer.reset();
    if (surface) cairo_surface_destroy(surface);
    surface = nullptr;
    diagnostic_log(log, "editor destruction complete");
}

double VelmorantView::seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

tresult PLUGIN_API VelmorantView::isPlatformTypeSupported(FIDString type) {
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue
                                                                                    : kResultFalse;
}

tresult PLUGIN_API VelmorantView::attached(void* parent, FIDString type) {
    // Attached already: a second thread would be assigned over the running one, which ends the
    // process; the first window stays as it is.
    if (window != 0) return kResultFalse;
    diagnostic_log(log, "editor attach begin");
    if (type == nullptr || std::strcmp(type, kPlatformTypeX11EmbedWindowID) != 0) {
        diagnostic_log(log, "editor attach unsupported platform");
        return kResultFalse;
    }
    Display* connection = XOpenDisplay(nullptr);
    std::shared_ptr<GuardedDisplay> guard = connection ? guard_display(connection, log) : nullptr;
    if (!guard) {
        if (connection) XCloseDisplay(connection);
        diagnostic_log(log, "editor attach cannot open display");
        return kResultFalse;
    }

    int const screen = DefaultScreen(connection);
    unsigned long const black = BlackPixel(connection, screen);
    int const errors_before = guard->errors.load();
    Window const child =
        XCreateSimpleWindow(connection, Window(reinterpret_cast<std::uintptr_t>(parent)), 0, 0,
                            unsigned(applied.width), unsigned(applied.height), 0, black, black);
    // The server never paints the window: until the first frame it shows what lies beneath.
    XSetWindowBackgroundPixmap(connection, child, None);
    XMapWindow(connection, child);
    XSync(connection, False);
    display = connection;
    display_guard = std::move(guard);
    window = child;
    if (display_guard->errors.load() != errors_before) {
        // The host's window id named no window: nothing would ever show.
        diagnostic_log(log, "editor attach cannot create window");
        detach();
        return kResultFalse;
    }
    systemWindow = parent;

    if (IPlugFrame* frame = plugFrame) {
        FUnknownPtr<Linux::IRunLoop> loop(frame);
        if (loop) {
            timer = owned(new (std::nothrow) ResizeTimer(this));
            if (timer) {
                timer_registered.store(loop->registerTimer(timer, 16) == kResultOk);
                if (timer_registered.load()) timer_loop = loop;
            }
        }
    }

    last_static = 0;
    running.store(true);
    try {
        editor_thread = std::thread([this] { run(); });
    } catch (std::system_error const&) {
        diagnostic_log(log, "editor attach cannot start thread");
        detach();
        return kResultFalse;
    }
    diagnostic_log(log, "editor attach complete");
    return kResultOk;
}

tresult PLUGIN_API VelmorantView::removed() {
    if (window == 0) return kResultOk;
    diagnostic_log(log, "editor detach begin");
    detach();
    diagnostic_log(log, "editor detach complete");
    return kResultOk;
}

void VelmorantView::detach() {
    running.store(false);
    if (editor_thread.joinable()) editor_thread.join();
    if (timer) {
        // Through the run loop it was registered with, whatever the frame is by now.
        if (timer_registered.load() && timer_loop) timer_loop->unregisterTimer(timer);
        timer->view.store(nullptr);
        timer = nullptr;
    }
    timer_loop = nullptr;
    timer_registered.store(false);
    if (display) {
        if (window != 0) XDestroyWindow(display, window);
        XCloseDisplay(display);
        unguard_display(display_guard);
    }
    display_guard.reset();
    window = 0;
    display = nullptr;
    systemWindow = nullptr;
}

tresult PLUGIN_API VelmorantView::getSize(ViewRect* size) {
    if (size == nullptr) return kInvalidArgument;
    Geometry const g = unpack(host_geometry.load());
    *size = ViewRect(0, 0, g.width, g.height);
    return kResultOk;
}

tresult PLUGIN_API VelmorantView::onSize(ViewRect* new_size) {
    return new_size == nullptr ? kInvalidArgument : kResultOk;
}

tresult PLUGIN_API VelmorantView::onFocus(TBool) {
    return kResultOk;
}

tresult PLUGIN_API VelmorantView::canResize() {
    return kResultTrue;
}

tresult PLUGIN_API VelmorantView::checkSizeConstraint(ViewRect* wanted) {
    return wanted == nullptr ? kInvalidArgument : kResultOk;
}

void VelmorantView::on_host_timer() {
    std::uint64_t const request = pending_request.exchange(0);
    if (request == 0) return;
    IPlugFrame* frame = plugFrame;
    if (frame == nullptr) {
        failed_request.exchange(request);
        return;
    }
    // getSize during the call reports the size being asked for.
    std::uint64_t const old = host_geometry.exchange(request);
    Geometry const g = unpack(request);
    ViewRect asked(0, 0, g.width, g.height);
    in_resize_view = true;
    tresult const result = frame->resizeView(this, &asked);
    in_resize_view = false;
    if (result == kResultOk) {
        failed_request.exchange(0);
        target_geometry.exchange(request);
    } else {
        host_geometry.exchange(old);
        failed_request.exchange(request);
    }
}

void VelmorantView::apply(Geometry const& geometry) {
    renderer.reset();
    if (surface) cairo_surface_destroy(surface);
    applied = geometry;
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, geometry.width, geometry.height);
    renderer = std::make_unique<CairoRenderer>(surface, geometry.scale / 100.0);
    editor.set_size(Size{(geometry.width * 100 + geometry.scale - 1) / geometry.scale,
                         (geometry.height * 100 + geometry.scale - 1) / geometry.scale});
    last_static = 0;
}

void VelmorantView::request_skin(bool use_cache) {
    skin_loader.request(theme_of(editor.theme_editor().settings), applied.scale, use_cache, editor.window());
}

std::shared_ptr<Skin const> VelmorantView::choose_skin() {
    std::shared_ptr<Skin const> baked = skin_loader.current();
    if (baked && baked->scale == applied.scale) return baked;
    ThemeSpec const wanted = theme_of(editor.theme_editor().settings);
    auto same = [](Color const& a, Color const& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    bool fits = fallback_skin && fallback_skin->scale == applied.scale &&
                fallback_skin->size.width == editor.window().width &&
                fallback_skin->size.height == editor.window().height;
    if (fits) {
        ThemeSpec const& held = fallback_skin->theme.spec;
        fits = same(held.background, wanted.background) && same(held.primary, wanted.primary) &&
               same(held.secondary, wanted.secondary) && same(held.tertiary, wanted.tertiary) &&
               held.auto_tertiary == wanted.auto_tertiary;
    }
    if (!fits) fallback_skin = flat_skin(wanted, applied.scale, editor.window());
    return fallback_skin;
}

// Size and scale changes of the editor reach the host with the editor's resize handling; until
// then the window keeps the size it opened at.
void VelmorantView::settings_changed(bool) {}
void VelmorantView::scale_chosen() {}
void VelmorantView::resize_to(Size) {}
void VelmorantView::resize_finished() {}

void VelmorantView::open_url(std::string const& url) {
    open_download_page(url);
}

void VelmorantView::copy_text(std::string const& text) {
    clipboard_out = text;
}

void VelmorantView::drag_baked_key(int key, std::shared_ptr<dsp::BakeAudio const> audio, int slot) {
    drag_key = key;
    drag_slot = slot;
    drag_audio = std::move(audio);
}

} // namespace velmorant::ui
