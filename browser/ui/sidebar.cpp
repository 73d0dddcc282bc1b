// The sidebar: the COMMUNITY feed rows, the INSTALLED folder tree in its own scrolling stack, and
// SAVE and SAVE AS NEW at the bottom.
#include "browser/ui/sidebar.h"

#include "browser/ui/browser_icons.h"
#include "browser/ui/browser_text.h"
#include "browser/ui/grid.h"
#include "browser/ui/label.h"
#include "browser/ui/preset_browser.h"
#include "render/color_alpha.h"
#include "widgets/painter.h"

#include <string>

namespace velmorant::ui {

namespace {

constexpr double kIndent = 13.0; // per tree level
constexpr double kRowHeight = 28.0;

struct FeedRow {
    community::Feed feed;
    const char* icon;
};

// The position of an entry numbers its row's id, so "star" is browser.feed.3. build_sidebar loops
// over a literal 5, so an entry added here also needs that bound raised.
constexpr FeedRow kFeedRows[] = {
    {community::Feed::trending, "trend"},  {community::Feed::newest, "new"},
    {community::Feed::top, "top"},         {community::Feed::favorites, "star"},
    {community::Feed::my_presets, "user"},
};

void text_at(const Painter& p, double x, double baseline, const std::string& text, double size, bool bold,
             const Color& colour, std::uint8_t align) {
    TextStyle style;
    style.size = size;
    style.weight = bold ? 1 : 0;
    style.color = colour;
    style.align = align;
    p.renderer.text(x, baseline, text.c_str(), style);
}

} // namespace

SideRow::~SideRow() = default;

void SideRow::paint(const Painter& p) {
    Renderer& renderer = p.renderer;
    const Theme& theme = p.theme;
    const Rect& r = rect;
    const double cy = r.y + r.h / 2.0;
    const Rect band{r.x, r.y + 1.0, r.w, r.h - 2.0};
    if (selected) {
        renderer.gradient(band, 8.0, with_alpha(theme.primary, 0.34), with_alpha(theme.primary, 0.08));
        renderer.fill({r.x, r.y + 7.0, 3.0, r.h - 14.0}, 1.5, theme.primary);
        if (focused) renderer.stroke(band, 8.0, with_alpha(theme.text, 0.6), 1.0);
    } else if (hovered) {
        renderer.fill(band, 8.0, with_alpha(theme.text, 0.07));
    }
    // A feed row at x 30 and depth 0 has ix 34, its icon centred at 55 and its label starting at
    // 70. The 14 px chevron column is skipped even without a chevron, so icons at one depth line
    // up.
    double ix = r.x + 4.0 + kIndent * depth;
    if (toggle) paint_icon(p, expanded ? "down" : "right", theme.text_dim, false, ix + 5.0, cy, 10.0);
    ix += 14.0;
    paint_icon(p, icon, selected ? theme.primary : theme.text_dim, false, ix + 7.0, cy, 12.0);
    const double lx = ix + 22.0;
    const std::string count_text = count >= 0 ? std::to_string(count) : std::string();
    // The label gives up 36 px to a count, else 6 px: the same feed row, 214 px wide, has 30 + 214
    // - 70 - 6 = 168 px for its text. fit_text must get the weight and size that are drawn.
    const double room = r.x + r.w - lx - (count_text.empty() ? 6.0 : 36.0);
    text_at(p, lx, cy + 4.0, fit_text(p, label, selected, room, 11.5), 11.5, selected, theme.text, 0);
    if (!count_text.empty())
        text_at(p, r.x + r.w - 10.0, cy + 4.0, count_text, 9.5, false, theme.text_dim, 2);
}

void SideRow::hash(Hash& h) const {
    h.text(label);
    h.flag(selected);
    h.flag(focused);
    h.flag(expanded);
    h.i32(count);
    h.flag(hovered);
}

bool SideRow::press(const MouseEvent& event) {
    if (event.button != MouseButton::primary) return false;
    // The chevron's zone ends 16 px past the indent: at depth 1 that is x below rect.x + 33, with
    // the chevron centred at 22. Without a toggle the same spot opens the row, and a selected feed
    // row runs its action again.
    const bool on_chevron = event.x < rect.x + 4.0 + kIndent * depth + 16.0;
    if (toggle && (on_chevron || selected)) {
        toggle();
    } else if (action) {
        action();
    }
    return true;
}

void PresetBrowser::build_sidebar() {
    // The callbacks capture the model, not the page, because an action can change the model and so
    // get this page replaced.
    BrowserModel* const m = &model;
    const Rect& c = content;
    auto section = [this, &c](const char* text, double top) {
        Label& label = add<Label>(text, 10.0, true, 1, std::uint8_t{0});
        label.rect = {c.x + 20.0, c.y + top, 214.0, 18.0};
    };

    section("COMMUNITY", 70.0);
    for (int i = 0; i < 5; ++i) {
        const community::Feed feed = kFeedRows[i].feed;
        SideRow& row = add<SideRow>();
        row.id = "browser.feed." + std::to_string(i);
        row.label = BrowserModel::feed_name(feed);
        row.icon = kFeedRows[i].icon;
        // A creator filter leaves no feed row selected, even while model.feed still names one.
        row.selected = model.community_view && model.feed == feed && model.creator.empty();
        row.focused = row.selected && model.sidebar_focus;
        row.action = [m, feed] { m->show_feed(feed); };
        row.rect = {c.x + 12.0, c.y + 94.0 + 30.0 * i, 214.0, 30.0};
    }

    section("INSTALLED", 258.0);
    Stack& tree = add<Stack>(editor, "browser.tree");
    const std::filesystem::path current = model.folder.empty() ? presets_dir() : model.folder;
    int index = 0;
    for (TreeRow& t : model.tree()) {
        SideRow& row = tree.add<SideRow>();
        row.id = "browser.folder." + std::to_string(index++);
        row.label = std::move(t.label);
        row.icon = "folder";
        row.depth = t.depth;
        row.count = t.count;
        row.selected = !model.community_view && t.path == current;
        row.focused = row.selected && model.sidebar_focus;
        const std::filesystem::path path = t.path;
        row.action = [m, path] { m->show_folder(path); };
        if (t.has_children) row.toggle = [m, path] { m->toggle_folder(path); };
        row.expanded = t.expanded;
        // tree.add makes the row a child, and this entry, a plain pointer to it, gives it its
        // place in the stack; place() needs the rows and the rect set first.
        tree.rows.push_back(StackRow{kRowHeight, 0.0, {{&row, 1.0}}});
    }
    // The stack ends at 272 + c.h - 324 = c.h - 52, 8 px above the two buttons at c.h - 44.
    tree.rect = {c.x + 12.0, c.y + 272.0, 218.0, c.h - 324.0};
    tree.place();

    const std::filesystem::path file = model.host.browser_file();
    // Stays empty when no file is open or the file is a factory preset, so SAVE then has nothing
    // to run; SAVE AS NEW has its action in either case.
    std::function<void()> save_over;
    if (!file.empty() && !is_factory_preset(file)) save_over = [m] { m->save(false); };
    Chip& save = add<Chip>("SAVE", std::move(save_over), Look::outline, "", false);
    save.id = "browser.save";
    save.rect = {c.x + 12.0, c.y + c.h - 44.0, 66.0, 32.0};
    Chip& save_new = add<Chip>(
        "SAVE AS NEW", [m] { m->save(true); }, Look::outline, "", false);
    save_new.id = "browser.save_new";
    save_new.rect = {c.x + 86.0, c.y + c.h - 44.0, 140.0, 32.0};
}

} // namespace velmorant::ui
