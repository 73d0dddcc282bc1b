// The clipboard against a real X server and another client (xclip): what we copy is what they
// read, what they own is what we paste, and requests we must not or cannot serve are refused
// without costing the connection.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "editor/x11_clipboard.h"
#include "editor/x11_error_guard.h"
#include "tests/host/xvfb.h"
#include "tests/support/temp_home.h"

namespace {

using velmorant::test::TempDir;
using velmorant::test::Xvfb;
using namespace velmorant::ui;

// Checks the byte-cutting function on its own first, then a clipboard object over a live
// connection. The fixture stands in for the event loop: no selection request is answered unless
// pump() runs, so tests that let xclip read go through serving(), while paste() looks only for the
// answer sent to the clipboard's window. The guard counts the X errors that arrive, which lets a
// test tell a refused request from a broken one.
struct Cut {
    std::string text;
    std::size_t limit;
    // Sizes are in bytes. "ab" plus the euro sign is 5 bytes; a limit of 3 falls inside the sign,
    // so 2 remain, and a four-byte character under a limit of 3 leaves 0.
    std::size_t kept;
};

TEST(ClipboardCut, ACutBacksUpToAWholeCharacter) {
    const std::string euro = "\xE2\x82\xAC";
    const Cut cases[] = {
        {"abc", 3, 3},
        {"abcd", 3, 3},
        {"ab" + euro, 3, 2}, // after the lead byte
        {"a" + euro, 3, 1},  // after the first continuation byte
        {euro + "a", 3, 3},  // on a boundary
        {"\xF0\x9F\x8E\xB9z", 3, 0},
        {"", 0, 0},
    };
    for (const Cut& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cut_to_whole_characters(c.text, c.limit).size(), c.kept);
    }
}

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        // The xclip processes started through the shell inherit this and so reach the same server.
        setenv("DISPLAY", server.name().c_str(), 1);
        display = XOpenDisplay(server.name().c_str());
        ASSERT_NE(display, nullptr);
        // In place before the clipboard makes its first request, since Xlib's default handler ends
        // the process on a protocol error.
        guard = guard_display(display, nullptr);
        ASSERT_NE(guard, nullptr);
        clipboard.emplace(display);
        own = clipboard->window();
    }
    void TearDown() override {
        // The clipboard goes while its connection is still open, and the guard last because
        // closing the display can still deliver errors. This also runs after a failed SetUp, hence
        // the null checks.
        clipboard.reset();
        if (display) XCloseDisplay(display);
        if (guard) unguard_display(guard);
    }

    // Runs a shell command while our side answers the selection requests it causes.
    std::pair<int, std::string> serving(const std::string& command) {
        // xclip blocks until its request is answered, so it is waited for on a second thread while
        // this one, the only one to use `display`, keeps pumping.
        auto result = std::async(std::launch::async, [command] {
            std::string out;
            // The time limit ends a command whose request is never answered; without it the loop
            // below would not finish.
            FILE* pipe = popen(("timeout 10 " + command + " 2>/dev/null").c_str(), "r");
            if (!pipe) return std::pair<int, std::string>{-1, out};
            char buffer[4096];
            std::size_t got = 0;
            while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
            // pclose gives a wait status, not the exit code: exit 1 arrives as 256 on Linux.
            // Compare it only with 0.
            return std::pair<int, std::string>{pclose(pipe), out};
        });
        while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) pump();
        return result.get();
    }
    // Drains what is queued and drops every event that is not a selection request, a paste's
    // SelectionNotify included, so don't call it between asking for a paste and receiving it.
    // XPending also flushes the replies.
    void pump() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest && !clipboard->serve(event.xselectionrequest))
                clipboard->refuse(event.xselectionrequest);
        }
    }
    // Asks for a paste and waits for the answer.
    std::optional<std::string> paste() {
        clipboard->request_paste(CurrentTime);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < give_up) {
            XEvent event;
            // Takes only this event and leaves others queued. When there is none, the call flushes
            // the output buffer, which sends the paste request on its way.
            if (XCheckTypedWindowEvent(display, own, SelectionNotify, &event))
                return clipboard->receive(event.xselection);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A timeout returns the same nullopt as a paste without an owner, so the failure recorded
        // here is what separates them.
        ADD_FAILURE() << "no answer to the paste request";
        return std::nullopt;
    }
    void own_elsewhere(const std::string& text) {
        // Going through a file keeps NUL bytes and shell characters intact. The temporary stream
        // closes at the end of this statement, so the text is written before xclip opens it.
        std::ofstream(dir.path() / "text", std::ios::binary) << text;
        Window const before = XGetSelectionOwner(display, clipboard->clipboard);
        // xclip serves the selection from the background; it may take it after its first process ended.
        ASSERT_EQ(std::system(("xclip -selection clipboard -i " + (dir.path() / "text").string()).c_str()),
                  0);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        Window now = before;
        while ((now == before || now == None) && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            now = XGetSelectionOwner(display, clipboard->clipboard);
        }
        ASSERT_NE(now, before) << "xclip did not take the clipboard";
    }

    Xvfb server;
    TempDir dir;
    Display* display = nullptr;
    std::shared_ptr<GuardedDisplay> guard;
    Window own = 0;
    std::optional<X11Clipboard> clipboard;
};

TEST_F(Clipboard, AnotherClientReadsTheLastPublishedTextAndItsTargets) {
    clipboard->publish("first", CurrentTime);
    clipboard->publish("zweite \xC3\xBC", CurrentTime);
    EXPECT_EQ(XGetSelectionOwner(display, clipboard->clipboard), own);
    EXPECT_EQ(serving("xclip -selection clipboard -o"), (std::pair<int, std::string>{0, "zweite \xC3\xBC"}));
    EXPECT_EQ(serving("xclip -selection clipboard -o -t STRING").second, "zweite \xC3\xBC");
    EXPECT_EQ(serving("xclip -selection clipboard -o -t TARGETS"),
              (std::pair<int, std::string>{0, "TARGETS\nUTF8_STRING\nSTRING\n"}));
    // Anything else is refused, and so is the drag's selection while nothing is dragged.
    EXPECT_NE(serving("xclip -selection clipboard -o -t image/png").first, 0);
    EXPECT_NE(serving("xclip -selection XdndSelection -o").first, 0);
    // Refusing is an ordinary answer and raises no X error.
    EXPECT_EQ(guard->errors.load(), 0);
}

TEST_F(Clipboard, ServedEvenAfterAnotherClientTookTheSelection) {
    clipboard->publish("ours", CurrentTime);
    own_elsewhere("theirs");
    ASSERT_NE(XGetSelectionOwner(display, clipboard->clipboard), own);
    // The server sends requests to the current owner, now xclip, so one that reaches us late has
    // to be built by hand.
    XEvent request{};
    XSelectionRequestEvent& r = request.xselectionrequest;
    Window const reader = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    r.type = SelectionRequest;
    r.requestor = reader;
    r.selection = clipboard->clipboard;
    r.target = clipboard->utf8;
    r.property = None; // an old client: the target names the property
    EXPECT_TRUE(clipboard->serve(r));
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The reader window belongs to this same connection, so the property written by serve() is
    // already there when this request is processed. The length counts 4-byte units: 100 allows 400
    // bytes.
    ASSERT_EQ(XGetWindowProperty(display, reader, clipboard->utf8, 0, 100, False, AnyPropertyType, &type,
                                 &format, &items, &after, &data),
              Success);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), items), "ours");
    XFree(data);
}

TEST_F(Clipboard, AVanishedRequestorOrAnOversizedTextCostsOnlyThatReply) {
    clipboard->publish("text", CurrentTime);
    Window const gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    XEvent request{};
    XSelectionRequestEvent& r = request.xselectionrequest;
    r.type = SelectionRequest;
    r.requestor = gone;
    r.selection = clipboard->clipboard;
    r.target = clipboard->utf8;
    r.property = clipboard->utf8;
    EXPECT_TRUE(clipboard->serve(r));
    // X errors arrive asynchronously; the round trip brings in those caused by writing to the
    // destroyed window before they are counted.
    XSync(display, False);
    EXPECT_GT(guard->errors.load(), 0);
    EXPECT_FALSE(guard->lost.load());

    // More than one request carries is refused rather than sent as one property.
    clipboard->publish(std::string(clipboard->reply_limit() + 1, 'x'), CurrentTime);
    EXPECT_NE(serving("xclip -selection clipboard -o").first, 0);
    clipboard->publish("small again", CurrentTime);
    EXPECT_EQ(serving("xclip -selection clipboard -o").second, "small again");
    EXPECT_FALSE(guard->lost.load());
}

TEST_F(Clipboard, WithNoOwnerAPasteGivesNothing) {
    // Each test has a fresh server, so nobody owns the selection. The X server then answers
    // itself, with a SelectionNotify that names no property.
    EXPECT_EQ(paste(), std::nullopt);
}

struct PasteCase {
    const char* label;
    std::string text;
    std::string expected;
};

TEST_F(Clipboard, PastedTextIsCutAtTheLimitOnAWholeCharacter) {
    std::string euros;
    for (int i = 0; i < 5462; ++i) euros += "\xE2\x82\xAC"; // 16,386 bytes
    // The multi-byte case keeps 16,383 bytes, which is 5,461 whole euro signs of 3 bytes; the
    // 5,462nd is dropped entirely rather than split.
    const PasteCase cases[] = {
        {"plain", "a/b", "a/b"},
        {"with a NUL", std::string("x\0y", 3), std::string("x\0y", 3)},
        {"20,000 bytes", std::string(20000, 'n'), std::string(kPasteLimit, 'n')},
        {"multi-byte", euros, euros.substr(0, 16383)},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.label);
        own_elsewhere(c.text);
        std::optional<std::string> const got = paste();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->size(), c.expected.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of characters;
        // the size check above gives the useful numbers.
        EXPECT_TRUE(*got == c.expected);
        // Nothing of it stays on our window.
        int count = 0;
        Atom* props = XListProperties(display, own, &count);
        if (props) XFree(props);
        EXPECT_EQ(count, 0);
    }
}

} // namespace
