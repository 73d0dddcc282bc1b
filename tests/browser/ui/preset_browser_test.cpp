// The page: its geometry and build order, the presses no child takes (the card's half-open edges,
// other buttons, an open form), the header's chips (positions, account name, view and motion
// labels), the search field's width and placeholder, the detail panel's share of the main area,
// the toast's box and link, the backdrop's cache key, the background and the hash.
#include "browser/ui/preset_browser.h"

#include "browser/ui/fields.h"
#include "browser/ui/toast.h"
#include "io/stable_name.h"
#include "tests/browser/ui/ui_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmorant;
using velmorant::test::at;
using velmorant::test::hash_of;
using velmorant::test::same_colour;
using velmorant::test::UiFixture;

// Builds whole pages at fixed pixel sizes, then checks where the parts land, what they draw and
// what a press does. The fixture owns the model, and a page takes its children, labels and sizes
// from that model while it is being built, so each test sets the model first and then asks page()
// for a new page. Parts are looked up by id, through chip() or find(). Drawing checks read the
// recorder r after a paint call, while press checks read what the host recorded or how the model
// changed.
class BrowserPage : public UiFixture {
protected:
    // Makes a model only when the test has none yet, so state set up beforehand reaches the page.
    // The page works on the model by reference, so a page built before model.reset() must not be
    // used after it.
    std::unique_ptr<ui::PresetBrowser> page(int width = 1200, int height = 800) {
        if (!model) make();
        return std::make_unique<ui::PresetBrowser>(editor, *model, ui::Size{width, height});
    }

    // Lists direct children only, in stored order. Rows inside the folder tree do not appear, just
    // the id of the tree that holds them.
    static std::vector<std::string> ids(const ui::Component& c) {
        std::vector<std::string> out;
        for (const auto& child : c.children) out.push_back(child->id);
        return out;
    }

    // The cast to a reference throws std::bad_cast if the id belongs to another type, so the test
    // fails there and does not read the wrong kind of object.
    static const ui::Chip& chip(ui::PresetBrowser& p, const std::string& name) {
        const ui::Component* found = p.find("browser." + name);
        EXPECT_NE(found, nullptr) << name;
        return dynamic_cast<const ui::Chip&>(*found);
    }
};

TEST_F(BrowserPage, GeometryAndBuildOrder) {
    auto p = page(1300, 900);
    EXPECT_EQ(p->id, "browser");
    EXPECT_DOUBLE_EQ(p->rect.w, 1300.0);
    EXPECT_DOUBLE_EQ(p->rect.h, 900.0);
    // The card leaves 18 px free on every side: 1300 - 36 = 1264 wide and 900 - 36 = 864 high.
    EXPECT_DOUBLE_EQ(p->content.x, 18.0);
    EXPECT_DOUBLE_EQ(p->content.w, 1264.0);
    EXPECT_DOUBLE_EQ(p->content.h, 864.0);
    // The main area starts at (266, 88) and stops 30 px short of the page's right and bottom
    // edges: 1300 - 266 - 30 = 1004 and 900 - 88 - 30 = 782.
    EXPECT_DOUBLE_EQ(p->main.x, 266.0);
    EXPECT_DOUBLE_EQ(p->main.y, 88.0);
    EXPECT_DOUBLE_EQ(p->main.w, 1004.0);
    EXPECT_DOUBLE_EQ(p->main.h, 782.0);
    // The stamp is the sum of two counters, so a step in either one alone gives a different stamp.
    EXPECT_EQ(p->stamp, model->changes + model->community.generation);
    // The order is checked as strictly as the presence. Children without an id show up as empty
    // strings, which pins their places too.
    EXPECT_EQ(ids(*p), (std::vector<std::string>{"browser.close", "browser.account", "browser.share",
                                                 "browser.motion", "browser.view", "browser.search", "",
                                                 "browser.feed.0", "browser.feed.1", "browser.feed.2",
                                                 "browser.feed.3", "browser.feed.4", "",
                                                 "scroll.browser.tree", "browser.save", "browser.save_new",
                                                 "browser.title", "browser.count", "browser.grid"}));

    model->toast("Saved.");
    p = page(1300, 900);
    EXPECT_EQ(ids(*p).back(), "browser.toast") << "the toast comes last, over everything";
    EXPECT_NE(p->stamp, model->changes - 1 + model->community.generation);
}

TEST_F(BrowserPage, HeaderChipsFromRightToLeft) {
    auto p = page(1200, 800);
    struct Case {
        const char* name;
        double x, w;
        ui::Look look;
        const char* icon;
    };
    // Positions count back from the page's right edge, with 8 px between neighbours: account ends
    // at 990 + 134 = 1124 and close starts at 1132. Close itself ends at 1166, 16 px inside the
    // card.
    const Case cases[] = {
        {"close", 1200 - 68, 34, ui::Look::outline, "close"},
        {"account", 1200 - 210, 134, ui::Look::outline, "user"},
        {"share", 1200 - 342, 124, ui::Look::primary, ""},
        {"motion", 1200 - 448, 98, ui::Look::quiet, ""},
        {"view", 1200 - 526, 70, ui::Look::outline, "list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::Chip& found = chip(*p, c.name);
        EXPECT_DOUBLE_EQ(found.rect.x, c.x);
        EXPECT_DOUBLE_EQ(found.rect.y, 36.0);
        EXPECT_DOUBLE_EQ(found.rect.w, c.w);
        EXPECT_DOUBLE_EQ(found.rect.h, 34.0);
        EXPECT_EQ(found.look, c.look);
        EXPECT_EQ(found.icon, c.icon);
        EXPECT_FALSE(found.on);
        EXPECT_TRUE(found.interactive());
    }
    EXPECT_EQ(chip(*p, "close").label, "");
    EXPECT_EQ(chip(*p, "share").label, "SHARE PRESET");

    // The chips call the model on the press.
    ui::Chip& close = const_cast<ui::Chip&>(chip(*p, "close"));
    // The chips span y 36 to 70, so 50 is inside, and x + 5 is just past the left edge.
    EXPECT_TRUE(close.press(at(close.rect.x + 5, 50)));
    EXPECT_EQ(host.closes, 1);
    // The value before the press is kept because the press flips it, whatever it was to begin
    // with.
    const bool was_list = model->list_view;
    ui::Chip& view = const_cast<ui::Chip&>(chip(*p, "view"));
    EXPECT_TRUE(view.press(at(view.rect.x + 5, 50)));
    EXPECT_NE(model->list_view, was_list);
    const bool had_motion = model->motion;
    ui::Chip& motion = const_cast<ui::Chip&>(chip(*p, "motion"));
    EXPECT_TRUE(motion.press(at(motion.rect.x + 5, 50)));
    EXPECT_NE(model->motion, had_motion);
}

// The two labels follow different rules. The view chip shows the view a press would switch to, so
// list mode reads GRID, while the motion chip shows the present state, so motion on reads MOTION
// ON.
TEST_F(BrowserPage, ViewAndMotionChipsNameWhatTheyTurnOn) {
    make();
    struct Case {
        bool list, motion;
        const char* view;
        const char* icon;
        const char* motion_label;
    };
    for (const Case c :
         {Case{true, true, "GRID", "grid", "MOTION ON"}, Case{false, false, "LIST", "list", "MOTION OFF"}}) {
        SCOPED_TRACE(c.view);
        model->list_view = c.list;
        model->motion = c.motion;
        auto p = page();
        EXPECT_EQ(chip(*p, "view").label, c.view);
        EXPECT_EQ(chip(*p, "view").icon, c.icon);
        EXPECT_EQ(chip(*p, "motion").label, c.motion_label);
    }
}

TEST_F(BrowserPage, TheAccountChipNamesTheSignedInUser) {
    start_as_guest();
    EXPECT_EQ(chip(*page(), "account").label, "SIGN IN") << "a guest";

    // page() keeps a model that already exists, so the guest's model has to go before the
    // signed-in session starts.
    model.reset();
    start_as_user();
    EXPECT_EQ(chip(*page(), "account").label, "ada");

    model->community.user = "Adalberta Wilhelmina Longname";
    auto p = page();
    ui::Chip& account = const_cast<ui::Chip&>(chip(*p, "account"));
    EXPECT_EQ(account.label, "Adalberta Wilhelmina Longname");
    // Shortening happens while drawing: the label keeps the whole name and only the recorded text
    // is cut.
    paint(account);
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0], "Adalberta Wi...") << "fitted into 134 - 28 px";
}

TEST_F(BrowserPage, SearchFieldWidthAndPlaceholder) {
    make();
    // Set on purpose to the wrong value, so that the check after the loop proves that building a
    // page clears it.
    model->search.masked = true;
    struct Case {
        int width;
        double field_w;
    };
    // The width is the page width less 804, capped at 420: 1100 gives 296, 1223 gives 419, and
    // 1224 is the first to reach the cap. At 1100 the field ends at 562, 12 px before the view
    // chip at 574.
    for (const Case c : {Case{1100, 296}, Case{1223, 419}, Case{1224, 420}, Case{2000, 420}}) {
        SCOPED_TRACE(c.width);
        auto p = page(c.width, 800);
        const auto& search = dynamic_cast<const ui::TextField&>(*p->find("browser.search"));
        EXPECT_DOUBLE_EQ(search.rect.x, 266.0);
        EXPECT_DOUBLE_EQ(search.rect.y, 36.0);
        EXPECT_DOUBLE_EQ(search.rect.w, c.field_w);
        EXPECT_DOUBLE_EQ(search.rect.h, 34.0);
        EXPECT_EQ(search.key, "search");
        // The field edits the model's own input and holds no copy, so typed text outlives the page
        // when it is rebuilt.
        EXPECT_EQ(search.input, &model->search);
        EXPECT_FALSE(search.password);
        EXPECT_FALSE(search.multiline);
        EXPECT_EQ(search.placeholder, "Search installed presets");
    }
    EXPECT_FALSE(model->search.masked) << "the search box never hides its text";
    model->community_view = true;
    EXPECT_EQ(dynamic_cast<const ui::TextField&>(*page()->find("browser.search")).placeholder,
              "Search the community");
}

// With no form open, a primary press outside the card closes the browser and leaves the focus
// alone, while a press inside it, or a secondary press outside, only drops the focus. An open form
// blocks both effects.
TEST_F(BrowserPage, PressesNoChildTakes) {
    struct Case {
        const char* name;
        double x, y;
        ui::MouseButton button;
        bool form_open;
        bool closes;
        const char* focus_after;
    };
    // The card is (18, 18, 1164, 764): half-open, so its right and bottom edges lie outside.
    const Case cases[] = {
        {"right edge", 1182, 400, ui::MouseButton::primary, false, true, "search"},
        {"bottom edge", 600, 782, ui::MouseButton::primary, false, true, "search"},
        {"left edge", 18, 400, ui::MouseButton::primary, false, false, ""},
        {"top edge", 600, 18, ui::MouseButton::primary, false, false, ""},
        {"inside the right edge", 1181.5, 400, ui::MouseButton::primary, false, false, ""},
        {"right press outside", 5, 5, ui::MouseButton::secondary, false, false, ""},
        {"inside with a form open", 600, 400, ui::MouseButton::primary, true, false, "search"},
        {"right press outside with a form open", 5, 5, ui::MouseButton::secondary, true, false, "search"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh model and a zeroed counter, or the focus, form and closes of the
        // case before would leak in.
        model.reset();
        host.closes = 0;
        make();
        model->focus_on("search");
        if (c.form_open) model->open_form(ui::Form::new_local_folder, 0);
        // Put back after open_form() so that the final focus check depends on the press alone.
        if (c.form_open) model->focus = "search";
        auto p = page();
        ui::MouseEvent e = at(c.x, c.y, c.button);
        // The page reports every one of these presses as taken, even those that change nothing.
        EXPECT_TRUE(p->press(e));
        EXPECT_EQ(host.closes, c.closes ? 1 : 0);
        EXPECT_EQ(model->focus, c.focus_after);
    }
    // This page reuses the model of the last case, so a form is still open here.
    auto p = page();
    EXPECT_TRUE(p->interactive());
    EXPECT_FALSE(p->pointer_cursor(600, 400)) << "the background is no control";
    EXPECT_TRUE(p->wheel(ui::WheelEvent{}));
}

TEST_F(BrowserPage, ASelectedCardNarrowsTheMainArea) {
    start_as_guest();
    model->show_feed(community::Feed::trending);
    // Two presets arrive in the feed, which gives move_selection(0) a card to settle on.
    answer_page({7, 8}, false);
    auto p = page(1200, 800);
    EXPECT_DOUBLE_EQ(p->find("browser.grid")->rect.w, 904.0);
    EXPECT_EQ(p->find("browser.detail"), nullptr);

    model->move_selection(0);
    ASSERT_NE(model->selected_card(), nullptr);
    p = page(1200, 800);
    const ui::Rect grid = p->find("browser.grid")->rect;
    EXPECT_DOUBLE_EQ(grid.x, 266.0);
    // The panel takes its 316 px plus a 12 px gap, 328 in all. The grid then ends at 266 + 576 =
    // 842 and the panel runs from 854 to 1170, the right end of the main area.
    EXPECT_DOUBLE_EQ(grid.w, 904.0 - 328.0);
    ASSERT_NE(p->find("browser.detail"), nullptr);
    const ui::Rect detail = p->find("browser.detail")->rect;
    EXPECT_DOUBLE_EQ(detail.x, 1200.0 - 346.0);
    EXPECT_DOUBLE_EQ(detail.y, 88.0);
    EXPECT_DOUBLE_EQ(detail.w, 316.0);
    EXPECT_DOUBLE_EQ(detail.h, 682.0);
    EXPECT_DOUBLE_EQ(p->main.w, 904.0) << "the member keeps the full width";

    model->clear_selection();
    EXPECT_DOUBLE_EQ(page(1200, 800)->find("browser.grid")->rect.w, 904.0);
}

TEST_F(BrowserPage, TheToastIsCentredAndOpensItsLink) {
    make();
    model->toast(std::string(100, 'x'));
    auto p = page(1200, 800);
    const auto& toast = dynamic_cast<const ui::Toast&>(*p->find("browser.toast"));
    // The width is 7.2 px for each character plus 60: 100 * 7.2 + 60 = 780. Centred in the card,
    // that starts at 18 + (1164 - 780) / 2 = 210.
    EXPECT_DOUBLE_EQ(toast.rect.w, 780.0);
    EXPECT_DOUBLE_EQ(toast.rect.x, 210.0);
    EXPECT_DOUBLE_EQ(toast.rect.y, 18.0 + 764.0 - 56.0);
    EXPECT_DOUBLE_EQ(toast.rect.h, 38.0);
    ASSERT_EQ(toast.children.size(), 1u);
    EXPECT_EQ(toast.label, toast.children[0].get());
    // The label is inset by 14 px on both sides: 210 + 14 = 224 and 780 - 28 = 752.
    EXPECT_DOUBLE_EQ(toast.label->rect.x, 224.0);
    EXPECT_DOUBLE_EQ(toast.label->rect.w, 752.0);
    EXPECT_EQ(toast.label->text, toast.text);
    EXPECT_DOUBLE_EQ(toast.label->size, 11.5);
    EXPECT_TRUE(toast.label->bold);
    EXPECT_EQ(toast.label->align, 1);

    // A long text is capped at the card less 40 px; a short one sits in the middle.
    model->toast(std::string(400, 'x'));
    // 400 characters would ask for 2940 px, so the cap of 1164 - 40 = 1124 applies.
    EXPECT_DOUBLE_EQ(page(1200, 800)->find("browser.toast")->rect.w, 1124.0);
    model->toast("Hi");
    // The rectangle is copied because the page is a temporary that is gone after this statement.
    const ui::Rect small = page(1200, 800)->find("browser.toast")->rect;
    EXPECT_DOUBLE_EQ(small.w, 2 * 7.2 + 60);
    // The left edge is rounded down to a whole pixel: 18 + (1164 - 74.4) / 2 = 562.8 becomes 562.
    EXPECT_DOUBLE_EQ(small.x, std::floor(18 + (1164 - small.w) / 2));

    model->toast("Shared. Open https://x.example/p/7 to see it.");
    p = page(1200, 800);
    // The link's rectangle is known only once the label has been drawn, so painting must come
    // before link_rect is read.
    paint_tree(*p);
    ui::Component* link = p->find("browser.toast")->children[0].get();
    const ui::Rect where = dynamic_cast<ui::Label&>(*link).link_rect;
    ASSERT_GT(where.w, 0.0);
    EXPECT_TRUE(link->press(at(where.x + where.w / 2, where.y + where.h / 2)));
    // The address ends at the space, so the words after it are not part of what is opened.
    EXPECT_EQ(host.urls, std::vector<std::string>{"https://x.example/p/7"});

    // An empty text takes the toast away: the page then has no such child at all.
    model->toast("");
    EXPECT_EQ(page()->find("browser.toast"), nullptr);
}

TEST_F(BrowserPage, TheBackdropIsKeyedByPatchNameAndSize) {
    host.patch.name = fxp::detail::stable_name("Warm Pad");
    auto p = page(1200, 800);
    // The same parts in the same order as the page feeds them: name, width, height.
    ui::Hash expected;
    expected.text("Warm Pad");
    expected.exact(1200.0);
    expected.exact(800.0);
    EXPECT_EQ(p->backdrop_key(), expected.value);

    model->toast("Something else changed.");
    // The toast alters the model but none of the three parts, so the key holds.
    EXPECT_EQ(page(1200, 800)->backdrop_key(), expected.value) << "reused across rebuilds";
    EXPECT_NE(page(1201, 800)->backdrop_key(), expected.value);
    EXPECT_NE(page(1200, 801)->backdrop_key(), expected.value);
    host.patch.name = fxp::detail::stable_name("Warm Pad 2");
    EXPECT_NE(page(1200, 800)->backdrop_key(), expected.value);
}

TEST_F(BrowserPage, BackgroundAndHash) {
    auto p = page(1200, 800);
    // Paints the page without its children, which is why the title bar can be the last recorded
    // call further down.
    paint(*p);
    const auto ops = r.ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.front(), "blur_region");
    const auto blur = r.of("blur_region");
    EXPECT_DOUBLE_EQ(blur[0].rect.w, 1200.0);
    EXPECT_DOUBLE_EQ(blur[0].value, 0.0) << "square corners";
    const auto fills = r.of("fill");
    // Stops the test here if there are too few fills, since the first three are read by index.
    ASSERT_GE(fills.size(), 3u);
    EXPECT_TRUE(same_colour(fills[0].color, ui::Color{0, 0, 0, 0.52}));
    EXPECT_DOUBLE_EQ(fills[1].rect.x, 12.0) << "the shadow, 6 px around the card";
    EXPECT_DOUBLE_EQ(fills[1].rect.w, 1176.0);
    EXPECT_DOUBLE_EQ(fills[2].value, 20.0);
    const auto title = r.texts_of("PRESETS");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_DOUBLE_EQ(title[0].rect.x, 42.0);
    EXPECT_DOUBLE_EQ(title[0].rect.y, 56.0);
    EXPECT_DOUBLE_EQ(title[0].rect.h, 24.0);
    // The title bar: the last drawing, a gradient (the base renderer fills it with the average).
    const auto& bar = r.calls.back();
    EXPECT_EQ(bar.op, "fill");
    EXPECT_DOUBLE_EQ(bar.rect.x, 42.0);
    EXPECT_DOUBLE_EQ(bar.rect.y, 65.0);
    EXPECT_DOUBLE_EQ(bar.rect.w, 96.0);
    EXPECT_DOUBLE_EQ(bar.rect.h, 4.0);
    // The divider is recognised by its width of exactly 1 px. It stands 12 px left of the main
    // area: 266 - 12 = 254.
    const auto divider =
        std::find_if(fills.begin(), fills.end(), [](const auto& f) { return f.rect.w == 1.0; });
    ASSERT_NE(divider, fills.end());
    EXPECT_DOUBLE_EQ(divider->rect.x, 254.0);
    EXPECT_DOUBLE_EQ(divider->rect.y, 88.0);
    EXPECT_DOUBLE_EQ(divider->rect.h, 800.0 - 122.0);

    // The page's hash consists of its stamp and one flag, fed in this order. Hovering alone is
    // enough to change it.
    ui::Hash h;
    h.i32(p->stamp);
    h.flag(false);
    EXPECT_EQ(hash_of(*p), h.value);
    p->hovered = true;
    EXPECT_NE(hash_of(*p), h.value);
}

} // namespace
