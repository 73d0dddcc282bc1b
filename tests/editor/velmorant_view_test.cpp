// The editor view as a host drives it, through the built bundle only: factory, instance,
// initialize, createView("editor"), setFrame, attached to a window of a private X server, frames,
// removed, release. Every view call is made on the host thread, which also runs the run loop.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/eventually.h"
#include "tests/host/host_application.h"
#include "tests/host/host_thread.h"
#include "tests/host/host_window.h"
#include "tests/host/module_loader.h"
#include "tests/host/plug_frame.h"
#include "tests/host/xvfb.h"
#include "tests/support/temp_home.h"
#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/view.h"

namespace {

namespace fs = std::filesystem;
using namespace Steinberg;
using namespace Steinberg::Vst;
using velmorant::test::eventually;
using velmorant::test::HostApplication;
using velmorant::test::HostThread;
using velmorant::test::HostWindow;
using velmorant::test::kHangGuard;
using velmorant::test::LoadedModule;
using velmorant::test::Screenshot;
using velmorant::test::TempHome;
using velmorant::test::TestPlugFrame;
using velmorant::test::TestRunLoop;
using velmorant::test::Xvfb;

// Parameterised tests have slashes in their names, which would turn a picture's file name into a
// path. "RunLoop/EditorViewCycle.…/WithRunLoop" becomes "RunLoop_EditorViewCycle.…_WithRunLoop".
// It can only be called while a test is running, as there is no current test otherwise.
std::string test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

// The editor's lines of the instance's log, without their time stamps.
std::vector<std::string> editor_lines(const fs::path& config) {
    std::vector<std::string> lines;
    const fs::path logs = config / "velmorant" / "logs";
    // Before anything has been logged the directory may not exist; that counts as no lines, not as
    // an error.
    if (!fs::exists(logs)) return lines;
    for (const auto& entry : fs::directory_iterator(logs)) {
        if (entry.path().filename().string().rfind("running-", 0) != 0) continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            // Everything up to the first space is taken as the stamp. In a line without a space
            // `find` returns npos, npos + 1 wraps to 0 and the whole line is kept.
            std::string message = line.substr(line.find(' ') + 1);
            if (message.rfind("editor ", 0) == 0) lines.push_back(message);
        }
    }
    return lines;
}

// Whole lines are compared, so text after the expected message makes a line not count. Lines with
// a varying tail have to be matched by their beginning, as the X error test does.
int count_of(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const std::string& l : lines) n += l == line ? 1 : 0;
    return n;
}

// The lines without the editor thread's own, whose place among the host thread's is not fixed.
std::vector<std::string> host_thread_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind("editor frame thread", 0) != 0) out.push_back(l);
    return out;
}

// The picture shows a drawn editor: the theme's dark background, not the black of a window nobody
// painted, over most of it, with more than one colour on it.
bool shows_the_page(const Screenshot& shot, int width, int height) {
    // A picture smaller than asked for is refused before any pixel is read. `drawn` polls this
    // function, so a false here only means another try.
    if (shot.width < width || shot.height < height) return false;
    int painted = 0;
    std::set<std::uint32_t> colours;
    // Every fourth pixel in both directions is enough: at 1200 x 800 that is 300 x 200 = 60000
    // samples, of which more than 54000 must not be black.
    for (int y = 0; y < height; y += 4)
        for (int x = 0; x < width; x += 4) {
            const std::uint32_t pixel = shot.at(x, y);
            painted += pixel != 0 ? 1 : 0;
            // Only "more than one colour" is asked for, so the set stops growing at 16 and stays
            // cheap on a detailed page.
            if (colours.size() < 16) colours.insert(pixel);
        }
    return painted > (width / 4) * (height / 4) * 9 / 10 && colours.size() > 1;
}

// The wordmark's second line, in the default theme's rose accent, at the top left of the page.
bool shows_the_wordmark(const Screenshot& shot) {
    for (int y = 40; y < 62 && y < shot.height; ++y)
        for (int x = 18; x < 120 && x < shot.width; ++x) {
            const std::uint32_t p = shot.at(x, y);
            // The channels are read as red, green and blue from the high byte down. A single
            // strongly red, weakly green pixel in the area is enough, so the exact shape and
            // smoothing of the letters do not matter.
            if ((p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 150 && (p & 0xFF) > 90) return true;
        }
    return false;
}

// Width and height are in the editor's units and the scale is in percent. The stream closes on
// return, so the file is complete before a caller goes on to create the instance.
void write_settings(const fs::path& config, int scale, int width, int height) {
    fs::create_directories(config / "velmorant");
    std::ofstream out(config / "velmorant" / "settings.json");
    out << "{\n  \"version\": 1,\n  \"verbose_logging\": false,\n  \"scale\": " << scale
        << ",\n  \"width\": " << width << ",\n  \"height\": " << height << "\n}\n";
}

// An Xlib error handler is a plain function without user data, so its count has to live outside
// the fixture. The test that uses it sets it back to zero first.
int errors_on_test_display = 0;
int count_test_display_errors(Display*, XErrorEvent*) {
    ++errors_on_test_display;
    return 0;
}

// Each test gets its own home, module, parent window and host thread, while the X server is shared
// by the suite. The plug-in's interfaces are used through `host->call`, which runs the code on the
// host thread and waits for its result.
class EditorView : public ::testing::Test {
protected:
    // The derived fixtures are suites of their own and inherit this pair, so each of them starts
    // and stops its own server.
    static void SetUpTestSuite() {
        server = new Xvfb();
        // The tests pass the server's name explicitly; the variable is for code that opens the
        // default display, which must not end up on the desktop of whoever runs the tests.
        if (server->ok()) setenv("DISPLAY", server->name().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(server->ok()) << server->error();
        ASSERT_TRUE(module.ok()) << module.error();
    }

    void TearDown() override {
        // TearDown also runs when SetUp failed or `open` stopped early. Without a host thread no
        // instance was made and there is nothing to release.
        if (!host) return;
        // The view goes before the controller and component it came from. Tests that release the
        // view themselves set the pointer to null, which keeps it from being released twice here.
        if (view) host->call([this] { view->release(); });
        view = nullptr;
        host->call([this] {
            // The controller pointer holds a reference of its own from queryInterface, so it is
            // released separately. `terminate` must come before the component's last release.
            if (controller) controller->release();
            if (component) {
                component->terminate();
                component->release();
            }
        });
        controller = nullptr;
        component = nullptr;
        // The thread is needed for the calls above, so it ends only now, while the run loop and
        // frame it works with still exist.
        host.reset();
    }

    // The instance and its view, made on the host thread; with `with_run_loop` the frame also
    // answers the run loop.
    void open(bool with_run_loop = true, int parent_width = 1200, int parent_height = 800) {
        window = std::make_unique<HostWindow>(server->name(), parent_width, parent_height);
        ASSERT_TRUE(window->ok());
        // Only the frame's answer depends on the flag. The host thread below gets the run loop in
        // both cases, so a test without one shows how the view copes when the host does not offer
        // it.
        frame = std::make_unique<TestPlugFrame>(with_run_loop ? &run_loop : nullptr);
        host = std::make_unique<HostThread>(&run_loop);
        // An ASSERT inside this lambda leaves only the lambda. The check of `view` after the call
        // is what ends `open` when a step in here failed.
        host->call([this] {
            IPluginFactory* factory = module.factory();
            PClassInfo info;
            ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
            void* object = nullptr;
            ASSERT_EQ(factory->createInstance(info.cid, IComponent::iid, &object), kResultOk);
            factory->release();
            component = static_cast<IComponent*>(object);
            ASSERT_EQ(component->initialize(&application), kResultOk);
            void* face = nullptr;
            // The controller is asked of the component, so one object answers both interfaces and
            // no second instance is created or connected.
            ASSERT_EQ(component->queryInterface(IEditController::iid, &face), kResultOk);
            controller = static_cast<IEditController*>(face);
            view = controller->createView("editor");
            ASSERT_NE(view, nullptr);
            // The frame is set before any attach, because it is through the frame that the view
            // can reach the host's run loop.
            EXPECT_EQ(view->setFrame(frame.get()), kResultOk);
        });
        ASSERT_NE(view, nullptr);
    }

    tresult attach(FIDString type = kPlatformTypeX11EmbedWindowID) {
        return host->call([this, type] { return view->attached(window->parent(), type); });
    }
    tresult remove() {
        return host->call([this] { return view->removed(); });
    }
    std::vector<std::string> lines() const { return editor_lines(home.config()); }

    // The editor thread has started and presented at least once.
    bool drawn(int width = 1200, int height = 800) {
        // Every try takes a new picture of the parent window, which includes the editor's child
        // window, until one shows the page or the time is up.
        return eventually([&] { return shows_the_page(window->screenshot(), width, height); });
    }

    static Xvfb* server;
    // Members are built in this order and destroyed in reverse, so the temporary home is in place
    // before the module is loaded and outlasts it.
    TempHome home;
    LoadedModule module{VELMORANT_MODULE_PATH};
    HostApplication application;
    TestRunLoop run_loop;
    std::unique_ptr<TestPlugFrame> frame;
    std::unique_ptr<HostWindow> window;
    std::unique_ptr<HostThread> host;
    // These are plain pointers whose references are counted by hand: `open` obtains them and
    // TearDown gives them back.
    IComponent* component = nullptr;
    IEditController* controller = nullptr;
    IPlugView* view = nullptr;
};

Xvfb* EditorView::server = nullptr;

// A host may call removed() at any time, so a call with nothing attached has to succeed without a
// trace in the log. Of the three calls only the one that ends a real attachment logs a detach.
TEST_F(EditorView, RemovedBeforeAttachedOrTwiceAnswersOkAndLogsNothing) {
    open();
    const std::vector<std::string> before = lines();
    EXPECT_EQ(remove(), kResultOk);
    EXPECT_EQ(lines(), before);

    ASSERT_EQ(attach(), kResultOk);
    ASSERT_EQ(remove(), kResultOk);
    const std::vector<std::string> after_one = lines();
    EXPECT_EQ(remove(), kResultOk);
    EXPECT_EQ(lines(), after_one);
    EXPECT_EQ(count_of(after_one, "editor detach complete"), 1);
}

TEST_F(EditorView, OtherPlatformTypesAreRefused) {
    open();
    // The third name has the right one as its beginning and the last is empty, so a comparison by
    // prefix or by length alone would fail here.
    for (const char* type : {"HWND", "NSView", "X11EmbedWindowID2", ""}) {
        EXPECT_EQ(host->call([&] { return view->isPlatformTypeSupported(type); }), kResultFalse) << type;
        EXPECT_EQ(attach(type), kResultFalse) << type;
    }
    EXPECT_EQ(attach(nullptr), kResultFalse);
    // Four names and the null type make five refused attach calls with one line each; asking
    // isPlatformTypeSupported logs nothing of this kind.
    EXPECT_EQ(count_of(lines(), "editor attach unsupported platform"), 5);
    EXPECT_EQ(count_of(lines(), "editor attach complete"), 0);
    EXPECT_TRUE(window->children().empty());
    EXPECT_TRUE(run_loop.timers().empty());
    EXPECT_EQ(host->call([&] { return view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID); }),
              kResultTrue);
}

TEST_F(EditorView, ASecondAttachedIsRefusedAndTheFirstWindowKeepsDrawing) {
    open();
    ASSERT_EQ(attach(), kResultOk);
    ASSERT_TRUE(drawn());
    const std::vector<std::string> before = lines();
    EXPECT_EQ(attach(), kResultFalse);
    EXPECT_EQ(lines(), before) << "the second call touches nothing";
    EXPECT_EQ(window->children().size(), 1u);
    // A second registration would mean that the refused call had got as far as the run loop.
    EXPECT_EQ(host->call([&] { return run_loop.registrations(); }), 1);

    // The first window is still the editor's: covering it and showing it again repaints it.
    XClearArea(window->display(), window->children()[0], 0, 0, 0, 0, True);
    // A width and height of 0 extend the clear to the window's edges, and the True asks the server
    // for Expose events. XSync waits until the server has handled the request, so `drawn` looks at
    // the window after the clear.
    XSync(window->display(), False);
    EXPECT_TRUE(drawn());
    const Screenshot shot = window->screenshot();
    shot.write_png("editor/" + test_name());
    EXPECT_EQ(remove(), kResultOk);
}

// The pixel size is the size in units times the scale: 1200 x 800 at 125 percent gives 1500 x
// 1000.
struct SizeCase {
    int scale;
    int width;
    int height;
    int pixel_width;
    int pixel_height;
};

class EditorViewSize : public EditorView, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(EditorViewSize, TheWindowOpensAtTheSettingsSizeTimesTheScale) {
    const SizeCase c = GetParam();
    // The settings have to be on disk before `open` creates the instance, or the view would start
    // from its default size.
    write_settings(home.config(), c.scale, c.width, c.height);
    open(true, c.pixel_width, c.pixel_height);
    // The sevens make sure that the zeros checked below were written by getSize and were not there
    // before. The call comes before attach, so the host can size its window first.
    ViewRect rect(7, 7, 7, 7);
    EXPECT_EQ(host->call([&] { return view->getSize(&rect); }), kResultOk);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, c.pixel_width);
    EXPECT_EQ(rect.bottom, c.pixel_height);
    EXPECT_EQ(host->call([&] { return view->getSize(nullptr); }), kInvalidArgument);

    ASSERT_EQ(attach(), kResultOk);
    const std::vector<unsigned long> children = window->children();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(window->size_of(children[0]), std::make_pair(c.pixel_width, c.pixel_height));
    EXPECT_EQ(remove(), kResultOk);
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorViewSize,
                         ::testing::Values(SizeCase{100, 1200, 800, 1200, 800},
                                           SizeCase{125, 1200, 800, 1500, 1000},
                                           SizeCase{150, 2000, 1300, 3000, 1950}),
                         [](const ::testing::TestParamInfo<SizeCase>& p) {
                             // Test names may hold only letters, digits and underscores, so the
                             // parts are joined as in "At125_1200x800".
                             return "At" + std::to_string(p.param.scale) + "_" +
                                    std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
                         });

class EditorViewCycle : public EditorView, public ::testing::WithParamInterface<bool> {};

// One view goes through two attachments and is destroyed while the second is still open. The log
// at the end has to show each begin with its complete, in order.
TEST_P(EditorViewCycle, AttachRemoveReattachAndDestroyWithTheirLogLines) {
    const bool with_run_loop = GetParam();
    open(with_run_loop);
    ASSERT_EQ(attach(), kResultOk);
    ASSERT_TRUE(drawn());
    const Screenshot first = window->screenshot();
    first.write_png("editor/" + test_name() + "-first");
    EXPECT_TRUE(shows_the_wordmark(first));
    // Without a run loop there is no timer, yet the page was drawn all the same, since the frames
    // come from the editor's own thread.
    EXPECT_EQ(host->call([&] { return int(run_loop.timers().size()); }), with_run_loop ? 1 : 0);
    ASSERT_EQ(remove(), kResultOk);
    EXPECT_TRUE(window->children().empty()) << "the child window goes with removed";
    EXPECT_EQ(host->call([&] { return int(run_loop.timers().size()); }), 0);

    // The editor and its state survive in between; a new window and thread come with it.
    ASSERT_EQ(attach(), kResultOk);
    ASSERT_TRUE(drawn());
    window->screenshot().write_png("editor/" + test_name() + "-again");
    EXPECT_EQ(window->children().size(), 1u);
    host->call([this] {
        // A result of 0 means that this release destroyed the view, and with it the attachment,
        // without a removed() from the host. The pointer is cleared so that TearDown leaves it
        // alone.
        EXPECT_EQ(view->release(), 0u) << "the host held the only reference";
        view = nullptr;
    });
    EXPECT_TRUE(window->children().empty()) << "destruction removes a view still attached";

    const std::vector<std::string> all = lines();
    // The second detach stands between the begin and the complete of the destruction, because
    // there it is the destructor's work. The frame thread's lines are filtered out and only
    // counted, one start for each attach.
    const std::vector<std::string> expected = {
        "editor initialization begin", "editor initialization complete",
        "editor attach begin",         "editor attach complete",
        "editor detach begin",         "editor detach complete",
        "editor attach begin",         "editor attach complete",
        "editor destruction begin",    "editor detach begin",
        "editor detach complete",      "editor destruction complete"};
    EXPECT_EQ(host_thread_lines(all), expected);
    EXPECT_EQ(count_of(all, "editor frame thread started"), 2);
    if (with_run_loop) {
        EXPECT_EQ(run_loop.registrations(), 2);
        EXPECT_EQ(run_loop.unregistrations(), 2);
    } else {
        EXPECT_EQ(run_loop.registrations(), 0);
    }
    // The component is still alive at this point, so the two counts show that the view itself gave
    // its references back.
    EXPECT_EQ(run_loop.held(), 0) << "the view keeps no reference to the host's run loop";
    EXPECT_EQ(frame->held(), 0) << "nor to its frame";
}

INSTANTIATE_TEST_SUITE_P(RunLoop, EditorViewCycle, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             // These names also end up in the picture files through `test_name`,
                             // so the two runs do not overwrite each other's pictures.
                             return p.param ? std::string("WithRunLoop") : std::string("WithoutRunLoop");
                         });

TEST_F(EditorView, AHostThatClearsItsFrameFirstKeepsNoTimerOfAGoneView) {
    open();
    ASSERT_EQ(attach(), kResultOk);
    EXPECT_EQ(host->call([&] { return int(run_loop.timers().size()); }), 1);
    // After this the frame can no longer be asked for its run loop. The view has to have kept the
    // one it registered with, or removed() could not take the timer back.
    host->call([this] { view->setFrame(nullptr); });
    ASSERT_EQ(remove(), kResultOk);
    EXPECT_TRUE(host->call([&] { return run_loop.timers().empty(); }))
        << "unregistered from the run loop it was registered with";
    host->call([this] {
        view->release();
        view = nullptr;
        // Firing the timers after the release would call into the destroyed view if one of them
        // were still registered.
        run_loop.fire_all_timers();
    });
    EXPECT_EQ(run_loop.held(), 0);
}

TEST_F(EditorView, XErrorsOnTheViewsConnectionsLeaveTheHostRunning) {
    // The host's own handler, installed before any view, as a toolkit's would be.
    errors_on_test_display = 0;
    // Xlib has one error handler for the whole process, so view and host share it. The previous
    // handler is kept to be put back at the end.
    XErrorHandler hosts = XSetErrorHandler(&count_test_display_errors);
    open();
    ASSERT_EQ(attach(), kResultOk);
    ASSERT_TRUE(drawn());

    // An error on the host's own display still reaches the host's handler.
    XMapWindow(window->display(), 0x7FFFFFF0);
    // Errors arrive only when the server's answers are read. XSync waits for them, so the handler
    // has run before the count is checked.
    XSync(window->display(), False);
    EXPECT_EQ(errors_on_test_display, 1);

    // Behind the view's back the parent goes, and the child with it: the view's next requests on
    // its window fail with BadWindow on its own connections, which Xlib's default would end the
    // process for.
    window->destroy();
    // The detach has to succeed although its window no longer exists; a failed X request must not
    // become a failed call.
    ASSERT_EQ(remove(), kResultOk);
    EXPECT_EQ(errors_on_test_display, 1) << "the view's errors stay with the view";
    int x_errors = 0;
    for (const std::string& l : lines()) x_errors += l.rfind("editor X error", 0) == 0 ? 1 : 0;
    // How many requests fail depends on what the view was doing at the time, so only a lower bound
    // is certain.
    EXPECT_GE(x_errors, 1);

    // With the last view gone the host's handler is the current one again.
    host->call([this] {
        view->release();
        view = nullptr;
    });
    // XSetErrorHandler returns the handler it replaces, so this one call checks which was current
    // and restores the one from before the test.
    EXPECT_EQ(XSetErrorHandler(hosts), &count_test_display_errors);
}

TEST_F(EditorView, AMotionFloodDuringRemovedDoesNotKeepItFromReturning) {
    open();
    ASSERT_EQ(attach(), kResultOk);
    ASSERT_TRUE(drawn());

    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        // The flood uses a connection of its own, so that the thread does not share the window's
        // Display with the test thread.
        Display* input = XOpenDisplay(server->name().c_str());
        if (!input) return;
        int step = 0;
        while (flooding.load()) {
            // Each step moves the pointer to a new place, x from 100 to 899 and y from 100 to 599,
            // so every event is a real motion. Sending 200 per flush keeps the editor's queue
            // filled.
            for (int i = 0; i < 200; ++i, ++step)
                XTestFakeMotionEvent(input, 0, 100 + step % 800, 100 + step % 500, 0);
            XFlush(input);
        }
        XCloseDisplay(input);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::promise<tresult> done;
    auto result = done.get_future();
    // `post` does not wait, unlike `call`. If removed() hung, the test thread could still reach
    // its time limit and report it.
    host->post([&] { done.set_value(view->removed()); });
    const bool returned = result.wait_for(kHangGuard) == std::future_status::ready;
    // The flood is stopped and joined before the assertion, because leaving the test with a
    // joinable std::thread would end the process. It may also let a stuck removed() finish.
    flooding.store(false);
    flood.join();
    ASSERT_TRUE(returned) << "removed() waited on a loop that never reached an idle pass";
    EXPECT_EQ(result.get(), kResultOk);
    EXPECT_TRUE(window->children().empty());
}

} // namespace
