#include "editor/x11_keyboard_hold.h"

namespace velmorant::ui {

namespace {

constexpr unsigned kClickButtons = Button1Mask | Button2Mask | Button3Mask; // not the wheel

} // namespace

X11KeyboardHold::X11KeyboardHold(Display* display, Window child) : display_(display), child_(child) {}

X11KeyboardHold::~X11KeyboardHold() {
    release();
    if (watched_ != 0) XSelectInput(display_, watched_, NoEventMask);
}

void X11KeyboardHold::update(bool typing, int width, int height) {
    if (!typing) {
        // The next field starts afresh, whatever ended the last one.
        turned_away_ = false;
        release();
        return;
    }
    if (turned_away_) return;
    Window root = 0;
    Window under = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    bool const on_screen =
        XQueryPointer(display_, child_, &root, &under, &root_x, &root_y, &x, &y, &mask) != 0;
    bool const down = (mask & kClickButtons) != 0;
    if (!held_) {
        Window const top = top_level();
        if (top != watched_) {
            if (watched_ != 0) XSelectInput(display_, watched_, NoEventMask);
            watched_ = top;
            if (watched_ != 0) XSelectInput(display_, watched_, FocusChangeMask);
        }
        // Fails while another client holds the keyboard, or while the window is hidden: tried
        // again at the next pass.
        held_ =
            XGrabKeyboard(display_, child_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        // The press that opened the field may still be held.
        buttons_down_ = down;
        return;
    }
    bool const inside = on_screen && x >= 0 && y >= 0 && x < width && y < height;
    if (down && !buttons_down_ && !inside) {
        let_go();
        return;
    }
    buttons_down_ = down;
}

bool X11KeyboardHold::handle(XEvent const& event) {
    if (event.type != FocusOut && event.type != FocusIn) return false;
    XFocusChangeEvent const& focus = event.xfocus;
    if (focus.window == child_) {
        // The server ends the grab itself when the window is hidden (a host closing its window
        // only hides it): the user has turned away. While the grab holds, every other focus
        // change comes marked as made during it.
        if (held_ && focus.type == FocusOut && (focus.mode == NotifyUngrab || focus.mode == NotifyNormal)) {
            held_ = false;
            turned_away_ = true;
        }
        return true;
    }
    if (focus.window != watched_ || watched_ == 0) return false;
    // A grab's own focus events say nothing about where the user is; a move into the window's
    // inferiors (the child among them) keeps the focus in the host's window.
    bool const by_grab = focus.mode == NotifyGrab || focus.mode == NotifyUngrab;
    bool const left =
        focus.type == FocusOut && focus.detail != NotifyInferior && focus.detail != NotifyPointer;
    if (held_ && !by_grab && left) let_go();
    return true;
}

void X11KeyboardHold::let_go() {
    release();
    turned_away_ = true;
}

void X11KeyboardHold::release() {
    if (!held_) return;
    XUngrabKeyboard(display_, CurrentTime);
    XFlush(display_);
    held_ = false;
}

Window X11KeyboardHold::top_level() const {
    Window at = child_;
    for (int depth = 0; depth < 64; ++depth) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, at, &root, &parent, &children, &count) == 0) return 0;
        if (children) XFree(children);
        if (parent == 0 || parent == root) return at;
        at = parent;
    }
    return 0;
}

} // namespace velmorant::ui
