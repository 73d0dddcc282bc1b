// The drag-out source against an in-test drop target on a private server: the messages it sends,
// the URI it serves, and how it ends with a target that accepts, refuses, stays silent, never
// finishes or vanishes, on Escape, and when the pointer is taken by another client.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editor/x11_error_guard.h"
#include "editor/x11_file_drag.h"
#include "tests/host/eventually.h"
#include "tests/host/xvfb.h"

namespace {

using velmorant::test::kHangGuard;
using velmorant::test::Xvfb;
using namespace velmorant::ui;

class FileDrag : public ::testing::Test {
public: // the table's cases reach the rig
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        source = XOpenDisplay(server.name().c_str());
        peer = XOpenDisplay(server.name().c_str());
        ASSERT_TRUE(source && peer);
        guard = guard_display(source, nullptr);
        peer_guard = guard_display(peer, nullptr);
        own = XCreateSimpleWindow(source, DefaultRootWindow(source), 0, 0, 200, 200, 0, 0, 0);
        XSelectInput(source, own, ButtonReleaseMask | PointerMotionMask | KeyPressMask);
        XMapWindow(source, own);
        target = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 300, 0, 200, 200, 0, 0, 0);
        long const version = 5;
        XChangeProperty(peer, target, XInternAtom(peer, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char const*>(&version), 1);
        XMapWindow(peer, target);
        XSync(peer, False);
        XSync(source, False);
        drag.emplace(source, own, [this] { return clock; });
    }
    void TearDown() override {
        drag.reset();
        XCloseDisplay(source);
        XCloseDisplay(peer);
        unguard_display(guard);
        unguard_display(peer_guard);
    }

    Atom atom(const char* name) { return XInternAtom(peer, name, False); }
    // Feeds the source's events to the drag (its selection requests too).
    void pump_source() {
        XSync(source, False);
        while (XPending(source) > 0) {
            XEvent event;
            XNextEvent(source, &event);
            if (event.type == SelectionRequest)
                drag->serve(event.xselectionrequest);
            else
                drag->handle(event);
        }
    }
    // The next client message to the target, of any type; none within the wait. A message that
    // must come is waited for up to the hang guard, so a slow server is never taken for a silent
    // drag; one that must not come has been sent already when it was sent at all (see next_type).
    std::optional<XClientMessageEvent> next_message(std::chrono::milliseconds wait = kHangGuard) {
        const auto give_up = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < give_up) {
            pump_source();
            XEvent event;
            if (XCheckTypedWindowEvent(peer, target, ClientMessage, &event)) return event.xclient;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }
    // Both connections are synced first, so a message sent is there at once when it comes at all.
    Atom next_type(std::chrono::milliseconds wait = kHangGuard) {
        XSync(source, False);
        XSync(peer, False);
        auto m = next_message(wait);
        return m ? m->message_type : None;
    }
    void answer(const char* type, long l1) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = drag->source();
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(target);
        event.xclient.data.l[1] = l1;
        XSendEvent(peer, drag->source(), False, NoEventMask, &event);
        // Synced, not only flushed: the server then has queued the message for the source before
        // the source's own round trip in pump_source, which a busy server may otherwise serve
        // first, leaving the drag to see the answer only after the test looked.
        XSync(peer, False);
        pump_source();
    }
    // Starts a drag and moves it over the target: Enter and Position arrive.
    void drag_over_target() {
        // The pointer rests over the target first; only the motion handed over moves the drag.
        XWarpPointer(source, None, DefaultRootWindow(source), 0, 0, 0, 0, 400, 100);
        XSync(source, True);
        ASSERT_TRUE(drag->start("file:///tmp/VELMORANT-C4-abcdef.wav\r\n", CurrentTime));
        drag->motion(400, 100, CurrentTime);
        auto enter = next_message();
        ASSERT_TRUE(enter);
        EXPECT_EQ(enter->message_type, atom("XdndEnter"));
        EXPECT_EQ(enter->data.l[1], 5L << 24);
        EXPECT_EQ(Atom(enter->data.l[2]), atom("text/uri-list"));
        auto position = next_message();
        ASSERT_TRUE(position);
        EXPECT_EQ(position->message_type, atom("XdndPosition"));
        EXPECT_EQ(position->data.l[2], (400L << 16) | 100L);
        EXPECT_EQ(Atom(position->data.l[4]), atom("XdndActionCopy"));
    }
    void release() {
        XEvent event{};
        event.xbutton.type = ButtonRelease;
        event.xbutton.button = 1;
        event.xbutton.time = 1234;
        drag->handle(event);
    }
    // What the target reads when it converts the drag's selection to `type`; nothing when the
    // conversion is refused. The server always answers, so no answer at all is a failure.
    std::optional<std::string> convert(const char* type) {
        Atom const property = atom("DROPPED");
        XConvertSelection(peer, atom("XdndSelection"), atom(type), property, target, CurrentTime);
        XFlush(peer);
        const auto give_up = std::chrono::steady_clock::now() + kHangGuard;
        while (std::chrono::steady_clock::now() < give_up) {
            pump_source();
            XEvent event;
            if (XCheckTypedWindowEvent(peer, target, SelectionNotify, &event)) {
                if (event.xselection.property == None) return std::nullopt;
                Atom got = None;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(peer, target, property, 0, 1000, True, AnyPropertyType, &got, &format,
                                   &items, &after, &data);
                std::string text;
                if (format == 8)
                    text.assign(reinterpret_cast<char*>(data), items);
                else
                    for (unsigned long i = 0; i < items; ++i) {
                        char* name = XGetAtomName(peer, reinterpret_cast<Atom*>(data)[i]);
                        text += std::string(name) + " ";
                        XFree(name);
                    }
                if (data) XFree(data);
                return text;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "no answer to converting to " << type;
        return std::nullopt;
    }
    bool pointer_free() {
        // Another client can grab the pointer only when the drag let it go.
        bool const free = XGrabPointer(peer, target, False, 0, GrabModeAsync, GrabModeAsync, None, None,
                                       CurrentTime) == GrabSuccess;
        XUngrabPointer(peer, CurrentTime);
        XSync(peer, False);
        return free;
    }

    Xvfb server;
    Display* source = nullptr;
    Display* peer = nullptr;
    std::shared_ptr<GuardedDisplay> guard, peer_guard;
    Window own = 0, target = 0;
    std::int64_t clock = 0;
    std::optional<X11FileDrag> drag;
};

TEST_F(FileDrag, AnAcceptingTargetGetsTheUriAndFinishes) {
    EXPECT_EQ(convert("TARGETS"), std::nullopt) << "served outside a drag";
    drag_over_target();
    EXPECT_EQ(convert("TARGETS"), std::optional<std::string>("TARGETS text/uri-list "));
    answer("XdndStatus", 1);
    release();
    auto dropped = next_message();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->message_type, atom("XdndDrop"));
    EXPECT_EQ(dropped->data.l[2], 1234);
    EXPECT_EQ(convert("text/uri-list"),
              std::optional<std::string>("file:///tmp/VELMORANT-C4-abcdef.wav\r\n"));
    EXPECT_EQ(convert("UTF8_STRING"), std::nullopt);
    EXPECT_TRUE(drag->active());
    answer("XdndFinished", 1);
    EXPECT_FALSE(drag->active());
    EXPECT_EQ(XGetSelectionOwner(source, XInternAtom(source, "XdndSelection", False)), None);
    EXPECT_TRUE(pointer_free());
}

TEST_F(FileDrag, EveryOtherEndingLeavesOrGivesUpAndFreesThePointer) {
    struct Ending {
        const char* label;
        void (*act)(FileDrag&);
        Atom (*last)(FileDrag&); // the message the target sees last; None for none
    };
    const Ending cases[] = {
        {"refused",
         [](FileDrag& t) {
             t.answer("XdndStatus", 0);
             t.release();
         },
         [](FileDrag& t) { return t.atom("XdndLeave"); }},
        {"silent target, half a second after the release",
         [](FileDrag& t) {
             t.release();
             t.clock += 499'000'000;
             t.drag->check_deadline();
             EXPECT_TRUE(t.drag->active());
             t.clock += 1'000'000;
             t.drag->check_deadline();
         },
         [](FileDrag& t) { return t.atom("XdndLeave"); }},
        {"no Finished within ten seconds",
         [](FileDrag& t) {
             t.answer("XdndStatus", 1);
             t.release();
             EXPECT_EQ(t.next_type(), t.atom("XdndDrop"));
             t.clock += 10'000'000'000;
             t.drag->check_deadline();
         },
         [](FileDrag&) { return Atom(None); }},
        {"Escape",
         [](FileDrag& t) {
             XEvent key{};
             key.xkey.type = KeyPress;
             key.xkey.display = t.source;
             key.xkey.keycode = XKeysymToKeycode(t.source, 0xFF1B);
             EXPECT_TRUE(t.drag->handle(key));
         },
         [](FileDrag& t) { return t.atom("XdndLeave"); }},
        {"the selection taken by another client",
         [](FileDrag& t) {
             XSetSelectionOwner(t.peer, t.atom("XdndSelection"), t.target, CurrentTime);
             XSync(t.peer, False);
             t.pump_source();
         },
         [](FileDrag& t) { return t.atom("XdndLeave"); }},
    };
    for (const Ending& c : cases) {
        SCOPED_TRACE(c.label);
        clock = 0;
        drag_over_target();
        c.act(*this);
        EXPECT_FALSE(drag->active());
        Atom const last = c.last(*this);
        EXPECT_EQ(next_type(last == None ? std::chrono::milliseconds(200) : kHangGuard), last);
        EXPECT_EQ(next_type(std::chrono::milliseconds(200)), Atom(None));
        EXPECT_TRUE(pointer_free());
        XSetSelectionOwner(peer, atom("XdndSelection"), None, CurrentTime);
        XSync(peer, False);
        pump_source();
    }
}

TEST_F(FileDrag, AVanishingTargetOrATakenPointerCostsOnlyTheDrag) {
    drag_over_target();
    XDestroyWindow(peer, target);
    XSync(peer, False);
    answer("XdndStatus", 1); // sent to a window that no longer exists
    release();
    drag->finish(false);
    XSync(source, False);
    EXPECT_FALSE(guard->lost.load());
    EXPECT_FALSE(drag->active());

    Window const other = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 300, 10, 10, 0, 0, 0);
    XMapWindow(peer, other);
    XSync(peer, False);
    ASSERT_EQ(XGrabPointer(peer, other, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
              GrabSuccess);
    XSync(peer, False);
    EXPECT_FALSE(drag->start("file:///x\r\n", CurrentTime));
    EXPECT_FALSE(drag->active());
    EXPECT_FALSE(guard->lost.load());
}

} // namespace
