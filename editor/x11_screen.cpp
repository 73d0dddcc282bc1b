/*
 * Translates the window's top-left corner into root coordinates and looks for the monitor that
 * contains that point. A failed translation, a server without monitor support or a corner outside
 * every monitor leads to the size of the whole root window instead.
 */
#include "editor/x11_screen.h"

#include <X11/extensions/Xrandr.h>

namespace velmorant::ui {

Size screen_under(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return Size{0, 0};
    Window const root = attributes.root;
    int x = 0, y = 0;
    Window ignored = 0;
    bool const placed = XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &ignored) != 0;

    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // Monitors came with version 1.5; an older server has only the root.
    if (placed && XRRQueryExtension(display, &event_base, &error_base) &&
        XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
            Size found{0, 0};
            for (int i = 0; i < count; ++i) {
                XRRMonitorInfo const& m = monitors[i];
                // Right and bottom edges are exclusive, so neighbours do not overlap: with two
                // 1920 pixel wide monitors side by side, x 1919 belongs to the first and x 1920 to
                // the second.
                if (x >= m.x && y >= m.y && x < m.x + m.width && y < m.y + m.height) {
                    found = Size{m.width, m.height};
                    break;
                }
            }
            XRRFreeMonitors(monitors);
            if (found.width > 0 && found.height > 0) return found;
        }
    }
    XWindowAttributes whole{};
    if (XGetWindowAttributes(display, root, &whole) == 0) return Size{0, 0};
    return Size{whole.width, whole.height};
}

} // namespace velmorant::ui
