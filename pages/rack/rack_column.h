// The signal page's scrolling column of the effect chain: the head card (the oscillator block, or in
// the classic layout the source card), then a connector and a card for every rack module, a last
// connector and the output card. Cards wrap into rows by width, with a return line from each row's
// end to the connector below. Dragging a card's header reorders the rack; after the rebuild the
// cards slide from their old places. Editor thread only.
#pragma once

#include <map>
#include <vector>

#include "editor/editor_model.h"
#include "widgets/scroll_view.h"

namespace velmorant::ui {

class Connector;
class EndCard;
class ModuleCard;
class OscBlock;
class RowReturn;

// One row of the packing: card indexes in order, the cards' widths with 76 for every gap between
// two of them, and the tallest card.
struct Row {
    std::vector<std::size_t> cards;
    double width = 0.0;
    double height = 0.0;
};

class RackColumn : public ScrollView {
public:
    struct CardMotion {
        Rect from;
        Rect to;
        int order = 0; // moving cards before this one in rack order
    };

    // The cards are those of the patch's rack now; the page is rebuilt when its structure changes.
    explicit RackColumn(EditorModel& model);
    ~RackColumn() override;

    // Card i's width: its module's card width, at most the column's width less 22.
    double card_width_at(std::size_t i) const;
    double card_height_at(std::size_t i) const;
    std::vector<Row> pack(double width) const;

    double content_length() const override;
    void place_content(Rect const& content) override;

    // The reorder drag, driven by the cards' header gestures; window coordinates.
    void begin_drag(int module_id, double x, double y);
    void drag_to(double x, double y);
    // The rack index the dragged module would take at the drag point.
    int drop_position() const;
    // Sends the move when the pointer travelled and the index changes.
    void drop();

    // Every card's rect by module id (the first card wins for a repeated id).
    std::map<int, Rect> card_positions() const;
    // Puts the cards that moved back at their old rects and starts sliding them to the new ones.
    void animate_move_from(std::map<int, Rect> const& old, double now);
    void apply_card_motion();

    void tick(double now) override;
    // The drop marker and the floating name label, over the whole window.
    void paint_overlay(Painter const& painter) override;
    bool overlaying() const override { return drag_moved && drag_id != 0; }
    void hash(Hash& h) const override;

    std::vector<ModuleCard*> cards;
    std::vector<Connector*> connectors; // connector i stands before module i, the last before the output
    std::vector<RowReturn*> returns;    // return i is used when card i ends a row
    Component* head = nullptr;
    EndCard* output = nullptr;
    OscBlock* osc_block = nullptr; // null in the classic layout
    double block_visibility = 1.0; // how much of the oscillator block is in view, read by the add row
    int drag_id = 0;               // the dragged card's module id; 0 none
    bool drag_moved = false;       // the pointer moved 4 units since the drag began
    Point drag_start;
    Point drag_point;
    double last_tick = -1.0;
    std::map<int, CardMotion> motions;
    double motion_start = 0.0;
    double motion_progress = 1.0;

private:
    // The dragged module's index in the rack, -1 when absent.
    int dragged_index() const;
};

} // namespace velmorant::ui
