/*
 * Runs openbox on a test's X display and puts up a top-level window that behaves like a host
 * application's under that manager. The window works over two connections. The constructor uses
 * own_ until it starts the thread, which then answers focus messages and counts keys on it until
 * the destructor joins it. The queries and the hide and show calls go over display_, so they don't
 * compete with the thread for events.
 */
#include "tests/editor/managed_desktop.h"

#include "tests/host/eventually.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace velmorant::test {

namespace {

// Whether a window manager has announced itself on the screen's root.
bool manager_present(Display* display) {
    // Xlib returns Success for a missing property too, with a count of 0, so only a count of 1
    // shows that a manager has set it.
    Atom const check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool const found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data) XFree(data);
    return found;
}

} // namespace

WindowManager::WindowManager(const std::string& display_name) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The signal setting survives the exec, so openbox ends with the test process. A parent
        // that died before this call would send no signal, which the getppid check catches. Linux
        // ties the signal to the thread that forked, so that thread has to outlive the manager.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        setenv("DISPLAY", display_name.c_str(), 1);
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        // Reached only if the exec failed; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    if (pid < 0) return;
    pid_ = pid;
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return;
    // Both outcomes end the wait, and pid_ tells them apart. If openbox isn't installed, the child
    // exits with 127, is reaped here, pid_ becomes -1 and ready_ is false.
    ready_ = eventually([&] {
                 int status = 0;
                 if (waitpid(pid_, &status, WNOHANG) == pid_) { // it ended: no manager is coming
                     pid_ = -1;
                     return true;
                 }
                 return manager_present(display);
             }) &&
             pid_ > 0;
    XCloseDisplay(display);
}

WindowManager::~WindowManager() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) == -1 && errno == EINTR) {
    }
}

ManagedHostWindow::ManagedHostWindow(const std::string& display_name, int width, int height,
                                     const char* name) {
    display_ = XOpenDisplay(display_name.c_str());
    own_ = XOpenDisplay(display_name.c_str());
    if (!display_ || !own_) return;
    const int screen = DefaultScreen(own_);
    window_ = XCreateSimpleWindow(own_, RootWindow(own_, screen), 0, 0, unsigned(width), unsigned(height), 0,
                                  BlackPixel(own_, screen), BlackPixel(own_, screen));
    XStoreName(own_, window_, name);
    // Takes part in the manager's focus as a toolkit's top-level does.
    take_focus_ = XInternAtom(own_, "WM_TAKE_FOCUS", False);
    protocols_ = XInternAtom(own_, "WM_PROTOCOLS", False);
    Atom protocols[] = {take_focus_};
    XSetWMProtocols(own_, window_, protocols, 1);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(own_, window_, &hints);
    // Selected before the map request, since the wait below depends on the MapNotify this mask
    // delivers.
    XSelectInput(own_, window_, KeyPressMask | FocusChangeMask | StructureNotifyMask);
    // A toolkit keeps the focus of its top-level on a hidden window inside it, beside the
    // plug-in's: the keys go there wherever the pointer is.
    XSetWindowAttributes input{};
    input.event_mask = KeyPressMask | FocusChangeMask;
    // X refuses the focus to a window that isn't viewable, so this one is mapped as well, just
    // outside its parent's visible area.
    focus_ = XCreateWindow(own_, window_, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &input);
    XMapWindow(own_, focus_);
    XMapWindow(own_, window_);
    XFlush(own_);
    // The manager reparents the window into its frame before it maps it.
    // openbox drops a map request that comes while it is still starting, so one that stays
    // unanswered for a while is made again.
    int polls = 0;
    mapped_ = eventually([&] {
        if (++polls % 50 == 0) {
            XMapWindow(own_, window_);
            XFlush(own_);
        }
        // Events read here never reach serve(). Stopping at the MapNotify leaves whatever is
        // queued behind it for the thread.
        while (XPending(own_) > 0) {
            XEvent event;
            XNextEvent(own_, &event);
            if (event.type == MapNotify && event.xmap.window == window_) return true;
        }
        return false;
    });
    thread_ = std::thread([this] { serve(); });
}

ManagedHostWindow::~ManagedHostWindow() {
    stop_ = true;
    // The join comes before any use of own_, which the thread may still be reading.
    if (thread_.joinable()) thread_.join();
    if (own_) {
        if (window_) XDestroyWindow(own_, window_);
        XCloseDisplay(own_);
    }
    if (display_) XCloseDisplay(display_);
}

void ManagedHostWindow::serve() {
    while (!stop_.load()) {
        // Xlib may already have read events into its own queue, where poll can't see them, so poll
        // runs only when that queue is empty. Its 10 ms limit also bounds how long stop_ goes
        // unnoticed.
        if (XPending(own_) == 0) {
            pollfd p{ConnectionNumber(own_), POLLIN, 0};
            poll(&p, 1, 10);
            continue;
        }
        XEvent event;
        XNextEvent(own_, &event);
        switch (event.type) {
        case ClientMessage:
            // Passes on the message's own timestamp, so the server ignores the request if the
            // focus has changed since.
            if (event.xclient.message_type == protocols_ && Atom(event.xclient.data.l[0]) == take_focus_)
                XSetInputFocus(own_, focus_, RevertToParent, Time(event.xclient.data.l[1]));
            break;
        case FocusOut:
            // The focus went to another window inside this one (the plug-in's): the host takes it
            // back for its shortcuts. Focus given to another application stays there.
            if (event.xfocus.window == focus_ && event.xfocus.mode == NotifyNormal && focus_inside())
                XSetInputFocus(own_, focus_, RevertToParent, CurrentTime);
            break;
        case KeyPress:
            ++keys_;
            break;
        default:
            break;
        }
        XFlush(own_);
    }
}

// Climbs from the focused window through its parents. Reaching window_ means inside, reaching the
// root means another application; no focus and PointerRoot aren't windows to climb from.
bool ManagedHostWindow::focus_inside() const {
    Window at = 0;
    int revert = 0;
    XGetInputFocus(own_, &at, &revert);
    while (at != 0 && at != PointerRoot) {
        if (at == window_) return true;
        Window root = 0, parent = 0;
        Window* kids = nullptr;
        unsigned count = 0;
        if (XQueryTree(own_, at, &root, &parent, &kids, &count) == 0) return false;
        if (kids) XFree(kids);
        if (at == root) return false;
        at = parent;
    }
    return false;
}

// Gives the lowest child in stacking order other than focus_, or 0 if there is none.
unsigned long ManagedHostWindow::child() const {
    XSync(display_, False);
    Window root = 0, parent = 0;
    Window* kids = nullptr;
    unsigned count = 0;
    unsigned long found = 0;
    if (XQueryTree(display_, window_, &root, &parent, &kids, &count) != 0)
        for (unsigned i = 0; i < count && found == 0; ++i)
            if (kids[i] != focus_) found = kids[i];
    if (kids) XFree(kids);
    return found;
}

std::pair<int, int> ManagedHostWindow::on_screen(unsigned long window, int x, int y) const {
    int rx = 0, ry = 0;
    Window ignored = 0;
    // The server does the sum because the manager's frame shifts the window: with its corner at
    // 100,50 on screen, the point 5,7 gives 105,57.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rx, &ry, &ignored);
    return {rx, ry};
}

void ManagedHostWindow::hide() {
    XUnmapWindow(display_, window_);
    XSync(display_, False);
}

void ManagedHostWindow::show() {
    XMapWindow(display_, window_);
    // The sync only ensures the server has handled the request; a manager that intercepts it may
    // map the window later.
    XSync(display_, False);
}

} // namespace velmorant::test
