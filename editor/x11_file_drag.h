// The source side of an Xdnd drag of one file out of the editor: the pointer and keyboard grabs,
// the search for a window that takes drops, the Enter/Position/Status/Drop/Finished exchange and
// the "text/uri-list" data of the dragged file. Editor thread only, on its own connection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <X11/Xlib.h>

namespace velmorant::ui {

class X11FileDrag {
public:
    // `own` is the view's window: the grabs sit on it and the search for a target stops at it.
    // `now_ns` is the steady clock for the drop's deadlines.
    X11FileDrag(Display* display, Window own, std::function<std::int64_t()> now_ns);
    ~X11FileDrag();
    X11FileDrag(X11FileDrag const&) = delete;
    X11FileDrag& operator=(X11FileDrag const&) = delete;

    // Starts dragging the file at `uri_list`'s URI; false (nothing grabbed) when a drag is active,
    // the pointer cannot be grabbed or the drag's selection cannot be taken.
    bool start(std::string uri_list, Time time);
    void motion(int x_root, int y_root, unsigned long time);
    void finish(bool success);
    // Gives up a drop whose target stayed silent past its deadline.
    void check_deadline();

    // An event while a drag is active; true when the drag took it (the editor does not see it).
    bool handle(XEvent const& event);
    // Answers a request for "XdndSelection"; false for any other selection.
    bool serve(XSelectionRequestEvent const& request);

    bool active() const { return active_; }
    Window target() const { return target_; }
    Window source() const { return source_; }

private:
    void send(Atom type, long l1 = 0, long l2 = 0, long l3 = 0, long l4 = 0);
    void send_position();
    void drop();
    void release_grabs();
    void reset();

    Display* display_;
    Window own_;
    Window source_ = 0;
    std::function<std::int64_t()> now_ns_;
    Atom aware_, proxy_atom_, enter_, position_atom_, status_, leave_, drop_atom_, finished_, selection_,
        uri_type_, copy_, targets_;
    Window target_ = 0;
    Window proxy_ = 0;
    long version_ = 0;
    bool active_ = false;
    bool keyboard_grabbed_ = false;
    bool accepted_ = false;
    bool awaiting_status_ = false;
    bool drop_requested_ = false;
    bool drop_sent_ = false;
    bool position_pending_ = false;
    Time drop_time_ = 0;
    Time motion_time_ = 0;
    long position_ = 0;
    std::int64_t deadline_ = 0;
    std::string uri_list_;
};

} // namespace velmorant::ui
