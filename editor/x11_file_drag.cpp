/*
 * Runs a drag as a state machine driven by X events: start() takes the grabs and the selection,
 * and handle() then feeds in pointer moves, target replies and the button release. motion() picks
 * the target and keeps one position message in flight; a reply lets the next one out or, after the
 * release, decides the drop. serve() hands out the URI list while the drag is active, which lasts
 * past the drop until the target reports back or check_deadline() gives up. A started drag ends in
 * finish(), which undoes the grabs and the selection before the state is cleared.
 */
#include "editor/x11_file_drag.h"

#include "editor/x11_clipboard.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace velmorant::ui {

namespace {

constexpr std::int64_t kStatusWait = 500'000'000;    // a silent target after the release
constexpr std::int64_t kFinishWait = 10'000'000'000; // a target that never reports the drop done

// The first 32-bit item of a property, when it has the type wanted.
bool read_item(Display* display, Window window, Atom property, Atom type, unsigned long* value) {
    Atom got = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool ok = XGetWindowProperty(display, window, property, 0, 1, False, type, &got, &format, &items, &after,
                                 &data) == Success &&
              got == type && format == 32 && items >= 1 && data != nullptr;
    // Xlib hands over format 32 items as longs, even where a long has 64 bits. `value` stays
    // untouched on failure.
    if (ok) *value = reinterpret_cast<unsigned long*>(data)[0];
    if (data) XFree(data);
    return ok;
}

} // namespace

X11FileDrag::X11FileDrag(Display* display, Window own, std::function<std::int64_t()> now_ns)
    : display_(display), own_(own), now_ns_(std::move(now_ns)) {
    int const screen = DefaultScreen(display);
    source_ = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 1, 1, 0, 0, 0);
    aware_ = XInternAtom(display, "XdndAware", False);
    proxy_atom_ = XInternAtom(display, "XdndProxy", False);
    enter_ = XInternAtom(display, "XdndEnter", False);
    position_atom_ = XInternAtom(display, "XdndPosition", False);
    status_ = XInternAtom(display, "XdndStatus", False);
    leave_ = XInternAtom(display, "XdndLeave", False);
    drop_atom_ = XInternAtom(display, "XdndDrop", False);
    finished_ = XInternAtom(display, "XdndFinished", False);
    selection_ = XInternAtom(display, "XdndSelection", False);
    uri_type_ = XInternAtom(display, "text/uri-list", False);
    copy_ = XInternAtom(display, "XdndActionCopy", False);
    targets_ = XInternAtom(display, "TARGETS", False);
}

X11FileDrag::~X11FileDrag() {
    finish(false);
    XDestroyWindow(display_, source_);
}

bool X11FileDrag::start(std::string uri_list, Time time) {
    if (active_) return false;
    if (XGrabPointer(display_, own_, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, None, None, time) != GrabSuccess)
        return false;
    // A refused keyboard grab does not stop the drag.
    keyboard_grabbed_ =
        XGrabKeyboard(display_, own_, False, GrabModeAsync, GrabModeAsync, time) == GrabSuccess;
    // XSetSelectionOwner does not report a refusal, so ownership is read back. On failure the
    // grabs are released here, because finish() does nothing while `active_` is false.
    XSetSelectionOwner(display_, selection_, source_, time);
    if (XGetSelectionOwner(display_, selection_) != source_) {
        release_grabs();
        XFlush(display_);
        return false;
    }
    uri_list_ = std::move(uri_list);
    active_ = true;
    return true;
}

void X11FileDrag::send(Atom type, long l1, long l2, long l3, long l4) {
    XEvent event{};
    XClientMessageEvent& m = event.xclient;
    m.type = ClientMessage;
    m.display = display_;
    // The message names the real target even when it is delivered to a proxy.
    m.window = target_;
    m.message_type = type;
    m.format = 32;
    m.data.l[0] = long(source_);
    m.data.l[1] = l1;
    m.data.l[2] = l2;
    m.data.l[3] = l3;
    m.data.l[4] = l4;
    XSendEvent(display_, proxy_, False, NoEventMask, &event);
}

void X11FileDrag::send_position() {
    send(position_atom_, 0, position_, long(motion_time_), long(copy_));
    position_pending_ = false;
    awaiting_status_ = true;
}

void X11FileDrag::motion(int x_root, int y_root, unsigned long time) {
    if (!active_ || drop_requested_ || drop_sent_) return;
    // Walks down from the root through the child under the pointer. A deeper window that qualifies
    // replaces one found higher up; reaching the editor's own window ends the walk but keeps what
    // was found before.
    Window window = DefaultRootWindow(display_);
    Window found = 0, found_proxy = 0;
    long found_version = 0;
    for (;;) {
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(display_, window, &root, &child, &rx, &ry, &wx, &wy, &mask) || child == None ||
            child == own_)
            break;
        unsigned long version = 0;
        if (read_item(display_, child, aware_, XA_ATOM, &version) && version >= 3) {
            found = child;
            found_proxy = child;
            found_version = long(version);
            // A proxy counts only if its own property names itself; otherwise a stale value could
            // divert the messages to an unrelated window.
            unsigned long proxy = 0, again = 0;
            if (read_item(display_, child, proxy_atom_, XA_WINDOW, &proxy) && proxy != None &&
                read_item(display_, Window(proxy), proxy_atom_, XA_WINDOW, &again) && again == proxy)
                found_proxy = Window(proxy);
        }
        window = child;
    }
    if (found != target_ || found_proxy != proxy_) {
        // The leave goes out before the members change, since send() addresses whatever `target_`
        // and `proxy_` hold.
        if (target_ != 0) send(leave_);
        // A status still owed by the old target must not hold back the first position for the new
        // one.
        accepted_ = awaiting_status_ = position_pending_ = false;
        version_ = found_version;
        target_ = found;
        proxy_ = found_proxy;
        // The version sits in the top byte: 5 gives 0x05000000, and higher versions are announced
        // as 5.
        if (target_ != 0) send(enter_, std::min(version_, 5L) << 24, long(uri_type_));
    }
    if (target_ != 0) {
        motion_time_ = time;
        // Both coordinates share one item: x 300 and y 200 give 300 * 65536 + 200 = 19661000. The
        // masks keep a negative y from overwriting the x half.
        position_ = (long(x_root & 0xFFFF) << 16) | long(y_root & 0xFFFF);
        position_pending_ = true;
        if (!awaiting_status_) {
            send_position();
            XFlush(display_);
        }
    }
    XFlush(display_);
}

void X11FileDrag::drop() {
    send(drop_atom_, 0, long(drop_time_));
    drop_sent_ = true;
    deadline_ = now_ns_() + kFinishWait;
}

// Runs at the button release and again in finish(); the flag keeps the second pass from ungrabbing
// the keyboard twice.
void X11FileDrag::release_grabs() {
    XUngrabPointer(display_, CurrentTime);
    if (keyboard_grabbed_) XUngrabKeyboard(display_, CurrentTime);
    keyboard_grabbed_ = false;
}

void X11FileDrag::reset() {
    version_ = 0;
    accepted_ = awaiting_status_ = drop_requested_ = drop_sent_ = position_pending_ = active_ = false;
    uri_list_.clear();
    target_ = proxy_ = 0;
}

void X11FileDrag::finish(bool success) {
    if (!active_) return;
    // Must come before reset(), which clears the target that send() needs.
    if (!success && target_ != 0) send(leave_);
    release_grabs();
    if (XGetSelectionOwner(display_, selection_) == source_)
        XSetSelectionOwner(display_, selection_, None, CurrentTime);
    XFlush(display_);
    reset();
}

void X11FileDrag::check_deadline() {
    // Before the drop is sent, a timeout cancels and sends a leave. Afterwards the target already
    // has the drop, so the drag ends without one.
    if ((drop_requested_ || drop_sent_) && now_ns_() >= deadline_) finish(drop_sent_);
}

bool X11FileDrag::handle(XEvent const& event) {
    if (!active_) return false;
    switch (event.type) {
    case ClientMessage: {
        XClientMessageEvent const& m = event.xclient;
        if (m.window != source_) return true;
        if (m.message_type == status_ && !drop_sent_) {
            // A late answer from a window the pointer has left must not decide for the current
            // target.
            if (Window(m.data.l[0]) != target_) return true;
            accepted_ = (m.data.l[1] & 1) != 0;
            awaiting_status_ = false;
            // A newer position goes first even after the release, so the target judges the last
            // reported spot; its next status then decides the drop. The deadline set at the
            // release keeps running.
            if (position_pending_) {
                send_position();
            } else if (drop_requested_) {
                if (!accepted_) {
                    finish(false);
                    return true;
                }
                drop();
            }
            XFlush(display_);
        } else if (m.message_type == finished_ && drop_sent_ && Window(m.data.l[0]) == target_) {
            finish(true);
        }
        return true;
    }
    case SelectionClear:
        if (event.xselectionclear.selection != selection_) return false;
        finish(false);
        return true;
    case ButtonRelease:
        if (event.xbutton.button != 1) return false;
        if (drop_requested_ || drop_sent_) return true;
        drop_requested_ = true;
        drop_time_ = event.xbutton.time;
        release_grabs();
        if (target_ == 0) {
            finish(false);
        } else if (awaiting_status_) {
            deadline_ = now_ns_() + kStatusWait;
            XFlush(display_);
        } else if (accepted_) {
            drop();
            XFlush(display_);
        } else {
            finish(false);
        }
        return true;
    case MotionNotify:
        motion(event.xmotion.x_root, event.xmotion.y_root, event.xmotion.time);
        return true;
    case KeyPress:
        if (XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0) != 0xFF1B) return false;
        finish(false);
        return true;
    default:
        return false;
    }
}

bool X11FileDrag::serve(XSelectionRequestEvent const& request) {
    if (request.selection != selection_) return false;
    if (request.requestor == 0) return true;
    // Older clients may leave the property empty; by convention the target atom then names it.
    Atom const property = request.property != None ? request.property : request.target;
    Atom answered = None;
    if (active_ && property != None) {
        if (request.target == uri_type_) {
            XChangeProperty(display_, request.requestor, property, uri_type_, 8, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(uri_list_.data()), int(uri_list_.size()));
            answered = property;
        } else if (request.target == targets_) {
            Atom const offered[2] = {targets_, uri_type_};
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(offered), 2);
            answered = property;
        }
    }
    send_selection_notify(display_, request, answered);
    return true;
}

} // namespace velmorant::ui
