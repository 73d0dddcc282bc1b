// The editor thread: its own display connection, the loop over X events and idle passes, one paced
// frame per idle pass and its presentation on the child window.
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "editor/velmorant_view.h"

#include <X11/Xlib.h>

namespace velmorant::ui {
namespace {

constexpr long kEventMask =
    0x806D; // KeyPress, ButtonPress, ButtonRelease, LeaveWindow, PointerMotion, Exposure
constexpr std::int64_t kFrameNs = 16'666'666;
constexpr int kStatisticsFrames = 120;

std::int64_t now_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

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

// Sleeps until the deadline, resuming after signals. A late pass moves the deadline to its own
// time: frames never run faster than the pace and a late frame is not made up by a burst.
void pace(std::int64_t& deadline) {
    std::int64_t const now = now_ns();
    deadline = std::max(now, deadline + kFrameNs);
    if (now >= deadline) return;
    std::int64_t const wait = deadline - now;
    timespec left{time_t(wait / 1'000'000'000), long(wait % 1'000'000'000)};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

} // namespace

void VelmorantView::run() {
    Display* connection = XOpenDisplay(frame_display_name.empty() ? nullptr : frame_display_name.c_str());
    std::shared_ptr<GuardedDisplay> guard = connection ? guard_display(connection, log) : nullptr;
    if (!guard) {
        if (connection) XCloseDisplay(connection);
        diagnostic_log(log, "editor frame thread cannot open display");
        return;
    }
    diagnostic_log(log, "editor frame thread started");
    XSelectInput(connection, window, kEventMask);

    // The child window takes its parent's visual, which a host may have chosen other than the
    // screen's default; the surface must be made with the window's own.
    Visual* visual = DefaultVisual(connection, DefaultScreen(connection));
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(connection, window, &attributes) != 0 && attributes.visual != nullptr)
        visual = attributes.visual;
    cairo_surface_t* target =
        cairo_xlib_surface_create(connection, window, visual, applied.width, applied.height);
    cairo_t* cr = cairo_create(target);

    std::int64_t deadline = now_ns();
    bool force_present = true;
    while (running.load(std::memory_order_acquire) && !guard->lost.load()) {
        int const queued = XPending(connection);
        if (queued > 0) {
            // One batch, what was queued when asked; `running` is tested again after it, so a
            // steady stream of events cannot keep `removed` waiting for the loop to end.
            for (int i = 0; i < queued; ++i) {
                XEvent event;
                XNextEvent(connection, &event);
                if (event.type == Expose) force_present = true;
            }
            continue;
        }

        bool const drew = frame();
        if (force_present || drew) {
            std::int64_t const start = now_ns();
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr, surface, 0, 0);
            cairo_paint(cr);
            cairo_set_source_rgb(cr, 0, 0, 0); // lets go of the back buffer
            cairo_surface_flush(target);
            XFlush(connection);
            present_ms_sum += ms_between(start, now_ns());
            ++present_count;
        }
        pace(deadline);
        force_present = false;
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
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    XCloseDisplay(connection);
    unguard_display(guard);
}

bool VelmorantView::frame() {
    ++frame_count;
    editor.tick(seconds());
    update_check.take(&update_messages);

    std::shared_ptr<Skin const> const skin = choose_skin();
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
