/*
 * Measures and places the children of two containers: a grid, where tiles of like height share
 * rows and other items take the full width, and a stack, whose rows are split among their cells by
 * weight. In both, content_length() adds up what place_content() later lays out, from the same
 * list and by the same rules. A change to a row break or a gap in one has to be made in the other,
 * or the length no longer matches the content.
 */
#include "browser/ui/grid.h"

#include <algorithm>
#include <cmath>

namespace velmorant::ui {

namespace {

constexpr double kBarStrip = 10.0;
constexpr double kInset = 4.0; // 2 px on either side, so a selected card's halo is not clipped
constexpr double kCellGap = 8.0;

void put(Component& c, const Rect& r) {
    c.rect = r;
    c.on_layout();
}

} // namespace

int grid_columns(double width) {
    // n tiles have only n - 1 gaps, so one gap is added to the width before dividing by tile plus
    // gap. The result is kept between 2 and 1000, before the cast to int.
    const double fit = std::trunc((width - kBarStrip - kInset + kGridGap) / (kGridMinTile + kGridGap));
    return fit > 2.0 ? static_cast<int>(std::min(fit, 1000.0)) : 2;
}

Grid::~Grid() = default;

double Grid::content_length() const {
    const int n = grid_columns(rect.w);
    double total = 0.0;
    int open = 0;
    double row_h = 0.0;
    for (const GridItem& item : items) {
        const double h = item.height;
        if (open == 0) {
            if (item.tile) {
                row_h = h;
                open = 1;
            } else {
                total += h + kGridGap;
            }
        } else if (!item.tile) {
            total += row_h + kGridGap + h + kGridGap;
            // A tile more than 1 px taller or shorter than the one before starts a new row, even
            // if the current one has free columns.
            open = 0;
        } else if (std::abs(h - row_h) > 1.0) {
            total += row_h + kGridGap;
            row_h = h;
            open = 1;
        } else {
            ++open;
            row_h = h;
            if (open == n) {
                total += h + kGridGap;
                open = 0;
            }
        }
    }
    if (open > 0) total += row_h + kGridGap;
    return total;
}

void Grid::place_content(const Rect& c) {
    // Counted from the component's own width, as in content_length(), so both break the rows at
    // the same tiles.
    const int n = grid_columns(rect.w);
    const double tw = std::floor((c.w - kInset - kGridGap * (n - 1)) / n);
    double y = 0.0;
    int col = 0;
    double row_h = 0.0;
    for (const GridItem& item : items) {
        const double h = item.height;
        if (item.tile) {
            if (col > 0 && std::abs(row_h - h) > 1.0) {
                y += row_h + kGridGap;
                col = 0;
            }
            put(*item.component, {c.x + 2.0 + (tw + kGridGap) * col, c.y + y, tw, h});
            ++col;
            row_h = h;
            if (col == n) {
                y += h + kGridGap;
                col = 0;
            }
        } else {
            if (col > 0) {
                y += row_h + kGridGap;
                col = 0;
            }
            put(*item.component, {c.x + 2.0, c.y + y, c.w - kInset, h});
            y += h + kGridGap;
        }
    }
}

Stack::~Stack() = default;

double Stack::content_length() const {
    double total = 0.0;
    for (const StackRow& row : rows) total += row.height + row.gap;
    return total;
}

void Stack::place_content(const Rect& c) {
    double y = c.y;
    for (const StackRow& row : rows) {
        double weights = 0.0;
        for (const auto& cell : row.cells) weights += cell.second;
        const double k = static_cast<double>(row.cells.size());
        const double avail = c.w - 2.0 - kCellGap * (k - 1.0);
        double x = c.x;
        for (const auto& [component, weight] : row.cells) {
            // Weights 1 and 2 in a width of 302 share 302 - 2 - 8 = 292 px: 97 and 194 after
            // rounding down. Without any weight the cells get no width.
            const double w = weights > 0.0 ? std::floor(avail * weight / weights) : 0.0;
            put(*component, {x + 1.0, y, w, row.height});
            x += w + kCellGap;
        }
        y += row.height + row.gap;
    }
}

} // namespace velmorant::ui
