// The browser's two scrolling containers. The Grid of the main area places tiles in as many columns
// of at least 206 px as fit, and full-width items between them; tiles of different heights never
// share a row. The Stack of the sidebar and the detail panel places rows of weighted cells. Both
// own their components as children and lay them out from a separate list; neither measures a child.
#pragma once

#include "widgets/scroll_view.h"

#include <string>
#include <utility>
#include <vector>

namespace velmorant::ui {

inline constexpr double kGridGap = 12.0;
inline constexpr double kGridMinTile = 206.0;

struct GridItem {
    Component* component; // a child of the grid
    double height;
    bool tile; // false: the full width
};

// Tile columns of a grid `width` px wide: its 10 px of scroll bar and 4 px of inset left out, at
// least 2.
int grid_columns(double width);

class Grid : public ScrollView {
public:
    std::vector<GridItem> items;

    Grid(EditorModel& editor, const std::string& name) : ScrollView(editor, name, false) {}
    ~Grid() override;

    // Appends a new T built from the arguments as a child and as an item; returns it.
    template <typename T, typename... Args> T& add_item(double height, bool tile, Args&&... args) {
        T& made = add<T>(std::forward<Args>(args)...);
        items.push_back(GridItem{&made, height, tile});
        return made;
    }

    double content_length() const override;
    void place_content(const Rect& content) override;
};

struct StackRow {
    double height = 0.0;
    double gap = 0.0;                                 // below the row
    std::vector<std::pair<Component*, double>> cells; // non-owning, with their weights
};

class Stack : public ScrollView {
public:
    std::vector<StackRow> rows;

    Stack(EditorModel& editor, const std::string& name) : ScrollView(editor, name, false) {}
    ~Stack() override;

    double content_length() const override;
    void place_content(const Rect& content) override;
};

} // namespace velmorant::ui
