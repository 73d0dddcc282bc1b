/*
 * Keeps one X11 connection and one mapped window for the test, lists what others put into that
 * window, and copies its pixels into a Screenshot that can be saved as PNG. The constructor leaves
 * both fields empty if the display can't be opened. Requests are followed by XSync, so their
 * effect has reached the server before the test goes on.
 */
#include "tests/host/host_window.h"

#include <cairo.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/test_output.h"

namespace velmorant::test {

std::string Screenshot::write_png(const std::string& name) const {
    const std::string path = test_output_path(name + ".png").string();
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // A surface that could not be created has null data, and the loop is then skipped. Rows are
    // found by cairo's stride in bytes, which may be more than width times four.
    for (int y = 0; y < height && data; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < width; ++x) row[x] = at(x, y);
    }
    cairo_surface_mark_dirty(image);
    cairo_surface_write_to_png(image, path.c_str());
    cairo_surface_destroy(image);
    return path;
}

HostWindow::HostWindow(const std::string& display_name, int width, int height) {
    display_ = XOpenDisplay(display_name.c_str());
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    window_ =
        XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, unsigned(width), unsigned(height),
                            0, BlackPixel(display_, screen), BlackPixel(display_, screen));
    XMapWindow(display_, window_);
    // Waits until the server has made the window, so that a plug-in can use its id at once over a
    // connection of its own.
    XSync(display_, False);
}

HostWindow::~HostWindow() {
    if (!display_) return;
    destroy();
    XCloseDisplay(display_);
}

std::vector<unsigned long> HostWindow::children() const {
    std::vector<unsigned long> out;
    if (!window_) return out;
    XSync(display_, False);
    Window root = 0, parent = 0;
    Window* kids = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, window_, &root, &parent, &kids, &count) == 0) return out;
    for (unsigned i = 0; i < count; ++i) out.push_back(kids[i]);
    if (kids) XFree(kids);
    return out;
}

std::pair<int, int> HostWindow::size_of(unsigned long window) const {
    XWindowAttributes attributes{};
    XSync(display_, False);
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return {0, 0};
    return {attributes.width, attributes.height};
}

Screenshot HostWindow::screenshot() const {
    Screenshot shot;
    XWindowAttributes attributes{};
    XSync(display_, False);
    if (!window_ || XGetWindowAttributes(display_, window_, &attributes) == 0) return shot;
    XImage* image = XGetImage(display_, window_, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.resize(std::size_t(shot.width) * std::size_t(shot.height));
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            shot.pixels[std::size_t(y) * std::size_t(shot.width) + std::size_t(x)] =
                std::uint32_t(XGetPixel(image, x, y) & 0xFFFFFFu);
    XDestroyImage(image);
    return shot;
}

void HostWindow::destroy() {
    if (!window_) return;
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    // A zero id makes ok() false and children() empty, and keeps the destructor from destroying
    // the window twice.
    window_ = 0;
}

} // namespace velmorant::test
