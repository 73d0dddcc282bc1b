/*
 * Fills an empty page root. The widgets along the edges are placed straight from the window size;
 * the page kind and the classic switch then decide what goes into the content rectangle. In the
 * column layout the widgets are all added first, and layout_page then finds them by id and places
 * them. Dragging the split repeats only that second step, with the new width handed over through
 * the model's "split" choice.
 */
#include "pages/page_builder.h"

#include <algorithm>
#include <cmath>

#include "pages/build_stamp.h"
#include "pages/column_title.h"
#include "pages/envelope_override_bar.h"
#include "pages/header.h"
#include "pages/keyboard/piano.h"
#include "pages/oscillators/osc_add_row.h"
#include "pages/oscillators/osc_rack.h"
#include "pages/pitch_card.h"
#include "pages/rack/column_split.h"
#include "pages/rack/modulator_column.h"
#include "pages/rack/rack_column.h"
#include "pages/signal_page.h"
#include "pages/tools_button.h"

namespace velmorant::ui {

namespace {

constexpr double kBottomRow = 96.0;      // the bottom row starts this far above the window's bottom
constexpr double kBottomRowH = 72.0;     // tools button and keyboard height
constexpr double kContentBottom = 108.0; // the content ends this far above the window's bottom
constexpr double kGutter = 12.0;
constexpr double kTitleH = 16.0;
constexpr double kAddRowH = 26.0;
constexpr double kOverrideBarH = 60.0;
// What the keyboard leaves free of the window's width: the tools button and the margins, and on
// the signal page also the pitch card (310 wide) with its gap.
constexpr double kKeyboardMargin = 108.0;
constexpr double kKeyboardMarginWithCard = 430.0;

// The rect is set before the call, so on_layout runs with the new bounds already in place.
template <class T> T& placed(T& child, Rect const& rect) {
    child.rect = rect;
    child.on_layout();
    return child;
}

// An id the tree does not hold is skipped silently, so a widget whose id changes would keep its
// old rect.
void place(Component& root, char const* id, Rect const& rect) {
    if (Component* found = root.find(id)) placed(*found, rect);
}

} // namespace

// A 1200 x 800 window in the column layout gives {12, 60, 1176, 632}: it ends at y 692, 12 above
// the bottom row at 704.
Rect content_rect(Size window, bool classic) {
    double const hh = classic ? kClassicHeaderHeight : kHeaderHeight;
    return {kGutter, hh, window.width - 2 * kGutter, window.height - kContentBottom - hh};
}

void build_page(Component& root, EditorModel& model, Page page, Size window) {
    double const w = window.width;
    double const h = window.height;
    bool const classic = model.classic();
    Rect const r = content_rect(window, classic);
    bool const signal = page == Page::signal;

    placed(root.add<Header>(model), Rect{0, 0, w, r.y});
    placed(root.add<ToolsButton>(model), Rect{kGutter, h - kBottomRow, kBottomRowH, kBottomRowH});
    // At 1200 wide the signal page's keyboard is 770 wide and ends at x 866, 12 short of the pitch
    // card at 878.
    double const keyboard = w - (signal ? kKeyboardMarginWithCard : kKeyboardMargin);
    Piano& piano = root.add<Piano>(model);
    piano.id = "piano";
    placed(piano, Rect{96.0, h - kBottomRow, keyboard, kBottomRowH});
    placed(root.add<BuildStamp>(), Rect{kGutter, h - 20.0, 260.0, 12.0});

    if (!signal) {
        placed(root.add<OscRack>(model, false), r);
        return;
    }
    if (classic) {
        signal_page(root, model, r);
        return;
    }
    root.add<ColumnTitle>("MODULATORS").id = "title.mods";
    root.add<ColumnTitle>("SIGNAL PATH").id = "title.path";
    root.add<ModulatorColumn>(model);
    root.add<EnvelopeOverrideBar>(model);
    RackColumn& column = root.add<RackColumn>(model);
    root.add<OscAddRow>(model, column);
    add_pitch_card(root, model);
    ColumnSplit& split = root.add<ColumnSplit>();
    split.id = "split.handle";
    split.on_drag = split_drag(root, model, r);
    layout_page(root, model, r);
}

// For a content width of 1176 the upper limit is 1176 - 372 = 804. Below a width of 664 that limit
// would drop under 292; the minimum then wins and the right column gets less than its 360.
double left_column_width(double wanted, Rect content) {
    if (wanted < kMinLeftColumn) return kMinLeftColumn;
    return std::min(std::max(content.w - kRightColumnReserve, kMinLeftColumn), wanted);
}

void layout_page(Component& root, EditorModel& model, Rect r) {
    int const stored = model.choice("split");
    // Until the handle is dragged the left column takes a third of the width.
    double const wanted = stored < 1 ? std::floor((r.w - kGutter) / 3.0) : double(stored);
    double const left = left_column_width(wanted, r);
    double const right_x = r.x + left + kGutter;
    double const right_w = r.w - left - kGutter;
    place(root, "title.mods", {r.x, r.y, left, kTitleH});
    place(root, "title.path", {right_x, r.y, right_w, kTitleH});
    // 88 is the title (16), the override bar (60) and a 12-unit gap between list and bar.
    place(root, "scroll.mods", {r.x, r.y + kTitleH, left, r.h - 88.0});
    place(root, "env.override", {r.x, r.y + r.h - kOverrideBarH, left, kOverrideBarH});
    place(root, "oscillators.add", {right_x, r.y, right_w, kAddRowH});
    place(root, "scroll.rack", {right_x, r.y + kAddRowH, right_w, r.h - kAddRowH});
    layout_pitch_card(root, r);
    place(root, "split.handle", {r.x + left, r.y, kGutter, r.h});
}

std::function<void(double)> split_drag(Component& root, EditorModel& model, Rect content) {
    // root and model are held by reference and must outlive the handler. content is a copy, so
    // another window size needs a new handler.
    return [&root, &model, content](double x) {
        // The pointer holds the middle of the 12-unit handle.
        double const value = left_column_width(x - content.x - kGutter / 2.0, content);
        // The clamped width is at least 292, so a drag never stores a value below 1, which
        // layout_page reads as "not dragged yet".
        model.choice("split") = static_cast<int>(std::lround(value));
        layout_page(root, model, content);
    };
}

} // namespace velmorant::ui
