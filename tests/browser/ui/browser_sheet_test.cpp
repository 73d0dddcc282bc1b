// Contact sheets of the browser's widgets on the cairo renderer, the dark theme above a light one,
// written as PNGs under the build folder: every icon off and on, the chips in each look and state,
// the fields, and the page shell as the editor opens it. Pixel probes check what must be there
// (the title bar's accent, a primary chip's body, a focused field's border, the link's underline)
// without golden bytes.
#include "browser/ui/browser_icons.h"
#include "browser/ui/browser_text.h"
#include "browser/ui/chip.h"
#include "browser/ui/fields.h"
#include "browser/ui/label.h"
#include "browser/ui/preset_browser.h"
#include "browser/ui/toast.h"
#include "editor/editor.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/browser/ui/cairo_sheet.h"
#include "tests/browser/ui/ui_fixture.h"
#include "tests/editor/editor_test_access.h"
#include "tests/widgets/skin_sheet.h"
#include "user/user_paths.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmorant;
using test::distance;
using test::light_spec;
using test::pixel;
using test::Surface;
using Access = ui::EditorTestAccess;

// The tests paint widgets straight into theme blocks, with rects, hover and focus set by hand
// instead of by layout and input. Icons, chips and fields go through the fixture's sheet(), which
// runs the draw callback once per theme, and are left for the eye to judge. The page test takes
// another path: it puts its own model into a real Editor, builds the page from it, paints editor
// and page into a frame and probes that frame before copying it to the sheet.
constexpr const char* kIcons[] = {"play",   "stop",  "heart", "star",  "download", "search",
                                  "folder", "right", "down",  "close", "note",     "grid",
                                  "list",   "trend", "new",   "top",   "user"};

class BrowserSheet : public test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        make();
        model->motion = false;
    }

    // One block per theme, dark on top: `draw` paints a block at the origin with that theme's skin.
    void sheet(const char* name, int w, int h,
               const std::function<void(ui::Renderer&, const ui::Painter&)>& draw) {
        test::write_theme_sheet(name, w, h, [&](const ui::ThemeSpec& spec, cairo_surface_t* block) {
            const auto look = ui::flat_skin(spec, 100, ui::Size{});
            ui::CairoRenderer renderer(block, 1.0);
            renderer.clear(look->theme.panel);
            const ui::Painter painter(renderer, *look);
            draw(renderer, painter);
        });
    }
};

TEST_F(BrowserSheet, Icons) {
    // The 17 is the number of entries in kIcons and must grow with it, or the added icons fall
    // outside the block. Positions start at 24 and step by 36, so the last is 24 + 16 × 36 = 600
    // in a width of 624, the same margin as on the left.
    sheet("browser_icons.png", 17 * 36 + 12, 84, [](ui::Renderer&, const ui::Painter& painter) {
        for (int on = 0; on < 2; ++on)
            for (std::size_t i = 0; i < std::size(kIcons); ++i)
                ui::paint_icon(painter, kIcons[i], on ? painter.theme.primary : painter.theme.text, on == 1,
                               24.0 + 36.0 * static_cast<double>(i), 24.0 + 36.0 * on, 22.0);
    });
}

TEST_F(BrowserSheet, Chips) {
    sheet("browser_chips.png", 5 * 130 + 20, 4 * 44 + 20, [](ui::Renderer&, const ui::Painter& painter) {
        const ui::Look looks[] = {ui::Look::primary, ui::Look::outline, ui::Look::quiet, ui::Look::accent};
        const char* labels[] = {"SHARE PRESET", "GRID", "MOTION ON", "DELETE"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 5; ++column) {
                // At rest, hovered, on, disabled, and icon only.
                const bool icon_only = column == 4;
                // The empty std::function in column 3 gives the disabled state, while the other
                // columns get a handler that does nothing. The icon shows on the whole of row 1
                // and, without a label, in the last column of every row; the last argument marks
                // column 2 as on.
                ui::Chip chip(
                    icon_only ? "" : labels[row], column == 3 ? std::function<void()>{} : [] {}, looks[row],
                    row == 1 || icon_only ? "grid" : "", column == 2);
                // Odd rows use the low 24 px chip and even rows the 34 px one, so both heights
                // appear. An icon-only chip is square in the even rows only.
                chip.rect = {10.0 + 130.0 * column, 10.0 + 44.0 * row, icon_only ? 34.0 : 120.0,
                             row % 2 ? 24.0 : 34.0};
                // Hover is written directly, since no pointer moves and no tick runs here.
                chip.hover = column == 1 ? 1.0 : 0.0;
                chip.paint(painter);
            }
    });
}

TEST_F(BrowserSheet, Fields) {
    model->form_fields[0].text = "Warm analog pad";
    model->form_fields[0].caret = 15;
    // Caret and anchor differ, so the field has a selection: from 5 to 15, the end of the text, it
    // covers \"analog pad\". The other fields keep both at the same place and show a bare caret.
    model->form_fields[0].anchor = 5;
    model->form_fields[1].text = "secret";
    model->form_fields[1].caret = model->form_fields[1].anchor = 6;
    model->form_fields[2].text = "kick, bass #dark hi";
    model->form_fields[2].caret = model->form_fields[2].anchor = 19;
    ui::TextInput notes;
    notes.text = "A long description that wraps over several lines of the field, with the caret at its end";
    notes.caret = notes.anchor = notes.text.size();
    ui::TextInput empty_tags;
    sheet("browser_fields.png", 460, 8 * 44 + 70, [&](ui::Renderer&, const ui::Painter& painter) {
        // Painting happens at once, so a component sees the model's focus as it is at the moment
        // of the call.
        auto place = [&](ui::Component& c, double y, double h) {
            c.rect = {10, y, 440, h};
            c.paint(painter);
        };
        // Focus goes by the field's name and has to be set before the field is painted. It moves
        // down the sheet in step with the fields, so the search and password fields painted under
        // \"field.0\" show their unfocused look.
        model->focus = "field.0";
        ui::TextField selected(*model, model->form_fields[0], "field.0", "Name", false, false);
        place(selected, 10, 34);
        ui::TextField placeholder(*model, model->search, "search", "Search installed presets", false, false);
        place(placeholder, 54, 34);
        ui::TextField password(*model, model->form_fields[1], "field.1", "Password", true, false);
        place(password, 98, 34);
        model->focus = "field.notes";
        ui::TextField multi(*model, notes, "field.notes", "Description", false, true);
        // Only 200 px wide instead of the usual 440, so the long description has to wrap.
        multi.rect = {10, 142, 200, 76};
        multi.paint(painter);
        model->focus = "field.2";
        ui::TagField tags(*model, model->form_fields[2]);
        place(tags, 228, 34);
        // Cleared so that the empty tag field is drawn without focus.
        model->focus = "";
        ui::TagField unfocused(*model, empty_tags);
        place(unfocused, 272, 34);
        ui::Label link("Read https://x.example/terms, then sign in.", 11.5, true, 1, 0);
        link.link = [](const std::string&) {};
        place(link, 316, 30);
        // The text is wrapped for 200 px although the rect is 440 px wide. At 0.57 × 11 = 6.27 px
        // a code point that is a budget of 31, so the first line ends after \"wrapped by\".
        ui::Paragraph paragraph(
            ui::wrap_text("A paragraph of text wrapped by its code-point budget into lines.", 200, 11), 1);
        place(paragraph, 356, 60);
    });
}

// The fixture's own model is not used here. Each round makes a new editor, and the theme enters
// only through the painter's skin, so both rounds show the same content.
TEST_F(BrowserSheet, ThePageAsTheEditorOpensIt) {
    int row = 0;
    Surface out(1200, 1600);
    cairo_t* cr = cairo_create(out.surface);
    for (const ui::ThemeSpec& spec : {ui::ThemeSpec{}, light_spec()}) {
        SCOPED_TRACE(row == 0 ? "dark" : "light");
        ui::Editor shell(ui::EditorContext{}, nullptr);
        // A reference to the editor's own model slot: the model assigned through it is the one
        // build_browser() then finds. Focus, search text and toast are all set before that call,
        // so the page is built with them.
        auto& browser = Access::browser_model(shell);
        browser = std::make_unique<ui::BrowserModel>(shell, nullptr, std::string(), ui::config_dir());
        browser->motion = false;
        browser->focus_on("search");
        browser->search.text = "warm pad";
        browser->search.caret = browser->search.anchor = 8;
        browser->toast("Saved. See https://x.example/a now");
        Access::build_browser(shell);
        ui::PresetBrowser* page = Access::browser(shell).get();
        ASSERT_NE(page, nullptr);
        // The stamp is the sum of the model's two change counters at build time. Equality means
        // nothing has changed since the page was built, so the probes look at a page that matches
        // the model.
        ASSERT_EQ(page->stamp, browser->changes + browser->community.generation);

        const auto look = ui::flat_skin(spec, 100, ui::Size{});
        const ui::Theme& theme = look->theme;
        Surface frame(1200, 800);
        {
            ui::CairoRenderer renderer(frame.surface, 1.0);
            renderer.clear(theme.background);
            const ui::Painter painter(renderer, *look);
            // The editor is painted first because the page lies over it and needs its pixels
            // underneath.
            ui::paint_subtree(*shell.root(), painter); // the editor the page blurs
            ui::paint_subtree(*page, painter);
        }

        // The title bar starts in the primary accent.
        EXPECT_LT(distance(pixel(frame.surface, 43, 66), theme.primary), 0.05);

        // The share chip's body near its left end: its gradient has barely left the accent.
        const ui::Rect share = page->find("browser.share")->rect;
        // How far the probed point lies along the diagonal from the top left to the bottom right
        // corner: the offset (6, 17) projected on (w, h). For a chip of 120 × 34 that is (720 +
        // 578) / (14400 + 1156), about 0.08, so the colour is still close to the accent.
        const double t = (6.0 * share.w + 17.0 * share.h) / (share.w * share.w + share.h * share.h);
        const ui::Color body = ui::mix(theme.primary, ui::mix(theme.primary, theme.tertiary, 0.45), t);
        EXPECT_LT(distance(pixel(frame.surface, share.x + 6, share.y + 17), body), 0.04);

        // The focused search field's border: the stroke covers most of the pixel on its left edge.
        const ui::Rect search = page->find("browser.search")->rect;
        const ui::Color well = pixel(frame.surface, search.x + 6, search.y + search.h / 2);
        const ui::Color edge = pixel(frame.surface, search.x, search.y + search.h / 2);
        // The limit is relative because the stroke does not cover the whole pixel and the well's
        // colour depends on the theme. If the well is 0.5 away from the accent, the edge has to be
        // within 0.2.
        EXPECT_LT(distance(edge, theme.primary), 0.4 * distance(well, theme.primary));

        // The toast's underline lies under the address and nowhere else.
        const auto& toast = dynamic_cast<const ui::Toast&>(*page->find("browser.toast"));
        const ui::Rect link = toast.label->link_rect;
        // Without a link the rect would have no width and the points below would say nothing, so
        // the test stops here.
        ASSERT_GT(link.w, 0.0);
        // The line sits 0.36 of the 11.5 px text size plus 3 px below the label's middle, which is
        // 7.14 px; pixel() then cuts the sum down to a whole row.
        const double underline = toast.label->rect.y + toast.label->rect.h / 2 + 0.36 * 11.5 + 3;
        const ui::Color box = ui::mix(theme.background, theme.text, 0.1);
        const ui::Color under = pixel(frame.surface, link.x + link.w / 2, underline);
        EXPECT_LT(distance(under, theme.primary), 0.35 * distance(box, theme.primary));
        // Points 8 px beyond either end of the address must show the plain toast box, which
        // catches an underline drawn under the whole message.
        for (double x : {link.x - 8, link.x + link.w + 8}) {
            SCOPED_TRACE(x);
            EXPECT_LT(distance(pixel(frame.surface, x, underline), box), 0.05);
        }

        cairo_surface_flush(frame.surface);
        // The dark page goes to y = 0 and the light one to y = 800. The copy is made inside the
        // loop because the frame is destroyed at the end of each round.
        cairo_set_source_surface(cr, frame.surface, 0, row * 800);
        cairo_paint(cr);
        ++row;
    }
    cairo_destroy(cr);
    test::write_sheet_png(out.surface, "browser_page.png");
}

} // namespace
