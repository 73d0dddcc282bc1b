// The header bar: its children and what each asks of the editor, the layout over window widths,
// the IDEAL NOTE and MASTER texts, the links' refusal of other buttons, and the two layouts drawn
// into png/header_classic.png and png/header.png under the build folder.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "community/service.h"
#include "pages/header.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/widgets/test_editor_model.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// Records what the header asks for.
struct HeaderModel : test::TestEditorModel {
    // built() reads this for the bar's height, so a test sets it before building the header.
    bool layout_classic = false;
    Patch patch;
    double master_value = 0.8;
    int slot = 0;
    Page shown = Page::oscillator;
    // One string per request, in order of arrival, so a single comparison checks what was asked,
    // in what order, and that nothing extra came.
    std::vector<std::string> calls;

    bool classic() const override { return layout_classic; }
    Patch const& preset() const override { return patch; }
    double master() const override { return master_value; }
    // Stored, not recorded in calls: master() hands the new value straight back, so the knob reads
    // what it has just written.
    void set_master(double value) override { master_value = value; }
    Page page() const override { return shown; }
    // Records the request but leaves shown as it was. A test that needs the other page to be
    // current assigns shown itself; select_ab and slot work the same way.
    void show_page(Page page) override { calls.push_back("page " + std::to_string(int(page))); }
    void step_preset(int delta) override { calls.push_back("step " + std::to_string(delta)); }
    // The anchor's left edge, cut to a whole number, is enough to tell which control the menu
    // hangs from: 212 is the name box, 488 the actions button in a 1200 wide bar.
    void open_preset_menu(Rect anchor) override {
        calls.push_back("browser at " + std::to_string(int(anchor.x)));
    }
    void open_preset_actions(Rect anchor) override {
        calls.push_back("actions at " + std::to_string(int(anchor.x)));
    }
    void set_ideal_note_mode() override { calls.push_back("ideal"); }
    void open_about() override { calls.push_back("about"); }
    void open_url(std::string const& url) override { calls.push_back("url " + url); }
    void select_ab(int s) override { calls.push_back("ab " + std::to_string(s)); }
    int ab_active() const override { return slot; }
};

// A rectangle as its four numbers, for comparing and printing.
std::vector<double> box(Rect const& r) {
    return {r.x, r.y, r.w, r.h};
}

// Puts a header under root and lays it out by hand, since no editor runs here. The rectangle has
// to be set before on_layout(), which derives the children's places from it. The header goes on
// reading the model after this returns, so callers declare the model before root and it is
// destroyed last.
Header& built(Component& root, HeaderModel& model, double width) {
    Header& header = root.add<Header>(model);
    header.rect = {0, 0, width, model.layout_classic ? 70.0 : 60.0};
    header.on_layout();
    return header;
}

// A missing child fails the test under its id and gives an empty rectangle, so the remaining
// checks still run instead of following a null pointer.
Rect rect_of(Header& header, char const* id) {
    Component* const c = header.find(id);
    EXPECT_NE(c, nullptr) << id;
    return c ? c->rect : Rect{};
}

// Hands the event directly to the component, with no search for what lies under the pointer. A
// hidden child can therefore be pressed too, as the site link is in the classic layout.
void press_centre(Component& c, MouseButton button = MouseButton::primary) {
    MouseEvent event;
    event.x = c.rect.x + c.rect.w / 2;
    event.y = c.rect.y + c.rect.h / 2;
    event.button = button;
    c.press(event);
}

// Both layouts hold the same children in the same order and differ in flags, labels and sizes, so
// a lookup by id works in either one.
TEST(Header, TwelveChildrenInOrderAndTheLayoutDecidesWhatShows) {
    for (bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "not classic");
        HeaderModel model;
        model.layout_classic = classic;
        Component root;
        Header& header = built(root, model, 1200);
        std::vector<std::string> ids;
        for (auto const& child : header.children) ids.push_back(child->id);
        EXPECT_EQ(ids, (std::vector<std::string>{"header.logo", "header.site", "header.prev", "header.name",
                                                 "header.next", "header.preset_actions", "header.tab_osc",
                                                 "header.tab_signal", "header.ideal_note", "header.ab.a",
                                                 "header.ab.b", "header.master"}));
        EXPECT_EQ(header.find("header.site")->visible, !classic);
        EXPECT_EQ(header.tab_osc->visible, classic) << "the tabs exist in both layouts";
        EXPECT_EQ(header.tab_signal->visible, classic);
        // The label follows the layout even while the tab is hidden: outside the classic layout it
        // reads SIGNAL CHAIN though nothing shows it.
        EXPECT_EQ(header.tab_signal->label, classic ? "WAVESHAPER" : "SIGNAL CHAIN");
        // The logo stops short of the bar's bottom edge: 63 of 70 in the classic layout, 55 of 60
        // in the other.
        EXPECT_EQ(rect_of(header, "header.logo").h, classic ? 63 : 55);
        EXPECT_EQ(header.prev->icon, "left");
        EXPECT_EQ(header.next->icon, "right");
        EXPECT_EQ(header.preset_actions->icon, "hamburger");
        // The actions menu and the tabs stay available in link mode, while stepping to another
        // preset does not.
        EXPECT_TRUE(header.preset_actions->usable_while_linking());
        EXPECT_TRUE(header.tab_osc->usable_while_linking());
        EXPECT_FALSE(header.prev->usable_while_linking());
    }
}

// The name box takes up the change in width and pushes what follows it to the right, while the
// tabs and the master knob are placed from the window's right edge.
TEST(Header, TheLayoutOverWindowWidths) {
    struct Case {
        double width;
        // The expected widths fit width / 3 - 160, rounded down and held between 200 and 380. For
        // 1100 that is 206.67, so 206; 1620 gives exactly 380; 2400 would give 640 and stays at
        // 380; 900 would give 140 and is raised to 200.
        double name;
        // Both tabs with the gap between them. At 900 the B button ends at 420 + 200 + 28 = 648,
        // so tabs 300 wide would start at 528 and cover it; at 168 they start at 660, 12 clear of
        // it.
        double tabs;
    };
    for (Case const& c : {Case{1100, 206, 300}, Case{1200, 240, 300}, Case{1500, 340, 300},
                          Case{1620, 380, 300}, Case{2400, 380, 300}, Case{900, 200, 168}}) {
        SCOPED_TRACE(c.width);
        HeaderModel model;
        model.layout_classic = true;
        Component root;
        Header& header = built(root, model, c.width);
        double const n = header.name->rect.w;
        EXPECT_EQ(n, c.name);
        // The row is a chain of boxes with gaps of 4: 180 + 28 + 4 = 212 starts the name, 212 + n
        // + 4 the next arrow, and each later box adds its neighbour's width plus 4. A changed
        // width moves all the boxes after it.
        EXPECT_EQ(box(header.prev->rect), box({180, 15, 28, 28}));
        EXPECT_EQ(box(header.name->rect), box({212, 15, n, 28}));
        EXPECT_EQ(box(header.next->rect), box({216 + n, 15, 28, 28}));
        EXPECT_EQ(box(header.preset_actions->rect), box({248 + n, 15, 28, 28}));
        EXPECT_EQ(box(rect_of(header, "header.ideal_note")), box({280 + n, 15, 104, 28}));
        EXPECT_EQ(box(rect_of(header, "header.ab.a")), box({388 + n, 15, 28, 28}));
        EXPECT_EQ(box(rect_of(header, "header.ab.b")), box({420 + n, 15, 28, 28}));
        Rect const osc = header.tab_osc->rect;
        Rect const signal = header.tab_signal->rect;
        // The sum is pinned, not how the two tabs divide it, so their split may change without
        // failing this test.
        EXPECT_EQ(osc.w + 4 + signal.w, c.tabs);
        // The tabs end 72 from the window's right edge and the knob starts 50 from it, which
        // leaves 22 between them at any width.
        EXPECT_EQ(osc.x, c.width - 72 - c.tabs);
        EXPECT_EQ(signal.x, osc.x + osc.w + 4);
        EXPECT_EQ(osc.y, 16);
        EXPECT_EQ(box(header.master->rect), box({c.width - 50, 19, 28, 28}));
        // The site link is hidden in this layout but still gets its rectangle.
        EXPECT_EQ(box(rect_of(header, "header.site")), box({14, 60, 200, 14}));
    }
}

TEST(Header, IdealNoteAndMasterTexts) {
    HeaderModel model;
    Component root;
    Header& header = built(root, model, 1200);
    auto* const ideal = static_cast<Button*>(header.find("header.ideal_note"));
    struct Note {
        int key;
        char const* text;
    };
    // Keys 0 to 127 are named, and numbers on either side fall back to the plain caption. The
    // octave is key / 12 - 1, so 60 gives C4, 0 gives C-1, and 127 = 10 * 12 + 7 gives G9.
    for (Note const& n : {Note{-1, "IDEAL NOTE"}, Note{61, "IDEAL: C#4"}, Note{60, "IDEAL: C4"},
                          Note{0, "IDEAL: C-1"}, Note{127, "IDEAL: G9"}, Note{128, "IDEAL NOTE"}}) {
        model.patch.ideal_note = n.key;
        // The text is computed at the call, so it follows the patch with no new layout in between.
        EXPECT_EQ(ideal->label_fn(), n.text) << n.key;
    }
    struct Level {
        double master;
        char const* text;
    };
    // The read-out is linear, -24 + 30 * value in dB: 0.8 gives 0, 0.5 gives -9, and the ends give
    // -24 and +6. Zero carries a plus sign.
    for (Level const& l :
         {Level{0.8, "+0.0 dB"}, Level{0.0, "-24.0 dB"}, Level{1.0, "+6.0 dB"}, Level{0.5, "-9.0 dB"}}) {
        model.master_value = l.master;
        EXPECT_EQ(header.master->text(), l.text) << l.master;
    }
    EXPECT_EQ(header.master->label, "MASTER");
    EXPECT_TRUE(header.master->label_above);
    EXPECT_TRUE(header.master->readout_on_drag);
    EXPECT_EQ(header.master->readout_width, 56);
    // The knob keeps the model as its store, so setting it must reach set_master() with the value
    // unchanged.
    header.master->set(0.3);
    EXPECT_EQ(model.master_value, 0.3);

    model.patch.name = "Glass Pad";
    EXPECT_EQ(header.name->text(), "Glass Pad");
}

TEST(Header, EveryControlAsksTheEditorAndTheLinksTakeOnlyThePrimaryButton) {
    HeaderModel model;
    model.layout_classic = true;
    Component root;
    Header& header = built(root, model, 1200);
    for (char const* id : {"header.logo", "header.site"}) {
        Component& link = *header.find(id);
        EXPECT_TRUE(link.interactive());
        // Just the button is set, because press() is called on the link itself and the refusal
        // depends on the button.
        MouseEvent right;
        right.button = MouseButton::secondary;
        EXPECT_FALSE(link.press(right)) << id;
    }
    EXPECT_TRUE(model.calls.empty()) << "a right press on a link does nothing";

    // The order here must match the expected calls below, entry for entry. The master knob is left
    // out because its changes go to master_value and not to calls.
    for (char const* id :
         {"header.logo", "header.site", "header.prev", "header.name", "header.next", "header.preset_actions",
          "header.tab_osc", "header.tab_signal", "header.ideal_note", "header.ab.a", "header.ab.b"})
        press_centre(*header.find(id));
    EXPECT_EQ(model.calls, (std::vector<std::string>{"about", "url " + community::service_setting().origin,
                                                     "step -1", "browser at 212", "step 1", "actions at 488",
                                                     "page 0", "page 1", "ideal", "ab 0", "ab 1"}));

    // The buttons' lit state comes from the model. The presses above were merely recorded, so the
    // slot and the page are changed by hand before the toggles are read.
    model.slot = 1;
    EXPECT_FALSE(static_cast<Button*>(header.find("header.ab.a"))->toggle());
    EXPECT_TRUE(static_cast<Button*>(header.find("header.ab.b"))->toggle());
    model.shown = Page::signal;
    EXPECT_FALSE(header.tab_osc->toggle());
    EXPECT_TRUE(header.tab_signal->toggle());
}

// A hidden component takes its whole subtree with it. A parent is decorated and painted before its
// children, so they draw on top of it.
void draw_subtree(Component& c, Painter const& painter) {
    if (!c.visible) return;
    c.decorate(painter);
    c.paint(painter);
    for (auto const& child : c.children) draw_subtree(*child, painter);
}

// Colours are checked at chosen points or areas. These checks do not stop the test, so the picture
// is still written when one fails and can be looked at.
TEST(HeaderDrawing, BothLayoutsTheClassicOneWithItsWordmarkAndBlade) {
    constexpr double kWidth = 1200;
    constexpr double kScale = 1.0;
    for (bool classic : {true, false}) {
        SCOPED_TRACE(classic ? "classic" : "not classic");
        HeaderModel model;
        model.layout_classic = classic;
        model.patch.name = "Glass Pad";
        model.patch.ideal_note = 61;
        Component root;
        Header& header = built(root, model, kWidth);
        double const height = header.rect.h + 20; // the site link hangs below the bar

        auto skin = flat_skin(ThemeSpec{}, 100, Size{});
        Theme const& t = skin->theme;
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * kScale), int(height * kScale));
        {
            // The renderer and the painter live just inside this block, so both are gone before
            // the surface's memory is read.
            CairoRenderer renderer(surface, kScale);
            renderer.clear(t.background);
            Painter painter(renderer, *skin, true);
            draw_subtree(header, painter);
        }
        // Cairo requires a flush before an image surface's memory is read directly, otherwise
        // drawing may still be pending.
        cairo_surface_flush(surface);
        unsigned char const* data = cairo_image_surface_get_data(surface);
        int const stride = cairo_image_surface_get_stride(surface);
        // ARGB32 is one 32-bit word per pixel in the machine's byte order, alpha on top, so the
        // shifts find red, green and blue on any platform. Channels are premultiplied and alpha is
        // dropped, so the result is the drawn colour where the pixel is opaque. Callers keep x and
        // y inside the surface.
        auto pixel = [&](double x, double y) {
            std::uint32_t const v = *reinterpret_cast<std::uint32_t const*>(data + int(y * kScale) * stride +
                                                                            int(x * kScale) * 4);
            return Color{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, 1.0};
        };
        // The sum over three channels runs from 0 to 3; a limit of 0.15 allows about 38 of 255
        // steps in total.
        auto distance = [](Color const& a, Color const& b) {
            return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        };
        // Finds the best match in an area, because the strokes' exact places depend on the font
        // and their edges are blended. It starts at 3.0, the largest distance possible. The half
        // steps visit pixels more than once at scale 1, which is harmless.
        auto nearest = [&](Rect const& area, Color const& wanted) {
            double best = 3.0;
            for (double y = area.y; y < area.y + area.h; y += 0.5)
                for (double x = area.x; x < area.x + area.w; x += 0.5)
                    best = std::min(best, distance(pixel(x, y), wanted));
            return best;
        };
        if (classic) {
            EXPECT_LT(nearest({14, 10, 70, 20}, t.text), 0.15) << "VELM in the text colour";
            EXPECT_LT(nearest({14, 38, 90, 21}, t.primary), 0.15) << "ORANT. in the accent colour";
            // The text colour must also be absent here, or a theme with two similar colours could
            // pass the check above with the wrong one.
            EXPECT_GT(nearest({14, 38, 90, 21}, t.text), 0.3) << "ORANT. is not in the text colour";
            EXPECT_LT(distance(pixel(130, 11), t.primary), 0.15) << "the blade's back";
            EXPECT_LT(distance(pixel(158, 14), t.primary), 0.15) << "the blade's end";
            EXPECT_LT(distance(pixel(150, 22), t.background), 0.05) << "between two teeth";
        } else {
            // The same point that lies on the blade in the classic layout, so the two passes check
            // each other.
            EXPECT_LT(distance(pixel(130, 11), t.background), 0.05) << "no blade outside the classic layout";
            EXPECT_LT(nearest({14, 62, 90, 12}, t.text_dim), 0.15) << "the site link below the logo";
        }
        std::filesystem::path const dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
        // Succeeds when the folder already exists, so repeated runs simply overwrite the pictures.
        std::filesystem::create_directories(dir);
        std::string const name = classic ? "header_classic.png" : "header.png";
        EXPECT_EQ(cairo_surface_write_to_png(surface, (dir / name).c_str()), CAIRO_STATUS_SUCCESS);
        // Cairo surfaces are not released automatically, and data points into this one, so it goes
        // last.
        cairo_surface_destroy(surface);
    }
}

} // namespace
