#include "editor/velmorant_view.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "community/update/download_page.h"
#include "user/settings.h"
#include "widgets/geometry.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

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

// The artwork's SVG library registers its object types with the type system for the life of the
// process and cannot take them back: unloaded with this module and loaded again, it aborts the
// host. Once a view exists, the module (and the libraries it brought in) stays loaded.
void keep_module_for_the_process() {
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&keep_module_for_the_process), &info) == 0 || !info.dli_fname)
            return;
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    });
}

} // namespace

VelmorantView::VelmorantView(EditorContext context)
    : log(context.log), deliver_host_calls(context.deliver_host_calls), editor(std::move(context), this) {
    diagnostic_log(log, "editor initialization begin");
    keep_module_for_the_process();
    Settings const settings = load_settings();
    settings_stamp_seen = settings_stamp();
    editor.theme_editor().load(settings);
    Geometry const start{settings.scale * settings.width / 100, settings.scale * settings.height / 100,
                         settings.scale};
    host_geometry.store(pack(start));
    target_geometry.store(pack(start));
    apply(start);
    diagnostic_log(log, "editor initialization complete");
}

VelmorantView::~VelmorantView() {
    diagnostic_log(log, "editor destruction begin");
    removed();
    // Never attached, or attached again since: the editor's last calls still reach the host.
    editor.let_go();
    if (deliver_host_calls) deliver_host_calls();
    renderer.reset();
    if (surface) cairo_surface_destroy(surface);
    surface = nullptr;
    diagnostic_log(log, "editor destruction complete");
}

std::int64_t VelmorantView::now_ns() const {
    if (clock) return clock();
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

double VelmorantView::seconds() const {
    return double(now_ns()) / 1e9;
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

    // Only now the skin and the update check: a host that makes views as probes and destroys them
    // unopened costs neither a bake nor a network thread.
    request_skin(true);
    try {
        update_check.start();
    } catch (std::exception const&) {
        diagnostic_log(log, "editor attach cannot start update check");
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
    if (deliver_host_calls) deliver_host_calls();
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
    // The editor thread has stopped: a drag it left open closes here, and the host gets every call
    // queued for it before the view lets go.
    editor.let_go();
    if (deliver_host_calls) deliver_host_calls();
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
    if (deliver_host_calls) deliver_host_calls();
    Geometry const g = unpack(host_geometry.load());
    *size = ViewRect(0, 0, g.width, g.height);
    return kResultOk;
}

tresult PLUGIN_API VelmorantView::onSize(ViewRect* new_size) {
    if (new_size == nullptr) return kInvalidArgument;
    if (deliver_host_calls) deliver_host_calls();
    if (in_resize_view || new_size->getWidth() <= 0 || new_size->getHeight() <= 0) return kResultOk;
    // A host that skips checkSizeConstraint still gets a size the packed word and the back buffer
    // can hold: a height of 2^20 pixels would spill into the width bits, and a huge size would
    // allocate gigabytes.
    ViewRect limited(0, 0, new_size->getWidth(), new_size->getHeight());
    checkSizeConstraint(&limited);
    std::int32_t const scale = unpack(host_geometry.load()).scale;
    std::uint64_t const word = pack(Geometry{limited.getWidth(), limited.getHeight(), scale});
    host_geometry.exchange(word);
    target_geometry.exchange(word);
    return kResultOk;
}

tresult PLUGIN_API VelmorantView::onFocus(TBool) {
    if (deliver_host_calls) deliver_host_calls();
    return kResultOk;
}

tresult PLUGIN_API VelmorantView::canResize() {
    return kResultTrue;
}

tresult PLUGIN_API VelmorantView::checkSizeConstraint(ViewRect* wanted) {
    if (wanted == nullptr) return kInvalidArgument;
    std::int32_t const s = unpack(host_geometry.load()).scale;
    std::int32_t const width = std::min(std::max(wanted->right - wanted->left, 11 * s), 20 * s);
    std::int32_t const height = std::min(std::max(wanted->bottom - wanted->top, 8 * s), 13 * s);
    wanted->right = wanted->left + width;
    wanted->bottom = wanted->top + height;
    return kResultOk;
}

tresult PLUGIN_API VelmorantView::onKeyDown(char16 key, int16 key_code, int16 modifiers) {
    if (deliver_host_calls) deliver_host_calls();
    MappedKey const mapped = map_host_key(key, key_code, modifiers);
    if (mapped.kind == MappedKey::Kind::escape) {
        // Escape closes what the editor has open; otherwise it is the host's.
        if (!busy.load()) return kResultFalse;
        escape_requested.store(true);
        return kResultTrue;
    }
    if (!text_wanted.load() || mapped.kind != MappedKey::Kind::key) return kResultFalse;
    std::lock_guard<std::mutex> lock(key_mutex);
    if (key_queue.size() < 64) key_queue.push_back(mapped.event);
    return kResultTrue;
}

void VelmorantView::on_host_timer() {
    if (deliver_host_calls) deliver_host_calls();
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

bool VelmorantView::apply(Geometry const& geometry) {
    if (geometry.width <= 0 || geometry.height <= 0 || geometry.scale <= 0) return false;
    cairo_surface_t* next = create_pixel_surface(CAIRO_FORMAT_RGB24, geometry.width, geometry.height);
    if (cairo_surface_status(next) != CAIRO_STATUS_SUCCESS) {
        // Out of memory or beyond cairo's limits: the editor keeps drawing at the size it has.
        cairo_surface_destroy(next);
        return false;
    }
    renderer.reset();
    if (surface) cairo_surface_destroy(surface);
    applied = geometry;
    surface = next;
    renderer = std::make_unique<CairoRenderer>(surface, geometry.scale / 100.0);
    editor.set_size(Size{(geometry.width * 100 + geometry.scale - 1) / geometry.scale,
                         (geometry.height * 100 + geometry.scale - 1) / geometry.scale});
    last_static = 0;
    return true;
}

void VelmorantView::request_resize(Geometry const& geometry) {
    if (!timer_registered.load()) return;
    std::uint64_t const word = pack(geometry);
    if (word == failed_request.load() || word == asked_request) return;
    if (asked_request == 0 && geometry == applied) return;
    asked_request = word;
    pending_request.exchange(word);
}

bool VelmorantView::sync_geometry() {
    std::uint64_t const word = target_geometry.load();
    Geometry const target = unpack(word);
    if (target == applied) return false;
    std::uint64_t const asked = asked_request;
    asked_request = 0;
    if (!apply(target)) {
        // Taken as applied, so the same word is not tried again every pass.
        std::uint64_t expected = word;
        target_geometry.compare_exchange_strong(expected, pack(applied));
        return false;
    }
    live_resize = true;
    settle_deadline = now_ns() + (word == asked ? 60'000'000 : 250'000'000);
    return true;
}

void VelmorantView::settle() {
    if (!live_resize || editor.resizing() || now_ns() < settle_deadline) return;
    live_resize = false;
    Settings& settings = editor.theme_editor().settings;
    Size const size = editor.window();
    if (size.width == settings.width && size.height == settings.height) {
        request_skin(true);
        return;
    }
    Size const kept = clamp_size(size);
    settings.width = kept.width;
    settings.height = kept.height;
    commit_settings();
}

void VelmorantView::commit_settings() {
    save_failed = !save_settings(editor.theme_editor().settings);
    settings_stamp_seen = settings_stamp();
    request_skin(true);
}

void VelmorantView::request_scale() {
    std::int32_t const chosen = editor.theme_editor().settings.scale;
    char const* notice = "Applies to every project.";
    if (timer_registered.load() && chosen != unpack(failed_request.load()).scale) {
        if (chosen != applied.scale && !editor.resizing()) {
            Size const size = editor.window();
            request_resize(Geometry{chosen * size.width / 100, chosen * size.height / 100, chosen});
        }
    } else if (chosen != applied.scale) {
        notice = "New scale applies when the editor reopens.";
    }
    if (scale_refused) notice = "That scale does not fit this screen.";
    editor.set_status_text(save_failed ? "Could not save the settings file." : notice);
}

void VelmorantView::reload_settings_if_changed() {
    if (editor.resizing()) return;
    std::int64_t const stamp = settings_stamp();
    if (stamp == settings_stamp_seen) return;
    settings_stamp_seen = stamp;
    Settings const read = load_settings();
    Settings const& held = editor.theme_editor().settings;
    auto same = [](Color const& a, Color const& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    if (same(read.background, held.background) && same(read.primary, held.primary) &&
        same(read.secondary, held.secondary) && same(read.tertiary, held.tertiary) &&
        read.auto_tertiary == held.auto_tertiary && read.scale == held.scale && read.width == held.width &&
        read.height == held.height)
        return;
    // The window keeps its size; a different scale is asked for by the next frame.
    editor.theme_editor().load(read);
    request_skin(true);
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

void VelmorantView::settings_changed(bool save) {
    if (save)
        commit_settings();
    else
        request_skin(false);
}

void VelmorantView::scale_chosen() {
    // Any size may be asked for again, a refused one included.
    failed_request.exchange(0);
    asked_request = 0;
    scale_refused = false;
}

void VelmorantView::resize_to(Size size) {
    request_resize(
        Geometry{applied.scale * size.width / 100, applied.scale * size.height / 100, applied.scale});
}

void VelmorantView::resize_finished() {
    if (live_resize) settle_deadline = now_ns() + 60'000'000;
}

void VelmorantView::open_url(std::string const& url) {
    page_opener->open(url);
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
