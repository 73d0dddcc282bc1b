// A private X server for a test: Xvfb started on a display number it picks itself among the free
// ones (so tests running side by side never share one), and stopped by its process id.
#pragma once

#include <sys/types.h>

#include <string>

namespace velmorant::test {

class Xvfb {
public:
    // Starts the server with one screen of that size ("WxHxDEPTH") and waits until it accepts
    // clients; `ok()` tells whether it did.
    explicit Xvfb(const std::string& screen = "1920x1200x24");
    // Ends the server, if it still runs.
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return pid_ > 0 && !name_.empty(); }
    // ":N", for XOpenDisplay and DISPLAY.
    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }
    // Ends the server now (the connections to it break) and waits for it.
    void stop();

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string error_;
};

} // namespace velmorant::test
