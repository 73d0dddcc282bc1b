// The window frame of the editor: which big pieces a page holds and where they sit (the header, the
// tools button, the on-screen keyboard and the build stamp along the edges, the page content
// between them), and the column layout of the signal page with its draggable split. Editor thread.
#pragma once

#include <functional>

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

// Header height of the column layout and of the classic one.
inline constexpr double kHeaderHeight = 60.0;
inline constexpr double kClassicHeaderHeight = 70.0;
// The narrowest left (modulator) column, and what the right column keeps beside it.
inline constexpr double kMinLeftColumn = 292.0;
inline constexpr double kRightColumnReserve = 372.0; // 360 of column and the 12-unit split

// The content rectangle between the header and the bottom row of a window.
Rect content_rect(Size window, bool classic);

// Fills a fresh page root with the widgets of one page at one window size and lays them out.
void build_page(Component& root, EditorModel& model, Page page, Size window);

// Places the column layout's widgets inside the content rectangle (choice "split" decides the left
// column's width) and lays each one out.
void layout_page(Component& root, EditorModel& model, Rect content);

// The left column width for a stored or dragged width: at least 292, and narrower when the right
// column would keep less than 360 units.
double left_column_width(double wanted, Rect content);

// The split handle's drag: takes the pointer's x, stores the clamped width as choice "split" and
// lays the columns out again at once (the tree is not rebuilt).
std::function<void(double)> split_drag(Component& root, EditorModel& model, Rect content);

} // namespace velmorant::ui
