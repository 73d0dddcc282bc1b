#include "editor/x11_clipboard.h"

#include <X11/Xatom.h>

namespace velmorant::ui {

namespace {

// Room for the ChangeProperty request's own header within the server's request limit.
constexpr std::size_t kRequestHeaderBytes = 64;

} // namespace

void send_selection_notify(Display* display, XSelectionRequestEvent const& request, Atom property) {
    XEvent answer{};
    XSelectionEvent& notify = answer.xselection;
    notify.type = SelectionNotify;
    notify.display = display;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    notify.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &answer);
    XFlush(display);
}

std::string_view cut_to_whole_characters(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // Back over continuation bytes to the lead byte of the character the cut would split.
    std::size_t back = end;
    while (back > 0 && (static_cast<unsigned char>(text[back]) & 0xC0u) == 0x80u && end - back < 3) --back;
    if ((static_cast<unsigned char>(text[back]) & 0xC0u) != 0x80u) end = back;
    return text.substr(0, end);
}

X11Clipboard::X11Clipboard(Display* display) : display_(display) {
    own_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    clipboard = XInternAtom(display, "CLIPBOARD", False);
    utf8 = XInternAtom(display, "UTF8_STRING", False);
    targets = XInternAtom(display, "TARGETS", False);
    paste_property = XInternAtom(display, "VELMORANT_PASTE", False);
    xdnd_selection = XInternAtom(display, "XdndSelection", False);
    long units = XExtendedMaxRequestSize(display);
    if (units <= 0) units = XMaxRequestSize(display);
    std::size_t const bytes = std::size_t(units) * 4;
    reply_limit_ = bytes > kRequestHeaderBytes ? bytes - kRequestHeaderBytes : 0;
}

X11Clipboard::~X11Clipboard() {
    XDestroyWindow(display_, own_);
}

void X11Clipboard::publish(std::string text, Time time) {
    served_ = std::move(text);
    XSetSelectionOwner(display_, clipboard, own_, time);
    XFlush(display_);
}

bool X11Clipboard::serve(XSelectionRequestEvent const& request) {
    if (request.selection == xdnd_selection) return false;
    // A request without a requestor has nowhere to go.
    if (request.requestor == 0) return true;
    // Clients before ICCCM 2 name no property: the target then serves as one.
    Atom const property = request.property != None ? request.property : request.target;
    Atom answered = None;
    if (property != None) {
        if (request.target == targets) {
            Atom const offered[3] = {targets, utf8, XA_STRING};
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(offered), 3);
            answered = property;
        } else if ((request.target == XA_STRING || request.target == utf8) &&
                   served_.size() <= reply_limit_) {
            // Larger text would need incremental transfer, which is refused instead: one
            // oversized property would end our connection with BadLength.
            XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(served_.data()), int(served_.size()));
            answered = property;
        }
    }
    send_selection_notify(display_, request, answered);
    return true;
}

void X11Clipboard::refuse(XSelectionRequestEvent const& request) {
    if (request.requestor != 0) send_selection_notify(display_, request, None);
}

void X11Clipboard::request_paste(Time time) {
    XConvertSelection(display_, clipboard, utf8, paste_property, own_, time);
    XFlush(display_);
}

std::optional<std::string> X11Clipboard::receive(XSelectionEvent const& notify) {
    if (notify.requestor != own_ || notify.property != paste_property) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // One unit past the limit shows whether the cut splits a character.
    int const status = XGetWindowProperty(display_, own_, paste_property, 0, long(kPasteLimit / 4) + 1, True,
                                          AnyPropertyType, &type, &format, &items, &after, &data);
    std::optional<std::string> text;
    if (status == Success && data != nullptr && format == 8) {
        std::string_view const got(reinterpret_cast<char const*>(data), items);
        text = std::string(cut_to_whole_characters(got, kPasteLimit));
    }
    if (data) XFree(data);
    // What was not read stays on the window otherwise.
    if (status == Success && after > 0) XDeleteProperty(display_, own_, paste_property);
    return text;
}

} // namespace velmorant::ui
