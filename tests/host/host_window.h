// The host's own X11 side of an open editor: a connection of the test's, a top-level window whose
// id is handed to `attached` as the parent, the child windows a view put into it, and screenshots
// of the window with everything in it (XGetImage), written as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace velmorant::test {

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, row by row

    std::uint32_t at(int x, int y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
    // Writes the picture to <build>/test-output/<name>.png and returns the path.
    std::string write_png(const std::string& name) const;
};

class HostWindow {
public:
    // Opens `display_name` and maps a black top-level window of the given size.
    HostWindow(const std::string& display_name, int width, int height);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool ok() const { return window_ != 0; }
    _XDisplay* display() const { return display_; }
    unsigned long window() const { return window_; }
    // The window id as `attached` takes it.
    void* parent() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_)); }

    // The window's direct children, bottom first.
    std::vector<unsigned long> children() const;
    // Width and height of a window; {0, 0} when it does not exist.
    std::pair<int, int> size_of(unsigned long window) const;
    Screenshot screenshot() const;
    // Destroys the parent window (and so every child in it) behind the view's back.
    void destroy();

private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};

} // namespace velmorant::test
