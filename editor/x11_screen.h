// The screen that shows a window, for telling whether a bigger window would still fit on it.
#pragma once

#include "widgets/geometry.h"

#include <X11/Xlib.h>

namespace velmorant::ui {

// The size in pixels of the XRandR monitor under the window's top-left corner, else of the root
// window; {0, 0} when neither can be read.
Size screen_under(Display* display, Window window);

} // namespace velmorant::ui
