// Keeps X errors on the editor's own display connections away from the host. Xlib has one error
// handler and one I/O error handler per process; with none installed, a BadWindow on our connection
// reaches Xlib's default, which calls exit, and a lost connection exits through the host's handler.
// While any connection is guarded, chained handlers take the errors of guarded connections (logged)
// and hand every other display's errors to the handlers they replaced; a lost guarded connection
// only marks itself lost, so the thread using it can end. When the last guarded connection goes,
// the replaced handlers are put back if ours are still the current ones. Any thread.
#pragma once

#include <atomic>
#include <memory>

#include "user/diagnostic_log.h"

struct _XDisplay;

namespace velmorant::ui {

// One guarded connection, owned by the code using it; the guard refers to it until it is unguarded.
struct GuardedDisplay {
    _XDisplay* display = nullptr;
    std::shared_ptr<DiagnosticLog> log;
    std::atomic<int> errors{0};    // protocol errors seen on it
    std::atomic<bool> lost{false}; // the connection broke; every later call on it returns at once
};

// Guards a connection just opened, before any request on it; null when out of memory or when 128
// connections are guarded already (the caller then treats the connection as unusable).
std::shared_ptr<GuardedDisplay> guard_display(_XDisplay* display, std::shared_ptr<DiagnosticLog> log);

// Forgets a connection after XCloseDisplay.
void unguard_display(std::shared_ptr<GuardedDisplay> const& guarded);

} // namespace velmorant::ui
