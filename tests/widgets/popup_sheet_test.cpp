// Draws the popups and the scroll view on the cairo renderer over a page of widgets, in a dark and
// a light theme, checks them by pixel probes and writes each picture into png/ of the build folder:
// popup_menu.png (a menu with an open sub-menu), popup_confirmation.png, popup_notice.png,
// popup_keyboard_prompt.png, popup_announcement.png (a picture and a scroll bar) and
// scroll_view.png; dark on the left, light on the right.
#include "widgets/button.h"
#include "widgets/knob.h"
#include "widgets/popup_menu.h"
#include "widgets/scroll_view.h"
#include "widgets/slider.h"

#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/widgets/test_editor_model.h"
#include "widgets/painter.h"
#include "widgets/tree_walk.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

// The renderers run at scale 1.0, so these serve both as the window's size in units and as the
// surface's size in pixels. The page's coordinates below are written for exactly this size.
constexpr int kW = 1200;
constexpr int kH = 800;
const Rect kKeyboard{0, 660, 1200, 140};

// Takes the first built-in theme that derives as light. The near-white background below is the
// fallback when the loop finds none.
ThemeSpec light_spec() {
    for (int i = 0; i < kBuiltinThemeCount; ++i)
        if (derive_theme(builtin_themes()[i].spec).light) return builtin_themes()[i].spec;
    ThemeSpec spec;
    spec.background = {0.95, 0.95, 0.97, 1};
    return spec;
}

// A window's surface and its pixels.
struct Frame {
    // Each frame owns one reference to its surface and gives it back in the destructor. That is
    // why copying is deleted: two frames would destroy the same surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    ~Frame() { cairo_surface_destroy(surface); }
    Frame() = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // The flush must come before reading the memory directly, so that pending drawing has reached
    // it. The stride is in bytes and a pixel takes 4, so with a stride of 4800 the point (100,
    // 720) starts at byte 720 * 4800 + 400. Fractions are cut off and nothing checks the range: x
    // must lie in 0 to 1199 and y in 0 to 799.
    std::uint32_t at(double x, double y) {
        cairo_surface_flush(surface);
        const auto* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        return *reinterpret_cast<const std::uint32_t*>(data + static_cast<int>(y) * stride +
                                                       static_cast<int>(x) * 4);
    }
};

// ARGB32 is one native-endian 32-bit word, so shifts find the channels on any byte order: 16 is
// red, 8 green and 0 blue.
int channel(std::uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}
// An unweighted sum from 0 to 765 that leaves alpha out. It is good enough to compare the same
// spot in two pictures.
int brightness(std::uint32_t pixel) {
    return channel(pixel, 16) + channel(pixel, 8) + channel(pixel, 0);
}
// Each channel has to be within the tolerance on its own. A component of 0.5 becomes 128, so a
// tolerance of 12 accepts 116 to 140. Alpha is not compared.
bool near(std::uint32_t pixel, const Color& c, int tolerance) {
    return std::abs(channel(pixel, 16) - static_cast<int>(std::lround(c.r * 255))) <= tolerance &&
           std::abs(channel(pixel, 8) - static_cast<int>(std::lround(c.g * 255))) <= tolerance &&
           std::abs(channel(pixel, 0) - static_cast<int>(std::lround(c.b * 255))) <= tolerance;
}

// A list of rows inside a scroll view.
struct Row : Component {
    std::string text;
    void paint(const Painter& p) override {
        p.renderer.fill(rect, 8, mix(p.theme.panel, p.theme.text, 0.06));
        TextStyle style;
        style.size = 12;
        style.color = p.theme.text;
        p.renderer.text(rect.x + 14, rect.y + rect.h / 2 + 4, text.c_str(), style);
    }
};

struct List : ScrollView {
    List(EditorModel& editor, int rows) : ScrollView(editor, "samples", false) {
        for (int i = 0; i < rows; ++i) add<Row>().text = "Sample " + std::to_string(i + 1) + ".wav";
    }
    // Rows are 30 high at a pitch of 36, and the last one has no gap after it, hence the 6 taken
    // off: 30 rows give 1074. The pitch must match the one in place_content.
    double content_length() const override { return static_cast<double>(children.size()) * 36.0 - 6.0; }
    void place_content(const Rect& content) override {
        for (std::size_t i = 0; i < children.size(); ++i) {
            children[i]->rect = {content.x + 10, content.y + static_cast<double>(i) * 36.0, content.w - 20,
                                 30};
            // Comes after the rect is set, so that a child laying out its own content sees its new
            // place.
            children[i]->on_layout();
        }
    }
};

// The page under the popups: cards with buttons, knobs and sliders, and the on-screen keyboard.
struct Page {
    Component root;
    // The knobs and sliders below keep pointers into this array, so a Page must stay where it was
    // built. A copy's controls would still read and write the first page's values.
    double values[6] = {0.3, 0.55, 0.8, 0.25, 0.6, 0.45};

    Page() {
        root.rect = {0, 0, kW, kH};
        for (int i = 0; i < 4; ++i) {
            Button& b = root.add<Button>(i == 0   ? "INIT"
                                         : i == 1 ? "SAVE"
                                         : i == 2 ? "A / B"
                                                  : "MENU",
                                         [] {});
            b.rect = {40 + i * 120.0, 40, 100, 28};
        }
        for (int i = 0; i < 6; ++i) {
            Knob& k = root.add<Knob>();
            k.rect = {60 + i * 170.0, 150, 48, 48};
            double* v = &values[i];
            k.value = [v] { return *v; };
            // The cast cuts off instead of rounding, so a value whose product lands just under a
            // whole number shows one less: 0.29 * 100 is slightly below 29 and gives "28 %".
            k.text = [v] { return std::to_string(static_cast<int>(*v * 100)) + " %"; };
            k.set = [v](double x) { *v = x; };
            k.label = i % 2 ? "DECAY" : "ATTACK";
            k.accent = i % 3;
        }
        for (int i = 0; i < 3; ++i) {
            Slider& s = root.add<Slider>();
            s.rect = {60 + i * 380.0, 330, 300, 20};
            // The sliders share the first three values with the first three knobs, so setting one
            // of a pair moves the other too.
            double* v = &values[i];
            s.value = [v] { return *v; };
            s.set = [v](double x) { *v = x; };
            s.label = "LEVEL";
            s.accent = i;
        }
        // The page gets this single tick and no later one. No animation step can therefore come
        // between two drawings of the same page that a probe compares.
        tick_subtree(root, 0);
    }

    // The fill of the whole window comes first because a frame may be drawn into more than once,
    // as the thumb probe does. It covers the earlier picture. The order after that is back to
    // front: cards, headings, widgets, keyboard.
    void draw(Renderer& r, const Skin& skin) {
        const Theme& t = skin.theme;
        const Painter p(r, skin);
        r.fill({0, 0, kW, kH}, 0, t.background);
        p.card({20, 20, 1160, 380});
        p.card({20, 420, 560, 220});
        p.card({600, 420, 580, 220});
        TextStyle heading;
        heading.size = 13;
        heading.weight = 1;
        heading.color = t.text_dim;
        r.text(40, 460, "OSCILLATORS", heading);
        r.text(620, 460, "EFFECTS", heading);
        paint_subtree(root, p);
        // The on-screen keyboard.
        r.fill(kKeyboard, 0, t.light ? mix(t.well, t.text, 0.2) : t.well);
        // 52 white keys, 21 wide at a pitch of 23: the first starts at x = 2 and the last ends at
        // 1196, inside the 1200 of the keyboard.
        for (int k = 0; k < 52; ++k)
            r.fill({kKeyboard.x + 2 + k * 23.0, kKeyboard.y + 4, 21, kKeyboard.h - 8}, 3,
                   t.light ? Color{1, 1, 1, 1} : Color{0.86, 0.87, 0.9, 1});
        // A black key sits over the gap between white keys k and k + 1, so there is one candidate
        // fewer than white keys. For k = 0 it spans 17 to 31, centred on the gap from 23 to 25.
        // Skipping 2 and 6 in each group of seven leaves the gaps after E and B empty, with key 0
        // as a C. They are drawn after the white keys to lie on top.
        for (int k = 0; k < 51; ++k)
            if (k % 7 != 2 && k % 7 != 6)
                r.fill({kKeyboard.x + 17 + k * 23.0, kKeyboard.y + 4, 14, 80}, 2, {0.08, 0.08, 0.1, 1});
    }
};

struct Scene {
    const char* file;
    // Draws the popup (or the view) over the page; returns nothing, probes are separate.
    std::function<void(Renderer&, const Skin&, Page&)> draw;
};

// Joins the two frames into one sheet of double width, the light one shifted right by kW. Unlike
// the probes' TearDown, a failed write fails the test.
void write_pair(const char* name, Frame& dark, Frame& light) {
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * kW, kH);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_surface(cr, dark.surface, 0, 0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, light.surface, kW, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    const std::filesystem::path dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(cairo_surface_write_to_png(sheet, (dir / name).c_str()), CAIRO_STATUS_SUCCESS) << name;
    cairo_surface_destroy(sheet);
}

// Ticks a popup (and its open sub-menus) until its open animation has run.
void open_fully(PopupMenu& p) {
    // Read once before the loop, since ticking moves last_time on. A tick counts at most 0.1 s and
    // opening takes 0.22 s, so one large step would leave the popup about 45 % open. Ten steps of
    // 0.05 s cover 0.5 s. They also ease the row highlights, so a test that wants an exact
    // highlight sets it after this call.
    const double start = p.last_time;
    for (int i = 1; i <= 10; ++i) p.tick(start + 0.05 * i);
}

// The probes and scenes address these rows by index: 1 is the current row, 3 the sub-menu row and
// 6 the destructive one, so a new row belongs at the end. Passing false clears just the submenu
// flag of row 3; its children are filled in either way.
std::vector<MenuItem> preset_menu(bool with_child_open_row = true) {
    std::vector<MenuItem> items(8);
    items[0].label = "Init preset";
    items[1].label = "Save";
    items[1].current = true;
    items[2].label = "Save as new";
    items[3].label = "Recent presets";
    items[3].submenu = with_child_open_row;
    items[3].children.resize(4);
    const char* recent[] = {"Glass Pad", "Warm Bass", "Pluck Lead", "Night Drive"};
    for (int i = 0; i < 4; ++i) items[3].children[static_cast<std::size_t>(i)].label = recent[i];
    items[3].children[1].current = true;
    items[4].label = "Copy to B";
    items[4].separator = true;
    // The points are fractions of the icon's box with y pointing down, which makes this a tick
    // mark.
    items[4].icon = {{0, 0.5}, {0.4, 0.9}, {1, 0.1}};
    items[5].label = "Show in folder";
    items[5].indent = 1;
    items[6].label = "Delete preset";
    items[6].separator = true;
    items[6].destructive = true;
    items[7].label = "Rename";
    return items;
}

// Mixes headings, bold, italic and code spans, a list and a link with two pictures. The scene
// supplies an image for the first picture and none for the second, so both cases are drawn. The
// unbroken run of letters offers no space to wrap at.
std::string announcement_markdown() {
    return "# Version 1.4\n\nThe rack now shows every module at once, and presets load faster.\n\n"
           "![New rack](https://updates.example.invalid/rack.png)\n\n## Changes\n"
           "- **Knobs** ease to their values and show the *live* modulation.\n"
           "- Sliders gained an `inset` form for the tool dialogs.\n"
           "- Menus open sub-menus beside the row and scroll when they are taller than the window.\n"
           "- Read more in [the release notes](https://example.invalid/notes).\n\n"
           "A very long line without any spaces at all follows to show the wrap: "
           "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghij\n\n"
           "![Missing picture](https://updates.example.invalid/missing.png)\n";
}

Image rack_picture() {
    Image img;
    img.width = 900;
    img.height = 300;
    img.pixels.resize(900 * 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 900; ++x) {
            // Multiplying before dividing keeps the integer ramp smooth: red runs from 40 at x = 0
            // to 219 at x = 899. The other order, x * (180 / 900), would be 0 throughout.
            const auto r = static_cast<std::uint32_t>(40 + x * 180 / 900);
            const auto g = static_cast<std::uint32_t>(60 + y * 120 / 300);
            // Columns 0 to 10 of each 150 and rows 0 to 10 of each 100 are gaps, which leaves a
            // grid of 6 by 3 cards. Visible edges make scaling or cropping mistakes easy to see.
            const bool card = (x % 150) > 10 && (y % 100) > 10;
            const std::uint32_t b = card ? 200 : 90;
            img.pixels[static_cast<std::size_t>(y * 900 + x)] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    return img;
}

TEST(PopupPixels, ScenesInBothThemes) {
    // The order matters: index 0 becomes the left half of the sheet and index 1 the right half.
    const ThemeSpec specs[2] = {ThemeSpec{}, light_spec()};
    test::TestEditorModel model;
    model.size = {kW, kH};
    const Scene scenes[] = {
        {"popup_menu.png",
         [](Renderer& r, const Skin& skin, Page&) {
             PopupMenu m(preset_menu(), "PRESET", 520, 60, {kW, kH}, 0);
             // Choosing the row creates the sub-menu, so it has to come before open_fully for the
             // child to be ticked open as well. It also makes row 3 the hovered one, which is why
             // hovered_item is set afterwards.
             m.choose(3);
             m.hovered_item = 6;
             open_fully(m);
             m.child->hovered_item = 2;
             m.child->highlight[2] = 1;
             m.highlight[6] = 1;
             m.paint(Painter(r, skin));
         }},
        {"popup_confirmation.png",
         [](Renderer& r, const Skin& skin, Page&) {
             auto box = PopupMenu::confirmation(
                 "Delete the preset \"Glass Pad\"?\nThis cannot be undone.", "Cancel", "Delete", [] {},
                 {kW, kH}, 0);
             open_fully(*box);
             box->paint(Painter(r, skin));
         }},
        {"popup_notice.png",
         [](Renderer& r, const Skin& skin, Page&) {
             auto box = PopupMenu::notice("PREVIEW FAILED",
                                          "The preset was saved, but its preview could not be generated.\n"
                                          "Any existing preview may be out of date.",
                                          "OK", {kW, kH}, 0);
             open_fully(*box);
             box->paint(Painter(r, skin));
         }},
        {"popup_keyboard_prompt.png",
         [](Renderer& r, const Skin& skin, Page&) {
             auto box = PopupMenu::notice("SET IDEAL NOTE",
                                          "Play the ideal note on your MIDI\nor on-screen keyboard.",
                                          "Cancel", {kW, kH}, 0);
             // Moves the panel above the keyboard and keeps the keyboard out of the dimming;
             // TheKeyboardPromptLeavesTheKeyboardUndimmed checks both.
             box->spotlight_keyboard(kKeyboard, {kW, kH});
             open_fully(*box);
             box->paint(Painter(r, skin));
         }},
        {"popup_announcement.png",
         [](Renderer& r, const Skin& skin, Page&) {
             std::vector<MenuItem> buttons(2);
             buttons[0].label = "Later";
             buttons[1].label = "Download";
             auto box =
                 PopupMenu::announcement("WHAT'S NEW", announcement_markdown(), buttons, {kW, kH}, 0,
                                         {{"https://updates.example.invalid/rack.png", rack_picture()}});
             open_fully(*box);
             // One wheel notch, set directly so that the picture shows a scrolled text and its bar
             // away from the top.
             box->scroll = 52;
             box->paint(Painter(r, skin));
         }},
        {"scroll_view.png",
         [&model](Renderer& r, const Skin& skin, Page&) {
             model.choices["scroll.samples"] = 200;
             List list(model, 30);
             list.rect = {620, 470, 540, 160};
             list.on_layout();
             list.dragging = true;
             const Painter p(r, skin);
             const Rect clip = list.rect;
             // The rows together are far longer than the view, 1074 against 160, so without the
             // clip those outside it would be painted over the rest of the page. Each push needs
             // its pop before the next list is drawn.
             r.push_clip(&clip, 1);
             paint_subtree(list, p);
             r.pop_clip();
             List idle(model, 12);
             idle.rect = {40, 470, 520, 160};
             idle.on_layout();
             r.push_clip(&idle.rect, 1);
             paint_subtree(idle, p);
             r.pop_clip();
         }},
    };
    for (const Scene& scene : scenes) {
        Frame frames[2];
        // Each theme gets its own page and skin. The renderer goes out of scope at the end of the
        // pass, while the frames live on for write_pair.
        for (int i = 0; i < 2; ++i) {
            auto skin = flat_skin(specs[i], 100, {kW, kH});
            Page page;
            CairoRenderer renderer(frames[i].surface, 1.0);
            page.draw(renderer, *skin);
            scene.draw(renderer, *skin, page);
        }
        write_pair(scene.file, frames[0], frames[1]);
    }
}

struct PopupProbe : testing::Test {
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, {kW, kH});
    Page page;
    Frame bare;
    Frame frame;

    // Draws the page without a popup as the reference. The same page object is drawn again under
    // each popup, so a difference between bare and frame comes from what was drawn on top.
    void SetUp() override {
        CairoRenderer r(bare.surface, 1.0);
        page.draw(r, *skin);
    }
    // Each probe's last picture, for a reader to look at.
    void TearDown() override {
        const std::filesystem::path dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
        std::filesystem::create_directories(dir);
        // The running test's name goes into the file name, so the probes do not overwrite each
        // other's pictures.
        const std::string name = std::string("popup_probe_") +
                                 testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
        cairo_surface_write_to_png(frame.surface, (dir / name).c_str());
    }
    // Repaints the whole page before the popup, so a test may call this repeatedly and still see
    // just the latest popup.
    void draw(const std::function<void(Renderer&)>& popup) {
        CairoRenderer r(frame.surface, 1.0);
        page.draw(r, *skin);
        popup(r);
    }
};

TEST_F(PopupProbe, TheBoxDimsTheWindowAwayFromIt) {
    auto box = PopupMenu::confirmation(
        "Sure?", "Cancel", "OK", [] {}, {kW, kH}, 0);
    open_fully(*box);
    draw([&](Renderer& r) { box->paint(Painter(r, *skin)); });
    // All three points lie outside the box, and the second is on the keyboard, which an ordinary
    // box dims too. A bare brightness of 500 must fall below 301. The extra 1 keeps the strict
    // comparison passable for a black pixel.
    for (const Point p : {Point{30, 30}, Point{1150, 700}, Point{600, 100}}) {
        EXPECT_LT(brightness(frame.at(p.x, p.y)), brightness(bare.at(p.x, p.y)) * 0.6 + 1)
            << p.x << ", " << p.y;
    }
}

TEST_F(PopupProbe, TheKeyboardPromptLeavesTheKeyboardUndimmed) {
    auto box = PopupMenu::notice("SET IDEAL NOTE", "Play.", "Cancel", {kW, kH}, 0);
    box->spotlight_keyboard(kKeyboard, {kW, kH});
    open_fully(*box);
    draw([&](Renderer& r) { box->paint(Painter(r, *skin)); });
    // Exact equality, as an undimmed pixel must not change at all. White key 4 spans x from 94 to
    // 115, and 100 is just right of the black key that covers 86 to 100.
    EXPECT_EQ(frame.at(100, 720), bare.at(100, 720));   // a white key
    EXPECT_EQ(frame.at(1190, 790), bare.at(1190, 790)); // the keyboard's corner
    EXPECT_LT(brightness(frame.at(100, 600)), brightness(bare.at(100, 600)));
    EXPECT_LT(brightness(frame.at(100, 100)), brightness(bare.at(100, 100)));
    // The panel sits just above the keyboard.
    EXPECT_EQ(box->rect.y + box->rect.h, kKeyboard.y - 12);
}

TEST_F(PopupProbe, DestructiveRowAndCurrentDot) {
    PopupMenu m(preset_menu(false), "", 520, 60, {kW, kH}, 0);
    open_fully(m);
    // Set after open_fully, because no row is hovered here and the ticks would have faded the
    // highlight almost to nothing.
    m.highlight[6] = 1; // the destructive row under the pointer
    // The last argument makes the painter draw directly: no frosted background and a nearly opaque
    // body, so the page behind hardly tints the probed colours.
    draw([&](Renderer& r) { m.paint(Painter(r, *skin, true)); });
    const Theme& t = skin->theme;
    const Rect row = m.item_rect(6);
    // The hover bar at the row's left edge is the tertiary colour at full strength.
    EXPECT_TRUE(near(frame.at(row.x + 1, row.y + row.h / 2), t.tertiary, 12))
        << std::hex << frame.at(row.x + 1, row.y + 13);
    const Rect current = m.item_rect(1);
    EXPECT_TRUE(near(frame.at(current.x + current.w - 11, current.y + current.h / 2), t.primary, 12));
    // A plain row shows neither.
    const Rect plain = m.item_rect(0);
    // The wider tolerance makes this negative check stricter: the pixel may not even come near the
    // tertiary colour.
    EXPECT_FALSE(near(frame.at(plain.x + 1, plain.y + plain.h / 2), t.tertiary, 40));
}

TEST_F(PopupProbe, TheDraggedThumbIsBrighter) {
    test::TestEditorModel model;
    model.choices["scroll.samples"] = 100;
    List list(model, 30);
    list.rect = {620, 470, 540, 160};
    list.on_layout();
    const Rect thumb = list.thumb();
    // Calls the view's own paint and not paint_subtree, so the rows are left out and no clip is
    // needed.
    draw([&](Renderer& r) { list.paint(Painter(r, *skin)); });
    const int idle = brightness(frame.at(thumb.x + 3, thumb.y + thumb.h / 2));
    list.dragging = true;
    draw([&](Renderer& r) { list.paint(Painter(r, *skin)); });
    const int held = brightness(frame.at(thumb.x + 3, thumb.y + thumb.h / 2));
    // The margin of 30 on the 0 to 765 scale asks for a visible change, not a rounding difference.
    // The next check shows that the idle thumb is drawn at all.
    EXPECT_GT(held, idle + 30);
    EXPECT_GT(idle, brightness(bare.at(thumb.x + 3, thumb.y + thumb.h / 2)));
}

TEST_F(PopupProbe, AClosedMenuDrawsNothing) {
    PopupMenu m(preset_menu(), "PRESET", 520, 60, {kW, kH}, 0);
    open_fully(m);
    m.choose(3);
    m.closing = true;
    // Closing takes 0.16 s and a tick counts at most 0.1 s, so the menu is shut after the third
    // step: 0.1 + 0.05 + 0.05. The rest is slack.
    for (double t = 1; t < 2; t += 0.05) m.tick(t);
    // An assertion that stops the test, since comparing pictures means nothing while the menu is
    // still partly open.
    ASSERT_EQ(m.open, 0.0);
    draw([&](Renderer& r) { m.paint(Painter(r, *skin)); });
    cairo_surface_flush(frame.surface);
    cairo_surface_flush(bare.surface);
    const int stride = cairo_image_surface_get_stride(frame.surface);
    // Compares whole rows of bytes. One stride serves both surfaces because they share format and
    // width.
    EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(frame.surface),
                          cairo_image_surface_get_data(bare.surface), static_cast<std::size_t>(stride) * kH),
              0);
}

} // namespace
} // namespace velmorant::ui
