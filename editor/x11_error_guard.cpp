#include "editor/x11_error_guard.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <new>

namespace velmorant::ui {
namespace {

// Nothing in it needs destroying, so it is valid whenever Xlib may call a handler, also while the
// module is being unloaded or the process ends.
constexpr int kMaxGuarded = 128; // two per open editor

struct Registry {
    std::mutex mutex;
    GuardedDisplay* displays[kMaxGuarded] = {};
    int count = 0;
    bool installed = false;
    XErrorHandler previous_error = nullptr;
    XIOErrorHandler previous_io = nullptr;
};

Registry registry_instance;

Registry& registry() {
    return registry_instance;
}

// Under the registry's lock.
GuardedDisplay* find(Display* display) {
    Registry& r = registry();
    for (int i = 0; i < r.count; ++i)
        if (r.displays[i]->display == display) return r.displays[i];
    return nullptr;
}

int on_error(Display* display, XErrorEvent* event) {
    XErrorHandler next = nullptr;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        if (GuardedDisplay* guarded = find(display)) {
            guarded->errors.fetch_add(1);
            char line[96];
            std::snprintf(line, sizeof line, "editor X error code=%d request=%d.%d", int(event->error_code),
                          int(event->request_code), int(event->minor_code));
            diagnostic_log(guarded->log, line);
            return 0;
        }
        next = registry().previous_error;
    }
    return next ? next(display, event) : 0;
}

int on_io_error(Display* display) {
    XIOErrorHandler next = nullptr;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        if (GuardedDisplay* guarded = find(display)) {
            if (!guarded->lost.exchange(true)) diagnostic_log(guarded->log, "editor display connection lost");
            return 0;
        }
        next = registry().previous_io;
    }
    // The host's handler (or Xlib's default) ends the process: only other displays reach it.
    return next ? next(display) : 0;
}

// Runs after the I/O error handler in place of Xlib's exit. Xlib has marked the display broken, so
// every later call on it returns at once (XPending answers 0); it called us holding the display's
// user lock, which is released here so that closing the connection later cannot wait on it.
void on_io_exit(Display* display, void*) {
    XUnlockDisplay(display);
}

// A handler chained over ours cannot be unchained: keep this module loaded so ours stays callable.
void keep_module_loaded() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&on_error), &info) == 0 || info.dli_fname == nullptr) return;
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

void restore_handlers(Registry& r) {
    bool chained_over = false;
    XErrorHandler current_error = XSetErrorHandler(r.previous_error);
    if (current_error != &on_error) {
        XSetErrorHandler(current_error);
        chained_over = true;
    }
    XIOErrorHandler current_io = XSetIOErrorHandler(r.previous_io);
    if (current_io != &on_io_error) {
        XSetIOErrorHandler(current_io);
        chained_over = true;
    }
    if (chained_over) {
        // Ours stay reachable through the newer handlers and keep forwarding to the old ones.
        keep_module_loaded();
        return;
    }
    r.installed = false;
}

} // namespace

std::shared_ptr<GuardedDisplay> guard_display(Display* display, std::shared_ptr<DiagnosticLog> log) {
    std::shared_ptr<GuardedDisplay> guarded;
    try {
        guarded = std::make_shared<GuardedDisplay>();
    } catch (std::bad_alloc const&) {
        return nullptr;
    }
    guarded->display = display;
    guarded->log = std::move(log);
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.count == kMaxGuarded) return nullptr;
        r.displays[r.count++] = guarded.get();
        if (!r.installed) {
            r.previous_error = XSetErrorHandler(&on_error);
            r.previous_io = XSetIOErrorHandler(&on_io_error);
            r.installed = true;
        }
    }
    // libX11 before 1.7 has no exit handler and exits after any I/O error handler returns; looked
    // up at run time, so the module still loads there.
    using SetExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
    static auto const set_exit_handler =
        reinterpret_cast<SetExitHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler"));
    if (set_exit_handler) set_exit_handler(display, &on_io_exit, nullptr);
    return guarded;
}

void unguard_display(std::shared_ptr<GuardedDisplay> const& guarded) {
    if (!guarded) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (int i = 0; i < r.count; ++i) {
        if (r.displays[i] != guarded.get()) continue;
        r.displays[i] = r.displays[--r.count];
        r.displays[r.count] = nullptr;
        break;
    }
    if (r.count == 0 && r.installed) restore_handlers(r);
}

} // namespace velmorant::ui
