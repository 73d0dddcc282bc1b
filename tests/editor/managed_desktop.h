// A desktop as a musician has one, on a test's private X server: a window manager (openbox) and a
// host window that it manages and that behaves as a host's top-level does: it answers the
// manager's WM_TAKE_FOCUS by focusing a hidden window of its own, as a toolkit does, takes the focus
// back there whenever it passes to another window inside it (a host frame that keeps the keys for
// its shortcuts), and counts the keys it receives.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

struct _XDisplay;

namespace velmorant::test {

class WindowManager {
public:
    // Starts openbox on the display and waits until it manages the screen; `ok()` tells whether it did.
    explicit WindowManager(const std::string& display_name);
    ~WindowManager(); // ends it by its process id
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool ok() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

class ManagedHostWindow {
public:
    // Maps a top-level of that size (its title `name`) and waits until the manager has mapped it.
    ManagedHostWindow(const std::string& display_name, int width, int height, const char* name = "host");
    ~ManagedHostWindow();
    ManagedHostWindow(const ManagedHostWindow&) = delete;
    ManagedHostWindow& operator=(const ManagedHostWindow&) = delete;

    bool ok() const { return window_ != 0 && mapped_; }
    unsigned long window() const { return window_; }
    void* parent() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_)); }
    // The test thread's own connection (the window's thread has another).
    _XDisplay* display() const { return display_; }
    // Keys that reached the host window itself.
    int keys_seen() const { return keys_.load(); }
    // The first child a view put into the window (not the host's own); 0 while there is none.
    unsigned long child() const;
    // Root coordinates of a point of `window`.
    std::pair<int, int> on_screen(unsigned long window, int x, int y) const;
    // Hides and shows the window, as a host closing and reopening its plug-in window does.
    void hide();
    void show();

private:
    void serve();
    // Whether the focus lies in this window (in any window inside it).
    bool focus_inside() const;

    _XDisplay* display_ = nullptr; // the test's
    _XDisplay* own_ = nullptr;     // the window's thread's
    unsigned long window_ = 0;
    unsigned long focus_ = 0; // where the host keeps its own focus
    unsigned long take_focus_ = 0;
    unsigned long protocols_ = 0;
    bool mapped_ = false;
    std::atomic<int> keys_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace velmorant::test
