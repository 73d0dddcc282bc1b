// The editor's side of the X11 clipboard: owning "CLIPBOARD" for copied text, answering other
// clients' requests for it, and fetching the clipboard into a property of our window for a paste.
// Everything runs on the editor thread, on its own connection (guarded against X errors, so a
// requestor that vanished before our reply costs only that reply).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <X11/Xlib.h>

namespace velmorant::ui {

// At most this many bytes of a paste reach the editor.
inline constexpr std::size_t kPasteLimit = 16384;

// The first `limit` bytes of `text`, backed up to the start of a UTF-8 character that would
// otherwise be split; shorter text passes whole.
std::string_view cut_to_whole_characters(std::string_view text, std::size_t limit);

class X11Clipboard {
public:
    // Makes the hidden window that owns the selection and receives pasted text. It must be a
    // window of this connection: a reply sent with no event mask goes to the window's creator,
    // and the view's child window is made by the host thread's connection.
    explicit X11Clipboard(Display* display);
    ~X11Clipboard();
    X11Clipboard(X11Clipboard const&) = delete;
    X11Clipboard& operator=(X11Clipboard const&) = delete;
    Window window() const { return own_; }

    // Serves `text` from now on and takes "CLIPBOARD" at `time`.
    void publish(std::string text, Time time);
    std::string const& served() const { return served_; }

    // Answers a request for any selection but "XdndSelection" (which the drag-out answers): true
    // when it was ours to answer. A text bigger than one request can carry is refused.
    bool serve(XSelectionRequestEvent const& request);
    // Answers a request with a refusal (no property).
    void refuse(XSelectionRequestEvent const& request);

    // Asks the clipboard's owner for its text as UTF-8 into our window's paste property.
    void request_paste(Time time);
    // The text of a SelectionNotify answering `request_paste`, cut to `kPasteLimit` bytes; none when
    // the event is not ours, nothing was delivered, or the data is not 8-bit text.
    std::optional<std::string> receive(XSelectionEvent const& notify);

    // The largest text one reply carries, in bytes.
    std::size_t reply_limit() const { return reply_limit_; }

    Atom clipboard = 0;
    Atom utf8 = 0;
    Atom targets = 0;
    Atom paste_property = 0;
    Atom xdnd_selection = 0;

private:
    Display* display_;
    Window own_;
    std::string served_;
    std::size_t reply_limit_ = 0;
};

// Tells the requestor of a selection how its request ended: `property` holds the answer, or None
// for a refusal.
void send_selection_notify(Display* display, XSelectionRequestEvent const& request, Atom property);

} // namespace velmorant::ui
