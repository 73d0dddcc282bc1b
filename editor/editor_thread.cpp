// The editor thread: its own display connection, the loop over X events and idle passes, one paced
// frame per idle pass and its presentation on the child window.
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "community/update/download_page.h"
#include "community/update/update_choice.h"
#include "community/update/update_manifest.h"
#include "editor/bake_export.h"
#include "editor/frame_pacing.h"
#include "editor/velmorant_view.h"
#include "editor/x11_clipboard.h"
#include "editor/x11_file_drag.h"
#include "editor/x11_keyboard_hold.h"
#include "editor/x11_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <pthread.h>

namespace velmorant::ui {

// The editor thread's own X state, living as long as `run`.
struct FrameLoop {
    Display* connection = nullptr;
    Window window = 0;
    Window parent = 0; // 0 when unknown: the focus is then never handed back
    Cursor hand = 0;
    bool hand_defined = false;
    cairo_surface_t* target = nullptr;
    cairo_t* cr = nullptr;
    std::int64_t deadline = 0;   // when the next idle pass may start
    std::int64_t pass_start = 0; // when the current one started
    bool force_present = true;
    bool focused = false;     // the view holds the X input focus
    bool viewable = true;     // the window and every ancestor are mapped; a hidden view draws nothing
    int unchecked_passes = 0; // passes since the map state was last read
    std::optional<X11Clipboard> clipboard;
    std::optional<X11FileDrag> drag;
    std::optional<X11KeyboardHold> keys;
};

namespace {

// KeyPress, ButtonPress, ButtonRelease, LeaveWindow, PointerMotion, Exposure, the focus changes
// that tell the keyboard hold its grab has ended, and the visibility changes of a host showing
// its window again.
constexpr long kEventMask = 0x806D | FocusChangeMask | VisibilityChangeMask;
// How long a hidden view waits on its connection between passes, and the slices it waits in, so
// that `removed` is not kept waiting for the whole of it.
constexpr int kHiddenWaitMs = 250;
constexpr int kHiddenSliceMs = 25;
// A shown view reads its map state every sixth pass (ten times a second): the two round trips cost
// as much as an idle frame's tick, and drawing on for a tenth of a second after a hide is harmless.
constexpr int kShownCheckPasses = 6;
constexpr int kStatisticsFrames = 120;
constexpr unsigned kHandCursorShape = 60;
constexpr unsigned kButtonsHeld = Button1Mask | Button3Mask; // 0x500

double ms_between(std::int64_t from_ns, std::int64_t to_ns) {
    return double(to_ns - from_ns) / 1e6;
}

// FNV-1a over the eight bytes of a word, lowest first.
std::uint64_t fold(std::uint64_t hash, std::uint64_t word) {
    for (int i = 0; i < 8; ++i) {
        hash ^= (word >> (8 * i)) & 0xFFu;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

void sleep_until(std::int64_t deadline, std::int64_t now) {
    if (now >= deadline) return;
    std::int64_t const wait = deadline - now;
    timespec left{time_t(wait / 1'000'000'000), long(wait % 1'000'000'000)};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

// A host hiding its window unmaps an ancestor and tells the child nothing: only the child's own
// map state shows it.
bool window_viewable(Display* connection, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(connection, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Waits up to `ms` for the connection to have something to read, or for `running` to drop.
void wait_on_connection(Display* connection, std::atomic<bool> const& running, int ms) {
    if (XEventsQueued(connection, QueuedAlready) > 0) return;
    pollfd fd{ConnectionNumber(connection), POLLIN, 0};
    for (int waited = 0; waited < ms && running.load(std::memory_order_acquire); waited += kHiddenSliceMs) {
        int const ready = poll(&fd, 1, std::min(kHiddenSliceMs, ms - waited));
        if (ready != 0 && !(ready < 0 && errno == EINTR)) return;
    }
}

// Reads whether the window shows; true when it has just become viewable again.
bool refresh_viewable(FrameLoop& loop) {
    loop.unchecked_passes = 0;
    bool const viewable = window_viewable(loop.connection, loop.window);
    bool const shown_again = viewable && !loop.viewable;
    loop.viewable = viewable;
    return shown_again;
}

} // namespace

void VelmorantView::run() {
    pthread_setname_np(pthread_self(), "velm-editor");
    Display* connection = XOpenDisplay(frame_display_name.empty() ? nullptr : frame_display_name.c_str());
    std::shared_ptr<GuardedDisplay> guard = connection ? guard_display(connection, log) : nullptr;
    if (!guard) {
        if (connection) XCloseDisplay(connection);
        diagnostic_log(log, "editor frame thread cannot open display");
        return;
    }
    XSelectInput(connection, window, kEventMask);

    FrameLoop loop;
    loop.connection = connection;
    loop.window = window;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(connection, window, &root, &parent, &children, &count) != 0) loop.parent = parent;
    if (children) XFree(children);
    loop.hand = XCreateFontCursor(connection, kHandCursorShape);
    loop.clipboard.emplace(connection);
    loop.drag.emplace(connection, window, [this] { return now_ns(); });
    loop.keys.emplace(connection, window);

    // The child window takes its parent's visual, which a host may have chosen other than the
    // screen's default; the surface must be made with the window's own.
    Visual* visual = DefaultVisual(connection, DefaultScreen(connection));
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(connection, window, &attributes) != 0 && attributes.visual != nullptr)
        visual = attributes.visual;
    loop.target = cairo_xlib_surface_create(connection, window, visual, applied.width, applied.height);
    loop.cr = cairo_create(loop.target);
    // Creating the surface sets up the connection's extensions. The extension library frees its
    // record of the connection, still listed, when the connection is lost halfway through that,
    // and the close then walks into the freed record: so this thread counts as started (and a
    // host or test may take the server away) only once that is done.
    diagnostic_log(log, "editor frame thread started");
    frame_loop = &loop;

    loop.deadline = now_ns();
    while (running.load(std::memory_order_acquire) && !guard->lost.load()) {
        int const queued = XPending(connection);
        if (queued > 0) {
            // One batch, what was queued when asked; `running` is tested again after it, so a
            // steady stream of events cannot keep `removed` waiting for the loop to end. Motion
            // is drained before the next frame, so a burst of it costs one frame.
            for (int i = 0; i < queued; ++i) {
                XEvent event;
                XNextEvent(connection, &event);
                dispatch(loop, event);
            }
            continue;
        }
        idle_pass(loop);
    }

    if (guard->lost.load()) {
        // The server answers nothing more, and cairo, letting go of the surface, waits until the
        // server has processed its last upload: every request sent counts as processed now.
        auto* state = reinterpret_cast<_XPrivDisplay>(connection);
        state->last_request_read = state->request;
    }
    // Stops the window's events and drops those still queued, which a close would otherwise
    // leave behind while a stream of them keeps arriving.
    XSelectInput(connection, window, NoEventMask);
    XSync(connection, True);
    frame_loop = nullptr;
    loop.keys.reset(); // lets go of the keyboard
    loop.drag.reset(); // cancels a drag still going
    loop.clipboard.reset();
    cairo_destroy(loop.cr);
    cairo_surface_destroy(loop.target);
    if (loop.hand) XFreeCursor(connection, loop.hand);
    XCloseDisplay(connection);
    unguard_display(guard);
}

void VelmorantView::dispatch(FrameLoop& loop, XEvent& event) {
    auto button_of = [](unsigned button) {
        return button == 1 ? MouseButton::primary : MouseButton::secondary;
    };
    if (loop.drag->handle(event)) return;
    if (loop.keys->handle(event)) return;
    switch (event.type) {
    case KeyPress: {
        char text[8] = {};
        KeySym keysym = 0;
        int const length = XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
        KeySym const unshifted = XLookupKeysym(&event.xkey, 0);
        MappedKey const mapped =
            map_x_key(keysym, unshifted, std::string_view(text, std::size_t(std::max(length, 0))),
                      (event.xkey.state & ShiftMask) != 0, (event.xkey.state & ControlMask) != 0);
        if (mapped.kind == MappedKey::Kind::escape) {
            handle_escape();
        } else if (text_wanted.load()) {
            // Other keys only while the editor takes text; the host keeps them otherwise.
            if (mapped.kind == MappedKey::Kind::key) handle_key(mapped.event);
            if (mapped.kind == MappedKey::Kind::paste) loop.clipboard->request_paste(event.xkey.time);
        }
        break;
    }
    case ButtonPress: {
        XButtonEvent const& b = event.xbutton;
        // A click into a text field takes the focus again on the next pass.
        if (text_wanted.load()) loop.focused = false;
        loop.keys->pressed_inside();
        bool const shift = (b.state & ShiftMask) != 0;
        bool const control = (b.state & ControlMask) != 0;
        if (b.button == 1 || b.button == 3)
            handle_press(b.x, b.y, button_of(b.button), shift, control);
        else if (b.button == 4 || b.button == 5)
            handle_wheel(b.x, b.y, b.button == 4 ? 1.0 : -1.0, shift, control);
        else if (b.button == 6 || b.button == 7)
            handle_wheel_across(b.x, b.y, b.button == 6 ? 1.0 : -1.0);
        // Keys typed right after the click must not slip out before the next pass.
        loop.keys->update(text_wanted.load(), applied.width, applied.height);
        break;
    }
    case ButtonRelease:
        if (event.xbutton.button == 1 || event.xbutton.button == 3)
            handle_release(event.xbutton.x, event.xbutton.y, button_of(event.xbutton.button));
        break;
    case MotionNotify: {
        XMotionEvent const& m = event.xmotion;
        if ((m.state & kButtonsHeld) != 0) {
            handle_drag(m.x, m.y, (m.state & ShiftMask) != 0, (m.state & ControlMask) != 0);
            if (drag_audio) start_drag_out(loop, event);
        } else
            handle_move(m.x, m.y);
        break;
    }
    case LeaveNotify:
        if ((event.xcrossing.state & kButtonsHeld) == 0)
            handle_leave();
        else if (event.xcrossing.mode == NotifyGrab)
            editor.cancel_pointer(); // another client took the pointer: no release will come
        break;
    case Expose:
        loop.force_present = true;
        [[fallthrough]];
    case VisibilityNotify:
        if (refresh_viewable(loop)) last_static = last_live = 0; // shown again: a whole frame
        editor.set_shown(loop.viewable);
        break;
    case SelectionRequest:
        if (!loop.drag->serve(event.xselectionrequest) && !loop.clipboard->serve(event.xselectionrequest))
            loop.clipboard->refuse(event.xselectionrequest);
        break;
    case SelectionNotify:
        if (std::optional<std::string> text = loop.clipboard->receive(event.xselection)) {
            KeyEvent paste;
            paste.code = KeyKind::paste;
            paste.text = std::move(*text);
            handle_key(paste);
        }
        break;
    default:
        break;
    }
}

void VelmorantView::start_drag_out(FrameLoop& loop, XEvent const& event) {
    XMotionEvent const& m = event.xmotion;
    int const key = drag_key;
    int const slot = drag_slot;
    std::shared_ptr<dsp::BakeAudio const> const audio = std::move(drag_audio);
    drag_key = -1;
    drag_slot = -1;
    drag_audio.reset();
    std::filesystem::path const path = export_baked_key(bake_exports_dir(), key, *audio, slot);
    if (path.empty()) {
        editor.open_notice("VELMORANT", "Could not write baked sample.");
        return;
    }
    // The file stays in the export folder whatever becomes of the drag.
    if (!loop.drag->start(file_uri(path), m.time)) {
        editor.open_notice("VELMORANT", "Could not start sample drag.");
        return;
    }
    handle_release(m.x, m.y, MouseButton::primary);
    loop.drag->motion(m.x_root, m.y_root, m.time);
}

void VelmorantView::idle_pass(FrameLoop& loop) {
    Display* const connection = loop.connection;
    loop.pass_start = now_ns();
    if (pass_observer) pass_observer(loop.pass_start);
    loop.drag->check_deadline();
    if ((!loop.viewable || ++loop.unchecked_passes >= kShownCheckPasses) && refresh_viewable(loop)) {
        // Shown again: one whole frame, drawn and presented at once.
        last_static = last_live = 0;
        loop.force_present = true;
    }
    editor.set_shown(loop.viewable);
    if (sync_geometry()) {
        XResizeWindow(connection, loop.window, unsigned(applied.width), unsigned(applied.height));
        cairo_xlib_surface_set_size(loop.target, applied.width, applied.height);
        loop.force_present = true;
    }
    bool const drew = frame();

    // The hand over whatever answers a press: the widget holding the pointer, else the one under it.
    Point const at = editor.pointer();
    Component const* over = editor.captured() ? editor.captured() : editor.hovered();
    bool const hand =
        editor.resizing() || editor.grip_hovered() || (over && over->pointer_cursor(at.x, at.y));
    if (hand != loop.hand_defined) {
        if (hand)
            XDefineCursor(connection, loop.window, loop.hand);
        else
            XUndefineCursor(connection, loop.window);
        XFlush(connection);
        loop.hand_defined = hand;
    }

    if (!clipboard_out.empty()) {
        // Only the last copy of a frame is served; the selection is taken once per pass.
        loop.clipboard->publish(std::move(clipboard_out), CurrentTime);
        clipboard_out.clear();
    }

    // While the editor holds the input its child window takes the keyboard from the host, and
    // hands it back to the parent when done.
    bool const wants_focus = busy.load();
    if (wants_focus != loop.focused) {
        bool const viewable = loop.viewable;
        if (wants_focus) {
            if (viewable) {
                XSetInputFocus(connection, loop.window, RevertToParent, CurrentTime);
                loop.focused = true;
            }
        } else {
            if (viewable && loop.parent != 0) {
                Window focus = 0;
                int revert = 0;
                XGetInputFocus(connection, &focus, &revert);
                if (focus == loop.window)
                    XSetInputFocus(connection, loop.parent, RevertToParent, CurrentTime);
            }
            loop.focused = false;
        }
    }
    // The focus alone does not keep the keys under a window manager; a grab does, while typing.
    loop.keys->update(text_wanted.load(), applied.width, applied.height);

    if (loop.viewable && (loop.force_present || drew)) {
        std::int64_t const start = now_ns();
        cairo_set_operator(loop.cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(loop.cr, surface, 0, 0);
        cairo_paint(loop.cr);
        cairo_set_source_rgb(loop.cr, 0, 0, 0); // lets go of the back buffer
        cairo_surface_flush(loop.target);
        XFlush(connection);
        present_ms_sum += ms_between(start, now_ns());
        ++present_count;
    }
    if (!loop.viewable) {
        // Nothing is drawn while hidden: the pace of frames resumes from the next pass.
        loop.force_present = false;
        wait_on_connection(connection, running, kHiddenWaitMs);
        loop.deadline = now_ns();
        return;
    }
    loop.deadline = next_frame_deadline(loop.deadline, loop.pass_start);
    sleep_until(loop.deadline, now_ns());
    loop.force_present = false;
}

bool VelmorantView::scale_fits(int scale) {
    if (scale <= 100 || frame_loop == nullptr) return true;
    Size const size = editor.window();
    Geometry const wanted{scale * size.width / 100, scale * size.height / 100, scale};
    Window const shown = frame_loop->parent != 0 ? frame_loop->parent : frame_loop->window;
    Size const screen = screen_under(frame_loop->connection, shown);
    bool const fits = fits_screen(wanted, screen.width, screen.height);
    // The drawer keeps the scale it has; the notice says why.
    if (!fits) scale_refused = true;
    return fits;
}

void VelmorantView::refresh_input_state(bool with_text) {
    busy.store(editor.holds_input());
    if (with_text) text_wanted.store(editor.wants_text());
}

void VelmorantView::handle_press(int x, int y, MouseButton button, bool shift, bool control) {
    double const lx = logical(x);
    double const ly = logical(y);
    Size const window_size = editor.window();
    if (lx >= window_size.width - 18 && lx < window_size.width && ly >= window_size.height - 18 &&
        ly < window_size.height) {
        // A press on the grip may ask again for a size the host once refused.
        failed_request.exchange(0);
        asked_request = 0;
    }
    editor.press(lx, ly, button, shift, control, seconds());
    refresh_input_state();
}

void VelmorantView::handle_drag(int x, int y, bool shift, bool control) {
    editor.drag(logical(x), logical(y), shift, control);
}

void VelmorantView::handle_release(int x, int y, MouseButton button) {
    editor.release(logical(x), logical(y), button);
}

void VelmorantView::handle_move(int x, int y) {
    editor.move(logical(x), logical(y));
}

void VelmorantView::handle_leave() {
    editor.leave();
}

void VelmorantView::handle_wheel(int x, int y, double delta, bool shift, bool control) {
    editor.wheel(logical(x), logical(y), delta, shift, control, seconds());
}

void VelmorantView::handle_wheel_across(int x, int y, double delta) {
    editor.wheel_across(logical(x), logical(y), delta);
}

void VelmorantView::handle_key(KeyEvent const& event) {
    if (event.code == KeyKind::escape) {
        handle_escape();
        return;
    }
    if (!repeated(event, false)) editor.key(event);
    refresh_input_state();
}

void VelmorantView::handle_escape() {
    double const now = seconds();
    // One press that reaches the view from the host and from the server is one Escape.
    if (last_escape >= 0.0 && now - last_escape < 0.08) return;
    last_escape = now;
    editor.escape();
    refresh_input_state(false);
}

void VelmorantView::show_update_message() {
    if (update_messages.empty() || editor.overlay_open()) return;
    UpdateMessage message = std::move(update_messages.front());
    update_messages.erase(update_messages.begin());
    auto button = [](std::string label, std::function<void()> action) {
        MenuItem item;
        item.label = std::move(label);
        item.action = std::move(action);
        return item;
    };
    std::vector<MenuItem> buttons;
    buttons.push_back(button("OK", nullptr));
    if (message.is_update) {
        if (message.version == read_update_choice(true)) return;
        std::string const version = message.version;
        std::string const url = message.download_url;
        buttons.push_back(button("Skip this version", [version] { save_update_choice(true, version); }));
        buttons.push_back(
            button("Download", [this, url, version] { open_url(download_tracking_url(url, version)); }));
    } else {
        if (!newer_announcement(message.id, read_update_choice(false))) return;
        std::string const id = message.id;
        buttons.push_back(button("Don't show again", [id] { save_update_choice(false, id); }));
    }
    std::string title = message.is_update ? "UPDATE " + message.version : "ANNOUNCEMENT";
    editor.show_announcement(std::move(title), std::move(message.markdown), std::move(buttons),
                             std::move(message.images));
}

void VelmorantView::report_page_opener() {
    int error = 0;
    if (!page_opener->failed_start(&error)) return;
    std::string const line = "web page opener not started: " + std::string(std::strerror(error));
    diagnostic_log(log, line.c_str());
    editor.open_notice("VELMORANT", kPageNotOpenedText);
}

bool VelmorantView::frame() {
    ++frame_count;
    if (frame_count % 60 == 0) reload_settings_if_changed();
    settle();
    editor.set_grip_available(timer_registered.load());
    request_scale();
    if (escape_requested.exchange(false)) handle_escape();
    std::vector<KeyEvent> keys;
    {
        std::lock_guard<std::mutex> lock(key_mutex);
        keys.swap(key_queue);
    }
    for (KeyEvent const& key : keys)
        if (!repeated(key, true)) editor.key(key);
    editor.tick(seconds());
    update_check.take(&update_messages);
    show_update_message();
    report_page_opener();
    refresh_input_state();

    std::shared_ptr<Skin const> const skin = choose_skin();
    // A hidden window ran the tick for what must go on; its picture waits until it shows.
    if (frame_loop && !frame_loop->viewable) return false;
    std::uint64_t const static_signature = fold(fold(editor.signature(), skin->serial), pack(applied));
    std::uint64_t const live_signature = editor.live_signature();
    if (static_signature == last_static && live_signature == last_live) return false;
    bool const static_unchanged = static_signature == last_static;
    last_static = static_signature;
    last_live = live_signature;

    std::int64_t const start = now_ns();
    editor.draw(*renderer, *skin, static_unchanged);
    cairo_surface_flush(surface);
    double const elapsed_ms = ms_between(start, now_ns());

    draw_ms_sum += elapsed_ms;
    draw_ms_max = std::max(draw_ms_max, elapsed_ms);
    if (++draw_count == kStatisticsFrames) {
        std::fprintf(stderr,
                     "velmorant ui: draw avg %.2f ms, max %.2f ms, present avg %.2f ms (budget %.2f ms)\n",
                     draw_ms_sum / kStatisticsFrames, draw_ms_max,
                     present_count > 0 ? present_ms_sum / present_count : 0.0, 16.666666666666668);
        draw_ms_sum = draw_ms_max = present_ms_sum = 0.0;
        draw_count = present_count = 0;
    }
    return true;
}

} // namespace velmorant::ui
