// The static layer of a frame and the two passes the skin baker shares with it: `collect` gathers
// the still cards and wells of the page and the sprite sizes the editor asks for, `decorate` draws
// the page's static decoration. A frame shows the skin's baked backdrop when it fits this window
// and layout, else the fallback drawn from the same scene. Editor thread.
#include <string_view>

#include "editor/editor.h"
#include "render/renderer.h"
#include "render/skin.h"
#include "widgets/painter.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {

namespace {

constexpr double kCardRadius = 16.0;
constexpr double kCardEdgeMix = 0.16; // the card's rim: the surface mixed this far toward the text
constexpr double kWellRadius = 10.0;
constexpr double kWordmarkSize = 23.0;

// Where the link bar sits when link mode is on; its sprites are collected at that size.
constexpr double kLinkBarX = 200.0;
constexpr double kLinkBarY = 46.0;
constexpr double kLinkBarMargin = 212.0;
constexpr double kLinkBarHeight = 44.0;

std::string_view backdrop_name(bool classic, Page page) {
    if (!classic) return "static/signal";
    return page == Page::signal ? "classic/signal" : "classic/osc";
}

void add_sizes(std::vector<Rect> const& rects, std::set<std::pair<int, int>>& sizes) {
    for (Rect const& r : rects) sizes.insert({static_cast<int>(r.w), static_cast<int>(r.h)});
}

// Content inside a clipping container scrolls, so its cards and wells are drawn live from sprites:
// their sizes are needed, their rectangles are not part of the baked background.
void collect_tree(Component const& c, StaticScene& scene, SpriteNeeds& needs, bool inside_clip) {
    if (!c.visible) return;
    c.sprite_needs(needs);
    if (inside_clip) {
        StaticScene moving;
        c.scene(moving);
        add_sizes(moving.cards, needs.cards);
        add_sizes(moving.wells, needs.wells);
    } else {
        c.scene(scene);
    }
    bool const children_clipped = inside_clip || c.clips_children();
    for (auto const& child : c.children)
        if (child) collect_tree(*child, scene, needs, children_clipped);
}

void decorate_tree(Component const& c, Painter const& painter) {
    c.decorate(painter);
    if (c.clips_children()) return;
    for (auto const& child : c.children)
        if (child && child->visible) decorate_tree(*child, painter);
}

} // namespace

bool Editor::draws_directly(Skin const& skin) const {
    if (skin.sprites.empty()) return true;
    if (skin.size.width != window_.width || skin.size.height != window_.height) return true;
    // The column backdrop is baked at the default split; a dragged split moves the columns off it.
    if (!classic_ && page() == Page::signal) {
        auto const split = choices_.find("split");
        if (split != choices_.end() && split->second > 0) return true;
    }
    return false;
}

void Editor::paint_static_layer(Painter const& painter) const {
    Renderer& renderer = painter.renderer;
    if (!painter.direct) {
        auto const backdrop = painter.skin.sprites.find(backdrop_name(classic_, page()));
        if (backdrop != painter.skin.sprites.end()) {
            renderer.backdrop(backdrop->second);
            return;
        }
    }

    Theme const& theme = painter.theme;
    renderer.clear(theme.background);
    StaticScene scene;
    SpriteNeeds needs;
    collect(scene, needs);
    Color const rim = mix(theme.panel, theme.text, kCardEdgeMix);
    for (Rect const& card : scene.cards) {
        renderer.fill(card, kCardRadius, rim);
        renderer.fill({card.x + 1.0, card.y + 1.0, card.w - 2.0, card.h - 2.0}, kCardRadius - 1.0,
                      theme.panel);
    }
    for (Rect const& well : scene.wells) renderer.fill(well, kWellRadius, theme.well);
    if (!classic_) {
        TextStyle style;
        style.size = kWordmarkSize;
        style.weight = 1;
        style.color = theme.text;
        renderer.text(18.0, 32.0, "VELM", style);
        style.color = theme.primary;
        renderer.text(18.0, 60.0, "ORANT.", style);
    }
    decorate(painter);
}

void Editor::collect(StaticScene& scene, SpriteNeeds& needs) const {
    if (root_) collect_tree(*root_, scene, needs, false);

    if (settings_drawer_ && settings_drawer_->visible) {
        settings_drawer_->sprite_needs(needs);
        for (auto const& child : settings_drawer_->children)
            if (child) collect_sprite_needs(*child, needs);
    }

    // Link mode can start on any frame, so its sprites are always baked: a popover and a bar made
    // only to be asked, then dropped.
    auto& model = const_cast<Editor&>(*this); // the throw-away widgets hold a model they never call here
    LinkChoice choice;
    choice.targets = {0, 1, 2};
    choice.enabled = {true, true, true};
    LinkPopover popover(model, 0, std::move(choice), 0, 0.0, 0.0, window_, 0.0);
    if (popover.visible)
        for (auto const& child : popover.children)
            if (child) collect_sprite_needs(*child, needs);
    LinkBar bar(model, 0, LinkBar::Actions{});
    bar.rect = {kLinkBarX, kLinkBarY, window_.width - kLinkBarMargin, kLinkBarHeight};
    bar.on_layout();
    for (auto const& child : bar.children)
        if (child) child->sprite_needs(needs);
}

void Editor::decorate(Painter const& painter) const {
    if (root_ && root_->visible) decorate_tree(*root_, painter);
}

Rect Editor::drawer_bounds() const {
    return settings_drawer_ ? settings_drawer_->rect : Rect{};
}

} // namespace velmorant::ui
