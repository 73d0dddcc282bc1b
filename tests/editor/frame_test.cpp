// Frame composition through a recording renderer: which frames draw nothing, which are limited to
// the live rectangles and which are whole; the backdrop against the fallback static layer; the
// fades of dialogs and scroll views; the order of the overlays; and the two passes the skin baker
// shares with the frame (collect and decorate).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/editor/editor_test_access.h"
#include "tests/support/recording_renderer.h"
#include "user/user_paths.h"
#include "widgets/knob.h"
#include "widgets/painter.h"
#include "widgets/popup_menu.h"
#include "widgets/scroll_view.h"

// Exact comparisons: every value checked here is computed the same way on both sides.
namespace velmorant::ui {
// The comparisons are made inside GoogleTest's templates, which find these operators through the
// argument's namespace; in the unnamed namespace below they would not be found.
static bool operator==(Rect const& a, Rect const& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
static bool operator==(Color const& a, Color const& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
// GoogleTest calls this for a failed comparison, so the message shows coordinates instead of raw
// bytes.
static void PrintTo(Rect const& r, std::ostream* out) {
    *out << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}
} // namespace velmorant::ui

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using Access = EditorTestAccess;

// Also records the opacity groups, which the plain recorder leaves to the interface's defaults.
struct Recorder : test::RecordingRenderer {
    // The opacity isn't known yet when a group begins; it is recorded with the end of the group.
    void begin_opacity() override { calls.push_back({"begin_opacity", {}, {}, 0.0, {}, 0}); }
    // The alpha goes into the value field, where the fade tests read it.
    void end_opacity(double alpha) override { calls.push_back({"end_opacity", {}, {}, alpha, {}, 0}); }

    // The index of the first call of `op` (with that text, when given); -1 when none.
    int first(std::string const& op, std::string const& text = {}) const {
        // An empty text matches any call of that op, so a search for an empty text itself is not
        // possible.
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].op == op && (text.empty() || calls[i].text == text)) return static_cast<int>(i);
        // A missing call sorts before index 0, so an order check such as EXPECT_LT(a, b) also
        // passes when a is missing; tests rule that out with a separate check where it matters.
        return -1;
    }
    bool has_text(std::string const& text) const { return first("text", text) >= 0; }
    // The wordmark's half of that text at its place (the tools button has a "VELM" of its own).
    int wordmark(std::string const& text) const {
        // The x of 18 is what tells the wordmark from other texts with the same letters.
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].op == "text" && calls[i].text == text && calls[i].rect.x == 18.0)
                return static_cast<int>(i);
        return -1;
    }
};

// Paints its name as a text, so a test can see whether and where in the frame it was drawn.
struct Marker : Component {
    explicit Marker(std::string name, Rect r = {100, 100, 40, 40}) : label(std::move(name)) { rect = r; }
    void paint(Painter const& painter) override { painter.renderer.text(rect.x, rect.y, label.c_str(), {}); }
    std::string label;
};

// The counterpart of Marker for the dialog slot. It keeps the timing fields of Modal, so the
// editor fades it like a real dialog.
struct MarkedModal : Modal {
    explicit MarkedModal(std::string name) : label(std::move(name)) { rect = {300, 200, 400, 300}; }
    void paint(Painter const& painter) override { painter.renderer.text(rect.x, rect.y, label.c_str(), {}); }
    std::string label;
};

// Draws nothing of its own and only reports that it overlays the page, to show that a page widget
// can also force a whole frame.
struct Overlaying : Component {
    bool overlaying() const override { return true; }
};

// A widget with a static part. The scene gets one card of its own size and one 20 x 10 well set in
// by 4, so a card at (500, 400) has its well at (504, 404). The decoration is a text, which can be
// found among the recorded calls.
struct Still : Component {
    explicit Still(Rect r) { rect = r; }
    void scene(StaticScene& scene) const override {
        scene.cards.push_back(rect);
        scene.wells.push_back({rect.x + 4, rect.y + 4, 20, 10});
    }
    void decorate(Painter const& painter) const override {
        painter.renderer.text(rect.x, rect.y, "decorated", {});
    }
};

// A scroll view whose content, 2000 units long, exceeds the views used here. It places nothing
// itself, so children keep the rectangles the tests give them.
struct Column : ScrollView {
    Column(EditorModel& editor, bool across) : ScrollView(editor, across ? "across" : "down", across) {}
    double content_length() const override { return 2000.0; }
    void place_content(Rect const&) override {}
};

// With backdrops, the skin holds an opaque image for each of the three layout and page keys, so a
// missing backdrop in a frame comes from the editor's choice and not from a missing key. Without
// them the editor has to draw the static layer itself.
std::shared_ptr<Skin> skin_for(Size size, bool with_backdrops) {
    auto skin = flat_skin(builtin_themes()[0].spec, 100, size);
    if (with_backdrops)
        for (char const* key : {"static/signal", "classic/signal", "classic/osc"}) {
            Image image;
            image.width = size.width;
            image.height = size.height;
            image.pixels.assign(std::size_t(size.width) * std::size_t(size.height), 0xff203040u);
            skin->sprites[key] = image;
        }
    return skin;
}

// Adds a knob with a live value of 0.6 beside its set value of 0.25, which gives the frame
// something to repaint live. The page owns the knob, so the reference ends when the page is
// cleared or rebuilt.
Knob& live_knob(Editor& editor, Rect rect) {
    Knob& knob = editor.root()->add<Knob>();
    knob.rect = rect;
    knob.value = [] { return 0.25; };
    knob.text = [] { return std::string("25 %"); };
    knob.live = [](double& v) {
        v = 0.6;
        return true;
    };
    return knob;
}

// Only builds the popup. The caller puts it into the editor's slot, and can first change its
// state, such as closing or open.
std::unique_ptr<PopupMenu> menu(Editor& editor) {
    MenuItem entry;
    entry.label = "Entry";
    return std::make_unique<PopupMenu>(std::vector<MenuItem>{entry}, "MENU", 40, 40, editor.window(),
                                       editor.now());
}

void open_browser(Editor& editor) {
    auto& model = Access::browser_model(editor);
    // The browser works on a reference to the model, so the model is created first and has to
    // outlive it. One that exists already is kept.
    if (!model) model = std::make_unique<BrowserModel>(editor, nullptr, std::string(), config_dir());
    Access::browser(editor) = std::make_unique<PresetBrowser>(editor, *model, editor.window());
}

// ---- partial and empty frames ----

// The signal page's envelope graphs repaint their playheads live: these frames hold only the
// test's own knob.
void clear_page(Editor& editor) {
    editor.root()->children.clear();
}

TEST(EditorFrame, UnchangedStaticLayerWithoutLiveRectanglesDrawsNothing) {
    Editor editor(EditorContext{}, nullptr);
    clear_page(editor);
    auto const skin = skin_for(editor.window(), true);
    Knob& knob = live_knob(editor, {400, 300, 40, 40});
    knob.live = nullptr; // a knob without a live value repaints nothing live
    Recorder renderer;
    // The last argument says that the static layer is unchanged, so only live rectangles need
    // painting. There are none here, and not even an empty clip is pushed.
    editor.draw(renderer, *skin, true);
    EXPECT_TRUE(renderer.calls.empty());
}

TEST(EditorFrame, LiveValuesAloneRedrawOnlyTheirRectangles) {
    Editor editor(EditorContext{}, nullptr);
    clear_page(editor);
    auto const skin = skin_for(editor.window(), true);
    Knob& knob = live_knob(editor, {400, 300, 40, 40});
    std::vector<Rect> expected;
    // The knob itself tells which area it repaints, so the test doesn't depend on how the knob
    // lays out its arc.
    knob.live_rects(expected);
    ASSERT_EQ(expected.size(), 1u);

    Recorder renderer;
    editor.draw(renderer, *skin, true);
    ASSERT_FALSE(renderer.calls.empty());
    EXPECT_EQ(renderer.calls.front().op, "push_clip");
    EXPECT_EQ(renderer.calls.front().value, 1.0); // one rectangle
    EXPECT_EQ(renderer.calls.front().rect, expected.front());
    EXPECT_EQ(renderer.calls.back().op, "pop_clip");
    // Index 1 puts the backdrop directly after push_clip. Live parts can't be painted over their
    // old state, so the background under them is restored first.
    EXPECT_EQ(renderer.first("backdrop"), 1); // the whole frame is composed inside the clip

    Recorder whole;
    editor.draw(whole, *skin, false); // the static layer changed: the whole window
    EXPECT_EQ(whole.calls.front().op, "backdrop");
}

// Each case has a live knob and an unchanged static layer, which alone would give a clipped frame
// starting with push_clip. A frame that starts with the backdrop shows that the limit was dropped.
TEST(EditorFrame, AnyOverlayForcesAWholeFrame) {
    struct Case {
        char const* name;
        std::function<void(Editor&)> open;
    };
    std::vector<Case> const cases = {
        {"settings drawer", [](Editor& e) { e.open_settings(); }},
        {"menu", [](Editor& e) { Access::popup(e) = menu(e); }},
        {"closing popup",
         [](Editor& e) {
             auto popup = menu(e);
             // A popup on its way out still covers part of the page, so it counts until it is
             // gone.
             popup->closing = true;
             Access::popup(e) = std::move(popup);
         }},
        {"dialog", [](Editor& e) { e.show_dialog(std::make_unique<Modal>()); }},
        {"preset browser", open_browser},
        {"special-assignment popup",
         [](Editor& e) { Access::special_popup(e) = std::make_unique<Component>(); }},
        {"link inspector", [](Editor& e) { Access::open_inspector(e, "A"); }},
        {"link mode", [](Editor& e) { e.toggle_linking(0); }},
        {"an overlaying widget", [](Editor& e) { e.root()->add<Overlaying>(); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Editor editor(EditorContext{}, nullptr);
        c.open(editor);
        editor.finish_page_motion();
        live_knob(editor, {400, 300, 40, 40}); // after a rebuild the opening may have asked for
        auto const skin = skin_for(editor.window(), true);
        Recorder renderer;
        editor.draw(renderer, *skin, true);
        ASSERT_FALSE(renderer.calls.empty());
        EXPECT_EQ(renderer.calls.front().op, "backdrop");
    }
}

// ---- the static layer ----

TEST(EditorFrame, BackdropOnlyWhenTheSkinFitsTheWindowAndLayout) {
    // The baked backdrop is used only if the skin holds it, its size equals the window's exactly
    // and the layout is the one it was baked for. The split matters in the columns layout alone:
    // 400 there drops the backdrop and 0 keeps it, while the classic layout keeps it even at 400.
    struct Case {
        char const* name;
        std::function<void(Editor&)> setup;
        Size skin_size; // 0: the window's
        bool sprites;
        bool backdrop;
    };
    std::vector<Case> const cases = {
        {"matching skin", [](Editor&) {}, {}, true, true},
        {"skin without sprites", [](Editor&) {}, {}, false, false},
        {"skin one unit narrower", [](Editor&) {}, {1199, 800}, true, false},
        {"skin one unit taller", [](Editor&) {}, {1200, 801}, true, false},
        {"window resized by one unit",
         [](Editor& e) {
             e.set_size({1201, 800});
         },
         {1200, 800},
         true,
         false},
        {"split dragged", [](Editor& e) { e.choice("split") = 400; }, {}, true, false},
        {"split at 0", [](Editor& e) { e.choice("split") = 0; }, {}, true, true},
        {"split in the classic layout",
         [](Editor& e) {
             e.set_classic(true);
             e.choice("split") = 400;
         },
         {},
         true,
         true},
        {"classic signal page",
         [](Editor& e) {
             e.set_classic(true);
             e.show_page(Page::signal);
         },
         {},
         true,
         true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Editor editor(EditorContext{}, nullptr);
        c.setup(editor);
        // Read after the setup, so a resize counts. The resized case names 1200 x 800 itself,
        // since taking the window's size would make the skin fit again.
        Size const size = c.skin_size.width ? c.skin_size : editor.window();
        auto const skin = skin_for(size, c.sprites);
        Recorder renderer;
        editor.draw(renderer, *skin, false);
        ASSERT_FALSE(renderer.calls.empty());
        EXPECT_EQ(renderer.calls.front().op, c.backdrop ? "backdrop" : "clear");
        // The query has to agree with what the frame did, as other code can ask it without
        // drawing.
        EXPECT_EQ(editor.draws_directly(*skin), !c.backdrop);
        if (!c.backdrop) {
            EXPECT_EQ(renderer.calls.front().color, skin->theme.background);
        }
    }
}

// The columns layout uses one key even when the oscillator page is chosen, while the classic
// layout has a key for each page.
TEST(EditorFrame, BackdropKeyFollowsLayoutAndPage) {
    struct Case {
        char const* name;
        bool classic;
        Page page;
        char const* key;
    };
    for (Case const c : {Case{"columns", false, Page::oscillator, "static/signal"},
                         Case{"classic oscillator page", true, Page::oscillator, "classic/osc"},
                         Case{"classic signal page", true, Page::signal, "classic/signal"}}) {
        SCOPED_TRACE(c.name);
        Editor editor(EditorContext{}, nullptr);
        editor.set_classic(c.classic);
        editor.show_page(c.page);
        auto skin = skin_for(editor.window(), false);
        Image image;
        // A single pixel is enough, because the fit is judged by the skin's size and not by the
        // image's. Its width of 1 also identifies it in the recorded call.
        image.width = 1;
        image.height = 1;
        image.pixels = {0xff000000u};
        // The only sprite in the skin, so a lookup under another key would end in the fallback and
        // a clear.
        skin->sprites[c.key] = image;
        Recorder renderer;
        editor.draw(renderer, *skin, false);
        ASSERT_FALSE(renderer.calls.empty());
        EXPECT_EQ(renderer.calls.front().op, "backdrop");
        EXPECT_EQ(renderer.calls.front().rect.w, 1.0);
    }
}

TEST(EditorFrame, FallbackDrawsCardsWellsAndTheWordmarkOutsideTheClassicLayout) {
    for (bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "columns");
        Editor editor(EditorContext{}, nullptr);
        editor.set_classic(classic);
        // Finishes pending page work before the card is added; a rebuild during the draw would
        // remove it.
        editor.finish_page_motion();
        Rect const card{500, 400, 200, 100};
        editor.root()->add<Still>(card);
        auto const skin = skin_for(editor.window(), false);
        Theme const& theme = skin->theme;
        Recorder renderer;
        editor.draw(renderer, *skin, false);

        auto const& calls = renderer.calls;
        // A card is drawn as two fills: the full rectangle in the edge colour, 16 % of the way
        // from panel to text, then the panel colour set in by 1 on each side. That leaves a border
        // one unit wide, and the recorded value drops from 16 to 15 with it.
        auto const at = std::find_if(calls.begin(), calls.end(), [&](auto const& call) {
            return call.op == "fill" && call.rect == card && call.value == 16.0;
        });
        ASSERT_NE(at, calls.end());
        EXPECT_EQ(at->color, mix(theme.panel, theme.text, 0.16));
        // The next call is read below, so it has to exist.
        ASSERT_NE(at + 1, calls.end());
        EXPECT_EQ((at + 1)->rect, (Rect{501, 401, 198, 98}));
        EXPECT_EQ((at + 1)->value, 15.0);
        EXPECT_EQ((at + 1)->color, theme.panel);
        // The well is searched in the whole frame, since its place among the fills is not part of
        // the rule.
        EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                               [&](auto const& call) {
                                   return call.op == "fill" && call.rect == Rect{504, 404, 20, 10} &&
                                          call.value == 10.0 && call.color == theme.well;
                               }),
                  calls.end());
        int const decorated = renderer.first("text", "decorated");
        EXPECT_GT(decorated, at - calls.begin()); // the decoration comes over the cards

        int const velm = renderer.wordmark("VELM");
        int const orant = renderer.wordmark("ORANT.");
        if (classic) {
            EXPECT_EQ(velm, -1);
            EXPECT_EQ(orant, -1);
            continue;
        }
        ASSERT_GE(velm, 0);
        ASSERT_GE(orant, 0);
        // A text is recorded with its position in x and y, no width, and 23 in the height; the
        // second half sits 28 units lower.
        EXPECT_EQ(calls[velm].rect, (Rect{18, 32, 0, 23}));
        EXPECT_EQ(calls[velm].color, theme.text);
        EXPECT_EQ(calls[orant].rect, (Rect{18, 60, 0, 23}));
        EXPECT_EQ(calls[orant].color, theme.primary);
        EXPECT_LT(orant, decorated);
    }
}

// The baked image stands for the cards, the wordmark and the decoration, so drawing them again
// would double them. The same widget does show its decoration in the fallback test above.
TEST(EditorFrame, BackdropFrameLeavesTheStaticSceneToTheSkin) {
    Editor editor(EditorContext{}, nullptr);
    editor.root()->add<Still>(Rect{500, 400, 200, 100});
    auto const skin = skin_for(editor.window(), true);
    Recorder renderer;
    editor.draw(renderer, *skin, false);
    EXPECT_FALSE(renderer.has_text("decorated"));
    EXPECT_EQ(renderer.wordmark("VELM"), -1);
}

// ---- fades and clips ----

TEST(EditorFrame, DialogsAreDrawnAtTheirFadeOpacity) {
    // A time of -1 means that the event hasn't happened. Opening is half way after 0.1 s (10.0 to
    // 10.1) and closing after 0.08 s (11.0 to 11.08). Once closing has begun its time decides, so
    // 1 s later the opacity is 0.
    struct Case {
        char const* name;
        double opened_at;
        double closing_at;
        double now;
        double alpha; // 1: no opacity group
    };
    for (Case const c :
         {Case{"opening, half way", 10.0, -1.0, 10.1, 0.5}, Case{"fully open", 10.0, -1.0, 11.0, 1.0},
          Case{"not opened yet", -1.0, -1.0, 10.0, 0.0}, Case{"closing, half way", 10.0, 11.0, 11.08, 0.5},
          Case{"closed", 10.0, 11.0, 12.0, 0.0}}) {
        SCOPED_TRACE(c.name);
        Editor editor(EditorContext{}, nullptr);
        auto dialog = std::make_unique<MarkedModal>("dialog");
        dialog->opened_at = c.opened_at;
        dialog->closing_at = c.closing_at;
        // The times are set by hand and the editor isn't ticked, so the frame sees exactly this
        // moment.
        dialog->now = c.now;
        editor.show_dialog(std::move(dialog));
        auto const skin = skin_for(editor.window(), true);
        Recorder renderer;
        editor.draw(renderer, *skin, false);
        int const drawn = renderer.first("text", "dialog");
        // Even at opacity 0 the dialog is painted; the group around it hides it.
        ASSERT_GE(drawn, 0);
        int const begin = renderer.first("begin_opacity");
        int const end = renderer.first("end_opacity");
        // A fully open dialog needs no group, which spares the renderer an extra layer.
        if (c.alpha >= 1.0) {
            EXPECT_EQ(begin, -1);
            continue;
        }
        ASSERT_GE(begin, 0);
        ASSERT_GT(end, drawn);
        EXPECT_LT(begin, drawn);
        // The tolerance covers rounding in differences such as 10.1 - 10.0.
        EXPECT_NEAR(renderer.calls[end].value, c.alpha, 1e-9);
    }
}

TEST(EditorFrame, VerticalScrollViewsClipAndFadeHorizontalOnesOnlyClip) {
    for (bool across : {false, true}) {
        SCOPED_TRACE(across ? "horizontal" : "vertical");
        Editor editor(EditorContext{}, nullptr);
        Column view(editor, across);
        view.rect = {100, 100, 300, 400};
        view.add<Marker>("inside", Rect{110, 120, 50, 50});
        // The view ends at y = 500, so this child starts 20 units past the edge and the next one
        // 30. The painter keeps children within 24 units of the view, and only the second is
        // skipped.
        view.add<Marker>("20 below", Rect{110, 520, 50, 50});
        view.add<Marker>("30 below", Rect{110, 530, 50, 50});
        auto& still = view.add<Still>(Rect{120, 200, 100, 60});
        (void)still;
        auto const skin = skin_for(editor.window(), false);
        Recorder renderer;
        Painter const painter(renderer, *skin, true);
        // Painting the tree directly leaves the page out of the recording, so the first and last
        // calls belong to this view.
        editor.paint_tree(view, painter, nullptr);

        int const clip = renderer.first("push_clip");
        ASSERT_GE(clip, 0);
        EXPECT_EQ(renderer.calls[clip].rect, view.rect);
        int const fade = renderer.first("begin_fade");
        if (across) {
            EXPECT_EQ(fade, -1);
            EXPECT_EQ(renderer.first("end_fade"), -1);
        } else {
            // The fade opens right inside the clip and closes just before the clip is popped. It
            // is 10 units narrower than the view, 290 of 300, so the strip at the right edge
            // doesn't fade with the content.
            ASSERT_EQ(fade, clip + 1);
            EXPECT_EQ(renderer.calls[fade].rect, (Rect{100, 100, 290, 400}));
            EXPECT_EQ(renderer.calls[fade].value, 15.0);
            EXPECT_EQ(renderer.calls[renderer.calls.size() - 2].op, "end_fade");
        }
        EXPECT_EQ(renderer.calls.back().op, "pop_clip");
        EXPECT_GT(renderer.first("text", "inside"), clip);
        EXPECT_TRUE(renderer.has_text("20 below"));  // within the 24-unit margin
        EXPECT_FALSE(renderer.has_text("30 below")); // culled
        // Scrolling content draws its own scene and decoration every frame.
        EXPECT_TRUE(renderer.has_text("decorated"));
    }
}

// ---- the overlays ----

TEST(EditorFrame, SpecialAssignmentPopupHidesUnderOtherOverlays) {
    struct Case {
        char const* name;
        std::function<void(Editor&)> open;
        bool drawn;
    };
    std::vector<Case> const cases = {
        {"alone", [](Editor&) {}, true},
        {"under the browser", open_browser, false},
        {"under a dialog", [](Editor& e) { e.show_dialog(std::make_unique<MarkedModal>("dialog")); }, false},
        {"under the popup", [](Editor& e) { Access::popup(e) = menu(e); }, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Editor editor(EditorContext{}, nullptr);
        c.open(editor);
        // Set after the other overlay is open, so that what decides is the state at the draw and
        // not the order of opening.
        Access::special_popup(editor) = std::make_unique<Marker>("special");
        auto const skin = skin_for(editor.window(), true);
        Recorder renderer;
        editor.draw(renderer, *skin, false);
        EXPECT_EQ(renderer.has_text("special"), c.drawn);
    }
}

TEST(EditorFrame, OverlaysComeInTheirOrderThePopupLast) {
    Editor editor(EditorContext{}, nullptr);
    editor.root()->children.clear(); // only the marker, so the grip is the frame's one polyline
    editor.root()->add<Marker>("page");
    open_browser(editor);
    // The browser stays in the frame while it fades out, which wraps it in an opacity group that
    // marks its place in the order.
    editor.drop_browser(); // half way out at the frame below
    editor.tick(0.1);
    Access::open_inspector(editor, "A");
    editor.show_dialog(std::make_unique<MarkedModal>("dialog"));
    // Opened 5 s ago, so the dialog is past its fade and makes no opacity group. The first
    // begin_opacity of the frame is then the browser's.
    Access::dialog(editor)->opened_at = 0.0;
    Access::dialog(editor)->now = 5.0;
    auto popup = menu(editor);
    // Fully open for the same reason, so the popup adds no fade that could be mistaken for another
    // layer's.
    popup->open = 1.0;
    Access::popup(editor) = std::move(popup);
    editor.set_grip_available(true);
    auto const skin = skin_for(editor.window(), true);
    Recorder renderer;
    editor.draw(renderer, *skin, false);

    int const backdrop = renderer.first("backdrop");
    int const page = renderer.first("text", "page");
    int const browser = renderer.first("begin_opacity");
    int const grip = renderer.first("polyline");
    int const dialog = renderer.first("text", "dialog");
    int const popup_at = renderer.first("text", "MENU");
    EXPECT_EQ(backdrop, 0);
    EXPECT_LT(backdrop, page);
    EXPECT_LT(page, browser);
    ASSERT_GE(browser, 0);
    // One tick to 0.1 takes the browser half way out, so its group ends at opacity 0.5.
    EXPECT_NEAR(renderer.calls[renderer.first("end_opacity")].value, 0.5, 1e-9);
    EXPECT_LT(browser, grip);
    EXPECT_LT(grip, dialog);
    EXPECT_LT(dialog, popup_at);
    EXPECT_GT(renderer.first("text", "Entry"), popup_at); // the popup paints its own rows
}

// The overlay pass has a single taker: the drawer while the settings are open, the page when
// nothing lies over it. In link mode and under the preset browser neither of the two markers is
// drawn.
TEST(EditorFrame, OverlayPassGoesToTheDrawerLinkModeOrThePage) {
    struct Case {
        char const* name;
        std::function<void(Editor&)> open;
        bool page_overlay;
        bool drawer;
    };
    std::vector<Case> const cases = {
        {"nothing open", [](Editor&) {}, true, false},
        {"settings open", [](Editor& e) { e.open_settings(); }, false, true},
        {"link mode", [](Editor& e) { e.toggle_linking(0); }, false, false},
        {"preset browser", open_browser, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Editor editor(EditorContext{}, nullptr);
        c.open(editor);
        editor.finish_page_motion();
        // Paints whenever the pass reaches it, without asking for the pointer, so the text shows
        // exactly whether the page got its turn.
        struct Hovering : Component {
            void paint_overlay(Painter const& painter) override {
                painter.renderer.text(0, 0, "page overlay", {});
            }
        };
        editor.root()->add<Hovering>().rect = {50, 50, 10, 10};
        // The drawer holds the marker in each case, also while closed, so its text depends only on
        // whether the drawer is drawn.
        editor.settings_drawer()->add<Marker>("drawer");
        auto const skin = skin_for(editor.window(), true);
        Recorder renderer;
        editor.draw(renderer, *skin, false);
        EXPECT_EQ(renderer.has_text("page overlay"), c.page_overlay);
        EXPECT_EQ(renderer.has_text("drawer"), c.drawer);
    }
}

TEST(EditorFrame, LinkPopoverShowsItsChildrenOnlyOnceMostlyAppeared) {
    // The two values lie on either side of the 0.35 threshold: at 0.30 the children stay hidden,
    // at 0.36 they are drawn.
    for (double appear : {0.3, 0.36}) {
        SCOPED_TRACE(appear);
        Editor editor(EditorContext{}, nullptr);
        editor.toggle_linking(0);
        editor.open_popover(LinkChoice{}, 0, 100, 100);
        LinkPopover* const popover = Access::popover(editor);
        ASSERT_NE(popover, nullptr);
        // Set by hand instead of ticking, so the popover is drawn at exactly this stage of its
        // appearance.
        popover->appear = appear;
        popover->add<Marker>("popover child");
        auto const skin = skin_for(editor.window(), true);
        Recorder renderer;
        editor.draw(renderer, *skin, false);
        EXPECT_EQ(renderer.has_text("popover child"), appear > 0.35);
    }
}

TEST(EditorFrame, RequestedRebuildRunsBeforeTheFrame) {
    Editor editor(EditorContext{}, nullptr);
    editor.root()->add<Marker>("old page");
    // Only asks for the rebuild. The draw has to carry it out before painting, or the frame would
    // show widgets of the outdated page; the lost marker proves that order.
    editor.relayout();
    auto const skin = skin_for(editor.window(), true);
    Recorder renderer;
    editor.draw(renderer, *skin, false);
    EXPECT_FALSE(editor.rebuild_requested());
    EXPECT_FALSE(renderer.has_text("old page"));
}

TEST(EditorFrame, GripIsThreeStrokesInTheCornerLitWhileHoveredOrResizing) {
    Editor editor(EditorContext{}, nullptr);
    auto const skin = skin_for(editor.window(), false);
    Recorder renderer;
    Painter const painter(renderer, *skin, true);
    // Called directly, so the recording holds the grip's strokes and nothing else.
    editor.paint_grip(painter);
    ASSERT_EQ(renderer.calls.size(), 3u);
    for (int i = 1; i <= 3; ++i) {
        auto const& stroke = renderer.calls[i - 1];
        EXPECT_EQ(stroke.op, "polyline");
        // The strokes start 3 units above the bottom edge at x = 1193, 1189 and 1185, each 4 units
        // further from the corner at 1200.
        EXPECT_EQ(stroke.rect.x, 1197.0 - 4.0 * i);
        EXPECT_EQ(stroke.rect.y, 797.0);
        EXPECT_EQ(stroke.value, 1.4);
        // The dimmed colour at opacity 0.8 is the resting state, with the pointer away and no
        // resize under way.
        Color dim = skin->theme.text_dim;
        dim.a = 0.8;
        EXPECT_EQ(stroke.color, dim);
    }

    Recorder off;
    editor.root()->children.clear(); // the page's own lines aside
    editor.draw(off, *skin, false);
    EXPECT_EQ(off.first("polyline"), -1); // no grip while the host cannot resize
}

// ---- what the skin baker shares ----

TEST(EditorFrame, CollectKeepsScrollingContentOutOfTheStaticScene) {
    Editor editor(EditorContext{}, nullptr);
    editor.root()->children.clear();
    editor.root()->add<Still>(Rect{20, 80, 300, 200});
    auto& view = editor.root()->add<Column>(editor, false);
    view.rect = {400, 80, 300, 500};
    view.add<Still>(Rect{410, 90, 250, 120});
    auto& hidden = editor.root()->add<Still>(Rect{20, 400, 80, 80});
    // A hidden widget adds nothing; otherwise the scene would hold a second card.
    hidden.visible = false;

    StaticScene scene;
    SpriteNeeds needs;
    editor.collect(scene, needs);
    ASSERT_EQ(scene.cards.size(), 1u);
    EXPECT_EQ(scene.cards[0], (Rect{20, 80, 300, 200}));
    ASSERT_EQ(scene.wells.size(), 1u);
    // The sprite is needed by size alone, 250 x 120, wherever the card is scrolled to.
    EXPECT_EQ(needs.cards.count({250, 120}), 1u);
    EXPECT_EQ(needs.wells.count({20, 10}), 1u);
    // The fixed card is part of the background, so it needs no sprite of its own.
    EXPECT_EQ(needs.cards.count({300, 200}), 0u);

    auto const skin = skin_for(editor.window(), false);
    Recorder renderer;
    Painter const painter(renderer, *skin, true);
    // Follows the same rule as collect: of the three widgets only the visible, fixed one
    // decorates, which leaves a single call.
    editor.decorate(painter);
    EXPECT_EQ(renderer.calls.size(), 1u); // the scrolling one is not part of the background
    // The closed drawer starts 12 units past the right edge, at x = 1212. It keeps 8 units free
    // above and below, which gives a height of 784.
    EXPECT_EQ(editor.drawer_bounds(), (Rect{1200 + 12, 8, 364, 800 - 16})) << "closed, off the right edge";
}

} // namespace
