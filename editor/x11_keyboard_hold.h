// Keeps the keyboard on the editor's child window while one of its text fields is typed into.
// Setting the input focus on the child is enough without a window manager, but under one the
// host's top-level is the managed client: the manager's focus on a click, and a host frame that
// takes the focus back to its own window for its shortcuts, both move the focus off the child, and
// the typed keys then run the host's shortcuts. An active keyboard grab on the child holds the keys
// whoever holds the focus. It lasts exactly as long as a field is being typed into, and is let go
// at once when the user turns elsewhere: a press outside the child, or the focus leaving the host's
// window for another. Editor thread only, on its own connection.
#pragma once

#include <X11/Xlib.h>

namespace velmorant::ui {

class X11KeyboardHold {
public:
    X11KeyboardHold(Display* display, Window child);
    ~X11KeyboardHold(); // lets go of a grab still held
    X11KeyboardHold(X11KeyboardHold const&) = delete;
    X11KeyboardHold& operator=(X11KeyboardHold const&) = delete;

    // Once per idle pass: takes the grab while `typing` and the user has not turned elsewhere since
    // the last press inside the child, lets it go otherwise. While held, a button newly pressed with
    // the pointer outside the child (width x height pixels) lets it go.
    void update(bool typing, int width, int height);
    // A press inside the child: the keyboard may be taken again.
    void pressed_inside() { turned_away_ = false; }
    // A focus event of the child (whose FocusChangeMask the caller selects) or of the watched host
    // window; true when it was one.
    bool handle(XEvent const& event);
    // Lets go of the grab now; it is not taken again until the next press inside.
    void let_go();
    bool held() const { return held_; }

private:
    void release();
    // The window under the root that holds the child (the host's top-level, or the frame a window
    // manager put around it); 0 when the tree cannot be read.
    Window top_level() const;

    Display* display_;
    Window child_;
    Window watched_ = 0; // the top-level whose focus changes we select
    bool held_ = false;
    bool turned_away_ = false;
    bool buttons_down_ = false; // at the previous check while held
};

} // namespace velmorant::ui
