/*
 * Builds the whole preset page in its constructor: header, sidebar, detail panel for a selected
 * card, main area, then form sheet and toast when the model asks for them. The children read the
 * model once, while being built, and their actions call back into it through a captured pointer,
 * so the model must outlive the page. The page itself paints the backdrop and frame, and takes
 * presses to close the page or drop the text focus.
 */
#include "browser/ui/preset_browser.h"

#include "browser/ui/fields.h"
#include "render/color_alpha.h"
#include "widgets/painter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velmorant::ui {

namespace {

constexpr double kCardMargin = 18.0;
constexpr double kHeaderY = 36.0;
constexpr double kHeaderHeight = 34.0;
constexpr double kDetailWidth = 316.0;
constexpr double kDetailGap = 12.0;
constexpr double kSearchMaxWidth = 420.0;

Color black(double alpha) {
    return Color{0.0, 0.0, 0.0, alpha};
}

} // namespace

// For a 1000 x 700 window the content is 964 x 664 at 18, 18, and main runs from 266 to 970 and
// from 88 to 670, 12 px inside the content's right and bottom edges.
PresetBrowser::PresetBrowser(EditorModel& editor_model, BrowserModel& browser_model, Size size)
    : editor(editor_model),
      model(browser_model), content{kCardMargin, kCardMargin, size.width - 2 * kCardMargin,
                                    size.height - 2 * kCardMargin},
      main{266.0, 88.0, size.width - 296.0, size.height - 118.0},
      stamp(browser_model.changes + browser_model.community.generation) {
    id = "browser";
    rect = {0.0, 0.0, double(size.width), double(size.height)};

    build_header();
    build_sidebar();
    Rect area = main;
    if (const community::Card* card = model.selected_card()) {
        // The panel's 316 px and the 12 px gap come off the main area: 704 px become 376, and the
        // panel starts at 654 and ends at 970, where main ended before.
        area.w -= kDetailWidth + kDetailGap;
        build_detail({area.x + area.w + kDetailGap, area.y, kDetailWidth, area.h}, *card);
    }
    build_main(area);
    if (model.form != Form::none || model.closing_form != Form::none) build_form();
    if (!model.toast_text.empty()) build_toast();
}

PresetBrowser::~PresetBrowser() = default;

// Changes with the patch name and the page size only. A null name is hashed as empty text, since a
// string_view must not be built from a null pointer.
std::uint64_t PresetBrowser::backdrop_key() const {
    const char* name = model.host.browser_patch().name;
    Hash h;
    h.text(name ? std::string_view(name) : std::string_view());
    h.exact(rect.w);
    h.exact(rect.h);
    return h.value;
}

// Paints from back to front: the blur and the dimming cover the whole page, then come shadow,
// card, tints and outline. The divider stands 12 px left of the main area and starts level with
// its top.
void PresetBrowser::paint(const Painter& painter) {
    Renderer& renderer = painter.renderer;
    const Theme& theme = painter.theme;
    renderer.blur_region(rect, 0.0, 9.0, backdrop_key());
    renderer.fill(rect, 0.0, black(0.52));
    renderer.fill({content.x - 6.0, content.y - 6.0, content.w + 12.0, content.h + 12.0}, 25.0, black(0.35));
    renderer.fill(content, 20.0, with_alpha(mix(theme.background, theme.panel, 0.55), 0.975));
    renderer.gradient(content, 20.0, with_alpha(theme.primary, 0.11), with_alpha(theme.primary, 0.0));
    renderer.gradient(content, 20.0, with_alpha(theme.secondary, 0.0), with_alpha(theme.secondary, 0.055));
    renderer.stroke(content, 20.0, with_alpha(theme.text, 0.14), 1.0);
    renderer.fill({content.x + 236.0, content.y + 70.0, 1.0, content.h - 86.0}, 0.0,
                  with_alpha(theme.text, 0.09));
    TextStyle title;
    title.size = 24.0;
    title.weight = 1;
    title.color = theme.text;
    renderer.text(content.x + 24.0, content.y + 38.0, "PRESETS", title);
    renderer.gradient({content.x + 24.0, content.y + 47.0, 96.0, 4.0}, 2.0, theme.primary, theme.secondary);
}

void PresetBrowser::hash(Hash& h) const {
    // Taken at construction from the model's change count and the community's generation, and not
    // refreshed here.
    h.i32(stamp);
    h.flag(hovered);
}

// Consumes every press. Only a primary press outside the content closes the page; other presses
// drop the text focus, unless a form is open.
bool PresetBrowser::press(const MouseEvent& event) {
    if (event.button == MouseButton::primary && !content.contains(event.x, event.y)) {
        model.host.browser_close();
        return true;
    }
    if (!model.focus.empty() && model.form == Form::none) model.focus_on("");
    return true;
}

Chip& PresetBrowser::add_header_chip(const std::string& name, std::string label, std::function<void()> action,
                                     Look look, std::string icon, double width, double& edge) {
    Chip& chip = add<Chip>(std::move(label), std::move(action), look, std::move(icon), false);
    chip.id = "browser." + name;
    chip.rect = {edge - width, kHeaderY, width, kHeaderHeight};
    // Moves the caller's edge left past this chip and an 8 px gap, so chips are added from right
    // to left.
    edge -= width + 8.0;
    return chip;
}

void PresetBrowser::build_header() {
    BrowserModel* const m = &model;
    double edge = content.x + content.w - 16.0;
    add_header_chip(
        "close", "", [m] { m->host.browser_close(); }, Look::outline, "close", 34.0, edge);
    const community::Community& client = model.community;
    // A guest holds a token too, but still sees SIGN IN.
    const bool signed_in = !client.session_token.empty() && !client.guest;
    add_header_chip(
        "account", signed_in ? client.user : "SIGN IN", [m] { m->account(); }, Look::outline, "user", 134.0,
        edge);
    add_header_chip(
        "share", "SHARE PRESET", [m] { m->share(); }, Look::primary, "", 124.0, edge);
    add_header_chip(
        "motion", model.motion ? "MOTION ON" : "MOTION OFF", [m] { m->toggle_motion(); }, Look::quiet, "",
        98.0, edge);
    add_header_chip(
        "view", model.list_view ? "GRID" : "LIST", [m] { m->toggle_view(); }, Look::outline,
        model.list_view ? "grid" : "list", 70.0, edge);

    model.search.masked = false;
    TextField& search = add<TextField>(
        model, model.search, "search",
        model.community_view ? "Search the community" : "Search installed presets", false, false);
    // Takes what the chips leave: at 1000 px wide, edge ends at 466, so the field gets 466 - 266 -
    // 4 = 196 px.
    search.rect = {main.x, kHeaderY, std::min(edge - main.x - 4.0, kSearchMaxWidth), kHeaderHeight};
}

} // namespace velmorant::ui
